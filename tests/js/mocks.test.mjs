// The `mocks` namespace: page-side stand-ins for the bridge, with and without a real one.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { makePage, plain, settle } from "./harness.mjs";

describe("mocks in a page without the bridge", () => {
  it("mockIPC creates the internals object and answers through the handler", async () => {
    const page = makePage({ bridge: false, load: ["core"] });
    const { mocks, app, path } = page.api;
    assert.equal(page.eval("typeof window.__DESKTOP_INTERNALS__"), "undefined");
    const seen = [];
    mocks.mockIPC((cmd, args) => {
      seen.push([cmd, plain(args)]);
      if (cmd === "plugin:app|version") return "9.9.9";
      if (cmd === "plugin:path|join") return args.paths.join("/");
      throw new Error("unexpected " + cmd);
    });
    assert.equal(page.eval("typeof window.__DESKTOP_INTERNALS__"), "object");
    assert.equal(page.api.core.isDesktop(), true);
    assert.equal(await app.getVersion(), "9.9.9");
    assert.equal(await path.join("a", "b"), "a/b");
    await assert.rejects(page.api.tray.TrayIcon.getById("x"), /unexpected plugin:tray\|get_by_id/);
    assert.deepEqual(seen.slice(0, 2), [["plugin:app|version", {}], ["plugin:path|join", { paths: ["a", "b"] }]]);
  });

  it("mockIPC runs channels in the page", async () => {
    const page = makePage({ bridge: false, load: ["core", "updater"] });
    const progress = [];
    page.api.mocks.mockIPC((cmd, args) => {
      if (cmd === "plugin:updater|check") return { rid: 1, currentVersion: "1", version: "2", rawJson: {} };
      if (cmd === "plugin:updater|download") {
        const id = Number(String(JSON.parse(JSON.stringify(args)).onEvent).split(":")[1]);
        const run = page.eval("window.__DESKTOP_INTERNALS__.runCallback");
        run(id, { index: 1, message: { event: "Finished" } });
        run(id, { index: 0, message: { event: "Started", data: { contentLength: 3 } } });
        run(id, { index: 2, end: true });
      }
      return null;
    });
    const update = await page.api.updater.check();
    await update.download((e) => progress.push(e.event));
    assert.deepEqual(progress, ["Started", "Finished"]);
  });

  it("shouldMockEvents answers event commands in the page", async () => {
    const page = makePage({ bridge: false, load: ["core"] });
    const forwarded = [];
    page.api.mocks.mockIPC((cmd) => forwarded.push(cmd), { shouldMockEvents: true });
    const seen = [];
    const stop = await page.api.event.listen("hello", (e) => seen.push(plain(e.payload)));
    await page.api.event.emit("hello", { n: 1 });
    await page.api.event.emit("other", { n: 2 });
    await stop();
    await page.api.event.emit("hello", { n: 3 });
    assert.deepEqual(seen, [{ n: 1 }]);
    assert.deepEqual(forwarded, []);
  });

  it("mockWindows sets this page's window and lists the others", async () => {
    const page = makePage({ bridge: false, load: ["core"] });
    page.api.mocks.mockWindows("first", "second", "third");
    assert.equal(page.api.window.getCurrentWindow().label, "first");
    assert.equal(page.api.webview.getCurrentWebview().label, "first");
    const all = await page.api.window.getAllWindows();
    assert.deepEqual(plain(all.map((w) => w.label)), ["first", "second", "third"]);
    await assert.rejects(page.api.app.getName(), /no IPC handler/);
  });

  it("clearMocks removes the internals object it made", async () => {
    const page = makePage({ bridge: false, load: ["core"] });
    page.api.mocks.mockIPC(() => 1);
    page.api.mocks.mockWindows("x");
    page.api.mocks.clearMocks();
    assert.equal(page.eval("typeof window.__DESKTOP_INTERNALS__"), "undefined");
    assert.equal(page.api.core.isDesktop(), false);
    // A second round starts from scratch.
    page.api.mocks.mockIPC(() => "again");
    assert.equal(await page.api.app.getName(), "again");
  });

  it("mockConvertFileSrc gives asset addresses", () => {
    const page = makePage({ bridge: false, load: ["core"] });
    page.api.mocks.mockConvertFileSrc();
    assert.equal(page.api.core.convertFileSrc("/home/u/a b.png"), "asset://localhost/%2Fhome%2Fu%2Fa%20b.png");
  });
});

describe("mocks over the shell's bridge", () => {
  it("replace the bridge's operations and clearMocks puts them back", async () => {
    const page = makePage({ load: ["core"] });
    const original = page.internals;
    const before = { ...original };
    page.api.mocks.mockIPC((cmd) => "mocked " + cmd);
    page.api.mocks.mockWindows("other");
    assert.equal(page.eval("window.__DESKTOP_INTERNALS__"), original, "same object, mutated");
    assert.equal(await page.api.app.getName(), "mocked plugin:app|name");
    assert.equal(page.calls.length, 0, "nothing reached the shell");
    assert.equal(page.api.window.getCurrentWindow().label, "other");

    page.api.mocks.clearMocks();
    for (const key of Object.keys(before)) assert.equal(original[key], before[key], key);
    assert.deepEqual(Object.keys(original).sort(), Object.keys(before).sort());
    await page.api.app.getName();
    assert.deepEqual(page.calls.map((c) => c.cmd), ["plugin:app|name"]);
    assert.equal(page.api.window.getCurrentWindow().label, "main");
  });

  it("mockWindows alone still sends other commands to the shell", async () => {
    const page = makePage({ load: ["core"] });
    page.api.mocks.mockWindows("a", "b");
    assert.deepEqual(plain((await page.api.window.getAllWindows()).map((w) => w.label)), ["a", "b"]);
    await page.api.app.getName();
    await settle();
    assert.deepEqual(page.calls.map((c) => c.cmd), ["plugin:app|name"]);
  });
});
