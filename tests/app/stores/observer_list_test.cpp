/*
 * Adds, tells and removes callbacks, also from inside a running notify(). The token add() returns
 * is what remove() takes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/stores/observer_list.h"

TEST(ObserverList, EachCallbackIsToldUntilItIsRemoved) {
  VXMObserverList list;
  std::string told;
  const int a = list.add([&] { told += "a"; });
  const int b = list.add([&] { told += "b"; });
  EXPECT_NE(a, b);
  list.notify();
  list.remove(a);
  list.remove(a + b + 100);  // an unknown token does nothing
  list.notify();
  EXPECT_EQ(told, "abb");
}

TEST(ObserverList, ChangesMadeWhileTellingTakeEffectAsTheyShould) {
  VXMObserverList list;
  std::string told;
  int second = 0;
  list.add([&] {
    told += "1";
    // second is captured by reference, so the token assigned after this callback was added is the
    // one removed.
    list.remove(second);  // not told any more in this round
    list.add([&] { told += "n"; });  // waits for the next round
  });
  second = list.add([&] { told += "2"; });
  list.notify();
  EXPECT_EQ(told, "1");
  list.notify();
  EXPECT_EQ(told, "11n");
}

TEST(ObserverList, TellingStopsWhenACallbackEndsTheListsOwner) {
  struct Owner {
    VXMObserverList observers;
  };
  auto owner = std::make_unique<Owner>();
  int later = 0;
  // This destroys the list while its own notify() is running, so notify() must not touch the
  // list's members once the callback returns.
  owner->observers.add([&] { owner.reset(); });
  owner->observers.add([&] { ++later; });
  owner->observers.notify();
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(later, 0);
}
