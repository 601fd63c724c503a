#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform_test_util.h"
#include "platform/qt/termination_flush.h"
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
  for (const char* bad : {"no equals sign here\n", "folder"}) {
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

// The copies "<name>.unreadable-*" beside the store.
std::vector<fs::path> user_defaults_copies(const fs::path& store) {
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(store.parent_path()))
    if (e.path().filename().string().starts_with(store.filename().string() + ".unreadable-")) kept.push_back(e.path());
  return kept;
}

// A store of a few groups, as the application writes it.
const char kUserDefaultsStore[] =
    "[General]\n"
    "VXMMCPAllowedFolders=/home/u/Documents\n"
    "settings=\"@ByteArray({\\\"units\\\":\\\"pt\\\",\\\"view_rulers\\\":true})\"\n"
    "VXMHatchSize=11\n"
    "\n"
    "[Palettes]\n"
    "layout=@ByteArray(\\0\\x1\\x2)\n"
    "visible=true\n"
    "\n"
    "[Window]\n"
    "placement=\"10,20,800,600\"\n";

// A store cut short at any byte (or spoilt by a line of garbage) keeps every
// setting of the lines it still holds whole: one bad line never resets them.
TEST(UserDefaults, AStoreCutShortKeepsEveryWholeLine) {
  // The settings of the whole store, and the byte each one's line ends at.
  std::map<std::string, std::string> all;
  std::vector<std::pair<std::size_t, std::string>> line_ends;
  {
    test::TempFolder tmp;
    test::spit(tmp.path() / "whole.ini", kUserDefaultsStore);
    UserDefaults whole((tmp.path() / "whole.ini").string());
    const std::string text = kUserDefaultsStore;
    for (const char* key : {"VXMMCPAllowedFolders", "settings", "VXMHatchSize", "Palettes/layout", "Palettes/visible",
                            "Window/placement"}) {
      all[key] = whole.data(key).value_or("(none)");
      const std::string leaf = std::string(key).substr(std::string(key).rfind('/') + 1);
      const std::size_t at = text.find("\n" + leaf + "=");
      ASSERT_NE(at, std::string::npos) << key;
      line_ends.emplace_back(text.find('\n', at + 1) + 1, key);
    }
  }
  const std::string text = kUserDefaultsStore;
  std::vector<std::string> stores;
  for (std::size_t cut = 1; cut < text.size(); ++cut) stores.push_back(text.substr(0, cut));
  stores.push_back(text.substr(0, text.find("[Palettes]")) + "a stray line\n" + text.substr(text.find("[Palettes]")));
  for (const std::string& bytes : stores) {
    SCOPED_TRACE(bytes);
    test::TempFolder tmp;
    const fs::path store = tmp.path() / "defaults.ini";
    test::spit(store, bytes);
    UserDefaults d(store.string());
    EXPECT_TRUE(d.persistent());
    for (const auto& [end, key] : line_ends)
      if (end <= bytes.size()) {
        EXPECT_EQ(d.data(key), all[key]) << key;
      }
  }
}

TEST(UserDefaults, AStoreWithABadLineIsCopiedAsideOnceAndWrittenClean) {
  test::TempFolder tmp;
  const fs::path store = tmp.path() / "defaults.ini";
  const std::string bad = std::string(kUserDefaultsStore) + "[Cut";
  test::spit(store, bad);
  {
    UserDefaults d(store.string());
    EXPECT_EQ(d.string("Window/placement"), "10,20,800,600");
  }
  const std::vector<fs::path> kept = user_defaults_copies(store);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::slurp(kept[0]), bad) << "the file as it stood, for a person to look at";
  EXPECT_EQ(test::logged("was copied to " + kept[0].string()).size(), 1u);
  EXPECT_EQ(test::slurp(store).find("[Cut"), std::string::npos) << "written again without the bad line";
  // Opened again (the next start): clean, so no second copy.
  UserDefaults again(store.string());
  EXPECT_EQ(again.integer("VXMHatchSize"), 11);
  EXPECT_TRUE(again.set_integer("VXMHatchSize", 12));
  EXPECT_EQ(user_defaults_copies(store).size(), 1u);
}

