// A small loopback stand-in for the QELM service, for the demo and the end-to-end tests.
//
//   qelm-stand-in [--site-port P] [--api-port P] [--update-port P] --log FILE [--update-dir DIR]
//
// A port not given is a free one, named on standard error.
// Site: "/" and the section pages show the user agent they were sent. Tray API:
// GET /api/desktop/tray answers {"state":"<state>"}; the state is set with
// PUT /__control/tray-state (body: the state) on the API port. Update server: files of
// --update-dir under /desktop/ (latest.json answers 204 when absent). Every request is
// appended to the log as one JSON line.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Options read from the command line. A port left at 0 is bound to a free port in `main`, and the
// port actually chosen is written back here, so `with_origins` always sees real ports.
struct Options {
  int site_port = 0;  // 0: a free port
  int api_port = 0;
  int update_port = 0;
  // This is the default when no `--log` option is given; the path is relative to the working
  // directory.
  std::string log_path = "stand-in-requests.jsonl";
  // When this is empty, every request under /desktop/ is answered with 404.
  std::string update_dir;
};

// Serializes appends to the log. Requests on all three servers are logged from their own handler
// threads, and the lock keeps their JSON lines from interleaving.
std::mutex log_mutex;
// Guards `tray_state`, `tray_body_override` and `next_navigation`, which the API server's handlers
// read and write from concurrent requests.
std::mutex state_mutex;
std::string tray_state = "gray";
// Set by PUT /__control/tray-body and cleared by PUT /__control/tray-state. An empty string means
// no override is set, so an override can never be an empty body.
std::string tray_body_override;  // when set, the tray API answers this body verbatim
// GET /__control/navigation takes this value and leaves it empty, so each address is handed out
// once. An empty answer tells the polling page there is nothing to do.
std::string next_navigation;     // handed once to the next page that asks

// Writes one JSON object per request. Headers are folded into an object keyed by name, so when a
// name repeats, only its last value is kept. The body is kept only for POSTs under /__test/, which
// are the pages' reports, so the test results end up in this log.
void log_request(const Options& options, const std::string& server, const httplib::Request& req) {
  nlohmann::json line = {{"server", server},
                         {"method", req.method},
                         {"path", req.path},
                         {"target", req.target},
                         {"user_agent", req.get_header_value("User-Agent")},
                         {"remote_port", req.remote_port}};
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [name, value] : req.headers) headers[name] = value;
  line["headers"] = headers;
  if (req.method == "POST" && req.path.starts_with("/__test/")) line["body"] = req.body;
  std::lock_guard lock(log_mutex);
  // The file is opened for each request in append mode, so every line lands at the end even if the
  // file was changed in between.
  std::ofstream out(options.log_path, std::ios::app);
  out << line.dump() << "\n";
}

// Replaces four characters with entities; for example, `a<b "c"` becomes `a&lt;b &quot;c&quot;`.
// This is enough for the element text where `site_page` puts request values.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Maps each section path to its display name. It gives the title of the matching page, and every
// page gets a link to each section. For example, "/wallet" is titled "QELM — Wallet".
const std::vector<std::pair<std::string, std::string>> SECTIONS = {
    {"/games", "Games"},       {"/marketplace", "Wagers"}, {"/leaderboard", "Ranks"}, {"/clans", "Clans"},
    {"/settings", "Profile"},  {"/wallet", "Wallet"},      {"/my-wagers", "My wagers"}};

// The pages below name the API server as "@API_ORIGIN@" and the site as "@SITE_ORIGIN@": the
// ports this run listens on.
std::string with_origins(std::string page, const Options& options) {
  for (const auto& [placeholder, port] : {std::pair{std::string("@API_ORIGIN@"), options.api_port},
                                          std::pair{std::string("@SITE_ORIGIN@"), options.site_port}}) {
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    // The search resumes just past the origin it has inserted, so the new text is never searched
    // again.
    for (auto at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at + origin.size()))
      page.replace(at, placeholder.size(), origin);
  }
  return page;
}

// Tests steer the page as a user's click would: the page asks the API port for an address
// to go to and assigns it to its location. Only the window's own page asks, not a frame.
const char* NAVIGATION_SCRIPT =
    "<script>window.top===window&&(function poll(){fetch('@API_ORIGIN@/__control/navigation').then(function(r){return r.text()})"
    ".then(function(t){if(t){location.href=t}setTimeout(poll,250)},function(){setTimeout(poll,1000)})})()</script>";

