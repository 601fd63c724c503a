// Pages made on several threads are handed on in order, no more than the
// threads' number ahead of the one taken, and a stop or a throw ends the run
// with nothing later handed on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "export/commands/ordered_pages.h"

namespace {

using vxm_export::makePagesInOrder;

// Later items finish first: item i sleeps (count - i) hundred microseconds.
struct OrderedPagesProbe {
  size_t count;
  std::atomic<size_t> made{0};
  std::atomic<size_t> taken{0};
  std::atomic<size_t> mostAhead{0};
  std::string operator()(size_t i) {
    std::this_thread::sleep_for(std::chrono::microseconds(100 * (count - i)));
    const size_t ahead = ++made - taken.load();
    for (size_t seen = mostAhead.load(); ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead);) {
    }
    return "page " + std::to_string(i);
  }
};

TEST(OrderedPages, HandedOnInOrderWithAtMostTheThreadsAhead) {
  for (const int threads : {1, 3, 4, 40}) {
    SCOPED_TRACE(threads);
    OrderedPagesProbe probe{24};
    std::vector<std::string> got;
    makePagesInOrder<std::string>(
        probe.count, threads, [&](size_t i) { return probe(i); },
        [&](size_t i, std::string&& item) {
          EXPECT_EQ(item, "page " + std::to_string(i));
          EXPECT_EQ(i, got.size());
          got.push_back(std::move(item));
          ++probe.taken;
          return true;
        });
    EXPECT_EQ(got.size(), probe.count);
    EXPECT_EQ(probe.made.load(), probe.count);
    // Made but not yet taken, the one being taken counted.
    EXPECT_LE(probe.mostAhead.load(), size_t(std::min(threads, 24)) + 1);
  }
  bool called = false;
  makePagesInOrder<std::string>(0, 4, [&](size_t) { return called = true, std::string(); },
                                [&](size_t, std::string&&) { return called = true; });
  EXPECT_FALSE(called);
}

TEST(OrderedPages, AStopOrAThrowHandsNothingLaterOn) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    OrderedPagesProbe probe{30};
    std::vector<size_t> got;
    makePagesInOrder<std::string>(probe.count, threads, [&](size_t i) { return probe(i); },
                                  [&](size_t i, std::string&&) {
                                    got.push_back(i);
                                    return i < 5;
                                  });
    EXPECT_EQ(got, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_LE(probe.made.load(), size_t(6 + threads)) << "making stops soon after";

    got.clear();
    EXPECT_THROW(makePagesInOrder<std::string>(
                     probe.count, threads, [&](size_t i) { return std::to_string(i); },
                     [&](size_t i, std::string&&) {
                       got.push_back(i);
                       if (i == 2) throw std::runtime_error("no room");
                       return true;
                     }),
                 std::runtime_error);
    EXPECT_EQ(got, (std::vector<size_t>{0, 1, 2}));
  }
}

TEST(OrderedPages, FewerThreadsForLargePages) {
  const struct {
    uint64_t bytes;
    int threads;
  } cases[] = {
      {0, 4}, {8u << 20, 4}, {128u << 20, 4}, {129u << 20, 3}, {256u << 20, 2}, {300u << 20, 1}, {4000u << 20, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(vxm_export::orderedPageThreads(c.bytes), c.threads) << c.bytes;
}

}  // namespace