TEST(UserDefaults, AStoreThatCannotBeMovedAsideIsNeverWritten) {
  struct Case {
    const char* bad;
    const char* logged;
    std::optional<std::string> read;  // what the run reads of "settings" before it writes
  } cases[] = {
      {"no line of it parses\n", "could not be moved aside", std::nullopt},
      {"[General\nsettings=precious\n", "could not be copied aside", "precious"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad);
    test::TempFolder tmp;
    // The aside name would exceed the longest file name, so the rename or copy fails.
    const fs::path store = tmp.path() / (std::string(240, 'd') + ".ini");
    test::spit(store, c.bad);
    {
      UserDefaults d(store.string());
      EXPECT_FALSE(d.persistent());
      EXPECT_EQ(d.string("settings"), c.read);
      EXPECT_TRUE(d.set_string("settings", "new"));
      EXPECT_EQ(d.string("settings"), "new") << "kept in memory for this run";
    }
    EXPECT_EQ(test::slurp(store), c.bad);
    EXPECT_EQ(test::logged(store.string() + " is unreadable").size() + test::logged(store.string() + " has lines").size(), 1u);
    EXPECT_FALSE(test::logged(c.logged).empty());
  }
}

TEST(UserDefaults, AWriteThatFailsIsReported) {
  test::TempFolder tmp;
  test::spit(tmp.path() / "file", "x");
  UserDefaults d((tmp.path() / "file" / "defaults.ini").string());
  d.set_integer("k", 1);
  EXPECT_FALSE(d.synchronize());
  EXPECT_FALSE(test::logged("could not be written").empty());
  EXPECT_FALSE(d.set_integer("k", 2)) << "later writes say the file is not being written";
  EXPECT_EQ(d.integer("k"), 2) << "the value stays for this run";
}

// The store file as text ("" while there is none).
std::string user_defaults_file(const fs::path& path) { return fs::exists(path) ? test::slurp(path) : std::string(); }

// Each change is in the file by the time its call returns, however soon it
// follows the one before (a slider dragged, a run of clicks), with the main
// queue's clock standing still and no event loop turning.
TEST(UserDefaults, EveryChangeIsInTheFileWhenItsCallReturns) {
  MainQueue::shared().drain();
  test::TempFolder tmp;
  const fs::path path = tmp.path() / "defaults.ini";
  UserDefaults d(path.string());
  struct Step {
    std::function<void()> change;
    const char* present;
    const char* absent;
  } steps[] = {
      {[&] { d.set_integer("VXMHatchSize", 10); }, "VXMHatchSize=10", nullptr},
      {[&] { d.set_integer("VXMHatchSize", 11); }, "VXMHatchSize=11", "VXMHatchSize=10"},
      {[&] { d.set_string("VXMHatchColor", "#ff0000"); }, "VXMHatchColor=#ff0000", nullptr},
      {[&] { d.set_boolean("VXMHatchOn", true); }, "VXMHatchOn=true", nullptr},
      {[&] { d.remove("VXMHatchColor"); }, "VXMHatchSize=11", "VXMHatchColor"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.present);
    step.change();
    const std::string file = user_defaults_file(path);
    EXPECT_NE(file.find(step.present), std::string::npos) << file;
    if (step.absent) { EXPECT_EQ(file.find(step.absent), std::string::npos) << file; }
  }
  EXPECT_EQ(d.integer("VXMHatchSize"), 11) << "readers see the change too";
}

