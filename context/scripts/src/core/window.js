// Windows of the shell, addressed by label.
//
// Every command carries `label`, the label of the window it is about (the page's own window
// for the module-level functions), except get_all_windows, which takes {}.
// Answers: Size -> { width, height }, Position -> { x, y } (physical pixels);
// Monitor -> { name: string | null, size: Size, position: Position,
//              workArea: { position: Position, size: Size }, scaleFactor: number } | null.
//
// Commands (argument object after the name):
//   plugin:window|create                 { options: WindowOptions }   (options.label is the new label)
//   plugin:window|get_all_windows        {}                 -> string[] (labels)
//   plugin:window|scale_factor           { label }          -> number
//   plugin:window|inner_position         { label }          -> Position
//   plugin:window|outer_position         { label }          -> Position
//   plugin:window|inner_size             { label }          -> Size
//   plugin:window|outer_size             { label }          -> Size
//   plugin:window|is_fullscreen          { label }          -> boolean
//   plugin:window|is_minimized           { label }          -> boolean
//   plugin:window|is_maximized           { label }          -> boolean
//   plugin:window|is_focused             { label }          -> boolean
//   plugin:window|is_decorated           { label }          -> boolean
//   plugin:window|is_resizable           { label }          -> boolean
//   plugin:window|is_maximizable         { label }          -> boolean
//   plugin:window|is_minimizable         { label }          -> boolean
//   plugin:window|is_closable            { label }          -> boolean
//   plugin:window|is_visible             { label }          -> boolean
//   plugin:window|is_enabled             { label }          -> boolean
//   plugin:window|is_always_on_top       { label }          -> boolean
//   plugin:window|title                  { label }          -> string
//   plugin:window|theme                  { label }          -> "light" | "dark" | null
//   plugin:window|activity_name          { label }          -> string | null
//   plugin:window|scene_identifier       { label }          -> string | null
//   plugin:window|current_monitor        { label }          -> Monitor
//   plugin:window|primary_monitor        { label }          -> Monitor
//   plugin:window|available_monitors     { label }          -> Monitor[]
//   plugin:window|monitor_from_point     { label, x: number, y: number }  -> Monitor
//   plugin:window|cursor_position        { label }          -> Position
//   plugin:window|center                 { label }
//   plugin:window|maximize               { label }
//   plugin:window|unmaximize             { label }
//   plugin:window|toggle_maximize        { label }
//   plugin:window|internal_toggle_maximize  { label }       (toggles only when the window is resizable)
//   plugin:window|minimize               { label }
//   plugin:window|unminimize             { label }
//   plugin:window|show                   { label }
//   plugin:window|hide                   { label }
//   plugin:window|close                  { label }          (asks to close: close-requested first)
//   plugin:window|destroy                { label }          (closes at once)
//   plugin:window|set_focus              { label }
//   plugin:window|start_dragging         { label }
//   plugin:window|request_user_attention { label, value: 1 (critical) | 2 (informational) | null }
//   plugin:window|set_resizable          { label, value: boolean }
//   plugin:window|set_enabled            { label, value: boolean }
//   plugin:window|set_maximizable        { label, value: boolean }
//   plugin:window|set_minimizable        { label, value: boolean }
//   plugin:window|set_closable           { label, value: boolean }
//   plugin:window|set_decorations        { label, value: boolean }
//   plugin:window|set_shadow             { label, value: boolean }
//   plugin:window|set_always_on_top      { label, value: boolean }
//   plugin:window|set_always_on_bottom   { label, value: boolean }
//   plugin:window|set_content_protected  { label, value: boolean }
//   plugin:window|set_fullscreen         { label, value: boolean }
//   plugin:window|set_simple_fullscreen  { label, value: boolean }
//   plugin:window|set_focusable          { label, value: boolean }
//   plugin:window|set_skip_taskbar       { label, value: boolean }
//   plugin:window|set_cursor_grab        { label, value: boolean }
//   plugin:window|set_cursor_visible     { label, value: boolean }
//   plugin:window|set_ignore_cursor_events  { label, value: boolean }
//   plugin:window|set_visible_on_all_workspaces  { label, value: boolean }
//   plugin:window|set_title              { label, value: string }
//   plugin:window|set_size               { label, value: SizeWire }
//   plugin:window|set_min_size           { label, value: SizeWire | null }
//   plugin:window|set_max_size           { label, value: SizeWire | null }
//   plugin:window|set_size_constraints   { label, value: { minWidth?, minHeight?, maxWidth?, maxHeight? } } (logical)
//   plugin:window|set_position           { label, value: PositionWire }
//   plugin:window|set_cursor_position    { label, value: PositionWire }
//   plugin:window|set_icon               { label, value: Icon }
//   plugin:window|set_overlay_icon       { label, value: Icon | null }
//   plugin:window|set_cursor_icon        { label, value: string }   (a CSS cursor name: "default", "pointer", ...)
//   plugin:window|set_background_color   { label, color: Color | null }
//   plugin:window|set_effects            { label, value: { effects: string[], state?: string, radius?: number, color?: Color } | null }
//   plugin:window|set_badge_count        { label, value: number | null }
//   plugin:window|set_badge_label        { label, value: string | null }
//   plugin:window|set_progress_bar       { label, value: { status?: ProgressBarStatus, progress?: number (0..100) } }
//   plugin:window|set_title_bar_style    { label, value: "visible" | "transparent" | "overlay" }
//   plugin:window|set_theme              { label, value: "light" | "dark" | null }
//   plugin:window|start_resize_dragging  { label, value: "East" | "North" | "NorthEast" | "NorthWest" |
//                                                         "South" | "SouthEast" | "SouthWest" | "West" }
// SizeWire, PositionWire: see dpi.js; Icon: see image.js; Color: [red, green, blue, alpha], 0..255 each.
// WindowOptions: the page's options as given, with `parent` turned into a window label;
// fields the shell does not know are ignored. Common ones: title, url, x, y, width, height,
// minWidth, minHeight, maxWidth, maxHeight, center, resizable, decorations, visible, focus,
// alwaysOnTop, fullscreen, skipTaskbar, theme.
//
// Events of a window are listened to with the target { kind: "Window", label } (event.js).
// Close requests: while a page listens to "desktop://close-requested" of a window, the shell
// keeps that window open on a close request and only emits the event; `onCloseRequested`
// then destroys the window unless its handler called preventDefault. With no such listener
// the shell closes the window itself.
// Two names never reach the shell: "desktop://created" and "desktop://error" fire in the page
// when the creation command of a window made here resolves or rejects.

