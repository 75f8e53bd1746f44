#include "shell/bridge/bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace shell {

// Headers given in options are copied over the defaults, so a caller can replace Content-Type or
// X-Invoke-Key.
std::string bridge_internals_script(std::string_view invoke_key, std::string_view window_label,
                                    std::string_view webview_label) {
  // dump() of a JSON string yields a quoted, escaped literal: a label a"b becomes "a\"b", so no
  // value can end the script string early. nlohmann throws on text that is not valid UTF-8.
  const std::string key = nlohmann::json(std::string(invoke_key)).dump();
  const std::string window = nlohmann::json(std::string(window_label)).dump();
  const std::string webview = nlohmann::json(std::string(webview_label)).dump();
  // Invokes travel as POSTs to the bridge scheme; the shell answers 200 with the JSON
  // result, or 400 with the error as a JSON string. Callbacks are how the shell talks
  // back (events, channels): it calls runCallback(id, payload) in the page.
  return R"JS((function () {
  "use strict";
  if (window.__DESKTOP_INTERNALS__) return;
  var KEY = )JS" + key + R"JS(;
  var callbacks = new Map();
  var nextId = 1;
  function transformCallback(callback, once) {
    var id = nextId++;
    callbacks.set(id, { fn: callback, once: !!once });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function runCallback(id, payload) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    if (typeof entry.fn === "function") entry.fn(payload);
  }
  function invoke(cmd, args, options) {
    if (args === undefined) args = {};
    var bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    var headers = { "Content-Type": bytes ? "application/octet-stream" : "application/json", "X-Invoke-Key": KEY };
    if (options && options.headers) {
      var extra = options.headers instanceof Headers ? Object.fromEntries(options.headers) : options.headers;
      Object.keys(extra).forEach(function (k) { headers[k] = extra[k]; });
    }
    return fetch("ipc://localhost/" + encodeURIComponent(cmd), {
      method: "POST",
      body: bytes ? args : JSON.stringify(args),
      headers: headers
    }).then(function (response) {
      return response.text().then(function (text) {
        var value = text.length ? JSON.parse(text) : null;
        if (response.ok) return value;
        throw value;
      });
    });
  }
  function convertFileSrc(filePath, protocol) {
    return (protocol || "asset") + "://localhost/" + encodeURIComponent(filePath);
  }
  var internals = {
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    runCallback: runCallback,
    convertFileSrc: convertFileSrc,
    metadata: {
      currentWindow: { label: )JS" + window + R"JS( },
      currentWebview: { windowLabel: )JS" + window + R"JS(, label: )JS" + webview + R"JS( }
    },
    plugins: {}
  };
  Object.defineProperty(window, "__DESKTOP_INTERNALS__", { value: internals, writable: false, enumerable: false, configurable: false });
})();
)JS";
}

}  // namespace shell
