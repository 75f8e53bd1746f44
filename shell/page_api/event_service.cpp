#include "shell/page_api/event_service.hpp"

#include <gtk/gtk.h>

#include <climits>
#include <cmath>
#include <map>

#include "shell/page_api/window_service.hpp"
#include "shell/window/window_registry.hpp"
#include "shell/window/window_event.hpp"

namespace shell::page_api {
namespace {

// The error is reported under the key "event", using the registry's wording.
Result<std::string> event_name(const Args& args) {
  auto event = args.string("event");
  if (!event) return event;
  if (!valid_event_name(*event)) return std::unexpected(args.error("event", INVALID_EVENT_NAME));
  return event;
}

nlohmann::json payload_of(const Args& args) {
  const auto* payload = args.find("payload");
  // An absent payload is sent as JSON null; a present one is copied as it is.
  return payload ? *payload : nlohmann::json(nullptr);
}

// When `required` is false, an absent target means Any, which is how listen reads it; emit_to
// passes true.
Result<EventTarget> target_of(const Args& args, bool required) {
  const auto* target = args.find("target");
  if (!target) {
    if (required) return std::unexpected(args.missing("target"));
    return EventTarget::any();
  }
  auto parsed = EventTarget::from_json(*target);
  // from_json's bare reason is wrapped so that the page sees it under the key "target".
  if (!parsed) return std::unexpected(args.error("target", parsed.error().message));
  return parsed;
}

// The last size and position told per window, so that a configure event that changed
// neither tells nothing.
struct Geometry {
  // With these start values, the first Resized event is told unless it reports -1 x -1, and the
  // first Moved event unless it reports INT32_MIN for both x and y.
  std::int32_t width = -1, height = -1, x = INT32_MIN, y = INT32_MIN;
  // Scale 0 means no resize has been seen yet, which skips the scale-change check on the first
  // resize.
  double scale = 0;
};

}  // namespace

void emit_event(PageApi& api, const App& app, std::string_view event, const EventTarget& target,
                const nlohmann::json& payload) {
  // Each listener gets its own event name and id, with the same payload for all.
  for (const auto& listener : api.events.reached(event, target))
    api.call_page(app, listener.page, listener.callback,
                  {{"event", listener.event}, {"id", listener.id}, {"payload", payload}});
}

EventService::EventService(std::shared_ptr<PageApi> api) : AreaService(std::move(api)) {
  commands_ = {
      {"listen",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         auto event = event_name(args);
         if (!event) return std::unexpected(event.error());
         auto target = target_of(args, false);
         if (!target) return std::unexpected(target.error());
         auto handler = args.integer("handler");
         if (!handler) return std::unexpected(handler.error());
         // A negative value is refused before the cast to std::uint64_t, where -1 would become the
         // largest id.
         if (*handler < 0) return std::unexpected(args.error("handler", "invalid value: a callback id is not negative"));
         auto page = api_->page_of(i);
         if (!page) return std::unexpected(page.error());
         auto id = api_->events.add(*event, *target, *page, std::uint64_t(*handler));
         if (!id) return std::unexpected(id.error());
         return *id;
       }},
      {"unlisten",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         auto event = event_name(args);
         if (!event) return std::unexpected(event.error());
         auto id = args.u32("eventId");
         if (!id) return std::unexpected(id.error());
         auto page = api_->page_of(i);
         if (!page) return std::unexpected(page.error());
         // The result is ignored: an unknown id, or one made by another page, answers null like a
         // successful removal.
         api_->events.remove(*event, *id, *page);  // unlistening twice is no fault
         return nullptr;
       }},
      {"emit",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         auto event = event_name(args);
         if (!event) return std::unexpected(event.error());
         // emit sends to Any, so every listener of the name hears it, whatever target it listened
         // with.
         emit_event(*api_, i.app, *event, EventTarget::any(), payload_of(args));
         return nullptr;
       }},
      {"emit_to",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         // The target is read before the event name, so a call that lacks both reports the missing
         // target.
         auto target = target_of(args, true);
         if (!target) return std::unexpected(target.error());
         auto event = event_name(args);
         if (!event) return std::unexpected(event.error());
         emit_event(*api_, i.app, *event, *target, payload_of(args));
         return nullptr;
       }},
  };
}

Result<void> EventService::init(App& app) {
  // The map is shared through the callback's captures and outlives init; it is keyed by window
  // label.
  auto geometry = std::make_shared<std::map<std::string, Geometry>>();
  // The callback holds the PageApi only weakly; once the PageApi is gone, window events are
  // dropped.
  std::weak_ptr<PageApi> weak = api_;
  window_registry(app).listeners.push_back([weak, geometry](const WebviewWindow& window, WindowEvent& event) {
    auto api = weak.lock();
    if (!api) return;
    const App& app = window.app();
    const auto& entry = window.entry();
    const EventTarget target = EventTarget::window(window.label());
    // Sizes and positions are multiplied by GTK's scale factor to give physical numbers; without a
    // native window the factor is 1.0.
    const double scale = entry->window ? gtk_widget_get_scale_factor(entry->window.get()) : 1.0;
    // operator[] inserts a default Geometry for a label not seen before.
    auto& last = (*geometry)[window.label()];
    auto emit = [&](std::string_view name, const nlohmann::json& payload) {
      emit_event(*api, app, name, target, payload);
    };
    switch (event.kind()) {
      case WindowEventKind::Focused: emit(event.focused ? "desktop://focus" : "desktop://blur", nullptr); break;
      case WindowEventKind::Resized:
        // A scale change is inferred here: if the previous resize saw scale 1 and this one sees 2,
        // an 800 x 600 report sends scaleFactor 2 with size 1600 x 1200.
        if (last.scale != 0 && last.scale != scale)
          emit("desktop://scale-change",
               {{"scaleFactor", scale},
                {"size", {{"width", std::lround(event.width * scale)}, {"height", std::lround(event.height * scale)}}}});
        // The scale is stored before the unchanged-size check, so a resize with the same size
        // still updates it.
        last.scale = scale;
        if (event.width == last.width && event.height == last.height) break;
        last.width = event.width;
        last.height = event.height;
        emit("desktop://resize", {{"width", std::lround(event.width * scale)}, {"height", std::lround(event.height * scale)}});
        break;
      case WindowEventKind::Moved:
        // The scale is not compared here, so a change of scale alone sends no move.
        if (event.x == last.x && event.y == last.y) break;
        last.x = event.x;
        last.y = event.y;
        emit("desktop://move", {{"x", std::lround(event.x * scale)}, {"y", std::lround(event.y * scale)}});
        break;
      case WindowEventKind::CloseRequested: emit("desktop://close-requested", nullptr); break;
      case WindowEventKind::Destroyed:
        emit("desktop://destroyed", nullptr);
        // The entry is erased so that a later window with the same label starts again from the
        // start values.
        geometry->erase(window.label());
        break;
      case WindowEventKind::ScaleFactorChanged:
        // This event carries its own factor and no size, unlike the scale-change inferred from a
        // resize.
        emit("desktop://scale-change", {{"scaleFactor", event.scale_factor}, {"size", nullptr}});
        break;
      case WindowEventKind::ThemeChanged:
        if (entry->window) emit("desktop://theme-changed", window_theme(entry->window.get()));
        break;
    }
  });
  return {};
}

}  // namespace shell::page_api