import { invoke } from "./core.js";
import { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize, positionToWire, sizeToWire } from "./dpi.js";
import { EventName, emit, emitTo, listen, once } from "./event.js";
import { iconToWire } from "./image.js";

export const UserAttentionType = Object.freeze({ Critical: 1, Informational: 2 });

export const ProgressBarStatus = Object.freeze({
  None: "none",
  Normal: "normal",
  Indeterminate: "indeterminate",
  Paused: "paused",
  Error: "error",
});

export const EffectState = Object.freeze({ FollowsWindowActiveState: "followsWindowActiveState", Active: "active", Inactive: "inactive" });

export const Effect = Object.freeze({
  Blur: "blur",
  Acrylic: "acrylic",
  Mica: "mica",
  Tabbed: "tabbed",
  Sidebar: "sidebar",
});

export const CREATED_EVENT = "desktop://created";
export const ERROR_EVENT = "desktop://error";

/** A colour as [r, g, b, a]: from "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", an array or {red, green, blue, alpha}. */
export function colorToWire(color) {
  if (color === undefined || color === null) return null;
  const byte = (value) => Math.max(0, Math.min(255, Math.round(Number(value))));
  if (Array.isArray(color) && (color.length === 3 || color.length === 4)) {
    return [byte(color[0]), byte(color[1]), byte(color[2]), color.length === 4 ? byte(color[3]) : 255];
  }
  if (typeof color === "string" && /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(color)) {
    let hex = color.slice(1);
    if (hex.length <= 4) hex = hex.replace(/./g, (c) => c + c);
    if (hex.length === 6) hex += "ff";
    return [0, 2, 4, 6].map((i) => parseInt(hex.slice(i, i + 2), 16));
  }
  if (typeof color === "object" && "red" in color) {
    return [byte(color.red), byte(color.green), byte(color.blue), color.alpha === undefined ? 255 : byte(color.alpha)];
  }
  throw new TypeError("unsupported colour " + JSON.stringify(color));
}

