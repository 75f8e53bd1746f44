// The page API of the desktop shell: sets `window.__DESKTOP__`, one namespace per area.
// The commands of each area are listed at the top of its file.
//
// Named imports only: a namespace import (`import * as`) makes the bundle build an object of
// getter functions for every module, and the page would pay for those at every load (they
// are what keeps the JS heap of an otherwise idle page busy with garbage collection).
// A name missing from a module fails the build.

import {
  getVersion, getName, getShellVersion, getIdentifier, getBundleType, supportsMultipleWindows, show, hide,
  defaultWindowIcon, setTheme, setDockVisibility, fetchDataStoreIdentifiers, removeDataStore,
  onBackButtonPress,
} from "./app.js";
import {
  invoke, transformCallback, convertFileSrc, isDesktop, Channel, Resource, PluginListener, addPluginListener,
  checkPermissions, requestPermissions,
} from "./core.js";
import { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition, Size, Position } from "./dpi.js";
import { listen, once, emit, emitTo, EventName } from "./event.js";
import { Image } from "./image.js";
import { Menu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem, Submenu } from "./menu.js";
import { mockIPC, mockWindows, mockConvertFileSrc, clearMocks } from "./mocks.js";
import {
  BaseDirectory, audioDir, cacheDir, configDir, dataDir, localDataDir, documentDir, downloadDir, pictureDir,
  publicDir, videoDir, resourceDir, resolveResource, tempDir, appConfigDir, appDataDir, appLocalDataDir,
  appCacheDir, appLogDir, desktopDir, executableDir, fontDir, homeDir, runtimeDir, templateDir, sep,
  delimiter, resolve, normalize, join, dirname, extname, basename, isAbsolute,
} from "./path.js";
import { TrayIcon } from "./tray.js";
import { Webview, getCurrentWebview, getAllWebviews } from "./webview.js";
import { WebviewWindow, getCurrentWebviewWindow, getAllWebviewWindows } from "./webview_window.js";
import {
  Window, CloseRequestedEvent, getCurrentWindow, getAllWindows, currentMonitor, primaryMonitor,
  availableMonitors, monitorFromPoint, cursorPosition, UserAttentionType, ProgressBarStatus, Effect,
  EffectState,
} from "./window.js";

window.__DESKTOP__ = {
  app: Object.freeze({
    getVersion, getName, getShellVersion, getIdentifier, getBundleType, supportsMultipleWindows, show, hide,
    defaultWindowIcon, setTheme, setDockVisibility, fetchDataStoreIdentifiers, removeDataStore,
    onBackButtonPress,
  }),
  core: Object.freeze({
    invoke, transformCallback, convertFileSrc, isDesktop, Channel, Resource, PluginListener,
    addPluginListener, checkPermissions, requestPermissions,
  }),
  dpi: Object.freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition, Size, Position }),
  event: Object.freeze({ listen, once, emit, emitTo, EventName }),
  image: Object.freeze({ Image }),
  menu: Object.freeze({ Menu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem, Submenu }),
  mocks: Object.freeze({ mockIPC, mockWindows, mockConvertFileSrc, clearMocks }),
  path: Object.freeze({
    BaseDirectory, audioDir, cacheDir, configDir, dataDir, localDataDir, documentDir, downloadDir,
    pictureDir, publicDir, videoDir, resourceDir, resolveResource, tempDir, appConfigDir, appDataDir,
    appLocalDataDir, appCacheDir, appLogDir, desktopDir, executableDir, fontDir, homeDir, runtimeDir,
    templateDir, sep, delimiter, resolve, normalize, join, dirname, extname, basename, isAbsolute,
  }),
  tray: Object.freeze({ TrayIcon }),
  webview: Object.freeze({ Webview, getCurrentWebview, getAllWebviews }),
  webviewWindow: Object.freeze({ WebviewWindow, getCurrentWebviewWindow, getAllWebviewWindows }),
  window: Object.freeze({
    Window, CloseRequestedEvent, getCurrentWindow, getAllWindows, currentMonitor, primaryMonitor,
    availableMonitors, monitorFromPoint, cursorPosition, UserAttentionType, ProgressBarStatus, Effect,
    EffectState, LogicalSize, LogicalPosition, PhysicalSize, PhysicalPosition,
  }),
};
