// The pasteboard port: what documents and engines write and read on the
// system pasteboard, as (type, text) entries. The app installs the Qt adapter
// (app/pasteboard/); VXMMemoryPasteboard keeps it in memory for tests and
// headless modes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
