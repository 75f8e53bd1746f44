// The notification namespace: the page's standard Notification interface for showing and
// permission, the shell only for the undecided permission state; its value sets.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { makeNotificationClass, makePage, plain } from "./harness.mjs";

function notificationPage(permission, answer) {
  const Notification = makeNotificationClass(permission, answer);
  const page = makePage({ load: ["core", "notification"], Notification, answer: () => true });
  return { page, Notification, api: page.api.notification };
}

describe("showing and permission", () => {
  it("sendNotification uses the standard interface, not the shell", () => {
    const { page, Notification, api } = notificationPage("granted");
    api.sendNotification("Build finished");
    api.sendNotification({ title: "QELM", body: "3 new", icon: "/icon.png", channelId: "ignored" });
    assert.deepEqual(Notification.shown, [
      { title: "Build finished", options: undefined },
      { title: "QELM", options: { body: "3 new", icon: "/icon.png" } },
    ]);
    assert.equal(page.calls.length, 0);
  });

  it("sendNotification without a standard interface throws", () => {
    const page = makePage({ load: ["core", "notification"] });
    assert.throws(() => page.api.notification.sendNotification("x"), /not available/);
  });

  it("requestPermission asks the standard interface", async () => {
    const { page, Notification, api } = notificationPage("default", "denied");
    assert.equal(await api.requestPermission(), "denied");
    assert.equal(Notification.requests, 1);
    assert.equal(page.calls.length, 0);
  });

  // [standard permission, answer, shell asked]
  const STATES = [
    ["granted", true, false],
    ["denied", false, false],
    ["default", true, true],
  ];
  for (const [permission, granted, asked] of STATES) {
    it(`isPermissionGranted with the standard permission "${permission}"`, async () => {
      const { page, api } = notificationPage(permission);
      assert.equal(await api.isPermissionGranted(), granted);
      assert.deepEqual(page.calls.map((c) => c.cmd), asked ? ["plugin:notification|is_permission_granted"] : []);
    });
  }

  it("an action listener gets what the shell sends through its channel", async () => {
    const { page, api } = notificationPage("granted");
    const actions = [];
    await api.onAction((a) => actions.push(plain(a)));
    const id = page.channelId(page.calls[0].args.handler);
    page.runCallback(id, { index: 0, message: { actionId: "open", notification: { id: 1 } } });
    assert.deepEqual(actions, [{ actionId: "open", notification: { id: 1 } }]);
  });
});

describe("value sets", () => {
  it("Importance, Visibility and ScheduleEvery are frozen and hold the expected values", () => {
    const { api } = notificationPage("granted");
    assert.deepEqual(plain(api.Importance), { None: 0, Min: 1, Low: 2, Default: 3, High: 4 });
    assert.deepEqual(plain(api.Visibility), { Secret: -1, Private: 0, Public: 1 });
    assert.equal(api.ScheduleEvery.TwoWeeks, "twoWeeks");
    assert.equal(Object.keys(api.ScheduleEvery).length, 8);
    for (const set of [api.Importance, api.Visibility, api.ScheduleEvery]) assert.ok(Object.isFrozen(set));
  });

  it("Schedule builds at, interval and every", () => {
    const { api } = notificationPage("granted");
    const { Schedule, ScheduleEvery } = api;
    assert.deepEqual(plain(Schedule.at(new Date(Date.UTC(2030, 0, 2, 3, 4, 5)), true)), {
      at: { date: "2030-01-02T03:04:05.000Z", repeating: true, allowWhileIdle: false },
    });
    assert.deepEqual(plain(Schedule.interval({ hour: 8 }, true)), { interval: { interval: { hour: 8 }, allowWhileIdle: true } });
    assert.deepEqual(plain(Schedule.every(ScheduleEvery.Day, 2)), { every: { interval: "day", count: 2, allowWhileIdle: false } });
    assert.throws(() => Schedule.every("fortnight", 1), /unknown schedule unit/);
    assert.throws(() => Schedule.at("not a date"), /valid date/);
  });
});
