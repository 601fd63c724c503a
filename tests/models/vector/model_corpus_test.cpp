// Every drawing of the shared SVG corpus saves unedited to its own bytes,
// and again after an edit and its undo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model_test_util.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line endings as they are on disk, which the byte comparisons below depend
// on.
std::string model_corpus_read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(ModelCorpus, LoadSaveAndUndoGiveTheFileBytes) {
  const fs::path dir = fs::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  if (!fs::exists(dir)) GTEST_SKIP() << "corpus not present";
  size_t files = 0, edited = 0;
  std::vector<std::string> failures;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() != ".svg") continue;
    const std::string text = model_corpus_read_file(e.path());
    ++files;
    VXMSkiaModel m;
    std::string reason;
    if (!m.loadMasterSVG(text, &reason)) {
      // Only texts that are no drawing at all are refused.
      if (reason.empty() || text.find("<svg") != std::string::npos) failures.push_back(e.path().string() + ": " + reason);
      continue;
    }
    // The save is an optional, so a save that gives nothing also differs from the text and lands
    // in the failures.
    if (m.serializeMasterForSave() != text) {
      failures.push_back(e.path().string() + ": unedited save");
      continue;
    }
    const VXMStrings all = m.masterSelectAllNids(std::nullopt);
    bool changed = !all.empty() && m.masterNudgeSelection(all, 3, 4);
    // The create call stands left of the ||, so it runs even when the nudge has already succeeded.
    // A drawing that took both edits then has both to undo, and one with nothing to select is
    // still edited by the new rect.
    changed = m.masterCreateShape("rect", std::nullopt, 1, 1, 5, 5).has_value() || changed;
    if (!changed) continue;
    ++edited;
    if (m.serializeMasterForSave() == text) failures.push_back(e.path().string() + ": edit not saved");
    while (m.canUndo()) m.undo();
    if (m.serializeMasterForSave() != text) failures.push_back(e.path().string() + ": save after undo");
  }
  EXPECT_GT(files, 1000u);
  // Integer arithmetic: with 1001 files the bound is 9009 / 10 = 900, so at least 901 must have
  // been edited.
  EXPECT_GT(edited, files * 9 / 10);
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
}
