// The page API of the desktop shell: sets `window.__DESKTOP__`, one namespace per area.
// The commands of each area are listed at the top of its file.

import * as app from "./app.js";
import * as core from "./core.js";
import * as dpi from "./dpi.js";
import * as event from "./event.js";
import * as image from "./image.js";
import * as menu from "./menu.js";
import * as mocks from "./mocks.js";
import * as path from "./path.js";
import * as tray from "./tray.js";
import * as webview from "./webview.js";
import * as webviewWindow from "./webview_window.js";
import * as windowApi from "./window.js";

function namespace(module, names) {
  const out = {};
  for (const name of names) {
    if (!(name in module)) throw new Error("page API: missing export " + name);
    out[name] = module[name];
  }
  return Object.freeze(out);
}

window.__DESKTOP__ = {
  app: namespace(app, [
    "getVersion",
    "getName",
    "getShellVersion",
    "getIdentifier",
    "getBundleType",
    "supportsMultipleWindows",
    "show",
    "hide",
    "defaultWindowIcon",
    "setTheme",
    "setDockVisibility",
    "fetchDataStoreIdentifiers",
    "removeDataStore",
    "onBackButtonPress",
  ]),
  core: namespace(core, [
    "invoke",
    "transformCallback",
    "convertFileSrc",
    "isDesktop",
    "Channel",
    "Resource",
    "PluginListener",
    "addPluginListener",
    "checkPermissions",
    "requestPermissions",
  ]),
  dpi: namespace(dpi, ["LogicalSize", "PhysicalSize", "LogicalPosition", "PhysicalPosition", "Size", "Position"]),
  event: namespace(event, ["listen", "once", "emit", "emitTo", "EventName"]),
  image: namespace(image, ["Image"]),
  menu: namespace(menu, ["Menu", "MenuItem", "CheckMenuItem", "IconMenuItem", "PredefinedMenuItem", "Submenu"]),
  mocks: namespace(mocks, ["mockIPC", "mockWindows", "mockConvertFileSrc", "clearMocks"]),
  path: namespace(path, [
    "BaseDirectory",
    "audioDir",
    "cacheDir",
    "configDir",
    "dataDir",
    "localDataDir",
    "documentDir",
    "downloadDir",
    "pictureDir",
    "publicDir",
    "videoDir",
    "resourceDir",
    "resolveResource",
    "tempDir",
    "appConfigDir",
    "appDataDir",
    "appLocalDataDir",
    "appCacheDir",
    "appLogDir",
    "desktopDir",
    "executableDir",
    "fontDir",
    "homeDir",
    "runtimeDir",
    "templateDir",
    "sep",
    "delimiter",
    "resolve",
    "normalize",
    "join",
    "dirname",
    "extname",
    "basename",
    "isAbsolute",
  ]),
  tray: namespace(tray, ["TrayIcon"]),
  webview: namespace(webview, ["Webview", "getCurrentWebview", "getAllWebviews"]),
  webviewWindow: namespace(webviewWindow, ["WebviewWindow", "getCurrentWebviewWindow", "getAllWebviewWindows"]),
  window: namespace(windowApi, [
    "Window",
    "CloseRequestedEvent",
    "getCurrentWindow",
    "getAllWindows",
    "currentMonitor",
    "primaryMonitor",
    "availableMonitors",
    "monitorFromPoint",
    "cursorPosition",
    "UserAttentionType",
    "ProgressBarStatus",
    "Effect",
    "EffectState",
    "LogicalSize",
    "LogicalPosition",
    "PhysicalSize",
    "PhysicalPosition",
  ]),
};
