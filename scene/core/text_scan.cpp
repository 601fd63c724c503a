/*
 * Scans text by byte offset, without changing it, and appends what it finds to the caller's
 * output. The escape reader returns the offset to resume from, and the attribute scanner moves
 * forward on every pass, so malformed input cannot stall it.
 */
#include "scene/core/text_scan.h"

#include <algorithm>
#include <cctype>

#include "scene/core/node.h"

namespace svgscene {

size_t read_css_escape(std::string_view s, size_t p, std::string& out) {
  if (p + 1 >= s.size() || s[p + 1] == '\n' || s[p + 1] == '\r' || s[p + 1] == '\f') return p;
  size_t e = p + 1;
  uint32_t cp = 0;
  // Six digits at most, so cp cannot overflow. For "\41 b" it becomes 4 * 16 + 1 = 65, and "A" is
  // appended.
  while (e < s.size() && e < p + 7 && std::isxdigit(static_cast<unsigned char>(s[e]))) {
    const char h = s[e++];
    cp = cp * 16 + uint32_t(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
  }
  // No digit was read. One byte is copied; the rest of a multi-byte character is left at the
  // returned offset.
  if (e == p + 1) {
    out += s[e];
    return e + 1;
  }
  if (e < s.size() && (s[e] == ' ' || s[e] == '\t' || s[e] == '\n' || s[e] == '\r' || s[e] == '\f')) ++e;
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  append_utf8(out, cp);
  return e;
}

bool starts_with_at(std::string_view text, size_t offset, std::string_view literal) {
  if (literal.empty()) return true;
  // substr throws when the offset lies past the end.
  if (offset >= text.size()) return false;
  return text.substr(offset).starts_with(literal);
}

void scan_tag_attributes(std::string_view text, size_t begin, size_t end,
                         std::vector<TagAttribute>& out) {
  end = std::min(end, text.size());
  size_t p = begin;
  while (p < end) {
    while (p < end && (is_xml_space(text[p]) || text[p] == '/')) ++p;
    if (p >= end) break;
    size_t ns = p;
    while (p < end && !is_xml_space(text[p]) && text[p] != '/' && text[p] != '=' && text[p] != '>')
      ++p;
    if (p == ns) {
      ++p;  // an empty name skips one byte
      continue;
    }
    TagAttribute a;
    a.name.assign(text.data() + ns, p - ns);
    a.begin = ns;
    a.end = p;
    size_t q = p;
    while (q < end && is_xml_space(text[q])) ++q;
    if (q < end && text[q] == '=') {
      ++q;
      while (q < end && is_xml_space(text[q])) ++q;
      a.hasValue = true;
      if (q >= end) {
        a.valueBegin = a.valueEnd = a.end = q;
      } else if (text[q] == '"' || text[q] == '\'') {
        char qc = text[q];
        size_t vs = q + 1;
        size_t ve = vs;
        while (ve < end && text[ve] != qc) ++ve;
        // With x="10" at offset 0, valueBegin is 3, valueEnd 5 and end 6.
        a.valueBegin = vs;
        a.valueEnd = ve;
        a.end = ve < end ? ve + 1 : end;
        a.quoted = true;
      } else {
        size_t vs = q;
        size_t ve = vs;
        while (ve < end && !is_xml_space(text[ve]) && text[ve] != '>') ++ve;
        a.valueBegin = vs;
        a.valueEnd = ve;
        a.end = ve;
      }
      a.value.assign(text.data() + a.valueBegin, a.valueEnd - a.valueBegin);
    }
    // After a bare name this is the name's end, and the blanks behind it are skipped again as
    // separators.
    p = a.end;
    out.push_back(std::move(a));
  }
}

}  // namespace svgscene
