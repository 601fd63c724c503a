// The names an enumeration's values are stored or shown under, read from one
// table that names each value once. A value the table lacks reads as the
// table's first name.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

template <class E>
using VXMNamedValue = std::pair<E, std::string_view>;

template <class E, std::size_t N>
constexpr std::string_view vxmNameIn(const VXMNamedValue<E> (&table)[N], E value) {
  for (const auto& [v, name] : table)
    if (v == value) return name;
  return table[0].second;
}

// The value of exactly that name, none for any other text.
template <class E, std::size_t N>
constexpr std::optional<E> vxmValueNamedIn(const VXMNamedValue<E> (&table)[N], std::string_view name) {
  for (const auto& [v, n] : table)
    if (n == name) return v;
  return std::nullopt;
}
