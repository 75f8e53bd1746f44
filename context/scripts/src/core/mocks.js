// Stand-ins for the bridge, for testing a page without the shell. No commands.
//
// Each function first creates an empty bridge internals object when the page has none, and
// keeps the page's own operations so that `clearMocks` can put them back.
//   mockIPC(handler, { shouldMockEvents })  invoke(cmd, args, options) -> handler(cmd, args, options);
//                                           callbacks run in the page; with shouldMockEvents the
//                                           plugin:event commands are answered in the page too.
//   mockWindows(current, ...others)         metadata names `current` as this page's window and web
//                                           view; get_all_windows / get_all_webviews answer the labels.
//   mockConvertFileSrc()                    convertFileSrc builds asset://localhost/<encoded path>.
//   clearMocks()                            restores the page's own bridge (or removes the made one).

const OPERATIONS = ["invoke", "transformCallback", "unregisterCallback", "runCallback", "convertFileSrc", "metadata"];

let saved = null; // { created, values: Map(name -> [had, value]) }
let ipcHandler = null;
let mockedLabels = null;

function bridge() {
  if (!saved) {
    const created = !window.__DESKTOP_INTERNALS__;
    if (created) window.__DESKTOP_INTERNALS__ = {};
    const current = window.__DESKTOP_INTERNALS__;
    const values = new Map();
    for (const name of OPERATIONS) values.set(name, [Object.prototype.hasOwnProperty.call(current, name), current[name]]);
    saved = { created, values };
  }
  return window.__DESKTOP_INTERNALS__;
}

function pageInvoke(cmd, args, options) {
  if (mockedLabels) {
    if (cmd === "plugin:window|get_all_windows") return Promise.resolve(mockedLabels.slice());
    if (cmd === "plugin:webview|get_all_webviews") {
      return Promise.resolve(mockedLabels.map((label) => ({ windowLabel: label, label })));
    }
  }
  if (ipcHandler) return ipcHandler(cmd, args, options);
  const [, original] = saved.values.get("invoke");
  if (typeof original === "function") return original(cmd, args, options);
  return Promise.reject("no IPC handler is mocked for " + cmd);
}

/** Answers every command in the page through `handler(cmd, args, options)`. */
export function mockIPC(handler, options = {}) {
  const target = bridge();
  const callbacks = new Map();
  let nextCallback = 1;
  target.transformCallback = (callback, once = false) => {
    const id = nextCallback++;
    callbacks.set(id, { callback, once: !!once });
    return id;
  };
  target.unregisterCallback = (id) => {
    callbacks.delete(id);
  };
  target.runCallback = (id, payload) => {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(payload);
  };

  const listeners = new Map(); // event name -> [{ eventId, handler }]
  let nextEvent = 1;
  const mockEvent = (cmd, args) => {
    if (cmd === "plugin:event|listen") {
      const eventId = nextEvent++;
      if (!listeners.has(args.event)) listeners.set(args.event, []);
      listeners.get(args.event).push({ eventId, handler: args.handler });
      return eventId;
    }
    if (cmd === "plugin:event|unlisten") {
      const list = listeners.get(args.event) || [];
      listeners.set(args.event, list.filter((l) => l.eventId !== args.eventId));
      return null;
    }
    for (const l of (listeners.get(args.event) || []).slice()) {
      target.runCallback(l.handler, { event: args.event, id: l.eventId, payload: args.payload });
    }
    return null;
  };
  const mockedEvents = new Set(["plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to"]);

  ipcHandler = async (cmd, args, invokeOptions) => {
    if (options.shouldMockEvents && mockedEvents.has(cmd)) return mockEvent(cmd, args);
    return handler(cmd, args, invokeOptions);
  };
  target.invoke = pageInvoke;
}

/** Makes `current` this page's window and web view, and `others` the rest of the windows. */
export function mockWindows(current, ...others) {
  const target = bridge();
  mockedLabels = [current, ...others];
  target.metadata = {
    currentWindow: { label: current },
    currentWebview: { windowLabel: current, label: current },
  };
  target.invoke = pageInvoke;
}

export function mockConvertFileSrc() {
  const target = bridge();
  target.convertFileSrc = (filePath, protocol = "asset") => protocol + "://localhost/" + encodeURIComponent(filePath);
}

/** Undoes every mock: the page's own bridge comes back, or the one made here goes away. */
export function clearMocks() {
  ipcHandler = null;
  mockedLabels = null;
  if (!saved) return;
  const { created, values } = saved;
  saved = null;
  if (created) {
    delete window.__DESKTOP_INTERNALS__;
    return;
  }
  const target = window.__DESKTOP_INTERNALS__;
  if (!target) return;
  for (const [name, [had, value]] of values) {
    if (had) target[name] = value;
    else delete target[name];
  }
}
