// Test harness for the page scripts: loads the minified scripts and runs them in a fake page
// (a node:vm context whose global is `window`) with a fake bridge that records every invoke.
//
// The scripts come from $QELM_PAGE_SCRIPTS_DIR (the build's output, set by the CMake test);
// without it they are built here from context/scripts/src with the build's esbuild flags.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

export const SCRIPT_NAMES = ["core", "autostart", "notification", "updater"];

const here = dirname(fileURLToPath(import.meta.url));
const sourceDir = join(here, "..", "..", "context", "scripts", "src");
const entries = {
  core: join(sourceDir, "core", "index.js"),
  autostart: join(sourceDir, "autostart.js"),
  notification: join(sourceDir, "notification.js"),
  updater: join(sourceDir, "updater.js"),
};

function buildHere() {
  const dir = mkdtempSync(join(tmpdir(), "qelm-page-scripts-"));
  try {
    const texts = {};
    for (const name of SCRIPT_NAMES) {
      const out = join(dir, name + ".js");
      execFileSync(process.env.ESBUILD || "esbuild", [
        entries[name],
        "--bundle",
        "--minify",
        "--charset=ascii",
        "--format=iife",
        "--target=es2020",
        "--legal-comments=none",
        "--log-level=warning",
        "--outfile=" + out,
      ]);
      texts[name] = '"use strict";' + readFileSync(out, "latin1").trim() + "\n";
    }
    return texts;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function loadScripts() {
  const dir = process.env.QELM_PAGE_SCRIPTS_DIR;
  if (!dir) return buildHere();
  const texts = {};
  for (const name of SCRIPT_NAMES) texts[name] = readFileSync(join(dir, name + ".js"), "latin1");
  return texts;
}

/** The four minified scripts by name. */
export const scripts = loadScripts();

/** Plain data of this realm from a value of the page (JSON, as the bridge sends it). */
export function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

/** A standard `Notification` stand-in that records what the page shows. */
export function makeNotificationClass(permission = "default", answer = "granted") {
  const shown = [];
  class Notification {
    constructor(title, options) {
      shown.push({ title, options: plain(options) });
    }

    static async requestPermission() {
      Notification.permission = answer;
      Notification.requests += 1;
      return answer;
    }
  }
  Notification.permission = permission;
  Notification.requests = 0;
  Notification.shown = shown;
  return Notification;
}

/**
 * A fake page. Options:
 *   bridge:  make the bridge internals object (default true)
 *   answer:  (cmd, args) => value or Promise; throw to reject (default: null for every command)
 *   Notification: a standard Notification class to expose
 *   load:    names of scripts to run at once, in order (default: none)
 */
export function makePage(options = {}) {
  const { bridge = true, answer = () => null, Notification, load = [] } = options;
  const context = vm.createContext({});
  vm.runInContext("globalThis.window = globalThis;", context);
  const calls = [];
  const callbacks = new Map();
  let nextCallback = 1;
  const page = {
    context,
    calls,
    callbacks,
    answer,
    run(name) {
      vm.runInContext(scripts[name], context, { filename: name + ".js" });
    },
    eval(code) {
      return vm.runInContext(code, context);
    },
    get api() {
      return vm.runInContext("window.__DESKTOP__", context);
    },
    /** What the shell would do to call back into the page. */
    runCallback(id, payload) {
      const entry = callbacks.get(id);
      if (!entry) return false;
      if (entry.once) callbacks.delete(id);
      entry.fn(payload);
      return true;
    },
    /** The callback number behind a "__CHANNEL__:<id>" argument. */
    channelId(wire) {
      const match = /^__CHANNEL__:(\d+)$/.exec(wire);
      if (!match) throw new Error("not a channel: " + wire);
      return Number(match[1]);
    },
  };
  if (bridge) {
    const internals = {
      invoke(cmd, args = {}, invokeOptions = {}) {
        const bytes = ArrayBuffer.isView(args) || Object.prototype.toString.call(args) === "[object ArrayBuffer]";
        calls.push({ cmd, args: bytes ? args : plain(args), options: plain(invokeOptions) });
        try {
          return Promise.resolve(page.answer(cmd, plain(args)));
        } catch (error) {
          return Promise.reject(error);
        }
      },
      transformCallback(fn, once = false) {
        const id = nextCallback++;
        callbacks.set(id, { fn, once });
        return id;
      },
      unregisterCallback(id) {
        callbacks.delete(id);
      },
      runCallback(id, payload) {
        page.runCallback(id, payload);
      },
      convertFileSrc(filePath, protocol = "asset") {
        return protocol + "://localhost/" + encodeURIComponent(filePath);
      },
      metadata: { currentWindow: { label: "main" }, currentWebview: { windowLabel: "main", label: "main" } },
    };
    page.internals = internals;
    context.__bridge = internals;
    vm.runInContext(
      "Object.defineProperty(window, '__DESKTOP_INTERNALS__', { value: __bridge, writable: false, enumerable: false, configurable: false }); delete globalThis.__bridge;",
      context,
    );
  }
  if (Notification) context.Notification = Notification;
  for (const name of load) page.run(name);
  return page;
}

/** Lets pending promise jobs of the page run. */
export function settle() {
  return new Promise((resolve) => setImmediate(resolve));
}
