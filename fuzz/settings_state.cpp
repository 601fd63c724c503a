// What the settings hold for the application and its palettes, which a
// damaged disk, another version or a hand can leave in any state. The first
// byte chooses the value; the rest is what is stored.
// - The feedback chat's history: the entries read, saved as the palette
//   saves them and read again, are the same entries.
// - The general settings ("settings"): a value that reads saves, and reads
//   back as itself.
// - A palette's stored frame: one that reads is a frame inside the screen's
//   bounds, more than 10 wide and high, and written and read again it is the
//   same frame.
// - The AI prompt presets: whatever is stored, the store opens; the presets
//   it reads are saved with one more and read back, in order, or, when they
//   did not read, the stored value is left as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/feedback/feedback_report.h"
#include "app/palettes/palette_placement.h"
#include "app/settings/kd_settings.h"
#include "app/settings/prompt_presets.h"
#include "fuzz/check.h"
#include "platform/qt/user_defaults.h"
#include "services/feedback/chat/feedback_chat.h"

namespace {

void chat_history(const std::string& text) {
  const std::vector<VXMFeedbackEntry> read = feedbackHistoryFromText(text);
  nlohmann::json array = nlohmann::json::array();
  for (const VXMFeedbackEntry& entry : read) array.push_back(entry.toJSON());
  std::string saved;
  try {
    saved = array.dump();
  } catch (const nlohmann::json::exception&) {
    return;  // text that is not UTF-8: the palette skips that save
  }
  const std::vector<VXMFeedbackEntry> again = feedbackHistoryFromText(saved);
  FUZZ_CHECK_MSG(again.size() == read.size(), saved);
  for (size_t i = 0; i < read.size(); ++i) {
    FUZZ_CHECK(again[i].text == read[i].text && again[i].imageCount == read[i].imageCount);
    FUZZ_CHECK(again[i].ts == read[i].ts && again[i].ok == read[i].ok && again[i].err == read[i].err &&
               again[i].queued == read[i].queued);
  }
}

void settings(const std::string& text) {
  vxm::KDSettings read;
  try {
    read = vxm::decode_settings(text);
  } catch (const std::exception&) {
    return;  // refused: the value is kept aside and the defaults used
  }
  const std::string saved = vxm::encode_settings(read);
  FUZZ_CHECK_MSG(vxm::decode_settings(saved) == read, saved);
}

void palette_frame(const std::string& text) {
  const std::optional<QRectF> frame = vxm::palettes::parseStoredFrame(text);
  if (!frame) return;
  for (double v : {frame->x(), frame->y(), frame->width(), frame->height()})
    FUZZ_CHECK(std::isfinite(v) && std::abs(v) <= 1'000'000);
  FUZZ_CHECK(frame->width() > 10 && frame->height() > 10);
  const std::string written = vxm::palettes::storedFrameText(*frame);
  FUZZ_CHECK_MSG(vxm::palettes::parseStoredFrame(written) == frame, written);
}

void prompt_presets(const std::string& text) {
  platform::UserDefaults defaults{""};
  defaults.set_data("VXMAIPromptPresets", text);
  std::vector<VXMPromptPreset> want;
  {
    VXMPromptPresetStore store(defaults);
    want = store.userPresets();
    want.push_back(store.add("Added", "text"));
  }
  VXMPromptPresetStore again(defaults);
  if (again.userPresets() == want) return;
  // Presets that did not read are never saved over while they cannot be kept aside.
  FUZZ_CHECK(want.size() == 1 && defaults.data("VXMAIPromptPresets") == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      chat_history(text);
      break;
    case 1:
      settings(text);
      break;
    case 2:
      palette_frame(text);
      break;
    default:
      prompt_presets(text);
      break;
  }
  return 0;
}
