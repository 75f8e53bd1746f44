// Every wrapper of the page API against the command it must send: name and argument object.
// The shell implements these argument shapes, so a changed key here is a broken command there.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { SCRIPT_NAMES, makeNotificationClass, makePage } from "./harness.mjs";

const CHANNEL = (v) => typeof v === "string" && /^__CHANNEL__:\d+$/.test(v);
const NUMBER = (v) => typeof v === "number";

/** Deep equality where a function in `expected` is a predicate on the actual value. */
function check(actual, expected, where) {
  if (typeof expected === "function") {
    assert.ok(expected(actual), `${where}: unexpected ${JSON.stringify(actual)}`);
    return;
  }
  if (expected && typeof expected === "object") {
    assert.ok(actual && typeof actual === "object", `${where}: expected an object, got ${JSON.stringify(actual)}`);
    assert.equal(Array.isArray(actual), Array.isArray(expected), `${where}: array vs object`);
    assert.deepEqual(Object.keys(actual).sort(), Object.keys(expected).sort(), `${where}: keys`);
    for (const key of Object.keys(expected)) check(actual[key], expected[key], `${where}.${key}`);
    return;
  }
  assert.equal(actual, expected, where);
}

let nextRid = 100;
const DEFAULT_ANSWERS = {
  "plugin:menu|new": (args) => ({ rid: nextRid++, id: args.options.id ?? "generated" }),
  "plugin:menu|create_default": { rid: 90, id: "default" },
  "plugin:menu|items": [{ rid: 91, id: "a", kind: "MenuItem" }, { rid: 92, id: "c", kind: "Check" }],
  "plugin:menu|get": { rid: 91, id: "a", kind: "MenuItem" },
  "plugin:menu|remove_at": { rid: 93, id: "s", kind: "Submenu" },
  "plugin:tray|new": (args) => ({ rid: 200, id: args.options.id ?? "tray" }),
  "plugin:tray|get_by_id": 201,
  "plugin:image|new": 300,
  "plugin:image|from_bytes": 301,
  "plugin:image|from_path": 302,
  "plugin:image|rgba": [1, 2, 3, 4],
  "plugin:image|size": { width: 1, height: 1 },
  "plugin:app|default_window_icon": 303,
  "plugin:event|listen": 9,
  "plugin:window|get_all_windows": ["main", "other"],
  "plugin:webview|get_all_webviews": [
    { windowLabel: "main", label: "main" },
    { windowLabel: "main", label: "side" },
  ],
  "plugin:window|inner_position": { x: 1, y: 2 },
  "plugin:window|outer_position": { x: 1, y: 2 },
  "plugin:window|cursor_position": { x: 1, y: 2 },
  "plugin:webview|webview_position": { x: 1, y: 2 },
  "plugin:window|inner_size": { width: 3, height: 4 },
  "plugin:window|outer_size": { width: 3, height: 4 },
  "plugin:webview|webview_size": { width: 3, height: 4 },
  "plugin:window|available_monitors": [],
  "plugin:updater|check": { rid: 500, currentVersion: "1.0.0", version: "1.1.0", date: null, body: "notes", rawJson: {} },
};

function newPage() {
  return makePage({
    load: SCRIPT_NAMES,
    Notification: makeNotificationClass("default"),
    answer: (cmd, args) => {
      const answer = DEFAULT_ANSWERS[cmd];
      return typeof answer === "function" ? answer(args) : answer ?? null;
    },
  });
}

const w = (d) => d.window.getCurrentWindow();
const wv = (d) => d.webview.getCurrentWebview();
const ww = (d) => d.webviewWindow.getCurrentWebviewWindow();
const main = { label: "main" };