export function monitorFromWire(raw) {
  if (!raw) return null;
  return {
    name: raw.name ?? null,
    scaleFactor: raw.scaleFactor,
    position: new PhysicalPosition(raw.position),
    size: new PhysicalSize(raw.size),
    workArea: {
      position: new PhysicalPosition(raw.workArea ? raw.workArea.position : raw.position),
      size: new PhysicalSize(raw.workArea ? raw.workArea.size : raw.size),
    },
  };
}

function labelOf(window) {
  if (window === undefined || window === null) return null;
  return typeof window === "string" ? window : window.label;
}

export function currentWindowLabel() {
  const bridge = window.__DESKTOP_INTERNALS__;
  const meta = bridge && bridge.metadata;
  return (meta && meta.currentWindow && meta.currentWindow.label) || "main";
}

/** The close-requested event as handed to the page; `preventDefault` keeps the window open. */
export class CloseRequestedEvent {
  constructor(event) {
    this.event = event.event;
    this.id = event.id;
    this._prevented = false;
  }

  preventDefault() {
    this._prevented = true;
  }

  isPreventDefault() {
    return this._prevented;
  }
}

/** Shared by windows and web views: the page-local creation events. */
export function startCreation(object, command, args) {
  const creation = invoke(command, args);
  creation.catch(() => {});
  Object.defineProperty(object, "_creation", { value: creation, enumerable: false });
}

export function localCreationListener(object, event, handler) {
  if (!object._creation || (event !== CREATED_EVENT && event !== ERROR_EVENT)) return null;
  let active = true;
  object._creation.then(
    () => active && event === CREATED_EVENT && handler({ event, id: -1, payload: null }),
    (error) => active && event === ERROR_EVENT && handler({ event, id: -1, payload: error }),
  );
  return () => {
    active = false;
  };
}

export class Window {
  constructor(label, options = {}) {
    this.label = label;
    this.listeners = Object.create(null);
    if (!options.skip) {
      const { skip, parent, ...rest } = options;
      const wire = { ...rest, label };
      if (parent !== undefined) wire.parent = labelOf(parent);
      startCreation(this, "plugin:window|create", { options: wire });
    }
  }

  static async getByLabel(label) {
    return (await getAllWindows()).find((w) => w.label === label) || null;
  }

  static getCurrent() {
    return getCurrentWindow();
  }

  static async getAll() {
    return getAllWindows();
  }

  static async getFocusedWindow() {
    for (const w of await getAllWindows()) if (await w.isFocused()) return w;
    return null;
  }

  _call(command, extra) {
    return invoke("plugin:window|" + command, { label: this.label, ...extra });
  }

  async listen(event, handler) {
    const local = localCreationListener(this, event, handler);
    if (local) return local;
    return listen(event, handler, { target: { kind: "Window", label: this.label } });
  }

  async once(event, handler) {
    const local = localCreationListener(this, event, handler);
    if (local) return local;
    return once(event, handler, { target: { kind: "Window", label: this.label } });
  }

  async emit(event, payload) {
    return emit(event, payload);
  }

  async emitTo(target, event, payload) {
    return emitTo(target, event, payload);
  }

  async innerPosition() {
    return new PhysicalPosition(await this._call("inner_position"));
  }

  async outerPosition() {
    return new PhysicalPosition(await this._call("outer_position"));
  }

  async innerSize() {
    return new PhysicalSize(await this._call("inner_size"));
  }

  async outerSize() {
    return new PhysicalSize(await this._call("outer_size"));
  }

  async cursorPosition() {
    return new PhysicalPosition(await this._call("cursor_position"));
  }

  async currentMonitor() {
    return monitorFromWire(await this._call("current_monitor"));
  }

  async primaryMonitor() {
    return monitorFromWire(await this._call("primary_monitor"));
  }