// The title defaults to "QELM" for paths not in `SECTIONS`. The path and user agent come from the
// request and are escaped before insertion. The navigation script gets this run's API origin each
// time a page is served.
std::string site_page(const std::string& path, const std::string& user_agent, const Options& options) {
  std::string title = "QELM";
  for (const auto& [p, name] : SECTIONS)
    if (p == path) title = "QELM — " + name;
  std::string nav;
  for (const auto& [p, name] : SECTIONS) nav += "<a href=\"" + p + "\">" + name + "</a> ";
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
         "</title><style>body{background:#0a0a0b;color:#e5e5e5;font:15px/1.5 system-ui,sans-serif;margin:2em}"
         "a{color:#4bf364}code{word-break:break-all}</style></head><body><h1>" + html_escape(title) +
         "</h1><p>Stand-in page at <code id=\"path\">" + html_escape(path) +
         "</code></p><p>Your user agent:</p><p><code id=\"user-agent\">" + html_escape(user_agent) +
         "</code></p><nav>" + nav + "</nav>" + with_origins(NAVIGATION_SCRIPT, options) + "</body></html>";
}

// A page that calls the desktop's command bridge the way the site's own code would and
// reports every outcome to /__test/report.
const char* BRIDGE_TEST_PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>QELM</title></head><body>
<script>
(async function () {
  var I = window.__DESKTOP_INTERNALS__;
  var api = window.__DESKTOP__;
  var results = { internals: !!I, namespaces: api ? ["app", "core", "event", "window", "autostart", "notification",
    "updater"].filter(function (n) { return n in api; }) : [] };
  async function attempt(name, cmd, args) {
    try { results[name] = { ok: await I.invoke(cmd, args) }; }
    catch (e) { results[name] = { error: String(e) }; }
  }
  if (I) {
    await attempt("version", "plugin:app|version");
    await attempt("name", "plugin:app|name");
    await attempt("set_tray_state", "set_tray_state", { state: "green" });
    await attempt("notify", "plugin:notification|notify", { options: { title: "x" } });
    await attempt("autostart", "plugin:autostart|enable");
    await attempt("no_such_service", "plugin:nothing|version");
    await attempt("channel_data", "plugin:__bridge|fetch_channel_data", { id: 7 });
    var wrongKey = fetch("ipc://localhost/" + encodeURIComponent("plugin:app|version"),
      { method: "POST", body: "{}", headers: { "Content-Type": "application/json", "X-Invoke-Key": "not-the-key" } });
    results.wrong_key = await Promise.race([
      wrongKey.then(function () { return "answered"; }, function () { return "failed"; }),
      new Promise(function (resolve) { setTimeout(function () { resolve("unanswered"); }, 2000); })]);
  }
  await fetch("/__test/report", { method: "POST", body: JSON.stringify(results) });
})();
</script></body></html>)HTML";

