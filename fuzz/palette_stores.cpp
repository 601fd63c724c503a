// The stores the palettes and the signature library write and read back,
// which a damaged disk or another version can leave in any state. The first
// byte chooses the store; the rest is what it finds stored.
// - The signature library's index: a list that reads writes and reads back
//   as itself, and every item's picture lies directly inside the library
//   folder (or the item has none).
// - The gradient presets: a list that reads writes (or is refused for a
//   number it cannot write) and reads back as itself.
// - The user patterns: whatever is stored, the store opens; saved and opened
//   again, it holds the same patterns, and a value it could not read is kept
//   aside under its own key rather than lost; what applying a pattern sends
//   has sizes above 0.
// - The brushes (the second byte chooses the user brushes, the preset
//   adjustments or their older form): whatever is stored, the store opens
//   with the built-in brushes first; saved and opened again, it holds the
//   same brushes.
// - A section file of the shape library: its shapes come sorted by key, each
//   key once.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/stores/brushes/brushes_store.h"
#include "app/stores/symbols/shape_library.h"
#include "fuzz/check.h"
#include "palettes/gradient/gradient_presets.h"
#include "palettes/patterns/user_pattern_store.h"
#include "pdfui/signatures/signature_store.h"
#include "platform/core/unified_log.h"
#include "platform/qt/user_defaults.h"

namespace {

namespace fs = std::filesystem;

void quiet_store_log() {
  static const bool quiet = [] {
    // The process log keeps every line: memory an input would leave behind.
    for (platform::LogType type : {platform::LogType::debug, platform::LogType::info, platform::LogType::standard,
                                   platform::LogType::error, platform::LogType::fault})
      platform::UnifiedLog::shared().set_enabled(type, false);
    return true;
  }();
  (void)quiet;
}

void signature_index(const std::string& text) {
  const std::optional<std::vector<VXMSignatureItem>> items = decodeSignatureIndex(text);
  if (!items) return;
  const std::string written = encodeSignatureIndex(*items);
  const std::optional<std::vector<VXMSignatureItem>> again = decodeSignatureIndex(written);
  FUZZ_CHECK_MSG(again && *again == *items, written);
  const fs::path folder = "/nonexistent/vxm-fuzz/Signatures";
  const VXMSignatureStore store(folder);
  for (const VXMSignatureItem& item : *items) {
    const std::optional<fs::path> file = store.fileURL(item);
    if (!file) continue;
    FUZZ_CHECK_MSG(file->parent_path() == folder && file->filename() != "." && file->filename() != "..", item.file);
    FUZZ_CHECK(file->lexically_normal() == *file);
  }
}

void gradient_presets(const std::string& text) {
  using vxm::palettes::VXMGradientPresetStore;
  const auto presets = VXMGradientPresetStore::decode(text);
  if (!presets) return;
  const std::optional<std::string> written = VXMGradientPresetStore::encode(*presets);
  if (!written) return;
  const auto again = VXMGradientPresetStore::decode(*written);
  FUZZ_CHECK_MSG(again && *again == *presets, *written);
}

void user_patterns(const std::string& text) {
  platform::UserDefaults defaults{""};
  FUZZ_CHECK(defaults.set_data(VXMUserPatternStore::kKey, text));
  std::vector<VXMUserPattern> opened;
  {
    VXMUserPatternStore store(defaults);
    opened = store.patterns();
    for (const VXMUserPattern& p : opened)
      if (const std::optional<nlohmann::json> params = userPatternApplyParams(p, "fill")) {
        for (const char* key : {"width", "height", "cellW", "cellH"})
          if (params->contains(key)) FUZZ_CHECK((*params)[key].get<double>() > 0);
      }
    store.save();
  }
  if (defaults.data(VXMUserPatternStore::kUnreadableKey)) {
    // What could not be read is kept as it was.
    FUZZ_CHECK(opened.empty());
    FUZZ_CHECK(defaults.data(VXMUserPatternStore::kUnreadableKey) == text);
  }
  VXMUserPatternStore again(defaults);
  FUZZ_CHECK(again.patterns() == opened);
}

void brushes(uint8_t which, const std::string& text) {
  static const char* const kKeys[] = {VXMBrushesStore::kUserBrushesKey, VXMBrushesStore::kTweaksV2Key,
                                      VXMBrushesStore::kTweaksV1Key};
  platform::UserDefaults defaults{""};
  FUZZ_CHECK(defaults.set_data(kKeys[which % 3], text));
  std::vector<VXMBrushDef> opened;
  {
    VXMBrushesStore store(defaults);
    const std::vector<VXMBrushDef>& presets = VXMBrushesStore::presets();
    opened = store.brushes();
    FUZZ_CHECK(opened.size() >= presets.size());
    for (size_t i = 0; i < presets.size(); ++i) FUZZ_CHECK(opened[i].id == presets[i].id && opened[i].preset);
    (void)store.libraryJSONBase64();
    store.save();
  }
  VXMBrushesStore again(defaults);
  FUZZ_CHECK(again.brushes() == opened);
}

void shape_section(const std::string& text) {
  const auto shapes = vxmDecodeShapeContent(text);
  if (!shapes) return;
  for (size_t i = 1; i < shapes->size(); ++i) FUZZ_CHECK((*shapes)[i - 1].first < (*shapes)[i].first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  quiet_store_log();
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      signature_index(text);
      break;
    case 1:
      gradient_presets(text);
      break;
    case 2:
      user_patterns(text);
      break;
    case 3:
      brushes(data[1], text.substr(1));
      break;
    default:
      shape_section(text);
      break;
  }
  return 0;
}