  async availableMonitors() {
    return (await this._call("available_monitors")).map(monitorFromWire);
  }

  async monitorFromPoint(x, y) {
    return monitorFromWire(await this._call("monitor_from_point", { x, y }));
  }

  async requestUserAttention(requestType) {
    return this._call("request_user_attention", { value: requestType ?? null });
  }

  async setTitle(title) {
    return this._call("set_title", { value: String(title) });
  }

  async setSize(size) {
    return this._call("set_size", { value: sizeToWire(size) });
  }

  async setMinSize(size) {
    return this._call("set_min_size", { value: size ? sizeToWire(size) : null });
  }

  async setMaxSize(size) {
    return this._call("set_max_size", { value: size ? sizeToWire(size) : null });
  }

  async setSizeConstraints(constraints) {
    const value = {};
    for (const key of ["minWidth", "minHeight", "maxWidth", "maxHeight"]) {
      if (constraints && constraints[key] !== undefined && constraints[key] !== null) value[key] = constraints[key];
    }
    return this._call("set_size_constraints", { value });
  }

  async setPosition(position) {
    return this._call("set_position", { value: positionToWire(position) });
  }

  async setCursorPosition(position) {
    return this._call("set_cursor_position", { value: positionToWire(position) });
  }

  async setIcon(icon) {
    return this._call("set_icon", { value: iconToWire(icon) });
  }

  async setOverlayIcon(icon) {
    return this._call("set_overlay_icon", { value: iconToWire(icon) });
  }

  async setCursorIcon(icon) {
    return this._call("set_cursor_icon", { value: icon });
  }

  async setBackgroundColor(color) {
    return this._call("set_background_color", { color: colorToWire(color) });
  }

  async setEffects(effects) {
    if (!effects) return this._call("set_effects", { value: null });
    const value = { effects: Array.from(effects.effects || []) };
    if (effects.state !== undefined) value.state = effects.state;
    if (effects.radius !== undefined) value.radius = effects.radius;
    if (effects.color !== undefined) value.color = colorToWire(effects.color);
    return this._call("set_effects", { value });
  }

  async clearEffects() {
    return this._call("set_effects", { value: null });
  }

  async setBadgeCount(count) {
    return this._call("set_badge_count", { value: count ?? null });
  }

  async setBadgeLabel(text) {
    return this._call("set_badge_label", { value: text ?? null });
  }

  async setProgressBar(state) {
    const value = {};
    if (state && state.status !== undefined) value.status = state.status;
    if (state && state.progress !== undefined) value.progress = state.progress;
    return this._call("set_progress_bar", { value });
  }

  async setTitleBarStyle(style) {
    return this._call("set_title_bar_style", { value: style });
  }

  async setTheme(theme) {
    return this._call("set_theme", { value: theme ?? null });
  }

  async startResizeDragging(direction) {
    return this._call("start_resize_dragging", { value: direction });
  }

  async onResized(handler) {
    return this.listen(EventName.WINDOW_RESIZED, (e) => handler({ ...e, payload: new PhysicalSize(e.payload) }));
  }

  async onMoved(handler) {
    return this.listen(EventName.WINDOW_MOVED, (e) => handler({ ...e, payload: new PhysicalPosition(e.payload) }));
  }

  /** The handler may call `preventDefault`; otherwise the window is destroyed after it returns. */
  async onCloseRequested(handler) {
    return this.listen(EventName.WINDOW_CLOSE_REQUESTED, async (e) => {
      const event = new CloseRequestedEvent(e);
      await handler(event);
      if (!event.isPreventDefault()) await this.destroy();
    });
  }

  async onFocusChanged(handler) {
    const stopFocus = await this.listen(EventName.WINDOW_FOCUS, (e) => handler({ ...e, payload: true }));
    const stopBlur = await this.listen(EventName.WINDOW_BLUR, (e) => handler({ ...e, payload: false }));
    return () => Promise.all([stopFocus(), stopBlur()]);
  }

  async onScaleChanged(handler) {
    return this.listen(EventName.WINDOW_SCALE_FACTOR_CHANGED, handler);
  }

  async onThemeChanged(handler) {
    return this.listen(EventName.WINDOW_THEME_CHANGED, handler);
  }

