// Small scanners over raw SVG text, shared by the text preparation and export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tolvendi/code_point.h"

namespace svgscene {

// Appends the UTF-8 bytes of code point cp (U+FFFD for a surrogate or a value
// above U+10FFFF).
using tolvendi::append_utf8;

// A CSS escape at s[p], a backslash: one to six hexadecimal digits (and one
// blank after them) stand for that character (U+FFFD for 0, a surrogate or a
// value above U+10FFFF), any other character but a line break for itself.
// Appends it to out and returns where the escape ends; returns p, appending
// nothing, where the backslash ends the text or stands before a line break.
size_t read_css_escape(std::string_view s, size_t p, std::string& out);

// True when `literal` is empty, or when text[offset..] begins with it.
bool starts_with_at(std::string_view text, size_t offset, std::string_view literal);

// One attribute of a start tag as written, with its offsets in the text.
struct TagAttribute {
  std::string name;
  std::string value;       // as written, not decoded
  size_t begin = 0;        // first byte of the name
  size_t end = 0;          // after the closing quote / unquoted value / bare name
  size_t valueBegin = 0;   // inside the quotes for a quoted value; 0 without '='
  size_t valueEnd = 0;     // at the closing quote when there is one; 0 without '='
  bool hasValue = false;   // an '=' followed
  bool quoted = false;     // the value began with a single or double quote
};

// Reads the attributes of one start tag between `begin` and `end`, appending
// one record per attribute in source order. Separators are tab, LF, FF, CR,
// space and '/'; a stray '=' or '>' where a name would start is skipped; a
// quoted value without its closing quote runs to `end`. Offsets count from
// the start of the whole text.
void scan_tag_attributes(std::string_view text, size_t begin, size_t end,
                         std::vector<TagAttribute>& out);

}  // namespace svgscene
