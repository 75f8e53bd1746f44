// Web views of the shell, addressed by label (unique across windows).
//
// Commands (argument object after the name):
//   plugin:webview|create_webview                { windowLabel: string, options: WebviewOptions }
//   plugin:webview|get_all_webviews              {}                    -> { windowLabel, label }[]
//   plugin:webview|webview_position              { label }             -> { x, y } (physical)
//   plugin:webview|webview_size                  { label }             -> { width, height } (physical)
//   plugin:webview|webview_close                 { label }
//   plugin:webview|webview_show                  { label }
//   plugin:webview|webview_hide                  { label }
//   plugin:webview|set_webview_focus             { label }
//   plugin:webview|set_webview_size              { label, value: SizeWire }
//   plugin:webview|set_webview_position          { label, value: PositionWire }
//   plugin:webview|set_webview_auto_resize       { label, value: boolean }
//   plugin:webview|set_webview_zoom              { label, value: number }   (1 is 100 %)
//   plugin:webview|set_webview_background_color  { label, color: Color | null }
//   plugin:webview|reparent                      { label, window: string }  (the new window's label)
//   plugin:webview|clear_all_browsing_data       { label }
//   plugin:webview|print                         { label }
//   plugin:webview|internal_toggle_devtools      { label }
// WebviewOptions: the page's options as given, plus `label`; common fields: url, x, y, width,
// height (logical), transparent, zoomHotkeysEnabled, userAgent, incognito, focus, autoResize.
// SizeWire, PositionWire: see dpi.js; Color: see window.js.
// Events of a web view are listened to with the target { kind: "Webview", label } (event.js);
// "desktop://created" and "desktop://error" fire in the page, as for windows (window.js).

import { invoke } from "./core.js";
import { PhysicalPosition, PhysicalSize, positionToWire, sizeToWire } from "./dpi.js";
import { emit, emitTo, listen, once } from "./event.js";
import {
  Window,
  colorToWire,
  getCurrentWindow,
  listenDragDrop,
  localCreationListener,
  startCreation,
} from "./window.js";

export function currentWebviewLabel() {
  const bridge = window.__DESKTOP_INTERNALS__;
  const meta = bridge && bridge.metadata;
  return (meta && meta.currentWebview && meta.currentWebview.label) || "main";
}

export class Webview {
  constructor(windowOrLabel, label, options = {}) {
    this.window = typeof windowOrLabel === "string" ? new Window(windowOrLabel, { skip: true }) : windowOrLabel;
    this.label = label;
    this.listeners = Object.create(null);
    if (!options.skip) {
      const { skip, ...rest } = options;
      startCreation(this, "plugin:webview|create_webview", {
        windowLabel: this.window.label,
        options: { ...rest, label },
      });
    }
  }

  static async getByLabel(label) {
    return (await getAllWebviews()).find((w) => w.label === label) || null;
  }

  static getCurrent() {
    return getCurrentWebview();
  }

  static async getAll() {
    return getAllWebviews();
  }

  _webviewCall(command, extra) {
    return invoke("plugin:webview|" + command, { label: this.label, ...extra });
  }

  async listen(event, handler) {
    const local = localCreationListener(this, event, handler);
    if (local) return local;
    return listen(event, handler, { target: { kind: "Webview", label: this.label } });
  }

  async once(event, handler) {
    const local = localCreationListener(this, event, handler);
    if (local) return local;
    return once(event, handler, { target: { kind: "Webview", label: this.label } });
  }

  async emit(event, payload) {
    return emit(event, payload);
  }

  async emitTo(target, event, payload) {
    return emitTo(target, event, payload);
  }

  async position() {
    return new PhysicalPosition(await this._webviewCall("webview_position"));
  }

  async size() {
    return new PhysicalSize(await this._webviewCall("webview_size"));
  }

  async close() {
    return this._webviewCall("webview_close");
  }

  async show() {
    return this._webviewCall("webview_show");
  }

  async hide() {
    return this._webviewCall("webview_hide");
  }

  async setFocus() {
    return this._webviewCall("set_webview_focus");
  }

  async setSize(size) {
    return this._webviewCall("set_webview_size", { value: sizeToWire(size) });
  }

  async setPosition(position) {
    return this._webviewCall("set_webview_position", { value: positionToWire(position) });
  }

  async setAutoResize(autoResize) {
    return this._webviewCall("set_webview_auto_resize", { value: !!autoResize });
  }

  async setZoom(scaleFactor) {
    return this._webviewCall("set_webview_zoom", { value: Number(scaleFactor) });
  }

  async setBackgroundColor(color) {
    return this._webviewCall("set_webview_background_color", { color: colorToWire(color) });
  }

  async reparent(window) {
    return this._webviewCall("reparent", { window: typeof window === "string" ? window : window.label });
  }

  async clearAllBrowsingData() {
    return this._webviewCall("clear_all_browsing_data");
  }

  async print() {
    return this._webviewCall("print");
  }

  async toggleDevtools() {
    return this._webviewCall("internal_toggle_devtools");
  }

  async onDragDropEvent(handler) {
    return listenDragDrop(this, handler);
  }
}

export function getCurrentWebview() {
  return new Webview(getCurrentWindow(), currentWebviewLabel(), { skip: true });
}

export async function getAllWebviews() {
  const views = await invoke("plugin:webview|get_all_webviews");
  return views.map((v) => new Webview(new Window(v.windowLabel, { skip: true }), v.label, { skip: true }));
}
