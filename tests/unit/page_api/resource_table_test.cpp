/*
 * Checks ResourceTable, which gives numeric ids (Rid) to shared objects derived from Resource. It
 * looks them up by id with a kind check, closes them, caps how many are open at once and can close
 * those tied to a page. Ids start at 1 and only grow, so a closed id stays invalid. Picture and
 * Tray are minimal resources whose kind_name feeds the error messages.
 */
#include "shell/page_api/resource_table.hpp"

#include <gtest/gtest.h>

namespace shell::page_api {
namespace {

struct Picture : Resource {
  // kind_name supplies the words in messages such as "is an image, not a tray".
  std::string_view kind_name() const override { return "image"; }
};
struct Tray : Resource {
  std::string_view kind_name() const override { return "tray"; }
};

TEST(ResourceTable, IdsStartAtOneAndAreNeverReused) {
  ResourceTable table;
  const Rid first = table.add(std::make_shared<Picture>()).value();
  const Rid second = table.add(std::make_shared<Tray>()).value();
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  ASSERT_TRUE(table.close(first));
  const Rid third = table.add(std::make_shared<Picture>()).value();
  // The new id is 3 even though id 1 is free again.
  EXPECT_EQ(third, 3u);  // a stale id never reaches a newer object
  EXPECT_EQ(table.find(first), nullptr);
  EXPECT_EQ(table.size(), 2u);
}

TEST(ResourceTable, TypedLookupsSayWhatTheIdHolds) {
  ResourceTable table;
  const Rid image = table.add(std::make_shared<Picture>()).value();
  // get takes the expected kind name for its error message and fails when the stored object is of
  // another type.
  EXPECT_TRUE(table.get<Picture>(image, "image"));
  auto wrong = table.get<Tray>(image, "tray");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "resource id 1 is an image, not a tray");
  auto missing = table.get<Picture>(99, "image");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "resource id 99 is invalid");
  auto closed = table.close(99);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message, "resource id 99 is invalid");
}

TEST(ResourceTable, ClosingHandsTheObjectBackAndOthersKeepIt) {
  ResourceTable table;
  auto picture = std::make_shared<Picture>();
  std::weak_ptr<Picture> watch = picture;
  const Rid rid = table.add(picture).value();
  picture.reset();
  // close hands back the removed shared pointer, so the object lives until that holder drops it.
  auto closed = table.close(rid);
  ASSERT_TRUE(closed);
  EXPECT_FALSE(watch.expired());  // still held by the caller of close
  closed->reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(table.close(rid));  // closing twice is an error
}

TEST(ResourceTable, IsBounded) {
  ResourceTable table;
  // MAX_RESOURCES caps the open resources, not the ids issued: after one close, another add
  // succeeds even though its id is above the cap.
  for (std::size_t n = 0; n < ResourceTable::MAX_RESOURCES; ++n) ASSERT_TRUE(table.add(std::make_shared<Picture>()));
  auto over = table.add(std::make_shared<Picture>());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "too many resources are open; close some first");
  ASSERT_TRUE(table.close(1));
  EXPECT_TRUE(table.add(std::make_shared<Picture>()));
}

}  // namespace
}  // namespace shell::page_api

namespace shell::page_api {
namespace {

TEST(ResourceTable, APagesObjectsGoWithIt) {
  ResourceTable table;
  // Each PageRef is a name and a number. close_other_pages(second) closes main/1 but keeps side/1,
  // second's own resource and the unowned tray.
  const PageRef first{"main", 1}, second{"main", 2}, elsewhere{"side", 1};
  const Rid mine = table.add(std::make_shared<Picture>(), first).value();
  const Rid kept = table.add(std::make_shared<Tray>()).value();  // no owner: stays until closed
  const Rid other_view = table.add(std::make_shared<Picture>(), elsewhere).value();
  const Rid newer = table.add(std::make_shared<Picture>(), second).value();

  auto closed = table.close_other_pages(second);
  // The closed objects are returned, one here. Repeating the call finds nothing left to close.
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(table.find(mine), nullptr);
  EXPECT_NE(table.find(kept), nullptr);
  EXPECT_NE(table.find(other_view), nullptr);
  EXPECT_NE(table.find(newer), nullptr);
  EXPECT_TRUE(table.close_other_pages(second).empty());
}

}  // namespace
}  // namespace shell::page_api
