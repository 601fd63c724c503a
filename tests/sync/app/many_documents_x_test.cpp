// A thousand documents between two real vxm programs (run by x_harness.sh
// around private_keyring.sh, as the two-computers test is): everything
// arrives, byte for byte, while each program's resident memory stays under
// 300 MB and its main thread keeps turning the whole time (the welcome
// window's cards built lazily): it answers the probe's hundreds of tasks and
// never stalls, computing or blocked, for half a minute. The times, peaks
// and the main threads' longest waits (wall, own CPU, held) are printed and
// recorded; how long a wait may be is a goal of the benchmark
// bench/sync/many_documents.cpp, not of this test, for a loaded machine
// stretches every wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/platform/platform_test_util.h"
#include "tests/sync/app/many_documents_run.h"

namespace {

// A main thread that neither turned nor waited for a processor this long has
// stalled, whatever the machine's load.
constexpr double kStalledMs = 30000;

TEST(SyncAppManyDocumentsX, AThousandDocumentsInBoundedMemoryWithAResponsiveMainThread) {
  if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY") || !std::getenv("VXM_TEST_PRIVATE_KEYRING"))
    GTEST_SKIP() << "runs in the X server harness with the private keyring (sync_app_many_documents_under_xvfb)";
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder dir;
  const manydocs::Figures f =
      manydocs::run(*cluster, dir.path(), 1000, 6000, std::chrono::minutes(12), VXM_MAIN_THREAD_PROBE_LIBRARY);
  RecordProperty("seconds_to_server", std::to_string(f.toServerSeconds));
  RecordProperty("seconds_to_second_computer", std::to_string(f.toSecondSeconds));
  RecordProperty("peak_mb_first", std::to_string(f.peakFirstMB));
  RecordProperty("peak_mb_second", std::to_string(f.peakSecondMB));
  RecordProperty("main_wait_ms_first", std::to_string(f.waitFirstMs));
  RecordProperty("main_wait_ms_second", std::to_string(f.waitSecondMs));
  RecordProperty("main_busy_ms_first", std::to_string(f.busyFirstMs));
  RecordProperty("main_busy_ms_second", std::to_string(f.busySecondMs));
  std::printf("to the server %.1f s, to the second computer %.1f s, pictures %.1f s later; peak %.0f / %.0f MB; longest main-thread wait "
              "%.0f / %.0f ms (its own CPU %.0f / %.0f ms, held without the machine's load %.0f / %.0f ms; %ld / %ld waits "
              "measured)\n",
              f.toServerSeconds, f.toSecondSeconds, f.picturesSeconds, f.peakFirstMB, f.peakSecondMB, f.waitFirstMs, f.waitSecondMs,
              f.busyFirstMs, f.busySecondMs, f.heldFirstMs, f.heldSecondMs, f.pingsFirst, f.pingsSecond);
  ASSERT_TRUE(f.onServer) << f.why << "\n" << f.outputFirst;
  ASSERT_TRUE(f.onSecond) << f.why << "\n" << f.outputSecond;
  if (!f.pictures) {
    // What the first program said of its pictures.
    std::string said;
    std::istringstream lines(f.outputFirst);
    for (std::string line; std::getline(lines, line);)
      if (line.find("thumbnail") != std::string::npos || line.find("QuendrixSync") != std::string::npos) said += line + "\n";
    ADD_FAILURE() << f.picturesOnServer << " of 1000 page-1 pictures reached the server\n" << said.substr(0, 20000);
  }
  EXPECT_GT(f.pingsFirst, 100);
  EXPECT_GT(f.pingsSecond, 100);
  EXPECT_LT(f.peakFirstMB, 300);
  EXPECT_LT(f.peakSecondMB, 300);
  EXPECT_LT(f.heldFirstMs, kStalledMs);
  EXPECT_LT(f.heldSecondMs, kStalledMs);
  // Started again with every document synced.
  std::printf("started again: peak %.0f / %.0f MB; longest main-thread wait %.0f / %.0f ms (its own CPU %.0f / %.0f ms, "
              "held %.0f / %.0f ms; %ld / %ld waits measured)\n",
              f.peakFirstAgainMB, f.peakSecondAgainMB, f.waitFirstAgainMs, f.waitSecondAgainMs, f.busyFirstAgainMs,
              f.busySecondAgainMs, f.heldFirstAgainMs, f.heldSecondAgainMs, f.pingsFirstAgain, f.pingsSecondAgain);
  EXPECT_EQ(f.why, "");
  EXPECT_GE(f.pingsFirstAgain, 300);
  EXPECT_GE(f.pingsSecondAgain, 300);
  EXPECT_LT(f.peakFirstAgainMB, 300);
  EXPECT_LT(f.peakSecondAgainMB, 300);
  EXPECT_LT(f.heldFirstAgainMs, kStalledMs);
  EXPECT_LT(f.heldSecondAgainMs, kStalledMs);
}

}  // namespace