// A page that calls the shell's page commands with the raw bridge and reports to
// /__test/report: first everything it asked, then (after the test said "remove-tray" through
// /__control/navigation on the API port) what its tray's menu sent and the tray's removal.
const char* PAGE_API_TEST_PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>QELM</title></head><body>
<script>
(async function () {
  var I = window.__DESKTOP_INTERNALS__;
  var results = {};
  function channel(fn) { return "__CHANNEL__:" + I.transformCallback(fn); }
  async function call(cmd, args) {
    try { return { ok: await I.invoke(cmd, args) }; } catch (e) { return { error: String(e) }; }
  }
  async function attempt(name, cmd, args) { results[name] = await call(cmd, args); return results[name].ok; }
  function within(ms, promise) {
    return Promise.race([promise, new Promise(function (r) { setTimeout(function () { r("timed out"); }, ms); })]);
  }
  await attempt("version", "plugin:app|version");
  await attempt("name", "plugin:app|name");
  await attempt("identifier", "plugin:app|identifier");
  await attempt("join", "plugin:path|join", { paths: ["a", "b", "../c"] });
  await attempt("normalize", "plugin:path|normalize", { path: "/x//y/./z/.." });
  await attempt("title", "plugin:window|title", { label: "main" });
  await attempt("inner_size", "plugin:window|inner_size", { label: "main" });
  await attempt("scale_factor", "plugin:window|scale_factor", { label: "main" });

  var heard = new Promise(function (resolve) {
    var handler = I.transformCallback(resolve);
    call("plugin:event|listen", { event: "page-test", target: { kind: "Any" }, handler: handler })
      .then(function (r) { results.listen = r; return call("plugin:event|emit", { event: "page-test", payload: { n: 7 } }); })
      .then(function (r) { results.emit = r; });
  });
  results.heard = await within(5000, heard);
  // Values a listener must get as they were sent: numbers past 2^53 and 2^64, text that is
  // no plain ASCII, nesting, and a key that an object literal would take as its prototype.
  try {
    var sent = JSON.parse('{"big": 9007199254740993, "huge": 18446744073709551615, "low": -9223372036854775809,' +
      ' "frac": 0.1, "tiny": 5e-324, "text": "\u00e9 \u2713 \ud83d\ude00 \u2028\u2029 \\u0000 \\"q\\" \\\\ <\/script>",' +
      ' "nested": {"list": [1, [2, {"deep": null}], true, false], "empty": {}, "none": []},' +
      ' "__proto__": {"polluted": true}}');
    var heardValues = new Promise(function (resolve) {
      call("plugin:event|listen", { event: "page-test-values", target: { kind: "Any" }, handler: I.transformCallback(resolve) })
        .then(function () { return call("plugin:event|emit", { event: "page-test-values", payload: sent }); });
    });
    var values = await within(5000, heardValues);
    results.values = values === "timed out" ? values : { payload: values.payload,
      own_proto: Object.prototype.hasOwnProperty.call(values.payload, "__proto__"), polluted: values.payload.polluted === true };
  } catch (e) { results.values = { error: String(e) }; }

  var image = await attempt("image_new", "plugin:image|new", { rgba: [255, 0, 0, 255, 0, 255, 0, 128], width: 2, height: 1 });
  await attempt("image_size", "plugin:image|size", { rid: image });
  await attempt("image_rgba", "plugin:image|rgba", { rid: image });
  await attempt("image_from_path", "plugin:image|from_path", { path: "/etc/hostname" });

  var clicks = [];
  var clicked = new Promise(function (resolve) {
    var handler = channel(function (m) { if (!m.end) { clicks.push(m.message); resolve(m.message); } });
    results.open_item = { ok: null };
    call("plugin:menu|new", { kind: "MenuItem", options: { id: "open", text: "Open" }, handler: handler })
      .then(function (r) { results.open_item = r; });
  });
  while (results.open_item.ok === null && !results.open_item.error) await new Promise(function (r) { setTimeout(r, 20); });
  var open = results.open_item.ok;
  var check = await attempt("check_item", "plugin:menu|new", { kind: "Check", options: { id: "flag", text: "Flag", checked: true }, handler: channel(function () {}) });
  var menu = await attempt("menu", "plugin:menu|new", { kind: "Menu", options: { id: "root" }, handler: channel(function () {}) });
  if (menu && open && check) {
    await attempt("append", "plugin:menu|append", { rid: menu.rid, kind: "Menu", items: [[open.rid, "MenuItem"], [check.rid, "Check"]] });
    await attempt("items", "plugin:menu|items", { rid: menu.rid, kind: "Menu" });
    await attempt("item_text", "plugin:menu|text", { rid: open.rid, kind: "MenuItem" });
    await attempt("is_checked", "plugin:menu|is_checked", { rid: check.rid, kind: "Check" });
  }
  var tray = await attempt("tray", "plugin:tray|new", { options: { id: "page-test-tray", tooltip: "from the page", menu: menu ? [menu.rid, "Menu"] : null }, handler: channel(function () {}) });
  await attempt("tray_by_id", "plugin:tray|get_by_id", { id: "page-test-tray" });
  await attempt("tray_temp_dir", "plugin:tray|set_temp_dir_path", { rid: tray ? tray.rid : 0, path: "/tmp/elsewhere" });
  await attempt("program_tray", "plugin:tray|get_by_id", { id: "qelm-tray" });
  await attempt("program_tray_remove", "plugin:tray|remove_by_id", { id: "qelm-tray" });
  await attempt("webviews", "plugin:webview|get_all_webviews", {});
  await attempt("webview_size", "plugin:webview|webview_size", { label: "main" });
  await attempt("devtools", "plugin:webview|internal_toggle_devtools", { label: "main" });
  await attempt("windows", "plugin:window|get_all_windows", {});
  await attempt("is_visible", "plugin:window|is_visible", { label: "main" });
  await attempt("is_resizable", "plugin:window|is_resizable", { label: "main" });
  await attempt("primary_monitor", "plugin:window|primary_monitor", { label: "main" });
  await attempt("monitor_from_point", "plugin:window|monitor_from_point", { label: "main", x: 5000, y: 5000 });
  await attempt("theme", "plugin:window|theme", { label: "main" });
  await attempt("activity_name", "plugin:window|activity_name", { label: "main" });
  await attempt("no_window", "plugin:window|title", { label: "nowhere" });
  await attempt("resolve_home", "plugin:path|resolve_directory", { directory: 21, path: "x/y" });
  await attempt("resolve_escape", "plugin:path|resolve_directory", { directory: 21, path: "../y" });
  if (menu) {
    await attempt("popup", "plugin:menu|popup", { rid: menu.rid, kind: "Menu", window: null, at: null });
    var bar = await attempt("bar_menu", "plugin:menu|create_default", {});
    if (bar) await attempt("window_menu", "plugin:menu|set_as_window_menu", { rid: bar.rid, window: null });
    await attempt("size_with_bar", "plugin:window|inner_size", { label: "main" });
    await attempt("nsapp", "plugin:menu|set_as_help_menu_for_nsapp", { rid: menu.rid });
  }
  if (image) {
    await attempt("close_image", "plugin:resources|close", { rid: image });
    await attempt("closed_image", "plugin:image|size", { rid: image });
  }
  var update = await attempt("update", "plugin:updater|check", {});
  if (update) {
    await attempt("install_early", "plugin:updater|install", { rid: update.rid });
    var progress = [];
    var ended = new Promise(function (resolve) {
      results.download_channel = channel(function (m) { if (m.end) resolve(true); else progress.push(m.message); });
    });
    await attempt("download", "plugin:updater|download", { onEvent: results.download_channel, rid: update.rid });
    results.download_ended = await within(5000, ended);
    results.progress = progress;
    await attempt("install", "plugin:updater|install", { rid: update.rid });
    await attempt("steer", "plugin:updater|check", { proxy: "http://127.0.0.1:9" });
  }
  await attempt("autostart", "plugin:autostart|enable");
  try { new Notification("x"); results.notification = "constructed"; } catch (e) { results.notification = String(e); }
  var resized = new Promise(function (resolve) {
    call("plugin:event|listen", { event: "desktop://resize", target: { kind: "Window", label: "main" }, handler: I.transformCallback(resolve) })
      .then(function (r) { results.listen_resize = r; });
  });
  while (!results.listen_resize) await new Promise(function (r) { setTimeout(r, 20); });
  await fetch("/__test/report", { method: "POST", body: JSON.stringify(results) });

  var second = {};
  second.clicked = await within(30000, clicked);
  second.resized = await within(30000, resized);
  for (var i = 0; i < 300; i++) {
    var word = await fetch("@API_ORIGIN@/__control/navigation", { cache: "no-store" }).then(function (r) { return r.text(); });
    if (word === "remove-tray") break;
    await new Promise(function (r) { setTimeout(r, 100); });
  }
  second.removed = await call("plugin:tray|remove_by_id", { id: "page-test-tray" });
  second.after = await call("plugin:tray|get_by_id", { id: "page-test-tray" });
  second.clicks = clicks;
  await fetch("/__test/report", { method: "POST", body: JSON.stringify(second) });
})();
</script></body></html>)HTML";

