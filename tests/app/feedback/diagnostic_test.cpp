// The diagnostic context: its fixed keys, the active document's object and
// the log's tail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/feedback/diagnostic_context.h"
#include "tests/support/scratch_folder.h"

namespace {

// The folder is static, so it is made on the first call and shared by the later ones. Binary mode
// writes the bytes as given, which the invalid and the long log rely on.
std::string diagnosticTestLog(const std::string& name, const std::string& text) {
  static const std::filesystem::path folder = vxmtest::scratchFolder("diagnostic");
  const std::filesystem::path path = folder / ("vxm-diagnostic-" + name);
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

}  // namespace

TEST(DiagnosticContext, TheDocumentAndTheLogTail) {
  const std::string shortLog = diagnosticTestLog("short.log", "launch\nline two\n");
  std::string longText;
  // The accented letter takes two bytes in UTF-8 and the "a" one, so each turn adds 2 characters
  // and 3 bytes.
  for (int i = 0; i < 1500; ++i) longText += "\u00e9a";  // 3000 characters, 4500 bytes
  const std::string longLog = diagnosticTestLog("long.log", longText);
  // The bytes ff and fe cannot occur in UTF-8, so this log cannot be read as text.
  const std::string badLog = diagnosticTestLog("bad.log", "ok\xff\xfe");

  VXMDiagnosticSources sources;
  std::optional<VXMDiagnosticSources::Document> doc;
  std::string log = shortLog;
  // Both sources capture locals by reference, so the test can change doc and log between calls.
  // They must be reset before it returns, or they would refer to dead variables.
  sources.activeDocument = [&] { return doc; };
  sources.logPath = [&] { return log; };
  vxmSetDiagnosticSources(sources);

  nlohmann::json context = diagnosticContext();
  for (const char* key : {"version", "appName", "repo", "engine", "locale"}) EXPECT_TRUE(context.contains(key)) << key;
  EXPECT_EQ(context.at("engine"), "skia");
  EXPECT_FALSE(context.contains("doc")) << "no document open";
  EXPECT_EQ(context.at("log_tail"), "launch\nline two\n") << "a short log is sent whole";

  doc = VXMDiagnosticSources::Document{"tool_rect", 133.5f, false};
  log = longLog;
  context = diagnosticContext();
  EXPECT_EQ(context.at("doc"), (nlohmann::json{{"tool", "tool_rect"}, {"zoom", 134}, {"color_mode", "CMYK"}}));
  // The last 2000 characters are 1000 pairs of 3 bytes, hence 3000 bytes.
  EXPECT_EQ(context.at("log_tail"), longText.substr(longText.size() - 3000)) << "2000 characters, not bytes";

  for (const std::string& missing : {badLog, std::string("/nonexistent/latest.log"), std::string()}) {
    log = missing;
    EXPECT_FALSE(diagnosticContext().contains("log_tail")) << missing;
  }
  vxmSetDiagnosticSources({});
}

// 12.5 is the telling case: rounding halves to even would give 12, not 13.
TEST(DiagnosticContext, ZoomRoundsHalvesAwayFromZero) {
  for (const auto& [zoom, whole] : {std::pair{133.5f, 134}, {133.4f, 133}, {100.0f, 100}, {12.5f, 13}, {0.4f, 0}})
    EXPECT_EQ(diagnosticDocument({"tool_selection", zoom, true}).at("zoom"), whole) << zoom;
  EXPECT_EQ(diagnosticDocument({"tool_hand", 100, true}).at("color_mode"), "RGB");
}
