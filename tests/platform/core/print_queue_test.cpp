// The print queue through the print system's library: a stand-in of the
// tests' own (support/print_queue_standin.cpp) takes the jobs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "platform/core/print_queue.h"
#include "platform/platform_test_util.h"

namespace platform {
namespace {

using test::slurp;
using test::spit;
using test::TempFolder;

// Points the print queue at the test library for one test and puts everything back at its end,
// also when an ASSERT returns early.
struct StandinQueue {
  // Initialised before the constructor's body runs, so it holds the earlier library and not the
  // one set there.
  std::string saved = print_queue_library();
  explicit StandinQueue(const std::string& out) {
    print_queue_library() = VXM_PRINT_QUEUE_STANDIN;
    ::setenv("VXM_PRINT_STANDIN_OUT", out.c_str(), 1);
  }
  ~StandinQueue() {
    print_queue_library() = saved;
    // Two of these are set by the tests themselves; left behind, they would make submissions in
    // later tests fail.
    for (const char* v : {"VXM_PRINT_STANDIN_OUT", "VXM_PRINT_STANDIN_STOPPED", "VXM_PRINT_STANDIN_NO_DEFAULT"})
      ::unsetenv(v);
  }
};

TEST(PrintQueue, AJobCarriesThePrinterCopiesSidesAndTitleAndItsFile) {
  TempFolder tmp;
  const auto file = tmp.path() / "sheet.pdf", out = tmp.path() / "spooled.pdf";
  spit(file, "%PDF-1.7 the sheet");
  StandinQueue queue(out.string());
  ASSERT_TRUE(print_queue_opens());
  const struct {
    PrintFileRequest request;
    std::string job;
  } cases[] = {
      {{"Office", 2, "two-sided-long-edge", "Poster.svg"}, "Office\nPoster.svg\ncopies=2\nsides=two-sided-long-edge\n"},
      {{"", 0, "", ""}, "Standin-Default\n\ncopies=1\n"},  // the default printer, at least one copy
  };
  // An empty result means the job was taken. Both output files must match exactly, so the second
  // job has to replace the first, and its empty sides leave no sides line.
  for (const auto& c : cases) {
    EXPECT_EQ(print_queue_submit(file.string(), c.request), "");
    EXPECT_EQ(slurp(out.string() + ".job"), c.job);
    EXPECT_EQ(slurp(out), "%PDF-1.7 the sheet");
  }
}

TEST(PrintQueue, ARefusalSaysWhy) {
  TempFolder tmp;
  const auto file = tmp.path() / "sheet.pdf";
  spit(file, "%PDF-1.7");
  StandinQueue queue((tmp.path() / "spooled.pdf").string());
  ::setenv("VXM_PRINT_STANDIN_STOPPED", "1", 1);
  EXPECT_EQ(print_queue_submit(file.string(), {"Office", 1, "", "t"}),
            "The print system refused the job: the stand-in's queue is stopped");
  ::setenv("VXM_PRINT_STANDIN_NO_DEFAULT", "1", 1);
  // The stopped setting is still on, yet the missing default is what gets reported: the printer is
  // settled before the job is sent.
  EXPECT_EQ(print_queue_submit(file.string(), {}),
            "No printer was chosen and the print system has no default printer.");
  // The queue's destructor undoes this too.
  print_queue_library() = "libvxm-no-such-print-system.so.9";
  std::string error;
  EXPECT_FALSE(print_queue_opens(&error));
  EXPECT_NE(error.find("libvxm-no-such-print-system.so.9"), std::string::npos) << error;
  // rfind from position 0 tests for a prefix; the reason that follows is not compared.
  EXPECT_EQ(print_queue_submit(file.string(), {"Office", 1, "", "t"}).rfind("The print system cannot be reached: ", 0),
            0u);
}

}  // namespace
}  // namespace platform
