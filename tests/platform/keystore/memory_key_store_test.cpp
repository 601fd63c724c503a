#include <gtest/gtest.h>

#include "key_store_cases.h"
#include "platform/platform_test_util.h"
#include "platform/qt/key_store.h"

namespace platform {
namespace {

TEST(MemoryKeyStore, RoundTripsAndMissingItems) {
  auto store = make_memory_key_store();
  test::expect_round_trips(*store);
  test::expect_items_are_told_apart(*store);
  test::expect_accounts_listed(*store);
}

TEST(KeyStoreChoice, WithoutASessionBusTheMemoryStoreIsChosenAndSaysSo) {
  ::test::TempFolder tmp;
  const std::string missing_bus = "unix:path=" + (tmp.path() / "no-bus").string();
  struct Case {
    std::optional<std::string> address;
    const char* reason;
  } cases[] = {
      {std::nullopt, "DBUS_SESSION_BUS_ADDRESS is not set"},
      {"", "DBUS_SESSION_BUS_ADDRESS is not set"},
      {"autolaunch:", "asks for a bus to be started"},
      {missing_bus, "cannot be reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.value_or("(unset)"));
    ::test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.address);
    std::string why;
    auto store = open_key_store(std::chrono::milliseconds(2000), &why);
    EXPECT_EQ(store->backend(), "memory");
    EXPECT_FALSE(store->persistent());
    EXPECT_NE(store->notice().find("forgotten when vxm quits"), std::string::npos);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace platform
