/*
 * Checks invoke_origin_matches, which admits a call only when its Origin header is the serialised
 * origin of the page shown. The header has to equal that origin as text: the same scheme, host and
 * port, a default port left out, no path or slash, and the same case. An absent, empty or null
 * header is refused. So is every opaque page such as data:, about: or file:, whatever header comes
 * with it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/acl/request_origin.hpp"

namespace {

using shell::acl::invoke_origin_matches;

struct Case {
  const char* page;
  std::optional<std::string> origin_header;
  bool admitted;
};

TEST(InvokeOrigin, OnlyTheOriginOfThePageShownIsAdmitted) {
  const Case cases[] = {
      {"https://app.qelm.example/play?x=1#y", "https://app.qelm.example", true},
      {"http://127.0.0.1:47801/__test/bridge", "http://127.0.0.1:47801", true},
      {"https://app.qelm.example:443/", "https://app.qelm.example", true},  // default port dropped
      {"app://localhost/index.html", "app://localhost", true},              // the shell's local pages
      {"http://127.0.0.1:47801/", "http://127.0.0.1:47802", false},         // other port
      {"https://app.qelm.example/", "https://ads.example", false},          // other host
      {"https://app.qelm.example/", "https://app.qelm.example.evil", false},
      {"https://app.qelm.example/", "http://app.qelm.example", false},      // other scheme
      {"https://app.qelm.example/", "https://app.qelm.example/", false},    // not a serialised origin
      {"https://app.qelm.example/", "HTTPS://APP.QELM.EXAMPLE", false},
      {"https://app.qelm.example/", "", false},
      {"https://app.qelm.example/", std::nullopt, false},                   // absent header
      {"https://app.qelm.example/", "null", false},                         // sandboxed or data: frame
      {"app://localhost/", "app://localhost:1", false},
      {"data:text/html,x", "null", false},                                  // opaque pages are nobody
      {"about:blank", "null", false},
      {"file:///tmp/page.html", "null", false},
      {"file:///tmp/page.html", "file://", false},
  };
  for (const auto& c : cases) {
    auto page = shell::url::parse(c.page);
    ASSERT_TRUE(page) << c.page;
    // An absent header stays distinct from an empty one; the view points into the row, which
    // outlives the call.
    std::optional<std::string_view> header;
    if (c.origin_header) header = *c.origin_header;
    EXPECT_EQ(invoke_origin_matches(header, *page), c.admitted)
        << c.page << " with Origin " << c.origin_header.value_or("(absent)");
  }
}

}  // namespace
