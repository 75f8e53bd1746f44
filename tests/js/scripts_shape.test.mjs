// The four scripts as the shell embeds them: their form, what each adds to the page, and
// that the later three leave a page without the API object alone.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";

import { SCRIPT_NAMES, makeNotificationClass, makePage, scripts } from "./harness.mjs";

const CORE_NAMESPACES = [
  "app",
  "core",
  "dpi",
  "event",
  "image",
  "menu",
  "mocks",
  "path",
  "tray",
  "webview",
  "webviewWindow",
  "window",
];

const ADDED = { autostart: "autostart", notification: "notification", updater: "updater" };

describe("minified form", () => {
  for (const name of SCRIPT_NAMES) {
    it(`${name}: one strict-mode line of printable ASCII ending in a line feed`, () => {
      const text = scripts[name];
      assert.ok(text.startsWith('"use strict";'), "starts with the strict-mode directive");
      assert.ok(text.endsWith("\n"));
      assert.equal(text.indexOf("\n"), text.length - 1, "no other line feed");
      assert.ok(!text.includes("\r"));
      assert.match(text.slice(0, -1), /^[\x20-\x7e]+$/);
    });
  }

  for (const name of SCRIPT_NAMES) {
    it(`${name}: its directive makes the whole script strict`, () => {
      // Code appended to the script shares its directive prologue: `this` of a plain call
      // is undefined only in strict code.
      const page = makePage({ Notification: makeNotificationClass() });
      page.eval(scripts[name].trimEnd() + ";globalThis.strictProbe=(function(){return this})()===undefined;");
      assert.equal(page.eval("strictProbe"), true);
    });
  }
});

describe("the embedded copy", () => {
  const cpp = process.env.QELM_PAGE_SCRIPTS_CPP;
  it("holds the four scripts byte for byte, in the shell's order", { skip: !cpp && "no generated source given" }, () => {
    const source = readFileSync(cpp, "latin1");
    const literals = [...source.matchAll(/R"qelmjs\(([^]*?)\)qelmjs"/g)].map((m) => m[1]);
    assert.deepEqual(literals, SCRIPT_NAMES.map((name) => scripts[name]));
    assert.match(source, /return \{core_script, autostart_script, notification_script, updater_script\};/);
  });
});

describe("the core bundle", () => {
  it("sets the global API object with its twelve namespaces", () => {
    const page = makePage({ load: ["core"] });
    assert.deepEqual(Object.keys(page.api).sort(), [...CORE_NAMESPACES].sort());
    for (const ns of CORE_NAMESPACES) assert.equal(typeof page.api[ns], "object", ns);
    assert.equal(page.calls.length, 0, "loading sends no command");
  });

  it("loads in a page without the bridge", () => {
    const page = makePage({ bridge: false, load: ["core"] });
    assert.equal(page.api.core.isDesktop(), false);
    assert.ok(page.api.window.Window);
  });

  it("answers isDesktop from the bridge", () => {
    assert.equal(makePage({ load: ["core"] }).api.core.isDesktop(), true);
  });

  it("rejects a command cleanly when the bridge is missing", async () => {
    const page = makePage({ bridge: false, load: ["core"] });
    await assert.rejects(page.api.app.getVersion(), /bridge is not available/);
  });
});

describe("namespaces added by the later scripts", () => {
  for (const [script, ns] of Object.entries(ADDED)) {
    it(`${script} adds a read-only, non-enumerable ${ns}`, () => {
      const page = makePage({ load: ["core", script], Notification: makeNotificationClass() });
      const api = page.api;
      const descriptor = Object.getOwnPropertyDescriptor(api, ns);
      assert.ok(descriptor, "present");
      assert.equal(descriptor.writable, false);
      assert.equal(descriptor.enumerable, false);
      assert.equal(descriptor.configurable, false);
      assert.ok(!Object.keys(api).includes(ns));
      assert.ok(Object.isFrozen(descriptor.value));
      const before = api[ns];
      assert.throws(() => page.eval(`"use strict"; window.__DESKTOP__.${ns} = {};`), { name: "TypeError" });
      assert.equal(api[ns], before);
      assert.equal(page.calls.length, 0, "loading sends no command");
    });

    it(`${script} leaves a page without the API object unchanged`, () => {
      for (const bridge of [true, false]) {
        const page = makePage({ bridge });
        const names = () => page.eval("Object.getOwnPropertyNames(globalThis).sort().join(',')");
        const before = names();
        page.run(script);
        assert.equal(names(), before);
        assert.equal(page.eval("typeof window.__DESKTOP__"), "undefined");
        assert.equal(page.calls.length, 0);
      }
    });

    it(`${script} run twice keeps the first namespace and does not throw`, () => {
      const page = makePage({ load: ["core", script] });
      const first = page.api[ns];
      page.run(script);
      assert.equal(page.api[ns], first);
    });
  }

  it("all four in the shell's order give sixteen namespaces", () => {
    const page = makePage({ load: SCRIPT_NAMES });
    assert.deepEqual(
      Object.getOwnPropertyNames(page.api).sort(),
      [...CORE_NAMESPACES, ...Object.values(ADDED)].sort(),
    );
  });

  it("before the core bundle, the later scripts add nothing", () => {
    const page = makePage({ load: ["autostart", "notification", "updater", "core"] });
    assert.deepEqual(Object.getOwnPropertyNames(page.api).sort(), [...CORE_NAMESPACES].sort());
  });
});
