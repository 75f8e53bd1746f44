/*
 * Checks the guards on updater commands sent by pages, and the JSON built for an update that was
 * found. refuse_updater_options rejects options that would change where or how the updater
 * fetches, or allow it to install an older version. update_metadata shapes a found update into the
 * object a page receives.
 */
#include "shell/page_api/updater_commands.hpp"

#include <gtest/gtest.h>

#include "shell/page_api/args.hpp"

namespace shell::page_api {
namespace {

using nlohmann::json;

TEST(UpdaterCommands, PagesCannotSteerTheUpdater) {
  // Each payload sets one refused key, and the error names the key and the command. A non-boolean
  // allowDowngrades fails with a type error instead of the downgrade message.
  const std::pair<json, const char*> refused[] = {
      {{{"proxy", "http://127.0.0.1:9"}}, "invalid args `proxy` for command `plugin:updater|check`: pages cannot set the updater's `proxy`"},
      {{{"target", "windows"}}, "invalid args `target` for command `plugin:updater|check`: pages cannot set the updater's `target`"},
      {{{"headers", json::array({{"Authorization", "x"}})}}, "invalid args `headers` for command `plugin:updater|check`: pages cannot set the updater's `headers`"},
      {{{"timeout", 1000}}, "invalid args `timeout` for command `plugin:updater|check`: pages cannot set the updater's `timeout`"},
      {{{"allowDowngrades", true}}, "invalid args `allowDowngrades` for command `plugin:updater|check`: pages cannot allow the updater to install an older version"},
      {{{"allowDowngrades", "yes"}}, "invalid args `allowDowngrades` for command `plugin:updater|check`: invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& [payload, message] : refused) {
    auto result = refuse_updater_options(Args("plugin:updater|check", payload));
    ASSERT_FALSE(result) << payload.dump();
    EXPECT_EQ(result.error().message, message);
  }
  // No options, allowDowngrades false, a null proxy and unrelated keys such as rid all pass.
  for (const json& fine : {json::object(), json{{"allowDowngrades", false}}, json{{"proxy", nullptr}, {"rid", 3}}})
    EXPECT_TRUE(refuse_updater_options(Args("plugin:updater|check", fine))) << fine.dump();
}

TEST(UpdaterCommands, MetadataOfAnUpdate) {
  // pub_date is empty, so date becomes null. rawJson holds only version and notes here, and
  // download_url and signature do not appear in the result.
  update::Update found{.version = "1.2.3", .current_version = "0.1.0", .notes = "notes", .pub_date = std::nullopt,
                       .download_url = "https://example.invalid/p", .signature = "sig"};
  EXPECT_EQ(update_metadata(5, found),
            (json{{"rid", 5}, {"currentVersion", "0.1.0"}, {"version", "1.2.3"}, {"date", nullptr}, {"body", "notes"},
                  {"rawJson", {{"version", "1.2.3"}, {"notes", "notes"}}}}));
}

}  // namespace
}  // namespace shell::page_api
