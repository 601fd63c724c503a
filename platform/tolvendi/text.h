// Conveniences on text, bytes, paths, collections and colours.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvendi {

class TLBundle;

// MD5 (RFC 1321) of the bytes, as 32 lower-case hexadecimal digits.
std::string md5_hash(std::string_view text);

// text without Unicode white space and line breaks at either end. Invalid
// UTF-8 at an end stops the trimming there.
std::string trim(std::string_view text);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string to_base64(std::string_view bytes);

// The bytes text decodes to as strict standard Base64 (length a multiple of
// four, padding only at the end, nothing outside the alphabet), when they are
// valid UTF-8; none otherwise.
std::optional<std::string> from_base64(std::string_view text);

// The localized text for key. No translation tables ship yet: it answers
// default_value.
std::string tl_localized(std::string_view key, std::optional<std::string_view> table, const TLBundle& bundle,
                         std::string_view default_value, std::string_view comment);

// Whether path names a folder itself (a symbolic link to one is not); false
// when it cannot be looked at.
bool is_directory(const std::filesystem::path& path);

// The name of the character encoding the bytes most likely use (ICU's
// detection, no hints), e.g. "UTF-8" or "ISO-8859-1"; none for no bytes or
// when nothing is detected.
std::optional<std::string> stringEncoding(std::string_view bytes);

// The element at index when it is one of the collection's indices, else none.
template <class Collection>
auto xsafe(const Collection& c, std::size_t index) -> std::optional<typename Collection::value_type> {
  if (index >= std::size(c)) return std::nullopt;
  return *std::next(std::begin(c), static_cast<std::ptrdiff_t>(index));
}

// An sRGB colour, components 0 to 1.
struct TLColor {
  double red, green, blue, alpha;
};

// Red, green and blue each drawn uniformly from the closed range 0 to 1; alpha 1.
TLColor random_color();

}  // namespace tolvendi
