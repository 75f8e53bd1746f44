// Channels and callbacks as the shell drives them: ordering, end of stream, clean-up, and the
// handlers that menus, trays and events hand to the shell.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { makePage, plain, settle } from "./harness.mjs";

function channelPage() {
  const page = makePage({ load: ["core"] });
  const received = [];
  const channel = new page.api.core.Channel((message) => received.push(plain(message)));
  return { page, channel, received };
}

describe("Channel", () => {
  it("serialises as __CHANNEL__:<callback id>", () => {
    const { page, channel } = channelPage();
    assert.equal(JSON.stringify({ c: channel }), `{"c":"__CHANNEL__:${channel.id}"}`);
    assert.ok(page.callbacks.has(channel.id));
  });

  // [what, what the shell sends in order, messages the page sees]
  const ORDERS = [
    ["in order", [{ index: 0, message: "a" }, { index: 1, message: "b" }, { index: 2, end: true }], ["a", "b"]],
    ["out of order", [{ index: 2, message: "c" }, { index: 0, message: "a" }, { index: 1, message: "b" }, { index: 3, end: true }], ["a", "b", "c"]],
    ["end before the last messages", [{ index: 3, end: true }, { index: 1, message: "b" }, { index: 0, message: "a" }, { index: 2, message: "c" }], ["a", "b", "c"]],
    ["a repeated index delivered once", [{ index: 0, message: "a" }, { index: 0, message: "a2" }, { index: 1, message: "b" }, { index: 2, end: true }], ["a", "b"]],
    ["structured messages", [{ index: 0, message: { event: "Started", data: { contentLength: 10 } } }, { index: 1, end: true }], [{ event: "Started", data: { contentLength: 10 } }]],
    ["an empty stream", [{ index: 0, end: true }], []],
  ];
  for (const [what, sends, seen] of ORDERS) {
    it(`delivers ${what}`, () => {
      const { page, channel, received } = channelPage();
      for (const payload of sends) page.runCallback(channel.id, payload);
      assert.deepEqual(received, seen);
      assert.ok(!page.callbacks.has(channel.id), "unregistered after the end");
    });
  }

  it("holds a message with a gap until the gap is filled, and stays registered until the end", () => {
    const { page, channel, received } = channelPage();
    page.runCallback(channel.id, { index: 1, message: "b" });
    assert.deepEqual(received, []);
    page.runCallback(channel.id, { index: 0, message: "a" });
    assert.deepEqual(received, ["a", "b"]);
    assert.ok(page.callbacks.has(channel.id));
  });

  it("takes a handler set later through onmessage", () => {
    const page = makePage({ load: ["core"] });
    const channel = new page.api.core.Channel();
    const received = [];
    channel.onmessage = (m) => received.push(m);
    page.runCallback(channel.id, { index: 0, message: 1 });
    assert.deepEqual(received, [1]);
  });
});

