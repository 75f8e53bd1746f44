// The updater's page side: check answers, progress through the channel, and install refused
// in the page until a download has finished.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { makePage, plain } from "./harness.mjs";

const METADATA = { rid: 7, currentVersion: "1.0.0", version: "1.2.0", date: "2025-01-01T00:00:00Z", body: "Fixes", rawJson: { version: "1.2.0" } };

/** A page whose shell answers check with METADATA and runs `onDownload(page, channelId, args)` for downloads. */
function updaterPage(onDownload = () => null) {
  const page = makePage({
    load: ["core", "updater"],
    answer: (cmd, args) => {
      if (cmd === "plugin:updater|check") return METADATA;
      if (cmd === "plugin:updater|download" || cmd === "plugin:updater|download_and_install") {
        return onDownload(page, page.channelId(args.onEvent), args);
      }
      return null;
    },
  });
  return page;
}

function sendProgress(page, id, events) {
  events.forEach((message, index) => page.runCallback(id, { index, message }));
  page.runCallback(id, { index: events.length, end: true });
}

describe("updater.check", () => {
  it("answers null when there is no update", async () => {
    const page = makePage({ load: ["core", "updater"], answer: () => null });
    assert.equal(await page.api.updater.check(), null);
  });

  it("answers an Update resource carrying the metadata", async () => {
    const page = updaterPage();
    const update = await page.api.updater.check();
    assert.ok(update instanceof page.api.updater.Update);
    assert.ok(update instanceof page.api.core.Resource);
    assert.deepEqual(
      plain({ rid: update.rid, currentVersion: update.currentVersion, version: update.version, date: update.date, body: update.body, rawJson: update.rawJson }),
      METADATA,
    );
  });

  it("sends headers as name/value pairs, from an object or a list", async () => {
    const page = updaterPage();
    await page.api.updater.check({ headers: { "X-A": 1 }, proxy: "http://127.0.0.1:9", allowDowngrades: true });
    await page.api.updater.check({ headers: [["X-B", "2"]], target: "linux-x86_64" });
    assert.deepEqual(page.calls.map((c) => c.args), [
      { headers: [["X-A", "1"]], proxy: "http://127.0.0.1:9", allowDowngrades: true },
      { headers: [["X-B", "2"]], target: "linux-x86_64" },
    ]);
  });

  it("passes the shell's refusal on", async () => {
    const page = makePage({ load: ["core", "updater"], answer: () => { throw "Not allowed"; } });
    await assert.rejects(page.api.updater.check(), (e) => e === "Not allowed");
  });
});

describe("Update", () => {
  it("install before any download is refused without a command", async () => {
    const page = updaterPage();
    const update = await page.api.updater.check();
    await assert.rejects(update.install(), /not been downloaded/);
    assert.deepEqual(page.calls.map((c) => c.cmd), ["plugin:updater|check"]);
  });

  it("download reports Started, Progress and Finished in order, then install is sent", async () => {
    const page = updaterPage((p, id) =>
      sendProgress(p, id, [
        { event: "Started", data: { contentLength: 30 } },
        { event: "Progress", data: { chunkLength: 10 } },
        { event: "Progress", data: { chunkLength: 20 } },
        { event: "Finished" },
      ]),
    );
    const update = await page.api.updater.check();
    const events = [];
    await update.download((e) => events.push(plain(e)));
    assert.deepEqual(events, [
      { event: "Started", data: { contentLength: 30 } },
      { event: "Progress", data: { chunkLength: 10 } },
      { event: "Progress", data: { chunkLength: 20 } },
      { event: "Finished" },
    ]);
    assert.equal(page.callbacks.size, 0, "the channel is gone after its end");
    await update.install();
    assert.deepEqual(plain(page.calls.at(-1)), { cmd: "plugin:updater|install", args: { rid: 7 }, options: {} });
  });

  it("a failed download leaves install refused", async () => {
    const page = updaterPage(() => {
      throw "signature mismatch";
    });
    const update = await page.api.updater.check();
    await assert.rejects(update.download(() => {}), (e) => e === "signature mismatch");
    await assert.rejects(update.install(), /not been downloaded/);
    assert.ok(!page.calls.some((c) => c.cmd === "plugin:updater|install"));
  });

  it("a download is installed once; a second install needs a new download", async () => {
    const page = updaterPage();
    const update = await page.api.updater.check();
    await update.download(() => {});
    await update.install();
    await assert.rejects(update.install(), /not been downloaded/);
    assert.equal(page.calls.filter((c) => c.cmd === "plugin:updater|install").length, 1);
  });

  it("install is refused while a download is still running", async () => {
    let finish;
    const page = updaterPage(() => new Promise((resolve) => (finish = resolve)));
    const update = await page.api.updater.check();
    const download = update.download(() => {});
    await assert.rejects(update.install(), /not been downloaded/);
    finish(null);
    await download;
    await update.install();
  });

  it("close releases the update and forgets the download", async () => {
    const page = updaterPage();
    const update = await page.api.updater.check();
    await update.download(() => {});
    await update.close();
    await assert.rejects(update.install(), /not been downloaded/);
    assert.deepEqual(page.calls.map((c) => c.cmd), ["plugin:updater|check", "plugin:updater|download", "plugin:resources|close"]);
    assert.deepEqual(page.calls[2].args, { rid: 7 });
  });

  it("downloadAndInstall is one command and reports progress", async () => {
    const page = updaterPage((p, id) => sendProgress(p, id, [{ event: "Started", data: { contentLength: null } }, { event: "Finished" }]));
    const update = await page.api.updater.check();
    const events = [];
    await update.downloadAndInstall((e) => events.push(e.event));
    assert.deepEqual(events, ["Started", "Finished"]);
    assert.deepEqual(page.calls.map((c) => c.cmd), ["plugin:updater|check", "plugin:updater|download_and_install"]);
  });
});