// [what, call(api, page), [[command, args], ...]]
const CASES = [
  // app
  ["app.getVersion", (d) => d.app.getVersion(), [["plugin:app|version", {}]]],
  ["app.getName", (d) => d.app.getName(), [["plugin:app|name", {}]]],
  ["app.getShellVersion", (d) => d.app.getShellVersion(), [["plugin:app|shell_version", {}]]],
  ["app.getIdentifier", (d) => d.app.getIdentifier(), [["plugin:app|identifier", {}]]],
  ["app.getBundleType", (d) => d.app.getBundleType(), [["plugin:app|bundle_type", {}]]],
  ["app.supportsMultipleWindows", (d) => d.app.supportsMultipleWindows(), [["plugin:app|supports_multiple_windows", {}]]],
  ["app.show", (d) => d.app.show(), [["plugin:app|app_show", {}]]],
  ["app.hide", (d) => d.app.hide(), [["plugin:app|app_hide", {}]]],
  ["app.defaultWindowIcon", (d) => d.app.defaultWindowIcon().then((i) => i.size()), [
    ["plugin:app|default_window_icon", {}],
    ["plugin:image|size", { rid: 303 }],
  ]],
  ["app.setTheme", (d) => d.app.setTheme("dark"), [["plugin:app|set_app_theme", { theme: "dark" }]]],
  ["app.setTheme (system)", (d) => d.app.setTheme(), [["plugin:app|set_app_theme", { theme: null }]]],
  ["app.setDockVisibility", (d) => d.app.setDockVisibility(0), [["plugin:app|set_dock_visibility", { visible: false }]]],
  ["app.fetchDataStoreIdentifiers", (d) => d.app.fetchDataStoreIdentifiers(), [["plugin:app|fetch_data_store_identifiers", {}]]],
  ["app.removeDataStore", (d) => d.app.removeDataStore(new Uint8Array(16).fill(7)), [
    ["plugin:app|remove_data_store", { uuid: new Array(16).fill(7) }],
  ]],
  ["app.onBackButtonPress + unregister", async (d) => (await d.app.onBackButtonPress(() => {})).unregister(), [
    ["plugin:app|register_listener", { event: "backButton", handler: CHANNEL }],
    ["plugin:app|remove_listener", { event: "backButton", channelId: NUMBER }],
  ]],

  // core
  ["core.invoke", (d) => d.core.invoke("plugin:x|y", { a: 1 }), [["plugin:x|y", { a: 1 }]]],
  ["core.checkPermissions", (d) => d.core.checkPermissions("notification"), [["plugin:notification|check_permissions", {}]]],
  ["core.requestPermissions", (d) => d.core.requestPermissions("notification"), [["plugin:notification|request_permissions", {}]]],
  ["core.addPluginListener + unregister", async (d) => (await d.core.addPluginListener("updater", "progress", () => {})).unregister(), [
    ["plugin:updater|register_listener", { event: "progress", handler: CHANNEL }],
    ["plugin:updater|remove_listener", { event: "progress", channelId: NUMBER }],
  ]],
  ["core.Resource.close", (d) => new d.core.Resource(5).close(), [["plugin:resources|close", { rid: 5 }]]],

  // event
  ["event.listen + unlisten", async (d) => (await d.event.listen("x", () => {}))(), [
    ["plugin:event|listen", { event: "x", target: { kind: "Any" }, handler: NUMBER }],
    ["plugin:event|unlisten", { event: "x", eventId: 9 }],
  ]],
  ["event.listen (label target)", (d) => d.event.listen("x", () => {}, { target: "side" }), [
    ["plugin:event|listen", { event: "x", target: { kind: "AnyLabel", label: "side" }, handler: NUMBER }],
  ]],
  ["event.emit", (d) => d.event.emit("x", { a: 1 }), [["plugin:event|emit", { event: "x", payload: { a: 1 } }]]],
  ["event.emitTo (label)", (d) => d.event.emitTo("side", "x", 1), [
    ["plugin:event|emit_to", { target: { kind: "AnyLabel", label: "side" }, event: "x", payload: 1 }],
  ]],
  ["event.emitTo (typed target)", (d) => d.event.emitTo({ kind: "WebviewWindow", label: "w" }, "x", null), [
    ["plugin:event|emit_to", { target: { kind: "WebviewWindow", label: "w" }, event: "x", payload: null }],
  ]],

  // image
  ["image.Image.new", (d) => d.image.Image.new(new Uint8Array([1, 2, 3, 4]), 1, 1), [
    ["plugin:image|new", { rgba: [1, 2, 3, 4], width: 1, height: 1 }],
  ]],
  ["image.Image.fromBytes", (d) => d.image.Image.fromBytes([137, 80]), [["plugin:image|from_bytes", { bytes: [137, 80] }]]],
  ["image.Image.fromPath", (d) => d.image.Image.fromPath("/i.png"), [["plugin:image|from_path", { path: "/i.png" }]]],
  ["image rgba, size, close", async (d) => {
    const image = await d.image.Image.fromPath("/i.png");
    const rgba = await image.rgba();
    assert.deepEqual(Array.from(rgba), [1, 2, 3, 4]);
    await image.size();
    await image.close();
  }, [
    ["plugin:image|from_path", { path: "/i.png" }],
    ["plugin:image|rgba", { rid: 302 }],
    ["plugin:image|size", { rid: 302 }],
    ["plugin:resources|close", { rid: 302 }],
  ]],

  // menu
  ["menu.Menu.new with option items", (d) =>
    d.menu.Menu.new({ id: "root", items: [{ id: "a", text: "A" }, { item: "Separator" }, { id: "c", text: "C", checked: true }] }), [
    ["plugin:menu|new", { kind: "MenuItem", options: { id: "a", text: "A" }, handler: CHANNEL }],
    ["plugin:menu|new", { kind: "Predefined", options: { item: "Separator" }, handler: CHANNEL }],
    ["plugin:menu|new", { kind: "Check", options: { id: "c", text: "C", checked: true }, handler: CHANNEL }],
    ["plugin:menu|new", { kind: "Menu", options: { id: "root", items: [[NUMBER, "MenuItem"], [NUMBER, "Predefined"], [NUMBER, "Check"]] }, handler: CHANNEL }],
  ]],
  ["menu.Menu.default", (d) => d.menu.Menu.default(), [["plugin:menu|create_default", {}]]],
  ["menu list operations", async (d) => {
    const menu = await d.menu.Menu.default();
    const item = await d.menu.MenuItem.new({ text: "B", enabled: false, accelerator: "Ctrl+B" });
    await menu.append(item);
    await menu.prepend([item]);
    await menu.insert(item, 2);
    await menu.remove(item);
    const removed = await menu.removeAt(1);
    assert.equal(removed.kind, "Submenu");
    const items = await menu.items();
    assert.deepEqual(items.map((i) => [i.rid, i.id, i.kind]), [[91, "a", "MenuItem"], [92, "c", "Check"]]);
    assert.equal(typeof items[1].setChecked, "function");
    assert.equal((await menu.get("a")).id, "a");
    await menu.popup(new d.dpi.LogicalPosition(1, 2), "main");
    await menu.popup();
    await menu.setAsAppMenu();
    await menu.setAsWindowMenu();
    await menu.setAsWindowMenu(w(d));
  }, [
    ["plugin:menu|create_default", {}],
    ["plugin:menu|new", { kind: "MenuItem", options: { text: "B", enabled: false, accelerator: "Ctrl+B" }, handler: CHANNEL }],
    ["plugin:menu|append", { rid: 90, kind: "Menu", items: [[NUMBER, "MenuItem"]] }],
    ["plugin:menu|prepend", { rid: 90, kind: "Menu", items: [[NUMBER, "MenuItem"]] }],
    ["plugin:menu|insert", { rid: 90, kind: "Menu", items: [[NUMBER, "MenuItem"]], position: 2 }],
    ["plugin:menu|remove", { rid: 90, kind: "Menu", item: [NUMBER, "MenuItem"] }],
    ["plugin:menu|remove_at", { rid: 90, kind: "Menu", position: 1 }],
    ["plugin:menu|items", { rid: 90, kind: "Menu" }],
    ["plugin:menu|get", { rid: 90, kind: "Menu", id: "a" }],
    ["plugin:menu|popup", { rid: 90, kind: "Menu", window: "main", at: { Logical: { x: 1, y: 2 } } }],
    ["plugin:menu|popup", { rid: 90, kind: "Menu", window: null, at: null }],
    ["plugin:menu|set_as_app_menu", { rid: 90 }],
    ["plugin:menu|set_as_window_menu", { rid: 90, window: null }],
    ["plugin:menu|set_as_window_menu", { rid: 90, window: "main" }],
  ]],
  ["menu item text, enabled, accelerator, checked", async (d) => {
    const check = await d.menu.CheckMenuItem.new({ id: "c", text: "C", checked: false });
    await check.text();
    await check.setText("D");
    await check.isEnabled();
    await check.setEnabled(1);
    await check.setAccelerator("Ctrl+D");
    await check.setAccelerator();
    await check.isChecked();
    await check.setChecked(true);
  }, [
    ["plugin:menu|new", { kind: "Check", options: { id: "c", text: "C", checked: false }, handler: CHANNEL }],
    ["plugin:menu|text", { rid: NUMBER, kind: "Check" }],
    ["plugin:menu|set_text", { rid: NUMBER, kind: "Check", text: "D" }],
    ["plugin:menu|is_enabled", { rid: NUMBER, kind: "Check" }],
    ["plugin:menu|set_enabled", { rid: NUMBER, kind: "Check", enabled: true }],
    ["plugin:menu|set_accelerator", { rid: NUMBER, kind: "Check", accelerator: "Ctrl+D" }],
    ["plugin:menu|set_accelerator", { rid: NUMBER, kind: "Check", accelerator: null }],
    ["plugin:menu|is_checked", { rid: NUMBER, kind: "Check" }],
    ["plugin:menu|set_checked", { rid: NUMBER, kind: "Check", checked: true }],
  ]],
  ["menu icons and submenus", async (d) => {
    const image = await d.image.Image.fromPath("/i.png");
    const icon = await d.menu.IconMenuItem.new({ text: "I", icon: [1, 2] });
    await icon.setIcon(image);
    await icon.setIcon(null);
    const sub = await d.menu.Submenu.new({ text: "S", items: [] });
    await sub.setIcon("/s.png");
    await sub.setAsWindowsMenuForNSApp();
    await sub.setAsHelpMenuForNSApp();
    await d.menu.PredefinedMenuItem.new({ item: { About: { name: "QELM", icon: image } }, text: "About" });
  }, [
    ["plugin:image|from_path", { path: "/i.png" }],
    ["plugin:menu|new", { kind: "Icon", options: { text: "I", icon: [1, 2] }, handler: CHANNEL }],
    ["plugin:menu|set_icon", { rid: NUMBER, kind: "Icon", icon: 302 }],
    ["plugin:menu|set_icon", { rid: NUMBER, kind: "Icon", icon: null }],
    ["plugin:menu|new", { kind: "Submenu", options: { text: "S", items: [] }, handler: CHANNEL }],
    ["plugin:menu|set_icon", { rid: NUMBER, kind: "Submenu", icon: "/s.png" }],
    ["plugin:menu|set_as_windows_menu_for_nsapp", { rid: NUMBER }],
    ["plugin:menu|set_as_help_menu_for_nsapp", { rid: NUMBER }],
    ["plugin:menu|new", { kind: "Predefined", options: { item: { About: { name: "QELM", icon: 302 } }, text: "About" }, handler: CHANNEL }],
  ]],

  // path
  ...[
    ["audioDir", 1], ["cacheDir", 2], ["configDir", 3], ["dataDir", 4], ["localDataDir", 5],
    ["documentDir", 6], ["downloadDir", 7], ["pictureDir", 8], ["publicDir", 9], ["videoDir", 10],
    ["resourceDir", 11], ["tempDir", 12], ["appConfigDir", 13], ["appDataDir", 14],
    ["appLocalDataDir", 15], ["appCacheDir", 16], ["appLogDir", 17], ["desktopDir", 18],
    ["executableDir", 19], ["fontDir", 20], ["homeDir", 21], ["runtimeDir", 22], ["templateDir", 23],
  ].map(([name, directory]) => [`path.${name}`, (d) => d.path[name](), [
    ["plugin:path|resolve_directory", { directory, path: null }],
  ]]),
  ["path.resolveResource", (d) => d.path.resolveResource("icons/a.png"), [
    ["plugin:path|resolve_directory", { directory: 11, path: "icons/a.png" }],
  ]],
  ["path.resolve", (d) => d.path.resolve("a", "../b"), [["plugin:path|resolve", { paths: ["a", "../b"] }]]],
  ["path.join", (d) => d.path.join("/a", "b", "c.txt"), [["plugin:path|join", { paths: ["/a", "b", "c.txt"] }]]],
  ["path.normalize", (d) => d.path.normalize("/a/./b"), [["plugin:path|normalize", { path: "/a/./b" }]]],
  ["path.dirname", (d) => d.path.dirname("/a/b"), [["plugin:path|dirname", { path: "/a/b" }]]],
  ["path.extname", (d) => d.path.extname("/a/b.txt"), [["plugin:path|extname", { path: "/a/b.txt" }]]],
  ["path.basename", (d) => d.path.basename("/a/b.txt", ".txt"), [["plugin:path|basename", { path: "/a/b.txt", ext: ".txt" }]]],
  ["path.basename (no ext)", (d) => d.path.basename("/a/b.txt"), [["plugin:path|basename", { path: "/a/b.txt", ext: null }]]],
  ["path.isAbsolute", (d) => d.path.isAbsolute("a"), [["plugin:path|is_absolute", { path: "a" }]]],

  // tray
  ["tray.TrayIcon.new", async (d) => {
    const image = await d.image.Image.fromPath("/t.png");
    const menu = await d.menu.Menu.default();
    const tray = await d.tray.TrayIcon.new({ id: "t", tooltip: "QELM", icon: image, menu, showMenuOnLeftClick: false, title: undefined });
    assert.equal(tray.rid, 200);
    assert.equal(tray.id, "t");
  }, [
    ["plugin:image|from_path", { path: "/t.png" }],
    ["plugin:menu|create_default", {}],
    ["plugin:tray|new", { options: { id: "t", tooltip: "QELM", icon: 302, menu: [90, "Menu"], showMenuOnLeftClick: false }, handler: CHANNEL }],
  ]],
  ["tray.TrayIcon.getById + removeById", async (d) => {
    const tray = await d.tray.TrayIcon.getById("t");
    assert.equal(tray.rid, 201);
    await d.tray.TrayIcon.removeById("t");
  }, [
    ["plugin:tray|get_by_id", { id: "t" }],
    ["plugin:tray|remove_by_id", { id: "t" }],
  ]],
  ["tray setters", async (d) => {
    const tray = await d.tray.TrayIcon.new();
    const menu = await d.menu.Menu.default();
    await tray.setIcon("/x.png");
    await tray.setIcon(null);
    await tray.setMenu(menu);
    await tray.setMenu(null);
    await tray.setTooltip("tip");
    await tray.setTooltip();
    await tray.setTitle("title");
    await tray.setVisible(0);
    await tray.setTempDirPath("/tmp/q");
    await tray.setIconAsTemplate(true);
    await tray.setIconWithAsTemplate([1, 2, 3], false);
    await tray.setShowMenuOnLeftClick(true);
  }, [
    ["plugin:tray|new", { options: {}, handler: CHANNEL }],
    ["plugin:menu|create_default", {}],
    ["plugin:tray|set_icon", { rid: 200, icon: "/x.png" }],
    ["plugin:tray|set_icon", { rid: 200, icon: null }],
    ["plugin:tray|set_menu", { rid: 200, menu: [90, "Menu"] }],
    ["plugin:tray|set_menu", { rid: 200, menu: null }],
    ["plugin:tray|set_tooltip", { rid: 200, tooltip: "tip" }],
    ["plugin:tray|set_tooltip", { rid: 200, tooltip: null }],
    ["plugin:tray|set_title", { rid: 200, title: "title" }],
    ["plugin:tray|set_visible", { rid: 200, visible: false }],
    ["plugin:tray|set_temp_dir_path", { rid: 200, path: "/tmp/q" }],
    ["plugin:tray|set_icon_as_template", { rid: 200, asTemplate: true }],
    ["plugin:tray|set_icon_with_as_template", { rid: 200, icon: [1, 2, 3], asTemplate: false }],
    ["plugin:tray|set_show_menu_on_left_click", { rid: 200, onLeft: true }],
  ]],

  // webview
  ["webview.getAllWebviews", async (d) => {
    const views = await d.webview.getAllWebviews();
    assert.deepEqual(views.map((v) => [v.window.label, v.label]), [["main", "main"], ["main", "side"]]);
  }, [["plugin:webview|get_all_webviews", {}]]],
  ["webview.Webview (create)", (d) => {
    new d.webview.Webview(w(d), "child", { url: "https://app.qelm.example/x", x: 0, y: 0, width: 10, height: 20 });
  }, [
    ["plugin:webview|create_webview", { windowLabel: "main", options: { label: "child", url: "https://app.qelm.example/x", x: 0, y: 0, width: 10, height: 20 } }],
  ]],
  ...[
    ["position", "webview_position"], ["size", "webview_size"], ["close", "webview_close"],
    ["show", "webview_show"], ["hide", "webview_hide"], ["setFocus", "set_webview_focus"],
    ["clearAllBrowsingData", "clear_all_browsing_data"], ["print", "print"],
    ["toggleDevtools", "internal_toggle_devtools"],
  ].map(([method, command]) => [`webview.${method}`, (d) => wv(d)[method](), [[`plugin:webview|${command}`, main]]]),
  ["webview valued setters", async (d) => {
    const view = wv(d);
    await view.setSize(new d.dpi.PhysicalSize(1, 2));
    await view.setPosition(new d.dpi.LogicalPosition(3.5, 4));
    await view.setAutoResize(1);
    await view.setZoom(1.5);
    await view.setBackgroundColor("#ff0000");
    await view.setBackgroundColor(null);
    await view.reparent("other");
  }, [
    ["plugin:webview|set_webview_size", { label: "main", value: { Physical: { width: 1, height: 2 } } }],
    ["plugin:webview|set_webview_position", { label: "main", value: { Logical: { x: 3.5, y: 4 } } }],
    ["plugin:webview|set_webview_auto_resize", { label: "main", value: true }],
    ["plugin:webview|set_webview_zoom", { label: "main", value: 1.5 }],
    ["plugin:webview|set_webview_background_color", { label: "main", color: [255, 0, 0, 255] }],
    ["plugin:webview|set_webview_background_color", { label: "main", color: null }],
    ["plugin:webview|reparent", { label: "main", window: "other" }],
  ]],

  // webviewWindow
  ["webviewWindow.WebviewWindow (create)", (d) => {
    new d.webviewWindow.WebviewWindow("w2", { url: "/", title: "T", parent: w(d) });
  }, [["plugin:webview|create_webview_window", { options: { label: "w2", url: "/", title: "T", parent: "main" } }]]],
  ["webviewWindow: window and web view methods", async (d) => {
    const both = ww(d);
    await both.innerSize();
    await both.position();
    await both.setZoom(2);
    await both.hide();
    await both.setBackgroundColor([1, 2, 3]);
  }, [
    ["plugin:window|inner_size", main],
    ["plugin:webview|webview_position", main],
    ["plugin:webview|set_webview_zoom", { label: "main", value: 2 }],
    ["plugin:window|hide", main],
    ["plugin:window|set_background_color", { label: "main", color: [1, 2, 3, 255] }],
    ["plugin:webview|set_webview_background_color", { label: "main", color: [1, 2, 3, 255] }],
  ]],
  ["webviewWindow.getAllWebviewWindows", async (d) => {
    const all = await d.webviewWindow.getAllWebviewWindows();
    assert.deepEqual(all.map((x) => x.label), ["main"]);
  }, [["plugin:webview|get_all_webviews", {}]]],

  // window
  ["window.Window (create)", (d) => {
    new d.window.Window("w3", { title: "T", width: 300, parent: "main" });
  }, [["plugin:window|create", { options: { label: "w3", title: "T", width: 300, parent: "main" } }]]],
  ["window.getAllWindows", async (d) => {
    const all = await d.window.getAllWindows();
    assert.deepEqual(all.map((x) => x.label), ["main", "other"]);
  }, [["plugin:window|get_all_windows", {}]]],
  ...[
    ["scaleFactor", "scale_factor"], ["innerPosition", "inner_position"], ["outerPosition", "outer_position"],
    ["innerSize", "inner_size"], ["outerSize", "outer_size"], ["isFullscreen", "is_fullscreen"],
    ["isMinimized", "is_minimized"], ["isMaximized", "is_maximized"], ["isFocused", "is_focused"],
    ["isDecorated", "is_decorated"], ["isResizable", "is_resizable"], ["isMaximizable", "is_maximizable"],
    ["isMinimizable", "is_minimizable"], ["isClosable", "is_closable"], ["isVisible", "is_visible"],
    ["isEnabled", "is_enabled"], ["isAlwaysOnTop", "is_always_on_top"], ["title", "title"], ["theme", "theme"],
    ["activityName", "activity_name"], ["sceneIdentifier", "scene_identifier"], ["center", "center"],
    ["maximize", "maximize"], ["unmaximize", "unmaximize"], ["toggleMaximize", "toggle_maximize"],
    ["internalToggleMaximize", "internal_toggle_maximize"], ["minimize", "minimize"],
    ["unminimize", "unminimize"], ["show", "show"], ["hide", "hide"], ["close", "close"],
    ["destroy", "destroy"], ["setFocus", "set_focus"], ["startDragging", "start_dragging"],
    ["currentMonitor", "current_monitor"], ["primaryMonitor", "primary_monitor"],
    ["availableMonitors", "available_monitors"], ["cursorPosition", "cursor_position"],
  ].map(([method, command]) => [`window.${method}`, (d) => w(d)[method](), [[`plugin:window|${command}`, main]]]),
  ...[
    ["setResizable", "set_resizable"], ["setEnabled", "set_enabled"], ["setMaximizable", "set_maximizable"],
    ["setMinimizable", "set_minimizable"], ["setClosable", "set_closable"], ["setDecorations", "set_decorations"],
    ["setShadow", "set_shadow"], ["setAlwaysOnTop", "set_always_on_top"], ["setAlwaysOnBottom", "set_always_on_bottom"],
    ["setContentProtected", "set_content_protected"], ["setFullscreen", "set_fullscreen"],
    ["setSimpleFullscreen", "set_simple_fullscreen"], ["setFocusable", "set_focusable"],
    ["setSkipTaskbar", "set_skip_taskbar"], ["setCursorGrab", "set_cursor_grab"],
    ["setCursorVisible", "set_cursor_visible"], ["setIgnoreCursorEvents", "set_ignore_cursor_events"],
    ["setVisibleOnAllWorkspaces", "set_visible_on_all_workspaces"],
  ].map(([method, command]) => [`window.${method}`, async (d) => {
    await w(d)[method](1);
    await w(d)[method](false);
  }, [[`plugin:window|${command}`, { label: "main", value: true }], [`plugin:window|${command}`, { label: "main", value: false }]]]),
  ["window module-level monitors and cursor", async (d) => {
    await d.window.currentMonitor();
    await d.window.primaryMonitor();
    await d.window.availableMonitors();
    await d.window.monitorFromPoint(10, 20);
    const at = await d.window.cursorPosition();
    assert.deepEqual([at.type, at.x, at.y], ["Physical", 1, 2]);
  }, [
    ["plugin:window|current_monitor", main],
    ["plugin:window|primary_monitor", main],
    ["plugin:window|available_monitors", main],
    ["plugin:window|monitor_from_point", { label: "main", x: 10, y: 20 }],
    ["plugin:window|cursor_position", main],
  ]],
  ["window valued setters", async (d) => {
    const win = w(d);
    const { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition } = d.dpi;
    await win.requestUserAttention(d.window.UserAttentionType.Critical);
    await win.requestUserAttention();
    await win.setTitle("QELM");
    await win.setSize(new LogicalSize(800, 600));
    await win.setSize({ type: "Physical", width: 10.4, height: 20.6 });
    await win.setMinSize(null);
    await win.setMaxSize(new PhysicalSize(3, 4));
    await win.setSizeConstraints({ minWidth: 1, maxHeight: 5, maxWidth: undefined });
    await win.setPosition(new PhysicalPosition(1, 2));
    await win.setCursorPosition(new LogicalPosition(1, 2));
    await win.setIcon("/i.png");
    await win.setOverlayIcon(null);
    await win.setCursorIcon("pointer");
    await win.setBackgroundColor("#0a0b0c80");
    await win.setBackgroundColor({ red: 1, green: 2, blue: 3 });
    await win.setEffects({ effects: ["blur"], radius: 2 });
    await win.clearEffects();
    await win.setBadgeCount(3);
    await win.setBadgeLabel();
    await win.setProgressBar({ status: d.window.ProgressBarStatus.Normal, progress: 50 });
    await win.setTitleBarStyle("overlay");
    await win.setTheme("light");
    await win.setTheme();
    await win.startResizeDragging("East");
  }, [
    ["plugin:window|request_user_attention", { label: "main", value: 1 }],
    ["plugin:window|request_user_attention", { label: "main", value: null }],
    ["plugin:window|set_title", { label: "main", value: "QELM" }],
    ["plugin:window|set_size", { label: "main", value: { Logical: { width: 800, height: 600 } } }],
    ["plugin:window|set_size", { label: "main", value: { Physical: { width: 10, height: 21 } } }],
    ["plugin:window|set_min_size", { label: "main", value: null }],
    ["plugin:window|set_max_size", { label: "main", value: { Physical: { width: 3, height: 4 } } }],
    ["plugin:window|set_size_constraints", { label: "main", value: { minWidth: 1, maxHeight: 5 } }],
    ["plugin:window|set_position", { label: "main", value: { Physical: { x: 1, y: 2 } } }],
    ["plugin:window|set_cursor_position", { label: "main", value: { Logical: { x: 1, y: 2 } } }],
    ["plugin:window|set_icon", { label: "main", value: "/i.png" }],
    ["plugin:window|set_overlay_icon", { label: "main", value: null }],
    ["plugin:window|set_cursor_icon", { label: "main", value: "pointer" }],
    ["plugin:window|set_background_color", { label: "main", color: [10, 11, 12, 128] }],
    ["plugin:window|set_background_color", { label: "main", color: [1, 2, 3, 255] }],
    ["plugin:window|set_effects", { label: "main", value: { effects: ["blur"], radius: 2 } }],
    ["plugin:window|set_effects", { label: "main", value: null }],
    ["plugin:window|set_badge_count", { label: "main", value: 3 }],
    ["plugin:window|set_badge_label", { label: "main", value: null }],
    ["plugin:window|set_progress_bar", { label: "main", value: { status: "normal", progress: 50 } }],
    ["plugin:window|set_title_bar_style", { label: "main", value: "overlay" }],
    ["plugin:window|set_theme", { label: "main", value: "light" }],
    ["plugin:window|set_theme", { label: "main", value: null }],
    ["plugin:window|start_resize_dragging", { label: "main", value: "East" }],
  ]],
  ["window.listen targets the window", (d) => w(d).listen("x", () => {}), [
    ["plugin:event|listen", { event: "x", target: { kind: "Window", label: "main" }, handler: NUMBER }],
  ]],

  // autostart
  ["autostart.enable", (d) => d.autostart.enable(), [["plugin:autostart|enable", {}]]],
  ["autostart.disable", (d) => d.autostart.disable(), [["plugin:autostart|disable", {}]]],
  ["autostart.isEnabled", (d) => d.autostart.isEnabled(), [["plugin:autostart|is_enabled", {}]]],

  // notification
  ["notification.isPermissionGranted (undecided)", (d) => d.notification.isPermissionGranted(), [
    ["plugin:notification|is_permission_granted", {}],
  ]],
  ["notification.pending", (d) => d.notification.pending(), [["plugin:notification|get_pending", {}]]],
  ["notification.active", (d) => d.notification.active(), [["plugin:notification|get_active", {}]]],
  ["notification.cancel", (d) => d.notification.cancel([1, 2]), [["plugin:notification|cancel", { notifications: [1, 2] }]]],
  ["notification.cancelAll", (d) => d.notification.cancelAll(), [["plugin:notification|cancel", {}]]],
  ["notification.removeActive", (d) => d.notification.removeActive([1, { id: 2, tag: "t" }]), [
    ["plugin:notification|remove_active", { notifications: [{ id: 1 }, { id: 2, tag: "t" }] }],
  ]],
  ["notification.removeAllActive", (d) => d.notification.removeAllActive(), [["plugin:notification|remove_active", {}]]],
  ["notification.channels", (d) => d.notification.channels(), [["plugin:notification|listChannels", {}]]],
  ["notification.createChannel", (d) => d.notification.createChannel({ id: "c", name: "C", importance: d.notification.Importance.High }), [
    ["plugin:notification|create_channel", { id: "c", name: "C", importance: 4 }],
  ]],
  ["notification.removeChannel", (d) => d.notification.removeChannel("c"), [["plugin:notification|delete_channel", { id: "c" }]]],
  ["notification.registerActionTypes", (d) => d.notification.registerActionTypes([{ id: "t", actions: [{ id: "ok", title: "OK" }] }]), [
    ["plugin:notification|register_action_types", { types: [{ id: "t", actions: [{ id: "ok", title: "OK" }] }] }],
  ]],
  ["notification.onAction + unregister", async (d) => (await d.notification.onAction(() => {})).unregister(), [
    ["plugin:notification|register_listener", { event: "actionPerformed", handler: CHANNEL }],
    ["plugin:notification|remove_listener", { event: "actionPerformed", channelId: NUMBER }],
  ]],
  ["notification.onNotificationReceived + unregister", async (d) => (await d.notification.onNotificationReceived(() => {})).unregister(), [
    ["plugin:notification|register_listener", { event: "notification", handler: CHANNEL }],
    ["plugin:notification|remove_listener", { event: "notification", channelId: NUMBER }],
  ]],

  // updater
  ["updater.check", async (d) => {
    const update = await d.updater.check({ headers: { Authorization: "x" }, timeout: 1000 });
    assert.deepEqual([update.rid, update.currentVersion, update.version, update.body], [500, "1.0.0", "1.1.0", "notes"]);
  }, [["plugin:updater|check", { headers: [["Authorization", "x"]], timeout: 1000 }]]],
  ["updater download, install, close", async (d) => {
    const update = await d.updater.check();
    await update.download(() => {});
    await update.install();
    await update.close();
  }, [
    ["plugin:updater|check", {}],
    ["plugin:updater|download", { onEvent: CHANNEL, rid: 500 }],
    ["plugin:updater|install", { rid: 500 }],
    ["plugin:resources|close", { rid: 500 }],
  ]],
  ["updater downloadAndInstall", async (d) => (await d.updater.check()).downloadAndInstall(() => {}, { timeout: 5 }), [
    ["plugin:updater|check", {}],
    ["plugin:updater|download_and_install", { onEvent: CHANNEL, rid: 500, timeout: 5 }],
  ]],
];

