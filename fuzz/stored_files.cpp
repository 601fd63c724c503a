// Files the application writes and reads back, which a damaged disk or
// another version can leave in any state. The first byte chooses the file;
// the rest is its bytes.
// - The recent files' list (recents.json): a list that reads writes and reads
//   back as itself; no entry's picture reaches out of the thumbnails folder.
// - The AI console's transcript of a document: the lines read are saved and
//   read again as the same roles and texts.
// - The settings file: whatever it holds, the store opens; a value written
//   then reads back, and so it does from the file after the store is written
//   and opened again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/recents/recent_files.h"
#include "fuzz/check.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/transcript_store.h"

namespace {

namespace fs = std::filesystem;

// A private folder for the run: the data folder the transcripts live in.
const fs::path& stored_files_folder() {
  static const fs::path& folder = []() -> const fs::path& {
    const fs::path& made = vxmfuzz::private_folder("vxm-fuzz-stored");
    ::setenv("XDG_DATA_HOME", (made / "data").c_str(), 1);
    return made;
  }();
  return folder;
}

void recents(const std::string& text) {
  const auto entries = vsync::VXMRecentFiles::decodeEntries(text);
  if (!entries) return;
  for (const auto& e : *entries) {
    FUZZ_CHECK(e.thumb.has_value() == e.thumbDate.has_value());
    if (e.thumb) {
      FUZZ_CHECK_MSG(!e.thumb->empty() && e.thumb->find('/') == std::string::npos && *e.thumb != "." && *e.thumb != "..",
                     *e.thumb);
    }
  }
  const std::string written = vsync::VXMRecentFiles::encodeEntries(*entries);
  const auto again = vsync::VXMRecentFiles::decodeEntries(written);
  FUZZ_CHECK_MSG(again && *again == *entries, written);
}

void transcript(const std::string& text) {
  const std::string document = (stored_files_folder() / "drawing.svg").string();
  const std::optional<fs::path> file = aiTranscriptFile(document);
  FUZZ_CHECK(file.has_value());
  std::ofstream(*file, std::ios::binary | std::ios::trunc) << text;
  const std::vector<VXMAIConsoleLine> lines = aiLoadTranscript(document);
  aiSaveTranscript(document, lines);
  const std::vector<VXMAIConsoleLine> again = aiLoadTranscript(document);
  std::vector<VXMAIConsoleLine> stored;
  for (const VXMAIConsoleLine& line : lines)
    if (line.role != VXMAIConsoleLine::Role::info) stored.push_back(line);
  FUZZ_CHECK(again.size() == stored.size());
  for (size_t i = 0; i < again.size(); ++i) {
    FUZZ_CHECK(again[i].role == stored[i].role);
    FUZZ_CHECK_SAME(stored[i].text, again[i].text);
  }
}

void settings(const std::string& text) {
  const fs::path file = stored_files_folder() / "settings.ini";
  std::error_code ec;
  for (const auto& left : fs::directory_iterator(stored_files_folder(), ec))
    if (left.path().filename().string().rfind("settings.ini", 0) == 0) fs::remove(left.path(), ec);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  {
    platform::UserDefaults defaults(file.string());
    for (const char* key : {"VXMUserBrushes", "VXMRecentColors", "AIPrefs", "SUEnableAutomaticChecks"}) {
      (void)defaults.string(key);
      (void)defaults.data(key);
      (void)defaults.real(key);
      (void)defaults.integer(key);
      (void)defaults.boolean(key);
      (void)defaults.date(key);
    }
    FUZZ_CHECK(defaults.set_string("VXMFuzzWritten", "a value = [with] \"quotes\", commas; and \\\\ slashes"));
    FUZZ_CHECK(defaults.string("VXMFuzzWritten") == "a value = [with] \"quotes\", commas; and \\\\ slashes");
    if (!defaults.persistent() || !defaults.synchronize()) return;
  }
  platform::UserDefaults reopened(file.string());
  FUZZ_CHECK(reopened.string("VXMFuzzWritten") == "a value = [with] \"quotes\", commas; and \\\\ slashes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  (void)stored_files_folder();
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      recents(text);
      break;
    case 1:
      transcript(text);
      break;
    default:
      settings(text);
      break;
  }
  return 0;
}
