// Events between the page, the shell and other pages.
//
// Commands (argument object after the name):
//   plugin:event|listen    { event: string, target: Target, handler: number }  -> event id (number)
//   plugin:event|unlisten  { event: string, eventId: number }
//   plugin:event|emit      { event: string, payload: any }
//   plugin:event|emit_to   { target: Target, event: string, payload: any }
// `handler` is a callback number (transformCallback); the shell calls it with
// { event: string, id: number, payload: any } for each matching event.
// Target: { kind: "Any" } | { kind: "AnyLabel", label } | { kind: "App" } |
//         { kind: "Window", label } | { kind: "Webview", label } | { kind: "WebviewWindow", label }.
// A target given as a plain string is { kind: "AnyLabel", label: <string> }; none is { kind: "Any" }.
//
// Event names the shell emits itself are listed in `EventName`.

import { invoke, transformCallback, unregisterCallback } from "./core.js";

export const EventName = Object.freeze({
  WINDOW_RESIZED: "desktop://resize",
  WINDOW_MOVED: "desktop://move",
  WINDOW_CLOSE_REQUESTED: "desktop://close-requested",
  WINDOW_DESTROYED: "desktop://destroyed",
  WINDOW_FOCUS: "desktop://focus",
  WINDOW_BLUR: "desktop://blur",
  WINDOW_SCALE_FACTOR_CHANGED: "desktop://scale-change",
  WINDOW_THEME_CHANGED: "desktop://theme-changed",
  WINDOW_CREATED: "desktop://window-created",
  WEBVIEW_CREATED: "desktop://webview-created",
  DRAG_ENTER: "desktop://drag-enter",
  DRAG_OVER: "desktop://drag-over",
  DRAG_DROP: "desktop://drag-drop",
  DRAG_LEAVE: "desktop://drag-leave",
});

const TARGET_KINDS = ["Any", "AnyLabel", "App", "Window", "Webview", "WebviewWindow"];

/** The wire form of an event target (see the top of this file). */
export function targetToWire(target) {
  if (target === undefined || target === null) return { kind: "Any" };
  if (typeof target === "string") return { kind: "AnyLabel", label: target };
  if (typeof target === "object" && TARGET_KINDS.includes(target.kind)) {
    if (target.kind === "Any" || target.kind === "App") return { kind: target.kind };
    if (typeof target.label !== "string") throw new TypeError("event target " + target.kind + " needs a label");
    return { kind: target.kind, label: target.label };
  }
  throw new TypeError("unknown event target " + JSON.stringify(target));
}

async function unlisten(event, eventId, callbackId) {
  unregisterCallback(callbackId);
  return invoke("plugin:event|unlisten", { event, eventId });
}

/** Calls `handler` for every `event`; answers a function that stops listening. */
export async function listen(event, handler, options = {}) {
  if (typeof handler !== "function") throw new TypeError("listen needs a handler function");
  const target = targetToWire(options && options.target);
  const callbackId = transformCallback(handler);
  let eventId;
  try {
    eventId = await invoke("plugin:event|listen", { event, target, handler: callbackId });
  } catch (error) {
    unregisterCallback(callbackId);
    throw error;
  }
  return () => unlisten(event, eventId, callbackId);
}

/** Like `listen`, for the first event only. */
export async function once(event, handler, options = {}) {
  let fired = false;
  let stopped = false;
  let stopListening = null;
  const stop = async () => {
    if (stopped || !stopListening) return;
    stopped = true;
    return stopListening();
  };
  stopListening = await listen(
    event,
    (message) => {
      if (fired) return;
      fired = true;
      stop();
      handler(message);
    },
    options,
  );
  if (fired) stop();
  return stop;
}

export async function emit(event, payload) {
  return invoke("plugin:event|emit", { event, payload });
}

export async function emitTo(target, event, payload) {
  return invoke("plugin:event|emit_to", { target: targetToWire(target), event, payload });
}