describe("commands sent by each wrapper", () => {
  for (const [what, call, expected] of CASES) {
    it(what, async () => {
      const page = newPage();
      await call(page.api, page);
      await new Promise((resolve) => setImmediate(resolve));
      const sent = page.calls.map((c) => [c.cmd, c.args]);
      assert.equal(sent.length, expected.length, `commands sent: ${JSON.stringify(sent.map((s) => s[0]))}`);
      expected.forEach(([cmd, args], i) => {
        assert.equal(sent[i][0], cmd, `command #${i}`);
        check(sent[i][1], args, `${cmd} arguments`);
      });
    });
  }
});

// The commands each script must be able to send (the shell's catalogue for its page API).
const CATALOGUE = {
  app: "app_hide app_show bundle_type default_window_icon fetch_data_store_identifiers identifier name register_listener remove_data_store remove_listener set_app_theme set_dock_visibility supports_multiple_windows version shell_version",
  event: "emit emit_to listen unlisten",
  image: "from_bytes from_path new rgba size",
  menu: "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text",
  path: "basename dirname extname is_absolute join normalize resolve resolve_directory",
  resources: "close",
  tray: "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible",
  webview: "clear_all_browsing_data create_webview create_webview_window get_all_webviews internal_toggle_devtools print reparent set_webview_auto_resize set_webview_background_color set_webview_focus set_webview_position set_webview_size set_webview_zoom webview_close webview_hide webview_position webview_show webview_size",
  window: "activity_name available_monitors center close create current_monitor cursor_position destroy get_all_windows hide inner_position inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible maximize minimize monitor_from_point outer_position outer_size primary_monitor request_user_attention scale_factor scene_identifier set_always_on_bottom set_always_on_top set_background_color set_badge_count set_badge_label set_closable set_content_protected set_cursor_grab set_cursor_icon set_cursor_position set_cursor_visible set_decorations set_effects set_enabled set_focus set_focusable set_fullscreen set_icon set_ignore_cursor_events set_max_size set_maximizable set_min_size set_minimizable set_overlay_icon set_position set_progress_bar set_resizable set_shadow set_simple_fullscreen set_size set_size_constraints set_skip_taskbar set_theme set_title set_title_bar_style set_visible_on_all_workspaces show start_dragging start_resize_dragging theme title toggle_maximize unmaximize unminimize",
  autostart: "disable enable is_enabled",
  notification: "is_permission_granted get_active get_pending cancel remove_active listChannels create_channel delete_channel register_action_types register_listener remove_listener",
  updater: "check download install download_and_install",
};

it("the cases reach every command of the catalogue", () => {
  const expected = new Set();
  for (const [service, names] of Object.entries(CATALOGUE)) {
    for (const name of names.split(" ")) expected.add(`plugin:${service}|${name}`);
  }
  const covered = new Set(CASES.flatMap(([, , calls]) => calls.map(([cmd]) => cmd)));
  const missing = [...expected].filter((cmd) => !covered.has(cmd));
  assert.deepEqual(missing, []);
  assert.equal(expected.size, 15 + 4 + 5 + 22 + 8 + 1 + 12 + 18 + 78 + 3 + 11 + 4);
});
