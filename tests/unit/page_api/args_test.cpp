/*
 * Checks Args, which reads typed values from a command's JSON payload and phrases each failure
 * with the key and command, plus parse_channel.
 */
#include "shell/page_api/args.hpp"

#include <gtest/gtest.h>

namespace shell::page_api {
namespace {

using nlohmann::json;

// One payload holds a good and a bad value for each reader; "whole" and "half" are doubles, and
// "big" is 2^32, one past the u32 range.
const json PAYLOAD = {{"text", "hi"}, {"flag", true}, {"count", 3}, {"whole", 4.0}, {"half", 2.5},
                      {"negative", -1}, {"big", 4294967296LL}, {"bytes", {0, 255, 7}}, {"bad_bytes", {1, 256}},
                      {"channel", "__CHANNEL__:42"}, {"not_channel", "__CHANNEL__:4x"}, {"nothing", nullptr},
                      {"names", {"a", "b"}}, {"options", {{"id", "x"}}}};

TEST(Args, ReadsValuesAndNamesWhatIsWrong) {
  Args args("plugin:test|run", PAYLOAD);
  EXPECT_EQ(args.string("text").value(), "hi");
  EXPECT_TRUE(args.boolean("flag").value());
  EXPECT_EQ(args.u32("count").value(), 3u);
  EXPECT_EQ(args.u32("whole").value(), 4u);  // pages send some whole numbers as doubles
  EXPECT_EQ(args.bytes("bytes").value(), (std::vector<std::uint8_t>{0, 255, 7}));
  EXPECT_EQ(args.channel("channel").value(), 42u);
  EXPECT_EQ(args.strings("names").value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(args.optional_string("nothing").value().has_value());
  EXPECT_FALSE(args.optional_string("absent").value().has_value());
  EXPECT_EQ(args.object("options")->string("id").value(), "x");

  struct Case {
    Result<bool> outcome;
    std::string message;
  };
  // Turns a Result of any value type into Result<bool> with the same error, so results of
  // different readers fit in one array.
  const auto failed = [](auto r) { return r ? Result<bool>(true) : Result<bool>(std::unexpected(r.error())); };
  const std::string prefix = "invalid args `";
  const Case cases[] = {
      {failed(args.string("absent")), "invalid args `absent` for command `plugin:test|run`: command plugin:test|run missing required key absent"},
      {failed(args.string("count")), "invalid args `count` for command `plugin:test|run`: invalid type: integer `3`, expected a string"},
      {failed(args.boolean("text")), "invalid args `text` for command `plugin:test|run`: invalid type: string \"hi\", expected a boolean"},
      {failed(args.u32("half")), "invalid args `half` for command `plugin:test|run`: invalid type: floating point `2.5`, expected u32"},
      {failed(args.u32("negative")), "invalid args `negative` for command `plugin:test|run`: invalid type: integer `-1`, expected u32"},
      {failed(args.u32("big")), "invalid args `big` for command `plugin:test|run`: invalid type: integer `4294967296`, expected u32"},
      {failed(args.bytes("bad_bytes")), "invalid args `bad_bytes` for command `plugin:test|run`: invalid value: integer `256`, expected u8"},
      {failed(args.channel("not_channel")), "invalid args `not_channel` for command `plugin:test|run`: invalid value: string \"__CHANNEL__:4x\", expected a channel (\"__CHANNEL__:<id>\")"},
      {failed(args.rid("absent")), "invalid args `absent` for command `plugin:test|run`: command plugin:test|run missing required key absent"},
      {failed(args.object("text")), "invalid args `text` for command `plugin:test|run`: invalid type: string \"hi\", expected a map"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.outcome.has_value()) << c.message;
    EXPECT_EQ(c.outcome.error().message, c.message);
  }
}

// rid() with no key reads "rid", as the message shows, and 0 is refused as a resource id.
TEST(Args, ZeroIsNoResourceId) {
  const json payload = {{"rid", 0}};
  auto rid = Args("c", payload).rid();
  ASSERT_FALSE(rid);
  EXPECT_EQ(rid.error().message, "invalid args `rid` for command `c`: invalid value: integer `0`, expected a resource id");
}

TEST(Args, BytesPayloadHasNoKeys) {
  const json empty = json::object();
  // The third argument marks a bytes payload, for which any key read fails with its own message
  // instead of "missing required key".
  auto text = Args("plugin:x|y", empty, true).string("path");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message,
            "invalid args `path` for command `plugin:x|y`: command plugin:x|y expected a value for key path but the "
            "IPC call used a bytes payload");
}

// Only the exact lowercase prefix followed by plain decimal digits within 64 bits is accepted.
// "18446744073709551616" is UINT64_MAX + 1, and signs, spaces and an empty number are refused.
TEST(Args, ChannelTexts) {
  EXPECT_EQ(parse_channel("__CHANNEL__:0"), 0u);
  EXPECT_EQ(parse_channel("__CHANNEL__:18446744073709551615"), UINT64_MAX);
  for (const char* bad : {"__CHANNEL__:", "__CHANNEL__:-1", "__CHANNEL__:+1", "__CHANNEL__:1 ", "CHANNEL:1",
                          "__CHANNEL__:18446744073709551616", "__channel__:1"})
    EXPECT_FALSE(parse_channel(bad).has_value()) << bad;
}

}  // namespace
}  // namespace shell::page_api
