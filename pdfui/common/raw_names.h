// Names of an enumeration's values kept as one table of (value, name) pairs:
// the name of a value, and the value a stored name reads back as.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vxm::pdfui {

template <class E>
struct VXMNamedValue {
  E value;
  const char* name;
};

// The name of `value` in `table`, `fallback` when the table lacks it.
template <class E, size_t N>
std::string nameOfValue(const VXMNamedValue<E> (&table)[N], E value, const char* fallback) {
  for (const VXMNamedValue<E>& entry : table)
    if (entry.value == value) return entry.name;
  return fallback;
}

// The value named `name` in `table` (matched exactly), none when no entry is.
template <class E, size_t N>
std::optional<E> valueOfName(const VXMNamedValue<E> (&table)[N], std::string_view name) {
  for (const VXMNamedValue<E>& entry : table)
    if (name == entry.name) return entry.value;
  return std::nullopt;
}

}  // namespace vxm::pdfui
