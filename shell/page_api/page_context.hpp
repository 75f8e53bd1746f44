// What the shell's page areas share: the resource table, the event listeners, and how to
// call back into the page that made a call, only while that same page is shown.
//
// Threads: `PageApi` is used on the main thread, except its resource table (any thread).
// `PageChannel::send`/`end` may be called from any thread; delivery happens on the main
// thread, and is dropped when the web view has since loaded another page or is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app/app.hpp"
#include "shell/bridge/invoke.hpp"
#include "shell/page_api/args.hpp"
#include "shell/page_api/event_registry.hpp"
#include "shell/page_api/resource_table.hpp"

namespace shell {
struct WindowEntry;
}

namespace shell::page_api {

// The call's arguments (an error text when the page sent bytes where keys were expected).
Args args_of(const Invoke& invoke);

// True when the call came from one of the shell's own pages: the access entries that let a
// plugin command through admit local callers only when the caller is local.
bool from_local_page(const Invoke& invoke);

class PageApi : public std::enable_shared_from_this<PageApi> {
 public:
  ResourceTable resources;         // any thread
  ListenerRegistry events;         // main thread: "event" area listeners
  ListenerRegistry app_listeners;  // main thread: "app" area register_listener

  // Main thread: the page that made the call. Starts watching the web view's loads.
  Result<PageRef> page_of(const Invoke& invoke);
  // Main thread: holds `object` for the calling page, until it closes it or goes.
  Result<Rid> hold(const Invoke& invoke, std::shared_ptr<Resource> object);
  // Main thread: the page a web view shows now (generation 0 before it is watched).
  PageRef current_page(const std::string& webview_label) const;
  // Main thread: runs `window.__DESKTOP_INTERNALS__.runCallback(callback, payload)` in the
  // page, if the web view still shows it.
  void call_page(const App& app, const PageRef& page, std::uint64_t callback, const nlohmann::json& payload);

  // Main thread: told when a web view shows a new page (`current` is the new one).
  void on_page_replaced(std::function<void(const PageRef& current)> listener);

  // Main thread: whatever shows a page's menu (trays, menu bars) asks to hear of changes to
  // any menu; an observer returning false is dropped.
  void on_menus_changed(std::function<bool()> observer);
  void menus_changed();

 private:
  struct Watch {
    std::weak_ptr<WindowEntry> entry;
    std::uint64_t generation = 0;
  };
  static void on_load_changed(void* webview, int event, void* data);
  void page_replaced(const std::string& label);

  std::map<std::string, Watch, std::less<>> watches_;
  std::vector<std::function<void(const PageRef&)>> replaced_listeners_;
  std::vector<std::function<bool()>> menu_observers_;
};

// A channel that a page passed ("__CHANNEL__:<id>"): messages arrive in the page as
// runCallback(id, {index, message}), and once as runCallback(id, {index, end: true}).
class PageChannel {
 public:
  PageChannel(App app, std::weak_ptr<PageApi> api, PageRef page, std::uint64_t id);
  ~PageChannel();  // ends the channel if it was not ended
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Any thread.
  void send(nlohmann::json message);
  void end();

  std::uint64_t id() const { return id_; }

  // Main thread: a channel argument of the call, bound to the calling page.
  static Result<std::shared_ptr<PageChannel>> from_args(const Invoke& invoke, PageApi& api, const Args& args,
                                                        std::string_view key);

 private:
  void post(nlohmann::json payload);
  App app_;
  std::weak_ptr<PageApi> api_;
  PageRef page_;
  std::uint64_t id_;
  std::mutex mutex_;  // keeps indices in the order the messages were posted
  std::uint64_t next_index_ = 0;
  bool ended_ = false;
};

// The shared state of the areas, made once per application with the area services.
std::shared_ptr<PageApi> page_api_of(const App& app);

}  // namespace shell::page_api
