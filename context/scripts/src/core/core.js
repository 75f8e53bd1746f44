// The page's door to the shell: invoke, callbacks, channels, resources and service listeners.
//
// Everything goes through the bridge internals object `window.__DESKTOP_INTERNALS__`, looked
// up on every call so that `mocks` (and a bridge that arrives late) take effect at once.
//
// Wire forms shared by every command:
//   Channel   -> the string "__CHANNEL__:<id>"; the shell calls runCallback(id, {index, message})
//                for each message (index 0, 1, ...) and once runCallback(id, {index: <count>, end: true}).
//   Resource  -> its number `rid`, a handle of an object that the shell holds for the page.
//
// Commands sent from this file (argument object after the name):
//   plugin:resources|close               { rid: number }
//   plugin:<service>|register_listener    { event: string, handler: Channel }   (answer ignored)
//   plugin:<service>|remove_listener      { event: string, channelId: number }
//   plugin:<service>|check_permissions    {}   -> the service's permission states
//   plugin:<service>|request_permissions  {}   -> the service's permission states

const CHANNEL_PREFIX = "__CHANNEL__:";

function internals() {
  const found = window.__DESKTOP_INTERNALS__;
  if (!found || typeof found.invoke !== "function") {
    throw new Error("the desktop bridge is not available in this page");
  }
  return found;
}

/** Sends a command to the shell; resolves with its answer, rejects with its error text. */
export function invoke(cmd, args = {}, options = {}) {
  try {
    return Promise.resolve(internals().invoke(cmd, args, options));
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Registers `callback` for the shell to call later; answers its number. */
export function transformCallback(callback, once = false) {
  return internals().transformCallback(callback, once);
}

export function unregisterCallback(id) {
  const bridge = window.__DESKTOP_INTERNALS__;
  if (bridge && typeof bridge.unregisterCallback === "function") bridge.unregisterCallback(id);
}

/** Address under which the shell serves a local file to the page. */
export function convertFileSrc(filePath, protocol = "asset") {
  const bridge = window.__DESKTOP_INTERNALS__;
  if (bridge && typeof bridge.convertFileSrc === "function") return bridge.convertFileSrc(filePath, protocol);
  return protocol + "://localhost/" + encodeURIComponent(filePath);
}

/** True when the page runs inside the desktop shell (its bridge is present). */
export function isDesktop() {
  const bridge = window.__DESKTOP_INTERNALS__;
  return !!bridge && typeof bridge.invoke === "function";
}

/**
 * A stream of messages from the shell. Messages carry an index and are handed to
 * `onmessage` strictly in index order, whatever order they arrive in.
 */
export class Channel {
  constructor(onmessage) {
    this._onmessage = typeof onmessage === "function" ? onmessage : () => {};
    this._next = 0;
    this._pending = new Map();
    this._end = -1;
    this._closed = false;
    this.id = transformCallback((raw) => this._receive(raw));
  }

  get onmessage() {
    return this._onmessage;
  }

  set onmessage(handler) {
    this._onmessage = typeof handler === "function" ? handler : () => {};
  }

  _receive(raw) {
    if (this._closed || !raw || typeof raw.index !== "number") return;
    const index = raw.index;
    if (raw.end) {
      this._end = index;
    } else if (index >= this._next && !this._pending.has(index)) {
      this._pending.set(index, raw.message);
    }
    while (this._pending.has(this._next)) {
      const message = this._pending.get(this._next);
      this._pending.delete(this._next);
      this._next += 1;
      this._onmessage(message);
    }
    if (this._end >= 0 && this._next >= this._end) this._close();
  }

  _close() {
    this._closed = true;
    this._pending.clear();
    unregisterCallback(this.id);
  }

  toJSON() {
    return CHANNEL_PREFIX + this.id;
  }
}

/** An object the shell holds for the page, addressed by its `rid`. */
export class Resource {
  constructor(rid) {
    Object.defineProperty(this, "_rid", { value: rid, writable: false, enumerable: false });
  }

  get rid() {
    return this._rid;
  }

  async close() {
    return invoke("plugin:resources|close", { rid: this.rid });
  }
}

/** A listener registered with a service; `unregister` removes it there. */
export class PluginListener {
  constructor(plugin, event, channelId) {
    this.plugin = plugin;
    this.event = event;
    this.channelId = channelId;
  }

  async unregister() {
    unregisterCallback(this.channelId);
    return invoke("plugin:" + this.plugin + "|remove_listener", { event: this.event, channelId: this.channelId });
  }
}

export async function addPluginListener(plugin, event, cb) {
  const handler = new Channel(cb);
  await invoke("plugin:" + plugin + "|register_listener", { event, handler });
  return new PluginListener(plugin, event, handler.id);
}

export async function checkPermissions(plugin) {
  return invoke("plugin:" + plugin + "|check_permissions");
}

export async function requestPermissions(plugin) {
  return invoke("plugin:" + plugin + "|request_permissions");
}
