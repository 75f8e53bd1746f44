/*
 * Tracks which page each web view shows with a per-label generation number, bumped each time a
 * load commits, so that work bound to an older page is dropped instead of reaching a newer one.
 * page_of starts watching a web view the first time a call comes from it. From then on each
 * committed load goes through on_load_changed to page_replaced, which drops other pages'
 * listeners, closes their resources and tells the replaced-listeners. PageChannel posts numbered
 * messages to the main thread, where call_page delivers them only while the stored generation
 * still matches the channel's PageRef.
 */
#include "shell/page_api/page_context.hpp"

#include <webkit2/webkit2.h>

#include "shell/bridge/command_bridge.hpp"
#include "shell/window/window_registry.hpp"

namespace shell::page_api {
namespace {

// The data attached to one "load-changed" connection; the weak pointer lets the connection outlive
// PageApi without keeping it alive.
struct LoadWatch {
  std::weak_ptr<PageApi> api;
  std::string label;
};

// Given to g_signal_connect_data as the destroy notifier, so each LoadWatch is deleted together
// with its signal connection.
void free_load_watch(gpointer data, GClosure*) { delete static_cast<LoadWatch*>(data); }

// A static object, so the reference that args_of hands to Args stays valid after the call returns.
const nlohmann::json& empty_object() {
  static const nlohmann::json empty = nlohmann::json::object();
  return empty;
}

}  // namespace

Args args_of(const Invoke& invoke) {
  if (const auto* json = std::get_if<nlohmann::json>(&invoke.payload)) return Args(invoke.command, *json);
  // A non-JSON payload gets no keys at all; the trailing true marks that bytes came where keys
  // were expected.
  return Args(invoke.command, empty_object(), true);
}

// One local grant is enough; a call with no grants counts as not local.
bool from_local_page(const Invoke& invoke) {
  for (const auto& grant : invoke.grants)
    if (grant.origin.is_local()) return true;
  return false;
}

void PageApi::on_load_changed(void*, int event, void* data) {
  // Only the committed stage of a load counts as the web view showing a new page.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* watch = static_cast<LoadWatch*>(data);
  // Does nothing once PageApi is gone.
  if (auto api = watch->api.lock()) api->page_replaced(watch->label);
}

void PageApi::page_replaced(const std::string& label) {
  auto it = watches_.find(label);
  // Labels that page_of never watched have no generation to bump.
  if (it == watches_.end()) return;
  // Every PageRef holding the old number stops matching: a channel bound to {label, 2} no longer
  // delivers once this makes it 3.
  ++it->second.generation;
  const PageRef current{label, it->second.generation};
  events.drop_other_pages(current);
  app_listeners.drop_other_pages(current);
  for (auto& object : resources.close_other_pages(current)) object->closed();
  for (auto& listener : replaced_listeners_) listener(current);
}

void PageApi::on_page_replaced(std::function<void(const PageRef& current)> listener) {
  replaced_listeners_.push_back(std::move(listener));
}

void PageApi::on_menus_changed(std::function<bool()> observer) { menu_observers_.push_back(std::move(observer)); }

void PageApi::menus_changed() {
  // An observer may add observers while it runs: walk a copy.
  auto observers = std::move(menu_observers_);
  // The moved-from vector is emptied explicitly, so only observers added during the walk end up in
  // it.
  menu_observers_.clear();
  std::vector<std::function<bool()>> kept;
  for (auto& observer : observers)
    if (observer()) kept.push_back(std::move(observer));
  // Observers added during the walk keep their place after the surviving ones.
  for (auto& added : menu_observers_) kept.push_back(std::move(added));
  menu_observers_ = std::move(kept);
}

Result<PageRef> PageApi::page_of(const Invoke& invoke) {
  auto window = get_webview_window(invoke.app, invoke.webview_label);
  if (!window || !window->entry()->webview) return fail("the calling web view is gone");
  const auto& entry = window->entry();
  auto& watch = watches_[invoke.webview_label];
  if (watch.entry.lock() != entry) {
    // A web view seen for the first time (or a new one under an old label): watch its loads.
    if (!watch.entry.expired() || watch.generation != 0) ++watch.generation;
    watch.entry = entry;
    g_signal_connect_data(entry->webview.get(), "load-changed", G_CALLBACK(&PageApi::on_load_changed),
                          new LoadWatch{weak_from_this(), invoke.webview_label}, free_load_watch, GConnectFlags{});
  }
  return PageRef{invoke.webview_label, watch.generation};
}

Result<Rid> PageApi::hold(const Invoke& invoke, std::shared_ptr<Resource> object) {
  auto page = page_of(invoke);
  if (!page) return std::unexpected(page.error());
  return resources.add(std::move(object), *page);
}

PageRef PageApi::current_page(const std::string& webview_label) const {
  auto it = watches_.find(webview_label);
  return PageRef{webview_label, it == watches_.end() ? 0 : it->second.generation};
}

void PageApi::call_page(const App&, const PageRef& page, std::uint64_t callback, const nlohmann::json& payload) {
  auto it = watches_.find(page.webview_label);
  // A page that has since been replaced, or a label never watched, gets nothing and no error.
  if (it == watches_.end() || it->second.generation != page.generation) return;
  auto entry = it->second.entry.lock();
  if (!entry || !entry->webview) return;
  run_page_callback(entry->webview.get(), callback, payload);
}

PageChannel::PageChannel(App app, std::weak_ptr<PageApi> api, PageRef page, std::uint64_t id)
    : app_(std::move(app)), api_(std::move(api)), page_(std::move(page)), id_(id) {}

PageChannel::~PageChannel() { end(); }

void PageChannel::post(nlohmann::json payload) {
  // Everything is captured by value, so the task does not depend on the channel still existing
  // when it runs.
  app_.run_on_main_thread([app = app_, api = api_, page = page_, id = id_, payload = std::move(payload)] {
    if (auto shared = api.lock()) shared->call_page(app, page, id, payload);
  });
}

void PageChannel::send(nlohmann::json message) {
  // Holding the lock across numbering and posting keeps indices in post order: two sends then end
  // post 0, 1 and 2.
  std::lock_guard lock(mutex_);
  if (ended_) return;
  post({{"index", next_index_++}, {"message", std::move(message)}});
}

void PageChannel::end() {
  std::lock_guard lock(mutex_);
  // The exchange makes end run once, whether called directly, again, or from the destructor; the
  // end marker takes the next unused index without consuming it.
  if (std::exchange(ended_, true)) return;
  post({{"index", next_index_}, {"end", true}});
}

Result<std::shared_ptr<PageChannel>> PageChannel::from_args(const Invoke& invoke, PageApi& api, const Args& args,
                                                            std::string_view key) {
  auto id = args.channel(key);
  if (!id) return std::unexpected(id.error());
  auto page = api.page_of(invoke);
  if (!page) return std::unexpected(page.error());
  // The channel is bound to the page current at the time of the call, so later loads in the same
  // web view silence it.
  return std::make_shared<PageChannel>(invoke.app, api.weak_from_this(), *page, *id);
}

}  // namespace shell::page_api
