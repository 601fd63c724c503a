// A UUID, the identity of a synced document: written in its canonical form
// (36 characters, upper-case hexadecimal in groups of 8-4-4-4-12), read in
// either letter case; anything else does not parse.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vsync {

struct UUID {
  std::array<std::uint8_t, 16> bytes{};

  // A new random (version 4) UUID.
  static UUID random();
  static std::optional<UUID> parse(std::string_view text);
  std::string uuidString() const;

  auto operator<=>(const UUID&) const = default;
};

}  // namespace vsync
