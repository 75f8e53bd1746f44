// A window with one web view of the same label: the window's methods plus the web view's.
//
// Commands (argument object after the name):
//   plugin:webview|create_webview_window  { options: WebviewWindowOptions }   (options.label is the new label)
// WebviewWindowOptions: the window options of window.js and the web view options of
// webview.js in one object, with `parent` turned into a window label.
// Every other command is the window's (window.js) or the web view's (webview.js), sent with
// this object's label. Events are listened to with the target { kind: "WebviewWindow", label }.

import { invoke } from "./core.js";
import { emit, emitTo, listen, once } from "./event.js";
import { Webview } from "./webview.js";
import { Window, colorToWire, localCreationListener, startCreation } from "./window.js";

function currentLabel() {
  const bridge = window.__DESKTOP_INTERNALS__;
  const meta = bridge && bridge.metadata;
  return (meta && meta.currentWebview && meta.currentWebview.label) || "main";
}

export class WebviewWindow extends Window {
  constructor(label, options = {}) {
    super(label, { skip: true });
    this.window = this;
    if (!options.skip) {
      const { skip, parent, ...rest } = options;
      const wire = { ...rest, label };
      if (parent !== undefined && parent !== null) wire.parent = typeof parent === "string" ? parent : parent.label;
      startCreation(this, "plugin:webview|create_webview_window", { options: wire });
    }
  }

  static async getByLabel(label) {
    return (await getAllWebviewWindows()).find((w) => w.label === label) || null;
  }

  static getCurrent() {
    return getCurrentWebviewWindow();
  }

  static async getAll() {
    return getAllWebviewWindows();
  }

  async listen(event, handler) {
    const local = localCreationListener(this, event, handler);
    if (local) return local;
    return listen(event, handler, { target: { kind: "WebviewWindow", label: this.label } });
  }

  async once(event, handler) {
    const local = localCreationListener(this, event, handler);
    if (local) return local;
    return once(event, handler, { target: { kind: "WebviewWindow", label: this.label } });
  }

  async emit(event, payload) {
    return emit(event, payload);
  }

  async emitTo(target, event, payload) {
    return emitTo(target, event, payload);
  }

  /** Both the window and its web view take the colour. */
  async setBackgroundColor(color) {
    const wire = colorToWire(color);
    await invoke("plugin:window|set_background_color", { label: this.label, color: wire });
    return invoke("plugin:webview|set_webview_background_color", { label: this.label, color: wire });
  }
}

// The web view's own methods, where the window has none of the same name.
for (const name of Object.getOwnPropertyNames(Webview.prototype)) {
  if (name === "constructor" || name in WebviewWindow.prototype) continue;
  Object.defineProperty(WebviewWindow.prototype, name, Object.getOwnPropertyDescriptor(Webview.prototype, name));
}

export function getCurrentWebviewWindow() {
  return new WebviewWindow(currentLabel(), { skip: true });
}

/** The windows whose web view carries the window's own label. */
export async function getAllWebviewWindows() {
  const views = await invoke("plugin:webview|get_all_webviews");
  return views.filter((v) => v.windowLabel === v.label).map((v) => new WebviewWindow(v.label, { skip: true }));
}