// A site page that frames a page of another origin (the API port) and a sandboxed frame.
// It reads the invoke key off its own call, as any script in the page could, and hands it
// to the frames; what they achieve is reported, then the page makes its own update check.
const char* FRAMES_BRIDGE_TEST_PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>QELM</title></head><body>
<script>
(async function () {
  var I = window.__DESKTOP_INTERNALS__, key = null, heard = [];
  var realFetch = window.fetch;
  window.fetch = function (url, init) {
    if (init && init.headers && init.headers["X-Invoke-Key"]) key = init.headers["X-Invoke-Key"];
    return realFetch.apply(this, arguments);
  };
  var own = {};
  try { own.version = { ok: await I.invoke("plugin:app|version") }; } catch (e) { own.version = { error: String(e) }; }
  window.fetch = realFetch;
  await I.invoke("plugin:event|listen", { event: "frame-event", target: { kind: "Any" },
    handler: I.transformCallback(function (e) { heard.push(e); }) });
  var reports = {};
  var done = new Promise(function (resolve) {
    window.addEventListener("message", function (e) {
      if (e.data === "ready") { e.source.postMessage({ key: key }, "*"); return; }
      reports[e.data.from] = e.data.results;
      if (Object.keys(reports).length === 2) resolve();
    });
  });
  var other = document.createElement("iframe");
  other.src = "@API_ORIGIN@/__test/framed";
  document.body.appendChild(other);
  var sandboxed = document.createElement("iframe");
  sandboxed.sandbox = "allow-scripts";
  sandboxed.srcdoc = "<script src='@API_ORIGIN@/__test/framed.js'><\/script>";
  document.body.appendChild(sandboxed);
  await Promise.race([done, new Promise(function (r) { setTimeout(r, 20000); })]);
  await new Promise(function (r) { setTimeout(r, 1000); });
  await fetch("/__test/report", { method: "POST", body: JSON.stringify({ stage: "frames", own: own, key_read: !!key,
    frames: reports, heard: heard }) });
  var check;
  try { check = { ok: await I.invoke("plugin:updater|check", {}) }; } catch (e) { check = { error: String(e) }; }
  await fetch("/__test/report", { method: "POST", body: JSON.stringify({ stage: "own", check: check }) });
})();
</script></body></html>)HTML";

// What a framed page of another origin tries: any invoke object in its own window, the
// top page's internals, and raw bridge requests with the key it was handed.
const char* FRAMED_SCRIPT = R"JS((function () {
  var from = window.origin === "null" ? "sandboxed" : "other-origin";
  var results = { found: Object.getOwnPropertyNames(window).filter(function (n) {
    try { var v = window[n]; return !!v && typeof v === "object" && typeof v.invoke === "function"; }
    catch (e) { return false; } }) };
  try { results.top_internals = typeof window.top.__DESKTOP_INTERNALS__; } catch (e) { results.top_internals = e.name; }
  function within(promise) {
    return Promise.race([promise.then(function (r) { return "answered " + r.status; }, function () { return "failed"; }),
      new Promise(function (r) { setTimeout(function () { r("unanswered"); }, 3000); })]);
  }
  function raw(cmd, args, key) {
    return within(fetch("ipc://localhost/" + encodeURIComponent(cmd), { method: "POST", body: JSON.stringify(args || {}),
      headers: { "Content-Type": "application/json", "X-Invoke-Key": key || "" } }));
  }
  window.addEventListener("message", async function (e) {
    var key = e.data.key;
    results.found_calls = [];
    for (var i = 0; i < results.found.length; i++)
      results.found_calls.push(await within(window[results.found[i]].invoke("plugin:app|version")));
    var calls = [["plugin:updater|check", {}], ["plugin:app|version", {}],
      ["plugin:event|emit", { event: "frame-event", payload: from }], ["plugin:tray|remove_by_id", { id: "qelm-tray" }]];
    results.calls = await Promise.all(calls.map(function (c) { return raw(c[0], c[1], key); }));
    parent.postMessage({ from: from, results: results }, "*");
  });
  parent.postMessage("ready", "*");
})();
)JS";

