// Event listeners of pages and the rule of which listener an event reaches. Pure; the
// registry is not locked (the event area uses it on the main thread only).
//
// An event goes out with a target; a listener listens with one:
// - a listener for Any hears every event of its name; an event for Any reaches every listener;
// - AnyLabel(L) on either side meets every target that carries the label L;
// - Window(L) meets Window(L) and WebviewWindow(L); Webview(L) meets Webview(L) and
//   WebviewWindow(L); WebviewWindow(L) meets all three; App meets App only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/base/error.hpp"

namespace shell::page_api {

struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // for the kinds that carry one

  static EventTarget any() { return {}; }
  static EventTarget window(std::string label) { return {Kind::Window, std::move(label)}; }
  // The page scripts' wire form: { kind, label? }; a plain string is AnyLabel, null is Any.
  static Result<EventTarget> from_json(const nlohmann::json& value);
};

bool target_reaches(const EventTarget& emitted, const EventTarget& listener);

// Letters, digits, "-", "/", ":" and "_"; not empty.
bool valid_event_name(std::string_view name);
inline constexpr std::string_view INVALID_EVENT_NAME =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Where a listener lives: the page shown in a web view, counted by its loads so that a
// listener of an earlier page never reaches the page that replaced it.
struct PageRef {
  std::string webview_label;
  std::uint64_t generation = 0;
  bool operator==(const PageRef&) const = default;
};

struct Listener {
  std::uint32_t id = 0;
  std::string event;
  EventTarget target;
  PageRef page;
  std::uint64_t callback = 0;  // the page's callback (or channel) id
};

class ListenerRegistry {
 public:
  // The new listener's id; an error when the page holds MAX_PER_PAGE listeners already.
  Result<std::uint32_t> add(std::string event, EventTarget target, PageRef page, std::uint64_t callback);
  // Only the page that made a listener removes it. False when there was none.
  bool remove(std::string_view event, std::uint32_t id, const PageRef& page);
  bool remove_by_callback(std::string_view event, std::uint64_t callback, const PageRef& page);
  // Drops every listener of the web view's earlier pages.
  void drop_other_pages(const PageRef& current);
  // The listeners of `event` that an event sent to `target` reaches, in registration order.
  std::vector<Listener> reached(std::string_view event, const EventTarget& target) const;
  bool has_listener(std::string_view event, const EventTarget& target) const;
  std::size_t size() const { return listeners_.size(); }

  static constexpr std::size_t MAX_PER_PAGE = 1000;

 private:
  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
};

}  // namespace shell::page_api