describe("handlers given to the shell", () => {
  it("a menu item's action gets its id through the item's channel", async () => {
    const page = makePage({ load: ["core"], answer: (cmd, args) => (cmd === "plugin:menu|new" ? { rid: 1, id: args.options.id } : null) });
    const clicked = [];
    await page.api.menu.MenuItem.new({ id: "quit", text: "Quit", action: (id) => clicked.push(id) });
    const handler = page.channelId(page.calls[0].args.handler);
    page.runCallback(handler, { index: 0, message: "quit" });
    page.runCallback(handler, { index: 1, message: "quit" });
    assert.deepEqual(clicked, ["quit", "quit"]);
  });

  it("a failed menu creation releases its channel", async () => {
    const page = makePage({ load: ["core"], answer: () => { throw "menu refused"; } });
    await assert.rejects(page.api.menu.MenuItem.new({ text: "X" }), (e) => e === "menu refused");
    assert.equal(page.callbacks.size, 0);
  });

  it("a tray action gets events with physical positions", async () => {
    const page = makePage({ load: ["core"], answer: () => ({ rid: 2, id: "tray" }) });
    const events = [];
    await page.api.tray.TrayIcon.new({ action: (e) => events.push(e) });
    const handler = page.channelId(page.calls[0].args.handler);
    page.runCallback(handler, {
      index: 0,
      message: { type: "Click", id: "tray", button: "Left", buttonState: "Up", position: { x: 5, y: 6 }, rect: { position: { x: 1, y: 2 }, size: { width: 22, height: 22 } } },
    });
    assert.equal(events.length, 1);
    const [e] = events;
    assert.deepEqual([e.type, e.button, e.position.type, e.position.x, e.position.y], ["Click", "Left", "Physical", 5, 6]);
    assert.deepEqual([e.rect.size.type, e.rect.size.width], ["Physical", 22]);
  });

  it("an event handler gets { event, id, payload }; unlisten releases the callback", async () => {
    const page = makePage({ load: ["core"], answer: (cmd) => (cmd === "plugin:event|listen" ? 4 : null) });
    const seen = [];
    const stop = await page.api.event.listen("status", (e) => seen.push(plain(e)));
    const handler = page.calls[0].args.handler;
    page.runCallback(handler, { event: "status", id: 4, payload: { ok: true } });
    assert.deepEqual(seen, [{ event: "status", id: 4, payload: { ok: true } }]);
    await stop();
    assert.ok(!page.callbacks.has(handler));
    assert.deepEqual(plain(page.calls[1]), { cmd: "plugin:event|unlisten", args: { event: "status", eventId: 4 }, options: {} });
  });

  it("once handles the first event only and unlistens once", async () => {
    const page = makePage({ load: ["core"], answer: (cmd) => (cmd === "plugin:event|listen" ? 8 : null) });
    const seen = [];
    const stop = await page.api.event.once("ping", (e) => seen.push(e.payload));
    const handler = page.calls[0].args.handler;
    page.runCallback(handler, { event: "ping", id: 8, payload: 1 });
    page.runCallback(handler, { event: "ping", id: 8, payload: 2 });
    await stop();
    await settle();
    assert.deepEqual(seen, [1]);
    assert.equal(page.calls.filter((c) => c.cmd === "plugin:event|unlisten").length, 1);
  });

  it("a failed listen releases the callback", async () => {
    const page = makePage({ load: ["core"], answer: () => { throw "not allowed"; } });
    await assert.rejects(page.api.event.listen("x", () => {}));
    assert.equal(page.callbacks.size, 0);
  });

  // [what the close handler does, whether the window is destroyed]
  for (const [what, prevent, destroyed] of [["lets it close", false, true], ["prevents it", true, false]]) {
    it(`onCloseRequested: a handler that ${what}`, async () => {
      const page = makePage({ load: ["core"], answer: (cmd) => (cmd === "plugin:event|listen" ? 3 : null) });
      let asked = 0;
      await page.api.window.getCurrentWindow().onCloseRequested(async (e) => {
        asked += 1;
        if (prevent) e.preventDefault();
      });
      const listen = page.calls[0];
      assert.deepEqual(listen.args.target, { kind: "Window", label: "main" });
      assert.equal(listen.args.event, "desktop://close-requested");
      page.runCallback(listen.args.handler, { event: "desktop://close-requested", id: 3, payload: null });
      await settle();
      assert.equal(asked, 1);
      const destroys = page.calls.filter((c) => c.cmd === "plugin:window|destroy");
      assert.deepEqual(destroys.map((c) => c.args), destroyed ? [{ label: "main" }] : []);
    });
  }

  it("a window made in the page reports its creation locally", async () => {
    let reject;
    const page = makePage({
      load: ["core"],
      answer: (cmd) => (cmd === "plugin:webview|create_webview_window" ? new Promise((_, r) => (reject = r)) : null),
    });
    const win = new page.api.webviewWindow.WebviewWindow("second", { url: "/" });
    const seen = [];
    await win.once("desktop://created", () => seen.push("created"));
    await win.once("desktop://error", (e) => seen.push("error: " + e.payload));
    reject("label taken");
    await settle();
    assert.deepEqual(seen, ["error: label taken"]);
    assert.deepEqual(page.calls.map((c) => c.cmd), ["plugin:webview|create_webview_window"], "no listen command");
  });
});