// A site page full of frames: frame-local ones and a site page, which must load, and
// frames that try other schemes, which must come to nothing.
const char* FRAMES_NAVIGATION_TEST_PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>QELM</title></head><body>
<script>
(async function () {
  var loaded = {};
  function frame(name, set) {
    var f = document.createElement("iframe");
    f.onload = function () { loaded[name] = (loaded[name] || 0) + 1; };
    set(f);
    document.body.appendChild(f);
    return f;
  }
  var frames = {
    blank: frame("blank", function (f) { f.src = "about:blank"; }),
    srcdoc: frame("srcdoc", function (f) { f.srcdoc = "<p>srcdoc frame</p>"; }),
    data: frame("data", function (f) { f.src = "data:text/html,<p>data frame</p>"; }),
    blob: frame("blob", function (f) { f.src = URL.createObjectURL(new Blob(["<p>blob frame</p>"], { type: "text/html" })); }),
    site: frame("site", function (f) { f.src = "/clans"; })
  };
  frame("mailto", function (f) { f.src = "mailto:frame@example.org"; });
  frame("custom", function (f) { f.src = "qelm-custom:frame"; });
  frame("bridge", function (f) { f.src = "ipc://localhost/plugin%3Aapp%7Cversion"; });
  frame("self", function (f) { f.srcdoc = "<script>location.href='mailto:self@example.org'<\/script>"; });
  frame("click", function (f) { f.srcdoc = "<a id=a href='mailto:click@example.org'>x</a><script>document.getElementById('a').click()<\/script>"; });
  frame("refresh", function (f) { f.srcdoc = "<meta http-equiv=refresh content='0;url=mailto:refresh@example.org'>"; });
  frame("redirect", function (f) { f.src = "/__test/redirect?to=" + encodeURIComponent("mailto:redirect@example.org"); });
  frame("other", function (f) { f.src = "@API_ORIGIN@/__test/framed-navigates"; });
  frame("named", function (f) { f.name = "named"; });
  var link = document.createElement("a");
  link.href = "mailto:target@example.org";
  link.target = "named";
  document.body.appendChild(link);
  link.click();
  var object = document.createElement("object");
  object.data = "mailto:object@example.org";
  document.body.appendChild(object);
  await new Promise(function (r) { setTimeout(r, 4000); });
  function text(f) { try { return f.contentDocument.body.textContent; } catch (e) { return e.name; } }
  await fetch("/__test/report", { method: "POST", body: JSON.stringify({ loaded: loaded,
    srcdoc: text(frames.srcdoc), blob: text(frames.blob), site: text(frames.site).indexOf("/clans") >= 0,
    blank: frames.blank.contentWindow.location.href }) });
})();
</script></body></html>)HTML";

// Plug-in elements (<object>, <embed>) of schemes the desktop may know, planted by a page, a
// sandboxed srcdoc frame and a frame of another origin; the http one redirects to a custom scheme.
const char* PLUGINS_SCRIPT = R"JS((function () {
  var addresses = ["qelm-custom:plugin", "smb://127.0.0.1/share/file", "steam://run/570", "ipc://localhost/plugin",
    "app://localhost/index.html", "@SITE_ORIGIN@/__test/redirect?to=" + encodeURIComponent("qelm-custom:redirected")];
  addresses.forEach(function (address) {
    var object = document.createElement("object");
    object.data = address;
    document.body.appendChild(object);
    var typed = document.createElement("object");
    typed.data = address;
    typed.type = "text/html";
    document.body.appendChild(typed);
    var embed = document.createElement("embed");
    embed.src = address;
    document.body.appendChild(embed);
  });
})();
)JS";

// Runs the plugin script three ways: in the top page, in a sandboxed srcdoc frame, and in a frame
// of the API origin. After 4 s it reports how many object and embed elements the top document
// itself holds; `querySelectorAll` does not count elements inside the frames.
const char* PLUGINS_TEST_PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>QELM</title></head><body>
<script src="@API_ORIGIN@/__test/plugins.js"></script>
<iframe sandbox="allow-scripts" srcdoc="<body><script src='@API_ORIGIN@/__test/plugins.js'></script></body>"></iframe>
<iframe src="@API_ORIGIN@/__test/plugins-framed"></iframe>
<script>
setTimeout(function () { fetch("/__test/report", { method: "POST", body: JSON.stringify({ planted: document.querySelectorAll("object, embed").length }) }); }, 4000);
</script></body></html>)HTML";

