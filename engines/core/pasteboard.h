// The element pasteboard: copied drawing elements travel as SVG text under
// three types, so another drawing, SVG-aware applications and plain-text
// editors can all take them. The engine reaches the system pasteboard through
// the VXMPasteboard port the controller installs (the Qt adapter is in app/);
// VXMMemoryPasteboard keeps it in memory for tests and headless modes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The pasteboard types, in the order they are declared.
inline constexpr std::string_view kVXMElementsPasteboardType = "com.vexmira.svg-elements";
inline constexpr std::string_view kVXMSVGImagePasteboardType = "public.svg-image";
// The system's standard plain string type.
inline constexpr std::string_view kVXMPlainStringPasteboardType = "public.utf8-plain-text";

class VXMPasteboard {
 public:
  virtual ~VXMPasteboard() = default;
  // Clears the pasteboard and declares these (type, text) entries, in order.
  virtual void clearAndWrite(const std::vector<std::pair<std::string, std::string>>& entries) = 0;
  // The text under a type, or none.
  virtual std::optional<std::string> stringForType(std::string_view type) const = 0;
};

class VXMMemoryPasteboard final : public VXMPasteboard {
 public:
  void clearAndWrite(const std::vector<std::pair<std::string, std::string>>& entries) override;
  std::optional<std::string> stringForType(std::string_view type) const override;
  // The declared types, in order.
  std::vector<std::string> types() const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// Writes the SVG text under the elements and SVG image types, and the plain
// text (the SVG text when none) under the plain string type.
void writeSVGToPasteboard(VXMPasteboard& pasteboard, const std::string& svg,
                          const std::optional<std::string>& plainText);

// The SVG text to paste, first match wins: the elements type when not empty;
// the SVG image type, then the plain string, when it contains "<svg"; else none.
std::optional<std::string> pasteboardSVGText(const VXMPasteboard& pasteboard);
