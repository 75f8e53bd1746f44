// Updates of the application: adds `window.__DESKTOP__.updater`.
//
// Commands (argument object after the name):
//   plugin:updater|check                 { headers?: [name, value][], timeout?: number (ms),
//                                          proxy?: string, target?: string, allowDowngrades?: boolean }
//                                        -> null (no update) | { rid: number, currentVersion: string,
//                                           version: string, date: string | null, body: string | null,
//                                           rawJson: object }
//   plugin:updater|download              { onEvent: Channel, rid: number, headers?: [name, value][], timeout?: number (ms) }
//                                        (resolves when the package is downloaded and checked; the shell
//                                        keeps the package with the update's resource)
//   plugin:updater|install               { rid: number }   (installs the downloaded package)
//   plugin:updater|download_and_install  { onEvent: Channel, rid: number, headers?: [name, value][], timeout?: number (ms) }
//   plugin:resources|close               { rid: number }   (drops the update and its package, if any)
// Through `onEvent` the shell reports progress:
//   { event: "Started", data: { contentLength: number | null } }, then
//   { event: "Progress", data: { chunkLength: number } } for each received chunk, then
//   { event: "Finished" }.
// `install` is refused in the page, without a command, until a download has finished.

import { Channel, Resource, invoke } from "./core/core.js";
import { attachNamespace } from "./common/attach.js";

function headersToWire(headers) {
  if (headers === undefined || headers === null) return undefined;
  const pairs = [];
  if (typeof headers.forEach === "function" && !Array.isArray(headers)) {
    headers.forEach((value, name) => pairs.push([String(name), String(value)]));
  } else if (Array.isArray(headers)) {
    for (const [name, value] of headers) pairs.push([String(name), String(value)]);
  } else {
    for (const [name, value] of Object.entries(headers)) pairs.push([name, String(value)]);
  }
  return pairs;
}

function requestOptions(options, names) {
  const out = {};
  if (!options) return out;
  for (const name of names) {
    if (options[name] === undefined) continue;
    out[name] = name === "headers" ? headersToWire(options.headers) : options[name];
  }
  return out;
}

/** The Update class, on the page API's own Resource and Channel when the core bundle has them. */
function makeUpdateClass(core) {
  const BaseResource = (core && core.Resource) || Resource;
  const PageChannel = (core && core.Channel) || Channel;

  return class Update extends BaseResource {
    constructor(metadata) {
      super(metadata.rid);
      this.available = true;
      this.currentVersion = metadata.currentVersion;
      this.version = metadata.version;
      this.date = metadata.date ?? null;
      this.body = metadata.body ?? null;
      this.rawJson = metadata.rawJson;
      Object.defineProperty(this, "_downloaded", { value: false, writable: true, enumerable: false });
    }

    /** Downloads the package; `onEvent` sees Started, Progress (per chunk) and Finished. */
    async download(onEvent, options) {
      this._downloaded = false;
      const channel = new PageChannel(onEvent);
      await invoke("plugin:updater|download", {
        onEvent: channel,
        rid: this.rid,
        ...requestOptions(options, ["headers", "timeout"]),
      });
      this._downloaded = true;
    }

    /** Installs what `download` fetched; refused until a download has finished. */
    async install() {
      if (!this._downloaded) throw new Error("the update has not been downloaded; call download() first");
      await invoke("plugin:updater|install", { rid: this.rid });
      this._downloaded = false;
    }

    async downloadAndInstall(onEvent, options) {
      const channel = new PageChannel(onEvent);
      await invoke("plugin:updater|download_and_install", {
        onEvent: channel,
        rid: this.rid,
        ...requestOptions(options, ["headers", "timeout"]),
      });
      this._downloaded = false;
    }

    async close() {
      this._downloaded = false;
      return super.close();
    }
  };
}

async function check(Update, options) {
  const metadata = await invoke(
    "plugin:updater|check",
    requestOptions(options, ["headers", "timeout", "proxy", "target", "allowDowngrades"]),
  );
  return metadata ? new Update(metadata) : null;
}

attachNamespace("updater", () => {
  const Update = makeUpdateClass(window.__DESKTOP__.core);
  return { check: (options) => check(Update, options), Update };
});