TEST(UserDefaults, ChangesNotYetWrittenReachTheFileOnEveryWayOut) {
  MainQueue::shared().drain();
  struct Case {
    const char* way;
    std::function<void(std::unique_ptr<UserDefaults>&, const fs::path&)> out;
  } cases[] = {
      {"closed", [](std::unique_ptr<UserDefaults>& d, const fs::path&) { d.reset(); }},
      {"synchronize", [](std::unique_ptr<UserDefaults>& d, const fs::path&) { EXPECT_TRUE(d->synchronize()); }},
      {"all stores", [](std::unique_ptr<UserDefaults>&, const fs::path&) { EXPECT_TRUE(UserDefaults::synchronizeAll()); }},
      {"the same file opened again",
       [](std::unique_ptr<UserDefaults>&, const fs::path& path) {
         EXPECT_EQ(UserDefaults(path.string()).string("k"), "v");
       }},
      {"the event loop ends",
       [](std::unique_ptr<UserDefaults>& d, const fs::path&) {
         int argc = 1;
         char name[] = "user_defaults_test";
         char* argv[] = {name, nullptr};
         QCoreApplication app(argc, argv);
         d->set_string("k", "v");  // the first write with an application hooks its end
         QTimer::singleShot(0, &app, &QCoreApplication::quit);
         app.exec();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    test::TempFolder tmp;
    const fs::path path = tmp.path() / "defaults.ini";
    auto d = std::make_unique<UserDefaults>(path.string());
    d->set_string("k", "u");
    // The next write fails (the file's name is a folder a moment); what it held goes out the way below.
    fs::rename(path, tmp.path() / "aside");
    fs::create_directory(path);
    EXPECT_FALSE(d->set_string("k", "v"));
    fs::remove(path);
    c.out(d, path);
    EXPECT_NE(user_defaults_file(path).find("k=v"), std::string::npos);
  }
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


// The store file of an ending child: the parent test makes it and hands its
// path down through the environment (a death test's child runs the test
// again from its start, in a new process).
struct EndingFile {
  std::string variable;
  std::optional<test::TempFolder> folder;  // the parent's only
  fs::path path;
  explicit EndingFile(const std::string& name) : variable("VXM_TEST_ENDING_" + name) {
    if (const char* handed = std::getenv(variable.c_str())) {
      path = handed;
      return;
    }
    folder.emplace();
    path = folder->path() / "defaults.ini";
    ::setenv(variable.c_str(), path.c_str(), 1);
  }
  ~EndingFile() {
    if (folder) ::unsetenv(variable.c_str());
  }
};

// A process that changed a value, then asked to end by sig; stuck: its main
// thread never comes back to the event loop.
[[noreturn]] void ending_child(const fs::path& path, int sig, bool stuck) {
  int argc = 1;
  char name[] = "user_defaults_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  installTerminationFlush();
  UserDefaults d(path.string());
  d.set_string("k", "u");
  d.set_string("k", "v");
  ::kill(::getpid(), sig);
  if (stuck)
    for (;;) ::pause();
  app.exec();
  std::_Exit(0);
}

// A process asked to end by a signal ends as the signal asks, with its
// stores written.
TEST(UserDefaultsDeathTest, AnEndingSignalWritesTheStoresFirstAndEndsAsItAsks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    EndingFile file("SIGNAL_" + std::to_string(sig));
    EXPECT_EXIT(ending_child(file.path, sig, false), testing::KilledBySignal(sig), "");
    EXPECT_NE(user_defaults_file(file.path).find("k=v"), std::string::npos);
  }
}

// kill -9 right after a change, the first, a second right after it, or one
// long after the last: the file already holds it.
TEST(UserDefaultsDeathTest, AProcessKilledRightAfterAChangeKeepsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    const char* earlier;  // a change made before the last one
    double pause;         // on the main queue's clock between the two
  } cases[] = {{"FIRST", nullptr, 0}, {"QUICK_SECOND", "u", 0}, {"LATER", "u", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndingFile file(std::string("KILLED_") + c.name);
    EXPECT_EXIT(
        {
          MainQueue& queue = MainQueue::shared();
          UserDefaults d(file.path.string());
          if (c.earlier) {
            d.set_string("k", c.earlier);
            queue.advance(c.pause);
            queue.drain();
          }
          d.set_string("k", "v");
          ::kill(::getpid(), SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");
    EXPECT_NE(user_defaults_file(file.path).find("k=v"), std::string::npos);
  }
}

// A main thread that never comes back does not keep the process alive: it
// ends at the flush's bound, as the signal asks.
TEST(UserDefaultsDeathTest, AnEndingSignalStillEndsAProcessWhoseMainThreadIsStuck) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EndingFile file("STUCK");
  EXPECT_EXIT(ending_child(file.path, SIGTERM, true), testing::KilledBySignal(SIGTERM), "");
  EXPECT_NE(user_defaults_file(file.path).find("k=v"), std::string::npos) << "written as it was made";
}

}  // namespace
}  // namespace platform
