#include "shell/bridge/command_bridge.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <deque>
#include <memory>

#include "shell/acl/access_authority.hpp"
#include "shell/acl/judge.hpp"
#include "shell/acl/request_origin.hpp"
#include "shell/app/app_state.hpp"
#include "shell/base/fatal.hpp"
#include "shell/base/gobject_ptr.hpp"
#include "shell/bridge/asset_protocol.hpp"
#include "shell/bridge/bridge_script.hpp"
#include "shell/bridge/invoke.hpp"
#include "shell/bridge/scheme_response.hpp"
#include "shell/url/percent_encoding.hpp"
#include "shell/url/url.hpp"

namespace shell {
namespace {

// Calls with a wrong key get no answer; their requests are held (a bounded number) so
// that WebKit does not fail them on our behalf.
constexpr std::size_t MAX_UNANSWERED = 64;

// One per web context, owned by its scheme handler.
struct BridgeState {
  std::weak_ptr<AppState> app;
  WebViewLabeler label_of;
  std::optional<acl::LocalPageRules> local_rules;
  std::mutex access_mutex;  // one lock over the access data, held only while judging
  std::deque<GObjectPtr<WebKitURISchemeRequest>> unanswered;
};

void answer(WebKitURISchemeRequest* request, int status, const nlohmann::json& body, const std::string& origin) {
  const std::string text = body.dump();
  finish_with_body(request, std::as_bytes(std::span(text)), "application/json",
                   {{"Access-Control-Allow-Origin", origin.empty() ? "*" : origin}},
                   SchemeStatus{status, status == 200 ? "OK" : "Bad Request"});
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  std::uint8_t chunk[16384];
  while (true) {
    gssize n = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  return body;
}

std::string page_origin(const std::optional<url::Url>& page) {
  if (!page) return "*";
  std::string origin = page->origin();
  return origin == "null" ? "*" : origin;
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  BridgeState& bridge = *static_cast<BridgeState*>(data);
  auto app_state = bridge.app.lock();
  if (!app_state) return;  // the application is gone: nothing is left to answer
  AppState& state = *app_state;
  WebKitWebView* webview = webkit_uri_scheme_request_get_web_view(request);
  auto label = webview ? bridge.label_of(webview) : std::nullopt;

  // Who calls is what WebKit says the calling web view shows, never what the request says.
  const char* page_uri = webview ? webkit_web_view_get_uri(webview) : nullptr;
  std::optional<url::Url> page;
  if (page_uri) {
    if (auto parsed = url::parse(page_uri)) page = std::move(*parsed);
  }
  const std::string origin = page_origin(page);

  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  auto leave_unanswered = [&] {
    if (bridge.unanswered.size() >= MAX_UNANSWERED) bridge.unanswered.pop_front();
    bridge.unanswered.push_back(GObjectPtr<WebKitURISchemeRequest>::ref(request));
  };
  const char* key = headers ? soup_message_headers_get_one(headers, "X-Invoke-Key") : nullptr;
  if (!key || state.invoke_key != key) {
    std::fprintf(stderr, "command bridge: dropped an invoke with the wrong invoke key `%s`\n", key ? key : "");
    leave_unanswered();
    return;
  }
  // The key alone does not say which frame called: a frame of another origin inside the
  // page may have been handed it. WebKit names the calling document in Origin.
  const char* sender = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (!page || !acl::invoke_origin_matches(sender ? std::optional<std::string_view>(sender) : std::nullopt, *page)) {
    std::fprintf(stderr, "command bridge: dropped an invoke from `%s`, not the origin of the page `%s`\n",
                 sender ? sender : "(no origin)", page_uri ? page_uri : "");
    leave_unanswered();
    return;
  }
  if (!label || !page) {
    answer(request, 400, "the calling page is unknown", origin);
    return;
  }

  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string name = url::percent_decode(path && *path == '/' ? path + 1 : (path ? path : ""));
  const char* content_type = soup_message_headers_get_content_type(headers, nullptr);
  auto body = read_body(request);

  InvokePayload payload;
  if (content_type && std::string_view(content_type) == "application/octet-stream") {
    payload = std::move(body);
  } else {
    auto parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded()) {
      answer(request, 400, "the invoke's arguments are not valid JSON", origin);
      return;
    }
    payload = std::move(parsed);
  }

  const acl::CallerOrigin caller = acl::classify_caller(*page, *bridge.local_rules);
  acl::Judgement judgement = [&] {
    std::lock_guard lock(bridge.access_mutex);
    if (!state.context.access) return acl::Judgement(acl::Refused{acl::not_allowed_by_acl(name)});
    return acl::judge(*state.context.access, name, *label, *label, caller);
  }();

  auto held = GObjectPtr<WebKitURISchemeRequest>::ref(request);
  auto answered = std::make_shared<bool>(false);
  Invoke invoke{
      .command = name,
      .payload = std::move(payload),
      .app = App(app_state),
      .window_label = *label,
      .webview_label = *label,
      .resolve = [held, answered, origin](nlohmann::json value) {
        if (std::exchange(*answered, true)) return;
        answer(held.get(), 200, value, origin);
      },
      .reject = [held, answered, origin](std::string error) {
        if (std::exchange(*answered, true)) return;
        answer(held.get(), 400, error, origin);
      },
  };

  if (auto* refused = std::get_if<acl::Refused>(&judgement)) {
    invoke.reject(refused->message);
    return;
  }
  if (auto* plugin = std::get_if<acl::DispatchToPlugin>(&judgement)) {
    invoke.grants = std::move(plugin->grants);
    for (auto& service : state.services) {
      if (service->name() != plugin->service) continue;
      if (!service->handle_page_command(plugin->command, invoke))
        invoke.reject(acl::plugin_command_not_found(plugin->command));
      return;
    }
    invoke.reject(acl::plugin_not_found(plugin->service));
    return;
  }
  auto& application = std::get<acl::DispatchToApplication>(judgement);
  invoke.grants = std::move(application.grants);
  if (!state.page_command_handler || !state.page_command_handler(invoke))
    invoke.reject(acl::application_command_not_found(name));
}

}  // namespace

void register_command_bridge(const App& app, WebKitWebContext* context, WebViewLabeler label_of) {
  auto bridge = std::make_unique<BridgeState>();
  bridge->app = app.state();
  bridge->label_of = std::move(label_of);
  auto rules = acl::LocalPageRules::make(ASSET_ORIGIN);
  if (!rules) fatal_exit("the local asset origin is not a valid URL: " + rules.error().message);
  bridge->local_rules = std::move(*rules);
  std::string scheme(BRIDGE_SCHEME);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_bridge_request, bridge.release(),
                                         [](gpointer data) { delete static_cast<BridgeState*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// Every callback runs this one function with the callback's id and its payload as JSON text:
// a new script text per event would be compiled anew and kept until a late garbage
// collection. JSON.parse hands the page the payload exactly as the JSON it was sent as.
constexpr const char* RUN_CALLBACK_BODY =
    "window.__DESKTOP_INTERNALS__&&window.__DESKTOP_INTERNALS__.runCallback(id,JSON.parse(payload));";

void run_page_callback(WebKitWebView* webview, std::uint64_t callback_id, const nlohmann::json& payload) {
  if (!webview) return;
  const std::string text = payload.dump();
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  // A number as the page's own numbers are: what a literal in a script would have given.
  g_variant_dict_insert_value(&dict, "id", g_variant_new_double(double(callback_id)));
  g_variant_dict_insert_value(&dict, "payload", g_variant_new_string(text.c_str()));
  GUniquePtr<GVariant> arguments(g_variant_ref_sink(g_variant_dict_end(&dict)));
  webkit_web_view_call_async_javascript_function(webview, RUN_CALLBACK_BODY, -1, arguments.get(), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

}  // namespace shell
