// The paragraph engine's launch probe: one run per process and its log line.
#include <gtest/gtest.h>

#include "canvas/core/paragraph_probe.h"
#include "platform/tolvendi/logger.h"
#include "scene/text/paragraph_engine.h"

TEST(ParagraphProbe, RunsOnceAndLogsWhichLayoutMarkedBoxesGet) {
  const bool available = svgscene::paragraph_engine_available();
  const std::string line = vxm_paragraph_probe_line(available);
  auto count = [&] {
    return tolvendi::ALog.retrieve_log_entries(std::nullopt, [&](const platform::LogEntry& e) {
      return e.message.find(line) != std::string::npos;
    }).size();
  };
  // The count is compared as a difference, so entries already in the log do no harm. The first
  // call must run the probe and return true, the second return false and log nothing; that holds
  // if nothing earlier in this process has run the probe.
  const size_t before = count();
  EXPECT_TRUE(vxm_probe_paragraph_engine());
  EXPECT_FALSE(vxm_probe_paragraph_engine());
  EXPECT_EQ(count(), before + 1);
  EXPECT_NE(vxm_paragraph_probe_line(true), vxm_paragraph_probe_line(false));
  EXPECT_NE(vxm_paragraph_probe_line(true).find("data-vxm-para-engine=\"skia\""), std::string::npos);
}
