// Notifications: adds `window.__DESKTOP__.notification`.
//
// Showing a notification and asking for permission use the page's standard `Notification`
// interface (the web view turns it into a desktop notification); no command is sent for them.
//
// Commands (argument object after the name):
//   plugin:notification|is_permission_granted  {}   -> boolean | null   (asked only while the page's
//                                                     standard permission is still "default")
//   plugin:notification|get_active             {}   -> { id: number, tag?: string, title?: string, body?: string }[]
//   plugin:notification|get_pending            {}   -> { id: number, title?: string, body?: string, schedule?: Schedule }[]
//   plugin:notification|cancel                 { notifications: number[] }  (pending ones by id)
//   plugin:notification|cancel                 {}   (every pending one)
//   plugin:notification|remove_active          { notifications: { id: number, tag?: string }[] }
//   plugin:notification|remove_active          {}   (every shown one)
//   plugin:notification|listChannels           {}   -> NotificationChannel[]
//   plugin:notification|create_channel         NotificationChannel (the object itself, below)
//   plugin:notification|delete_channel         { id: string }
//   plugin:notification|register_action_types  { types: { id: string, actions: Action[] }[] }
//   plugin:notification|register_listener      { event: "actionPerformed" | "notification", handler: Channel }
//   plugin:notification|remove_listener        { event: "actionPerformed" | "notification", channelId: number }
// NotificationChannel: { id: string, name: string, description?: string, sound?: string,
//   lights?: boolean, lightColor?: string, vibration?: boolean, importance?: Importance,
//   visibility?: Visibility }.
// Action: { id: string, title: string, requiresAuthentication?: boolean, foreground?: boolean,
//   destructive?: boolean, input?: boolean, inputButtonTitle?: string, inputPlaceholder?: string }.
// Schedule: { at: { date: string (ISO 8601), repeating: boolean, allowWhileIdle: boolean } } |
//   { interval: { interval: ScheduleInterval, allowWhileIdle: boolean } } |
//   { every: { interval: ScheduleEvery, count: number, allowWhileIdle: boolean } }.
// The "actionPerformed" listener gets { actionId: string, inputValue?: string, notification };
// the "notification" listener gets the notification that arrived.

import { addPluginListener, invoke } from "./core/core.js";
import { attachNamespace } from "./common/attach.js";

const Importance = Object.freeze({ None: 0, Min: 1, Low: 2, Default: 3, High: 4 });

const Visibility = Object.freeze({ Secret: -1, Private: 0, Public: 1 });

const ScheduleEvery = Object.freeze({
  Year: "year",
  Month: "month",
  TwoWeeks: "twoWeeks",
  Week: "week",
  Day: "day",
  Hour: "hour",
  Minute: "minute",
  Second: "second",
});

/** Builds the schedule value of a notification (see the top of this file). */
class Schedule {
  static at(date, repeating = false, allowWhileIdle = false) {
    const when = date instanceof Date ? date : new Date(date);
    if (Number.isNaN(when.getTime())) throw new TypeError("Schedule.at needs a valid date");
    return { at: { date: when.toISOString(), repeating: !!repeating, allowWhileIdle: !!allowWhileIdle } };
  }

  static interval(interval, allowWhileIdle = false) {
    return { interval: { interval, allowWhileIdle: !!allowWhileIdle } };
  }

  static every(kind, count, allowWhileIdle = false) {
    if (!Object.values(ScheduleEvery).includes(kind)) throw new TypeError("unknown schedule unit " + kind);
    return { every: { interval: kind, count: Number(count), allowWhileIdle: !!allowWhileIdle } };
  }
}

function standardNotification() {
  const Standard = window.Notification;
  return typeof Standard === "function" ? Standard : null;
}

async function isPermissionGranted() {
  const Standard = standardNotification();
  if (Standard && Standard.permission !== "default") return Standard.permission === "granted";
  return invoke("plugin:notification|is_permission_granted");
}

async function requestPermission() {
  const Standard = standardNotification();
  if (!Standard) return "denied";
  return Standard.requestPermission();
}

/** Shows a notification through the page's standard interface: a title, or { title, body, icon }. */
function sendNotification(options) {
  const Standard = standardNotification();
  if (!Standard) throw new Error("notifications are not available in this page");
  if (typeof options === "string") {
    new Standard(options);
    return;
  }
  const { title, body, icon, tag, silent } = options || {};
  const init = {};
  if (body !== undefined) init.body = String(body);
  if (icon !== undefined) init.icon = String(icon);
  if (tag !== undefined) init.tag = String(tag);
  if (silent !== undefined) init.silent = !!silent;
  new Standard(String(title ?? ""), init);
}

attachNamespace("notification", () => ({
  Importance,
  Visibility,
  ScheduleEvery,
  Schedule,
  isPermissionGranted,
  requestPermission,
  sendNotification,
  registerActionTypes: async (types) => invoke("plugin:notification|register_action_types", { types }),
  pending: async () => invoke("plugin:notification|get_pending"),
  cancel: async (notifications) => invoke("plugin:notification|cancel", { notifications: Array.from(notifications) }),
  cancelAll: async () => invoke("plugin:notification|cancel"),
  active: async () => invoke("plugin:notification|get_active"),
  removeActive: async (notifications) =>
    invoke("plugin:notification|remove_active", {
      notifications: Array.from(notifications, (n) => (typeof n === "number" ? { id: n } : n)),
    }),
  removeAllActive: async () => invoke("plugin:notification|remove_active"),
  createChannel: async (channel) => invoke("plugin:notification|create_channel", { ...channel }),
  removeChannel: async (id) => invoke("plugin:notification|delete_channel", { id }),
  channels: async () => invoke("plugin:notification|listChannels"),
  onNotificationReceived: async (cb) => addPluginListener("notification", "notification", cb),
  onAction: async (cb) => addPluginListener("notification", "actionPerformed", cb),
}));
