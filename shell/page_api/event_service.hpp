// The "event" area: events between pages and from the shell (main thread).
//
// | command  | arguments                                  | answer             |
// |----------|--------------------------------------------|--------------------|
// | listen   | { event, target?: Target, handler: number } | the listener's id |
// | unlisten | { event, eventId }                         | null               |
// | emit     | { event, payload? }                        | null               |
// | emit_to  | { target: Target, event, payload? }        | null               |
// A listener's page gets runCallback(handler, { event, id, payload }); which listeners an
// event reaches: event_registry.hpp. Listeners die with the page that made them.
//
// Events of the shell's windows, sent to the target Window(<label>):
// | event                      | when                         | payload                   |
// |----------------------------|------------------------------|---------------------------|
// | "desktop://focus"          | the window gains the focus   | null                      |
// | "desktop://blur"           | the window loses it          | null                      |
// | "desktop://resize"         | its inner size changed       | { width, height } physical|
// | "desktop://move"           | its position changed         | { x, y } physical         |
// | "desktop://close-requested"| the user asked to close it   | null                      |
// | "desktop://destroyed"      | it is gone                   | null                      |
// | "desktop://scale-change"   | its scale factor changed     | { scaleFactor, size }     |
// | "desktop://theme-changed"  | light/dark changed           | "light" or "dark"         |
// A close request only tells the pages: whether the window closes is the window's own rule
// (the program's listeners decide), never a page's.
#pragma once

#include "shell/page_api/area_service.hpp"

namespace shell::page_api {

// Main thread: delivers `event` to every listener that a send to `target` reaches.
void emit_event(PageApi& api, const App& app, std::string_view event, const EventTarget& target,
                const nlohmann::json& payload);

class EventService : public AreaService {
 public:
  explicit EventService(std::shared_ptr<PageApi> api);
  std::string_view name() const override { return "event"; }
  // Starts passing the shell's window events to page listeners.
  Result<void> init(App& app) override;
};

}  // namespace shell::page_api
