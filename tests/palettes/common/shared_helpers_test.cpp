// The palettes' shared helpers where their contract is more than a call: the
// observer list the palette stores keep (the core's) while observers come and
// go, the stored names' fallback, and the queued task's coalescing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/stores/observer_list.h"
#include "palettes/common/enum_names.h"
#include "palettes/common/queued_once.h"

namespace {

using vxm::palettes::VXMEnumNames;
using vxm::palettes::VXMQueuedOnce;

TEST(PaletteObserverList, NotifiesInOrderAndPassesOverOneRemovedMeanwhile) {
  VXMObserverList list;
  std::vector<std::string> heard;
  int second = 0;
  const int first = list.add([&] {
    heard.push_back("first");
    list.remove(second);
  });
  second = list.add([&] { heard.push_back("second"); });
  list.add([&] { heard.push_back("third"); });
  EXPECT_NE(first, 0);
  EXPECT_NE(first, second);
  list.notify();
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "third"}));

  // One that removes itself runs once; one added while notifying waits for the next.
  heard.clear();
  VXMObserverList again;
  int self = 0;
  self = again.add([&] {
    heard.push_back("self");
    again.remove(self);
    again.add([&] { heard.push_back("late"); });
  });
  again.notify();
  EXPECT_EQ(heard, std::vector<std::string>{"self"});
  again.notify();
  EXPECT_EQ(heard, (std::vector<std::string>{"self", "late"}));
}

enum class Size { medium, small, large, huge };

TEST(PaletteEnumNames, ReadsAndWritesTheListedNamesAndFallsBackToTheFirst) {
  constexpr VXMEnumNames<Size, 3> names{{{{Size::medium, "medium"}, {Size::small, "small"}, {Size::large, "large"}}}};
  static_assert(names.value("small") == Size::small);
  EXPECT_EQ(names.value("large"), Size::large);
  EXPECT_EQ(names.value("Large"), std::nullopt);
  EXPECT_EQ(names.value(""), std::nullopt);
  EXPECT_STREQ(names.name(Size::small), "small");
  EXPECT_STREQ(names.name(Size::huge), "medium");
}

TEST(PaletteQueuedOnce, RunsOnceForABurstAndNotAfterItsWidgetIsGone) {
  int argc = 1;
  char name[] = "palettes_common_tests";
  char* argv[] = {name, nullptr};
  std::optional<QCoreApplication> app;
  if (!QCoreApplication::instance()) app.emplace(argc, argv);
  struct Holder : QObject {
    int runs = 0;
    VXMQueuedOnce soon{this, [this] { ++runs; }};
  };
  auto holder = std::make_unique<Holder>();
  holder->soon.request();
  holder->soon.request();
  EXPECT_TRUE(holder->soon.pending());
  QCoreApplication::processEvents();
  EXPECT_EQ(holder->runs, 1);
  EXPECT_FALSE(holder->soon.pending());
  holder->soon.request();
  QCoreApplication::processEvents();
  EXPECT_EQ(holder->runs, 2);

  holder->soon.request();
  holder.reset();
  QCoreApplication::processEvents();  // the queued run went with its widget: nothing to crash on
}

}  // namespace
