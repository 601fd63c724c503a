// What the welcome window shows, without widgets: the PDF tool shortcuts in
// their sections, the version and architecture lines, and whether a tool
// card can be used in this build. Main thread only (availability asks the
// document controller's action table).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tolvendi/app_info.h"

namespace vxm::welcome {

// One PDF tool shortcut.
struct SplashTool {
  std::string title;
  std::string subtitle;
  std::string icon;                     // a symbol name of the icon lookup
  std::optional<std::string> selector;  // the document controller's action, none for Fill Form and the dimmed cards
  bool available = true;
  std::string reason;                   // why it is unavailable ("" when available)
  bool merges = false;                  // runs the merge flow instead of the selector
};

struct SplashSection {
  std::string name;
  std::vector<SplashTool> tools;
};

// The reason of a card whose command nothing in this build answers.
inline constexpr std::string_view kNotInThisBuild = "This command is not available in this build.";

// The sections in order, as the table fixes them (built once). A card with a
// selector that answers(selector) denies is made unavailable with
// kNotInThisBuild, so no card ever does nothing.
std::vector<SplashSection> splashSections(bool (*answers)(std::string_view action));
// The sections against the document controller's actions (built once, at first use).
const std::vector<SplashSection>& splashSections();

// "Version 0.1 (1)", "Version 0.1", "Build 1" or "".
std::string versionLine(const tolvendi::TLBundle& bundle);
// The short version beside the product name ("26.0" without one).
std::string headerVersion(const tolvendi::TLBundle& bundle);
// "aarch64", "arm64" and "arm64e" read "ARM (64-bit)", "x86_64" reads "x86 (64-bit)"; any other machine as it is.
std::string architectureLabel(std::string_view machine);
// The running machine's label (uname's machine field).
std::string architectureLabel();
// "Linux · " + the architecture label.
std::string captionLine(std::string_view architecture);

}  // namespace vxm::welcome
