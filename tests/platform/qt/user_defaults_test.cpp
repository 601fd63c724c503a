#include <gtest/gtest.h>

#include "platform/platform_test_util.h"
#include "platform/qt/user_defaults.h"

#include "platform/core/main_queue.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(UserDefaults, TypedValuesSurviveReopening) {
  test::TempFolder tmp;
  const std::string path = (tmp.path() / "sub" / "defaults.ini").string();
  const auto when = TimePoint(std::chrono::milliseconds(1'700'000'000'123));
  const std::string bytes("{\"a\":\"x/y\"}\0\xff", 13);
  {
    UserDefaults d(path);
    EXPECT_TRUE(d.persistent());
    EXPECT_TRUE(d.set_boolean("VXMMCPExternalControl", false));
    EXPECT_TRUE(d.set_integer("VXMMCPHTTPPort", 8722));
    EXPECT_TRUE(d.set_real("ratio", 0.25));
    EXPECT_TRUE(d.set_string("VXMAIProvider", "caf\u00e9"));
    EXPECT_TRUE(d.set_data("settings", bytes));
    EXPECT_TRUE(d.set_date("FirstLaunchDate", when));
  }
  UserDefaults d(path);
  EXPECT_EQ(d.boolean("VXMMCPExternalControl"), false);
  EXPECT_EQ(d.integer("VXMMCPHTTPPort"), 8722);
  EXPECT_EQ(d.real("ratio"), 0.25);
  EXPECT_EQ(d.string("VXMAIProvider"), "caf\u00e9");
  EXPECT_EQ(d.data("settings"), bytes);
  EXPECT_EQ(d.date("FirstLaunchDate"), when);
  EXPECT_TRUE(d.remove("ratio"));
  EXPECT_FALSE(UserDefaults(path).contains("ratio"));
}

TEST(UserDefaults, TypedReadsTellAnAbsentKeyFromAnotherType) {
  test::TempFolder tmp;
  UserDefaults d((tmp.path() / "defaults.ini").string());
  d.set_string("word", "hello");
  d.set_boolean("flag", true);
  d.set_data("blob", "\x01\x02");
  struct Case {
    const char* key;
    bool contains, boolean, integer, real, string, date;
  } cases[] = {
      {"missing", false, false, false, false, false, false},
      {"word", true, false, false, false, true, false},
      {"flag", true, true, false, false, true, false},
      {"blob", true, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(d.contains(c.key), c.contains);
    EXPECT_EQ(d.boolean(c.key).has_value(), c.boolean);
    EXPECT_EQ(d.integer(c.key).has_value(), c.integer);
    EXPECT_EQ(d.real(c.key).has_value(), c.real);
    EXPECT_EQ(d.string(c.key).has_value(), c.string);
    EXPECT_EQ(d.date(c.key).has_value(), c.date);
  }
  EXPECT_EQ(d.data("word"), "hello") << "text reads as its bytes";
}

TEST(UserDefaults, AnUnreadableStoreIsMovedAsideAndStartsEmpty) {
  // A store is opened once per process; each case has its own folder.
  for (const char* bad : {"[General\nsettings=1\n", "no equals sign here\n", "folder"}) {
    SCOPED_TRACE(bad);
    test::TempFolder tmp;
    const fs::path store = tmp.path() / "defaults.ini";
    if (std::string_view(bad) == "folder")
      fs::create_directory(store);
    else
      test::spit(store, bad);
    UserDefaults d(store.string());
    EXPECT_TRUE(d.persistent());
    EXPECT_FALSE(d.contains("settings"));
    EXPECT_TRUE(d.set_integer("k", 1));
    EXPECT_EQ(UserDefaults(store.string()).integer("k"), 1);
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(tmp.path()))
      if (e.path().filename().string().starts_with("defaults.ini.unreadable-")) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    if (fs::is_regular_file(kept[0])) {
      EXPECT_EQ(test::slurp(kept[0]), bad);
    }
    EXPECT_EQ(test::logged("was moved to " + kept[0].string()).size(), 1u);
  }
}

TEST(UserDefaults, AStoreThatCannotBeMovedAsideIsNeverWritten) {
  test::TempFolder tmp;
  // The aside name would exceed the longest file name, so the rename fails.
  const fs::path store = tmp.path() / (std::string(240, 'd') + ".ini");
  const std::string bad = "[General\nsettings=precious\n";
  test::spit(store, bad);
  {
    UserDefaults d(store.string());
    EXPECT_FALSE(d.persistent());
    EXPECT_TRUE(d.set_string("settings", "new"));
    EXPECT_EQ(d.string("settings"), "new") << "kept in memory for this run";
  }
  EXPECT_EQ(test::slurp(store), bad);
  EXPECT_EQ(test::logged("could not be moved aside").size(), 1u);
}

TEST(UserDefaults, AWriteThatFailsIsReported) {
  test::TempFolder tmp;
  test::spit(tmp.path() / "file", "x");
  UserDefaults d((tmp.path() / "file" / "defaults.ini").string());
  EXPECT_FALSE(d.set_integer("k", 1));
  EXPECT_EQ(d.integer("k"), 1) << "the value stays for this run";
  EXPECT_FALSE(test::logged("could not be written").empty());
}

TEST(UserDefaults, NoSettingsFolderKeepsValuesInMemory) {
  UserDefaults d("");
  EXPECT_FALSE(d.persistent());
  EXPECT_TRUE(d.set_boolean("flag", true));
  EXPECT_EQ(d.boolean("flag"), true);
  EXPECT_FALSE(test::logged("there is no settings folder").empty());
}

TEST(UserDefaults, EveryWriteRaisesOneNoticeOnTheMainQueue) {
  MainQueue::shared().drain();
  UserDefaults a{""}, b{""};
  int seen = 0;
  const std::uint64_t token = UserDefaults::addDidChangeObserver([&] { ++seen; });
  a.set_string("k", "v");
  b.set_boolean("x", true);
  a.remove("k");
  EXPECT_EQ(seen, 0) << "observers run on the main queue, never inside the write";
  MainQueue::shared().drain();
  EXPECT_EQ(seen, 3);
  UserDefaults::postDidChange();  // the key store's writers
  MainQueue::shared().drain();
  EXPECT_EQ(seen, 4);
  UserDefaults::removeDidChangeObserver(token);
  a.set_integer("n", 1);
  MainQueue::shared().drain();
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(a.string("k"), std::nullopt);
}

}  // namespace
}  // namespace platform
