/*
 * Checks the event registry: which emitted targets reach which listener targets, how targets and
 * event names are read, and how listeners are owned by a page, removed and bounded.
 */
#include "shell/page_api/event_registry.hpp"

#include <gtest/gtest.h>

namespace shell::page_api {
namespace {

using Kind = EventTarget::Kind;

TEST(EventRegistry, WhichTargetsMeet) {
  const EventTarget any{}, app{Kind::App, ""}, window{Kind::Window, "main"}, webview{Kind::Webview, "main"},
      both{Kind::WebviewWindow, "main"}, label{Kind::AnyLabel, "main"}, other{Kind::Window, "other"};
  struct Case {
    EventTarget emitted, listener;
    bool reaches;
  };
  // From the cases: Any on either side reaches everything; App meets only App or Any; Window and
  // Webview do not meet each other; WebviewWindow meets both; AnyLabel meets any kind with the
  // same label; and different labels never meet.
  const Case cases[] = {
      {any, window, true},     {window, any, true},      {app, app, true},        {app, window, false},
      {window, app, false},    {window, window, true},   {window, webview, false}, {webview, window, false},
      {window, both, true},    {both, webview, true},    {label, webview, true},  {window, label, true},
      {window, other, false},  {label, other, false},    {any, app, true},        {app, any, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(target_reaches(c.emitted, c.listener), c.reaches)
        << int(c.emitted.kind) << c.emitted.label << " -> " << int(c.listener.kind) << c.listener.label;
}

TEST(EventRegistry, ReadsTargetsAsPagesSendThem) {
  // From the cases: null reads as Any, a bare string as AnyLabel with that label, and an object by
  // its kind. Webview without a label, an unknown kind, or a number are refused.
  EXPECT_EQ(EventTarget::from_json(nullptr)->kind, Kind::Any);
  auto plain = EventTarget::from_json("main");
  EXPECT_EQ(plain->kind, Kind::AnyLabel);
  EXPECT_EQ(plain->label, "main");
  auto window = EventTarget::from_json({{"kind", "Window"}, {"label", "main"}});
  EXPECT_EQ(window->kind, Kind::Window);
  EXPECT_EQ(EventTarget::from_json({{"kind", "App"}})->kind, Kind::App);
  EXPECT_EQ(EventTarget::from_json({{"kind", "Webview"}}).error().message, "event target Webview needs a label");
  EXPECT_EQ(EventTarget::from_json({{"kind", "Planet"}}).error().message, "unknown event target kind `Planet`");
  EXPECT_FALSE(EventTarget::from_json(3));
}

TEST(EventRegistry, EventNames) {
  for (const char* good : {"page-test", "desktop://focus", "a_b:c/d-1"}) EXPECT_TRUE(valid_event_name(good)) << good;
  for (const char* bad : {"", "with space", "dot.name", "ümlaut", "x;y"}) EXPECT_FALSE(valid_event_name(bad)) << bad;
}

TEST(EventRegistry, ListenersBelongToTheirPage) {
  ListenerRegistry registry;
  const PageRef page{"main", 1}, next{"main", 2}, elsewhere{"side", 1};
  // Callbacks 10, 11 and 12 tag the listeners, so the order and identity of what reached returns
  // can be checked.
  const auto a = registry.add("ping", EventTarget{}, page, 10).value();
  const auto b = registry.add("ping", EventTarget::window("main"), page, 11).value();
  const auto c = registry.add("ping", EventTarget{}, elsewhere, 12).value();
  EXPECT_NE(a, b);
  // reached ignores pages: window "main" meets a and c, which listen on Any, and b, which listens
  // on window "main", giving 3.
  auto reached = registry.reached("ping", EventTarget::window("main"));
  ASSERT_EQ(reached.size(), 3u);
  EXPECT_EQ(reached[0].callback, 10u);  // registration order
  // For window "side", b's window "main" target does not meet it, leaving a and c.
  EXPECT_EQ(registry.reached("ping", EventTarget::window("side")).size(), 2u);
  EXPECT_TRUE(registry.reached("pong", EventTarget{}).empty());

  // Removal needs the event name, the id and the owning page. A second removal of the same id
  // fails because it is already gone.
  EXPECT_FALSE(registry.remove("ping", a, elsewhere));  // not another page's listener
  EXPECT_FALSE(registry.remove("pong", a, page));
  EXPECT_TRUE(registry.remove("ping", a, page));
  EXPECT_FALSE(registry.remove("ping", a, page));

  // A new page in the same web view: the old page's listeners are gone, other views' stay.
  registry.drop_other_pages(next);
  // next is "main" with a new number, so b, left on the old "main" page, is dropped and only c on
  // "side" remains.
  auto left = registry.reached("ping", EventTarget{});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, c);
  EXPECT_TRUE(registry.remove_by_callback("ping", 12, elsewhere));
  EXPECT_EQ(registry.size(), 0u);
}

TEST(EventRegistry, IsBoundedPerPage) {
  ListenerRegistry registry;
  const PageRef page{"main", 0};
  for (std::size_t n = 0; n < ListenerRegistry::MAX_PER_PAGE; ++n) ASSERT_TRUE(registry.add("e", EventTarget{}, page, n));
  EXPECT_EQ(registry.add("e", EventTarget{}, page, 0).error().message, "too many event listeners in this page");
  // The bound counts per page: {"main", 1} is a different page from {"main", 0}, so it can still
  // add.
  EXPECT_TRUE(registry.add("e", EventTarget{}, PageRef{"main", 1}, 0));
}

}  // namespace
}  // namespace shell::page_api