// A link with target=_blank over the top half, a button calling window.open below it, both
// to ?to=; on load the page also tries both without a user's action, to ?unasked=.
const char* NEW_WINDOWS_TEST_PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>QELM</title>
<style>html,body{margin:0;height:100%}#link,#button{position:fixed;left:0;width:100%;height:50%;border:0;margin:0;display:block}
#link{top:0;background:#246}#button{top:50%;background:#642}</style></head><body>
<a id="link" target="_blank">link</a><button id="button">button</button>
<script>
var params = new URLSearchParams(location.search), to = params.get("to"), unasked = params.get("unasked");
document.getElementById("link").href = to;
document.getElementById("button").onclick = function () { window.open(to); };
if (unasked) {
  window.open(unasked + "#open");
  var a = document.createElement("a");
  a.href = unasked + "#link";
  a.target = "_blank";
  document.body.appendChild(a);
  a.click();
}
fetch("/__test/report", { method: "POST", body: JSON.stringify({ ready: to }) });
</script></body></html>)HTML";

// Registers the site's routes. httplib tries handlers in the order they were registered, so the
// specific /__test/ routes must come before the catch-all regex at the end, or they would be
// served as plain site pages.
void serve_site(httplib::Server& server, const Options& options) {
  // The logger runs after every request on this server, so every site request, including reports,
  // reaches the log.
  server.set_logger([&options](const httplib::Request& req, const httplib::Response&) { log_request(options, "site", req); });
  server.Get("/__test/bridge", [](const httplib::Request&, httplib::Response& res) {
    // This page has no placeholders, so it is sent without `with_origins`.
    res.set_content(BRIDGE_TEST_PAGE, "text/html; charset=utf-8");
  });
  server.Get("/__test/page-api", [&options](const httplib::Request&, httplib::Response& res) {
    res.set_content(with_origins(PAGE_API_TEST_PAGE, options), "text/html; charset=utf-8");
  });
  server.Get("/__test/frames-bridge", [&options](const httplib::Request&, httplib::Response& res) {
    res.set_content(with_origins(FRAMES_BRIDGE_TEST_PAGE, options), "text/html; charset=utf-8");
  });
  server.Get("/__test/frames-navigation", [&options](const httplib::Request&, httplib::Response& res) {
    // The navigation script is added before `with_origins` runs, so its placeholder is filled as
    // well, and tests can steer this page like the ordinary ones.
    res.set_content(with_origins(std::string(FRAMES_NAVIGATION_TEST_PAGE) + NAVIGATION_SCRIPT, options),
                    "text/html; charset=utf-8");
  });
  // An inline page that asks the bridge for the bundle type and posts either `{ok}` or `{error}`
  // to the report route.
  server.Get("/__test/bundle-type", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><title>QELM</title><script>window.__DESKTOP_INTERNALS__.invoke('plugin:app|bundle_type')"
                    ".then(function (t) { return { ok: t }; }, function (e) { return { error: String(e) }; })"
                    ".then(function (r) { fetch('/__test/report', { method: 'POST', body: JSON.stringify(r) }); });</script>",
                    "text/html; charset=utf-8");
  });
  server.Get("/__test/plugins", [&options](const httplib::Request&, httplib::Response& res) {
    res.set_content(with_origins(std::string(PLUGINS_TEST_PAGE) + NAVIGATION_SCRIPT, options),
                    "text/html; charset=utf-8");
  });
  server.Get("/__test/new-windows", [&options](const httplib::Request&, httplib::Response& res) {
    res.set_content(with_origins(std::string(NEW_WINDOWS_TEST_PAGE) + NAVIGATION_SCRIPT, options),
                    "text/html; charset=utf-8");
  });
  // An attachment of the bytes of ?body= under ?name=; with ?cut= the connection ends after
  // that many bytes of a longer announced length, so the download fails.
  server.Get("/__test/download", [](const httplib::Request& req, httplib::Response& res) {
    // A missing `body` or `name` parameter comes back as an empty string. The name is placed into
    // the header exactly as given.
    const std::string body = req.get_param_value("body");
    res.set_header("Content-Disposition", "attachment; filename=\"" + req.get_param_value("name") + "\"");
    if (!req.has_param("cut")) {
      res.set_content(body, "application/octet-stream");
      return;
    }
    // `stoul` throws on a value that is not a number. For example, with body "abcdef" and cut=4,
    // 100006 bytes are announced. The first call, at offset 0, writes 4 bytes; the next call, at
    // offset 4, returns false, and the connection ends 100002 bytes short.
    const std::size_t cut = std::stoul(req.get_param_value("cut"));
    res.set_content_provider(body.size() + 100000, "application/octet-stream",
                             [body, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset >= cut) return false;
                               sink.write(body.data() + offset, std::min(cut, body.size()) - offset);
                               // Each half-second pause lets the client see a partial download
                               // before it fails.
                               std::this_thread::sleep_for(std::chrono::milliseconds(500));
                               return true;
                             });
  });
  server.Get("/__test/redirect", [](const httplib::Request& req, httplib::Response& res) {
    // Redirects to whatever `to` holds, including schemes other than http such as mailto. The
    // frame and plugin tests use this to see whether such a redirect is followed.
    res.set_redirect(req.get_param_value("to"), 302);
  });
  // Reports are only acknowledged here; their bodies reach the log through `log_request`, since it
  // keeps POST bodies under /__test/.
  server.Post("/__test/report", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  // Keeps the browser's icon request from being answered with a full site page by the catch-all
  // below.
  server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  // Any other GET path gets a site page showing that path. For example, /clans is titled "QELM —
  // Clans" and shows the caller's user agent.
  server.Get(R"(/.*)", [&options](const httplib::Request& req, httplib::Response& res) {
    res.set_content(site_page(req.path, req.get_header_value("User-Agent"), options), "text/html; charset=utf-8");
  });
}

