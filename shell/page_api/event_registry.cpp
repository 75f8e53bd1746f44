/*
 * Parses event targets from the pages' wire form, decides whether an emitted target reaches a
 * listener's target, checks event names, and keeps the listener list. The registry is a plain
 * vector in registration order. add appends with an id from a counter that only grows. The two
 * remove functions and drop_other_pages erase entries that match a page. reached and has_listener
 * scan the whole vector with target_reaches.
 */
#include "shell/page_api/event_registry.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "shell/page_api/args.hpp"

namespace shell::page_api {
namespace {

using Kind = EventTarget::Kind;

// Any and App take no label in from_json; the other four kinds require one.
bool has_label(Kind kind) { return kind != Kind::Any && kind != Kind::App; }

// Does a target of kind `a` with a label meet one of kind `b` with the same label?
bool labelled_kinds_meet(Kind a, Kind b) {
  // AnyLabel on either side meets any labelled kind, e.g. AnyLabel("main") with Webview("main");
  // target_reaches has already compared the labels.
  if (a == Kind::AnyLabel || b == Kind::AnyLabel) return true;
  if (a == b) return true;
  // Different concrete kinds meet only through WebviewWindow: Window with Webview is false, Window
  // with WebviewWindow is true.
  return a == Kind::WebviewWindow || b == Kind::WebviewWindow;
}

}  // namespace

Result<EventTarget> EventTarget::from_json(const nlohmann::json& value) {
  // Null gives the default target, Kind::Any with an empty label.
  if (value.is_null()) return EventTarget{};
  // A bare string becomes AnyLabel with that label, so "main" reads as AnyLabel("main").
  if (value.is_string()) return EventTarget{Kind::AnyLabel, value.get<std::string>()};
  if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string())
    return fail("invalid type: " + describe_value(value) + ", expected an event target");
  // Kind names must match exactly and case-sensitively, so "window" finds no entry and falls
  // through to the unknown-kind error.
  static constexpr std::array<std::pair<std::string_view, Kind>, 6> kinds{{
      {"Any", Kind::Any}, {"AnyLabel", Kind::AnyLabel}, {"App", Kind::App},
      {"Window", Kind::Window}, {"Webview", Kind::Webview}, {"WebviewWindow", Kind::WebviewWindow},
  }};
  const auto& name = value["kind"].get_ref<const std::string&>();
  for (const auto& [text, kind] : kinds) {
    if (text != name) continue;
    EventTarget target{kind, {}};
    if (has_label(kind)) {
      auto label = value.find("label");
      // A labelled kind with a missing or non-string label is refused rather than given an empty
      // label; for Any and App a label member is ignored.
      if (label == value.end() || !label->is_string()) return fail("event target " + name + " needs a label");
      target.label = label->get<std::string>();
    }
    return target;
  }
  return fail("unknown event target kind `" + name + "`");
}

bool target_reaches(const EventTarget& emitted, const EventTarget& listener) {
  // Any is tested before App, so an event for Any also reaches App listeners, and an App event
  // reaches Any listeners.
  if (emitted.kind == Kind::Any || listener.kind == Kind::Any) return true;
  // App never meets a labelled kind, not even AnyLabel.
  if (emitted.kind == Kind::App || listener.kind == Kind::App) return emitted.kind == listener.kind;
  // Labels must be exactly equal, and two empty labels count as equal.
  return emitted.label == listener.label && labelled_kinds_meet(emitted.kind, listener.kind);
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  // Each byte is checked on its own, and the cast to unsigned char keeps isalnum defined for bytes
  // above 127.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

Result<std::uint32_t> ListenerRegistry::add(std::string event, EventTarget target, PageRef page,
                                            std::uint64_t callback) {
  // The per-page limit is counted by a linear scan, so each add costs time in proportion to the
  // registry's size.
  const auto held = std::count_if(listeners_.begin(), listeners_.end(),
                                  [&](const Listener& l) { return l.page == page; });
  // With MAX_PER_PAGE 1000, the 1001st add for one PageRef fails; another generation of the same
  // web view counts separately.
  if (std::size_t(held) >= MAX_PER_PAGE) return fail("too many event listeners in this page");
  // The id is taken only after the limit check, so a refused add uses up no id.
  const std::uint32_t id = next_id_++;
  listeners_.push_back(Listener{id, std::move(event), std::move(target), std::move(page), callback});
  return id;
}

bool ListenerRegistry::remove(std::string_view event, std::uint32_t id, const PageRef& page) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
    // Event and page must match too, so a page cannot remove another page's listener by its id
    // alone.
    return l.id == id && l.event == event && l.page == page;
  });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

bool ListenerRegistry::remove_by_callback(std::string_view event, std::uint64_t callback, const PageRef& page) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
    // Callback ids are chosen by the page and may repeat; only the first match in registration
    // order is erased.
    return l.callback == callback && l.event == event && l.page == page;
  });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

void ListenerRegistry::drop_other_pages(const PageRef& current) {
  std::erase_if(listeners_, [&](const Listener& l) {
    // Listeners of other web views stay; in this web view every generation other than the current
    // one goes.
    return l.page.webview_label == current.webview_label && l.page.generation != current.generation;
  });
}

std::vector<Listener> ListenerRegistry::reached(std::string_view event, const EventTarget& target) const {
  std::vector<Listener> out;
  for (const auto& l : listeners_)
    if (l.event == event && target_reaches(target, l.target)) out.push_back(l);
  return out;
}

bool ListenerRegistry::has_listener(std::string_view event, const EventTarget& target) const {
  // Uses the same test as reached, but stops at the first match.
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [&](const Listener& l) { return l.event == event && target_reaches(target, l.target); });
}

}  // namespace shell::page_api
