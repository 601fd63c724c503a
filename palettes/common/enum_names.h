// The names an enumeration's values are stored or shown under: each value
// once, the first the fallback for a value not listed. Plain C++.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace vxm::palettes {

template <class E, std::size_t N>
struct VXMEnumNames {
  std::array<std::pair<E, const char*>, N> names;

  // The value named `text`, or none.
  constexpr std::optional<E> value(std::string_view text) const {
    for (const auto& [v, name] : names)
      if (text == name) return v;
    return std::nullopt;
  }

  constexpr const char* name(E value) const {
    for (const auto& [v, name] : names)
      if (v == value) return name;
    return names[0].second;
  }
};

}  // namespace vxm::palettes