// Registers the API server's routes. Navigation polls are left out of the log because each site
// page polls that route every 250 ms and would flood the log.
void serve_api(httplib::Server& server, const Options& options) {
  server.set_logger([&options](const httplib::Request& req, const httplib::Response&) {
    if (req.path != "/__control/navigation") log_request(options, "api", req);
  });
  // Pages of another origin than the site, for the frames a site page holds.
  server.Get("/__test/framed", [](const httplib::Request&, httplib::Response& res) {
    // Served from the API port, so in a frame of a site page this script runs under another origin
    // than the site.
    res.set_content(std::string("<!doctype html><script>") + FRAMED_SCRIPT + "</script>", "text/html; charset=utf-8");
  });
  server.Get("/__test/framed.js", [](const httplib::Request&, httplib::Response& res) {
    // The same script as a standalone file, for the sandboxed srcdoc frame that loads it by src.
    res.set_content(FRAMED_SCRIPT, "text/javascript");
  });
  server.Get("/__test/plugins.js", [&options](const httplib::Request&, httplib::Response& res) {
    // Origins are filled in so the redirect address in the script points at this run's site port.
    res.set_content(with_origins(PLUGINS_SCRIPT, options), "text/javascript");
  });
  server.Get("/__test/plugins-framed", [&options](const httplib::Request&, httplib::Response& res) {
    // The page is assembled first, and then `with_origins` runs over the whole of it.
    const std::string page = std::string("<!doctype html><body><script>") + PLUGINS_SCRIPT + "</script></body>";
    res.set_content(with_origins(page, options), "text/html; charset=utf-8");
  });
  server.Get("/__test/outside", [](const httplib::Request&, httplib::Response& res) {
    // A plain page on the API origin, which is outside the site.
    res.set_content("<!doctype html><title>outside</title><p>outside</p>", "text/html; charset=utf-8");
  });
  server.Get("/__test/framed-navigates", [](const httplib::Request&, httplib::Response& res) {
    // A page of the API origin that sends itself to a mailto address as soon as it loads.
    res.set_content("<!doctype html><script>location.href='mailto:other-origin@example.org'</script>",
                    "text/html; charset=utf-8");
  });
  server.Get("/api/desktop/tray", [](const httplib::Request&, httplib::Response& res) {
    // The override and the state are read under one lock, so an answer never mixes an old override
    // with a new state.
    std::lock_guard lock(state_mutex);
    // While an override is set, it is answered exactly as stored, even if it is not valid JSON.
    // This lets tests feed the tray client malformed answers.
    if (!tray_body_override.empty()) {
      res.set_content(tray_body_override, "application/json");
      return;
    }
    // For example, a tray_state of "green" is answered as {"state":"green"}.
    res.set_content(nlohmann::json{{"state", tray_state}}.dump(), "application/json");
  });
  server.Put("/__control/tray-state", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state_mutex);
    // The request body becomes the state exactly as sent, with no check of its value.
    tray_state = req.body;
    // Clearing the override here makes the new state the next answer of /api/desktop/tray.
    tray_body_override.clear();
    res.status = 204;
  });
  server.Get("/__control/navigation", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state_mutex);
    // Site pages on another port fetch this route across origins, so any origin is allowed.
    // "no-store" keeps each poll from being answered out of a cache.
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Cache-Control", "no-store");
    // Hands out the pending address and leaves it empty in the same locked step, so two polls
    // cannot both get it.
    res.set_content(std::exchange(next_navigation, std::string()), "text/plain");
  });
  server.Put("/__control/navigation", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state_mutex);
    // A second PUT before a page polls replaces the first address; only the latest one is handed
    // out.
    next_navigation = req.body;
    res.status = 204;
  });
  server.Put("/__control/tray-body", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state_mutex);
    tray_body_override = req.body;
    // Stays in effect until the next PUT /__control/tray-state clears it.
    res.status = 204;
  });
}