  async onDragDropEvent(handler) {
    return listenDragDrop(this, handler);
  }
}

/** Drag and drop over a window or web view, as { type: "enter" | "over" | "drop" | "leave", paths?, position? }. */
export async function listenDragDrop(target, handler) {
  const kinds = [
    [EventName.DRAG_ENTER, "enter"],
    [EventName.DRAG_OVER, "over"],
    [EventName.DRAG_DROP, "drop"],
    [EventName.DRAG_LEAVE, "leave"],
  ];
  const stops = [];
  for (const [name, type] of kinds) {
    stops.push(
      await target.listen(name, (e) => {
        const payload = { type };
        if (e.payload && e.payload.paths) payload.paths = e.payload.paths;
        if (e.payload && e.payload.position) payload.position = new PhysicalPosition(e.payload.position);
        handler({ ...e, payload });
      }),
    );
  }
  return () => Promise.all(stops.map((stop) => stop()));
}

// Commands that take only the label.
const LABEL_COMMANDS = {
  scaleFactor: "scale_factor",
  isFullscreen: "is_fullscreen",
  isMinimized: "is_minimized",
  isMaximized: "is_maximized",
  isFocused: "is_focused",
  isDecorated: "is_decorated",
  isResizable: "is_resizable",
  isMaximizable: "is_maximizable",
  isMinimizable: "is_minimizable",
  isClosable: "is_closable",
  isVisible: "is_visible",
  isEnabled: "is_enabled",
  isAlwaysOnTop: "is_always_on_top",
  title: "title",
  theme: "theme",
  activityName: "activity_name",
  sceneIdentifier: "scene_identifier",
  center: "center",
  maximize: "maximize",
  unmaximize: "unmaximize",
  toggleMaximize: "toggle_maximize",
  internalToggleMaximize: "internal_toggle_maximize",
  minimize: "minimize",
  unminimize: "unminimize",
  show: "show",
  hide: "hide",
  close: "close",
  destroy: "destroy",
  setFocus: "set_focus",
  startDragging: "start_dragging",
};

// Commands that take a boolean `value`.
const FLAG_COMMANDS = {
  setResizable: "set_resizable",
  setEnabled: "set_enabled",
  setMaximizable: "set_maximizable",
  setMinimizable: "set_minimizable",
  setClosable: "set_closable",
  setDecorations: "set_decorations",
  setShadow: "set_shadow",
  setAlwaysOnTop: "set_always_on_top",
  setAlwaysOnBottom: "set_always_on_bottom",
  setContentProtected: "set_content_protected",
  setFullscreen: "set_fullscreen",
  setSimpleFullscreen: "set_simple_fullscreen",
  setFocusable: "set_focusable",
  setSkipTaskbar: "set_skip_taskbar",
  setCursorGrab: "set_cursor_grab",
  setCursorVisible: "set_cursor_visible",
  setIgnoreCursorEvents: "set_ignore_cursor_events",
  setVisibleOnAllWorkspaces: "set_visible_on_all_workspaces",
};

for (const [method, command] of Object.entries(LABEL_COMMANDS)) {
  Object.defineProperty(Window.prototype, method, {
    value: function () {
      return this._call(command);
    },
    writable: true,
    configurable: true,
  });
}

for (const [method, command] of Object.entries(FLAG_COMMANDS)) {
  Object.defineProperty(Window.prototype, method, {
    value: function (value) {
      return this._call(command, { value: !!value });
    },
    writable: true,
    configurable: true,
  });
}

export function getCurrentWindow() {
  return new Window(currentWindowLabel(), { skip: true });
}

export async function getAllWindows() {
  return (await invoke("plugin:window|get_all_windows")).map((label) => new Window(label, { skip: true }));
}

export const currentMonitor = () => getCurrentWindow().currentMonitor();
export const primaryMonitor = () => getCurrentWindow().primaryMonitor();
export const availableMonitors = () => getCurrentWindow().availableMonitors();
export const monitorFromPoint = (x, y) => getCurrentWindow().monitorFromPoint(x, y);
export const cursorPosition = () => getCurrentWindow().cursorPosition();

export { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize };
