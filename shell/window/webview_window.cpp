#include "shell/window/webview_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/base/gobject_ptr.hpp"
#include "shell/base/pixbuf.hpp"
#include "shell/bridge/asset_protocol.hpp"
#include "shell/bridge/bridge_script.hpp"
#include "shell/bridge/command_bridge.hpp"
#include "shell/window/download_file.hpp"
#include "shell/window/window_registry.hpp"

namespace shell {
namespace {

void notify_listeners(WindowEntry& entry, WindowEvent& event) {
  auto state = entry.app.lock();
  if (!state) return;
  auto self = entry.registry->find(entry.label);
  if (!self) return;
  WebviewWindow window(App(state), self);
  for (auto& listener : entry.registry->listeners) listener(window, event);
}

gboolean on_window_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  WindowEvent event(WindowEventKind::CloseRequested);
  notify_listeners(*entry, event);
  return event.close_prevented() ? TRUE : FALSE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  WindowEvent event(WindowEventKind::Destroyed);
  notify_listeners(*entry, event);
  if (auto state = entry->app.lock()) entry->registry->remove(entry->label);
}

gboolean on_window_focus_event(GtkWidget*, GdkEventFocus* focus, gpointer data) {
  WindowEvent event(WindowEventKind::Focused);
  event.focused = focus->in != 0;
  notify_listeners(*static_cast<WindowEntry*>(data), event);
  return FALSE;
}

gboolean on_window_configure_event(GtkWidget*, GdkEventConfigure* configure, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  WindowEvent resized(WindowEventKind::Resized);
  resized.width = configure->width;
  resized.height = configure->height;
  notify_listeners(*entry, resized);
  WindowEvent moved(WindowEventKind::Moved);
  moved.x = configure->x;
  moved.y = configure->y;
  notify_listeners(*entry, moved);
  return FALSE;
}

// A new window asked for by a user's action goes to the window's new-window handler, which
// may load it here; no second window is ever made.
void route_new_window_request(WindowEntry& entry, WebKitNavigationAction* action) {
  if (!entry.new_window || !webkit_navigation_action_is_user_gesture(action)) return;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri || !*uri) return;
  if (entry.new_window(navigation_target(uri))) webkit_web_view_load_uri(entry.webview.get(), uri);
}

// window.open() comes here; a link's target=_blank is settled in its policy decision first.
GtkWidget* on_web_view_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  route_new_window_request(*static_cast<WindowEntry*>(data), action);
  return nullptr;
}

// Navigation decisions do not say which frame navigates, but with EMBEDDED_CONTENT_POLICY in
// force WebKit has already refused the other schemes of frames and plug-in elements; web and
// frame-local addresses load in any frame. A frame-local document that reaches the top level
// anyway is judged when its response arrives, which does name the main frame.
gboolean on_web_view_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    webkit_policy_decision_ignore(decision);
    route_new_window_request(*entry, action);
    return TRUE;
  }
  if (!entry->navigation) return FALSE;
  const char* uri = nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (!uri || !is_frame_local(navigation_target(uri))) return FALSE;
  } else {
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_frame_local(navigation_target(uri))) return FALSE;
  }
  if (entry->navigation(navigation_target(uri))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Web notifications stay inside the page: the desktop is never asked.
gboolean on_web_view_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  return FALSE;
}

// Runs `source` at the start of every top-level document: the frames inside a page are not
// the page.
void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// The file a download claimed, kept on the download itself.
constexpr char CLAIMED_FILE_KEY[] = "qelm-claimed-file";

// Downloads never go over a file: each takes a name of its own, made on the spot, and then
// writes into that (empty) file of its own.
gboolean on_download_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer) {
  auto claimed = claim_free_file(download_folder(), flatten_file_name(suggested_filename ? suggested_filename : ""));
  if (!claimed) {
    g_warning("download refused: %s", claimed.error().message.c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  GUniquePtr<char> uri(g_filename_to_uri(claimed->path.c_str(), nullptr, nullptr));
  if (!uri) {
    remove_claimed_file(*claimed);
    webkit_download_cancel(download);
    return TRUE;
  }
  g_object_set_data_full(G_OBJECT(download), CLAIMED_FILE_KEY, new ClaimedFile(std::move(*claimed)),
                         [](gpointer p) { delete static_cast<ClaimedFile*>(p); });
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

// A failed or cancelled download takes only its own partial file away.
void on_download_failed(WebKitDownload* download, GError*, gpointer) {
  if (auto* claimed = static_cast<ClaimedFile*>(g_object_get_data(G_OBJECT(download), CLAIMED_FILE_KEY)))
    remove_claimed_file(*claimed);
}

void on_web_context_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
}

}  // namespace

WindowEntry::~WindowEntry() {
  for (auto [instance, id] : handlers_)
    if (g_signal_handler_is_connected(instance, id)) g_signal_handler_disconnect(instance, id);
}

void WindowEntry::connect(gpointer instance, const char* signal, GCallback callback) {
  handlers_.emplace_back(instance, g_signal_connect(instance, signal, callback, this));
}

std::optional<WebviewWindow> get_webview_window(const App& app, std::string_view label) {
  auto entry = window_registry(app).find(label);
  if (!entry) return std::nullopt;
  return WebviewWindow(app, std::move(entry));
}

namespace {

// Creates the web context of the application with the bridge's schemes (main thread, before
// the first web view).
void create_web_context(const App& app) {
  AppState& state = *app.state();
  auto& registry = window_registry(app);
  const std::string& id = state.context.config.identifier;
  std::string data_dir = std::string(g_get_user_data_dir()) + "/" + id;
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + id;
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  registry.web_context =
      GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  g_signal_connect(registry.web_context.get(), "download-started", G_CALLBACK(on_web_context_download_started),
                   nullptr);
  register_asset_protocol(state, registry.web_context.get());
  // The bridge knows web views, not windows: it asks which window's view is calling.
  register_command_bridge(app, registry.web_context.get(), [weak = std::weak_ptr(app.state())](WebKitWebView* webview) {
    std::optional<std::string> label;
    auto state = weak.lock();
    if (!state) return label;
    if (auto entry = window_registry(App(state)).find_by_webview(webview)) label = entry->label;
    return label;
  });
}

}  // namespace

// --- WebviewWindowBuilder ---

WebviewWindowBuilder::WebviewWindowBuilder(App app, std::string label, std::string external_url)
    : app_(std::move(app)), label_(std::move(label)), url_(std::move(external_url)) {}

WebviewWindowBuilder& WebviewWindowBuilder::title(std::string title) {
  title_ = std::move(title);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::inner_size(int width, int height) {
  width_ = width;
  height_ = height;
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::min_inner_size(int width, int height) {
  min_size_ = {width, height};
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::visible(bool visible) {
  visible_ = visible;
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::user_agent(std::string user_agent) {
  user_agent_ = std::move(user_agent);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_navigation(NavigationHandler handler) {
  navigation_ = std::move(handler);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_new_window(NewWindowHandler handler) {
  new_window_ = std::move(handler);
  return *this;
}

Result<WebviewWindow> WebviewWindowBuilder::build() {
  auto state = app_.state();
  auto& registry = window_registry(app_);
  if (!app_.on_main_thread()) return fail("windows can only be created on the main thread");
  if (registry.find(label_)) return fail("a webview with label `" + label_ + "` already exists");

  // WebKit starts with the first window: a launch that never opens one never pays for it.
  if (!registry.web_context) create_web_context(app_);

  auto entry = std::make_shared<WindowEntry>();
  entry->label = label_;
  entry->navigation = std::move(navigation_);
  entry->new_window = std::move(new_window_);
  entry->app = state;
  entry->registry = &registry;

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  if (user_agent_) webkit_settings_set_user_agent(settings.get(), user_agent_->c_str());
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The bridge's internals come first: the page scripts are built on them.
  add_top_frame_script(content.get(), bridge_internals_script(state->invoke_key, label_, label_));
  if (const auto& scripts = state->context.global_api_scripts)
    for (std::string_view source : *scripts) add_top_frame_script(content.get(), std::string(source));
  const std::string frame_policy(EMBEDDED_CONTENT_POLICY);
  entry->webview = GObjectPtr<WebKitWebView>::ref_sink(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", registry.web_context.get(), "settings", settings.get(),
      "user-content-manager", content.get(), "default-content-security-policy", frame_policy.c_str(), nullptr)));
  WebKitWebView* webview = entry->webview.get();

  entry->window = GObjectPtr<GtkWidget>::ref(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWidget* window = entry->window.get();
  gtk_window_set_title(GTK_WINDOW(window), title_.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), width_, height_);
  if (min_size_) {
    GdkGeometry hints{};
    hints.min_width = min_size_->first;
    hints.min_height = min_size_->second;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (const auto& icon = state->context.default_window_icon) {
    if (auto pixbuf = pixbuf_from_rgba(*icon)) gtk_window_set_icon(GTK_WINDOW(window), pixbuf.get());
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));

  entry->connect(window, "delete-event", G_CALLBACK(on_window_delete_event));
  entry->connect(window, "destroy", G_CALLBACK(on_window_destroy));
  entry->connect(window, "focus-in-event", G_CALLBACK(on_window_focus_event));
  entry->connect(window, "focus-out-event", G_CALLBACK(on_window_focus_event));
  entry->connect(window, "configure-event", G_CALLBACK(on_window_configure_event));
  entry->connect(webview, "decide-policy", G_CALLBACK(on_web_view_decide_policy));
  entry->connect(webview, "permission-request", G_CALLBACK(on_web_view_permission_request));
  entry->connect(webview, "create", G_CALLBACK(on_web_view_create));

  registry.add(entry);
  // The load goes first: it starts the web process before the view has a size. Shown first,
  // the view's first draw can wait up to half a second for a web process that is itself
  // waiting on this thread.
  webkit_web_view_load_uri(webview, url_.c_str());
  gtk_widget_show(GTK_WIDGET(webview));
  if (visible_) gtk_widget_show(window);
  return WebviewWindow(app_, entry);
}

// --- WebviewWindow ---

const std::string& WebviewWindow::label() const { return entry_->label; }

std::vector<std::string> WebviewWindow::webview_labels() const { return {entry_->label}; }

Result<void> WebviewWindow::on_main(std::function<void(WindowEntry&)> op) const {
  auto entry = entry_;
  if (!app_.run_on_main_thread([entry, op = std::move(op)] {
        if (entry->window) op(*entry);
      }))
    return fail("the event loop has ended");
  return {};
}

Result<void> WebviewWindow::show() const {
  return on_main([](WindowEntry& e) { gtk_widget_show(e.window.get()); });
}
Result<void> WebviewWindow::hide() const {
  return on_main([](WindowEntry& e) { gtk_widget_hide(e.window.get()); });
}
Result<void> WebviewWindow::unminimize() const {
  return on_main([](WindowEntry& e) { gtk_window_deiconify(GTK_WINDOW(e.window.get())); });
}
Result<void> WebviewWindow::set_focus() const {
  return on_main([](WindowEntry& e) { gtk_window_present(GTK_WINDOW(e.window.get())); });
}
Result<void> WebviewWindow::eval(std::string script) const {
  return on_main([script = std::move(script)](WindowEntry& e) {
    webkit_web_view_evaluate_javascript(e.webview.get(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  });
}

bool WebviewWindow::is_visible() const { return entry_->window && gtk_widget_get_visible(entry_->window.get()); }
std::string WebviewWindow::title() const {
  const char* t = entry_->window ? gtk_window_get_title(GTK_WINDOW(entry_->window.get())) : nullptr;
  return t ? t : "";
}
std::string WebviewWindow::url() const {
  const char* u = entry_->webview ? webkit_web_view_get_uri(entry_->webview.get()) : nullptr;
  return u ? u : "";
}

}  // namespace shell