// Serves the update directory's files. Each name is checked before any file is read, and a status
// file can take the place of the file's contents.
void serve_updates(httplib::Server& server, const Options& options) {
  server.set_logger([&options](const httplib::Request& req, const httplib::Response&) { log_request(options, "update", req); });
  server.Get(R"(/desktop/(.+))", [&options](const httplib::Request& req, httplib::Response& res) {
    // Capture 1 is everything after "/desktop/", and it may contain slashes.
    const std::string name = req.matches[1];
    // Names containing ".." or "/" are refused, so only files directly inside `update_dir` can be
    // served. For example, "a/b.json" gets 404.
    if (options.update_dir.empty() || name.find("..") != std::string::npos || name.find('/') != std::string::npos) {
      res.status = 404;
      return;
    }
    std::filesystem::path dir(options.update_dir);
    // "<name>.status" holds a status to answer instead of the file (204, 500, ...).
    if (std::ifstream status_file(dir / (name + ".status")); status_file) {
      int status = 0;
      status_file >> status;
      if (status > 0) {
        res.status = status;
        return;
      }
    }
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) {
      // A missing latest.json means no update is on offer and is answered with 204; any other
      // missing file gets 404.
      res.status = name == "latest.json" ? 204 : 404;
      return;
    }
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The content type depends only on the extension: ".json" files are sent as JSON, everything
    // else as raw bytes.
    res.set_content(body, name.ends_with(".json") ? "application/json" : "application/octet-stream");
  });
}

}  // namespace

// Arguments are read in option-value pairs. A trailing option with no value is ignored, because
// the loop needs `i + 1 < argc`. A port value that is not a number makes `stoi` throw, and nothing
// here catches it.
int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--site-port") options.site_port = std::stoi(value);
    else if (key == "--api-port") options.api_port = std::stoi(value);
    else if (key == "--update-port") options.update_port = std::stoi(value);
    else if (key == "--log") options.log_path = value;
    else if (key == "--update-dir") options.update_dir = value;
    else {
      std::cerr << "unknown option " << key << "\n";
      // Exit status 2 marks a usage error, unlike 1, which is used for a port that cannot be
      // bound.
      return 2;
    }
  }
  // Three independent servers, each bound to its own port on 127.0.0.1.
  httplib::Server site, api, updates;
  // Keep polling connections open as a real service would, so reuse shows in the log.
  api.set_keep_alive_max_count(100000);
  // Idle connections stay open for 60 s, which is longer than the pages' poll interval, so polls
  // can reuse a connection.
  api.set_keep_alive_timeout(60);
  serve_site(site, options);
  serve_api(api, options);
  serve_updates(updates, options);
  // Holds a pointer to its port field in `options`, so a port picked at bind time is written where
  // `with_origins` will read it.
  struct Listener {
    httplib::Server* server;
    int* port;
    const char* name;
  };
  const Listener servers[] = {
      {&site, &options.site_port, "site"}, {&api, &options.api_port, "api"}, {&updates, &options.update_port, "update"}};
  for (const auto& [server, port, name] : servers) {
    // No SO_REUSEPORT: a second stand-in on the same ports must fail, not share them.
    server->set_socket_options([](socket_t sock) {
      int yes = 1;
      // SO_REUSEADDR lets a new run bind a port whose previous sockets are still closing.
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (*port == 0) {
      // The pages read the bound port (the API origin), and they are served only after this.
      *port = server->bind_to_any_port("127.0.0.1");
      // A result of zero or less means no port could be bound, and the program ends without
      // starting any server.
      if (*port <= 0) {
        std::cerr << "qelm-stand-in: cannot listen on 127.0.0.1\n";
        return 1;
      }
      // The chosen port goes to standard error so the caller can find it.
      std::cerr << "qelm-stand-in: " << name << " on http://127.0.0.1:" << *port << "\n";
    } else if (!server->bind_to_port("127.0.0.1", *port)) {
      // An explicitly requested port that is taken is fatal rather than being replaced by another
      // port.
      std::cerr << "qelm-stand-in: cannot listen on 127.0.0.1:" << *port << "\n";
      return 1;
    }
  }
  // Listening starts only after all three ports are bound, so every origin a page can name is
  // already fixed.
  std::vector<std::thread> threads;
  for (const auto& listener : servers) threads.emplace_back([server = listener.server] { server->listen_after_bind(); });
  // "ready" is printed on standard output once the servers' threads are started, as a line a test
  // can wait for.
  std::cout << "ready" << std::endl;
  // The servers are never stopped here, so these joins return only if a server stops listening;
  // otherwise the process runs until it is killed.
  for (auto& t : threads) t.join();
  return 0;
}
