#include "scene/core/prepare.h"

#include <algorithm>
#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "scene/core/css_color_names.h"
#include "scene/core/local_href.h"
#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/text_scan.h"

namespace svgscene {

namespace {

const std::unordered_set<std::string_view>& supported_properties() {
  static const std::unordered_set<std::string_view> props = {
      "fill",           "stroke",         "stroke-width",     "stroke-linecap",
      "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset",
      "opacity",        "fill-opacity",   "stroke-opacity",   "fill-rule",
      "clip-rule",      "font-family",    "font-size",        "font-weight",
      "font-style",     "letter-spacing", "text-anchor",      "baseline-shift",
      "font-variation-settings", "font-stretch", "mix-blend-mode", "stop-color",
      "stop-opacity",   "display",        "visibility",
      // Effects and markers, which editors write in their style sheets as
      // often as paints (a clip path or a blur on a class).
      "filter",         "clip-path",      "mask",             "marker",
      "marker-start",   "marker-mid",     "marker-end",       "color",
      // The rest of what the renderer reads as a presentation attribute: a
      // sheet that sets them means them as much as it means its paints.
      "paint-order",    "vector-effect",  "overflow",         "image-rendering",
      "text-decoration", "word-spacing",  "writing-mode",     "text-orientation",
      "dominant-baseline", "alignment-baseline", "font-variant", "font-kerning", "white-space", "font-variant-caps",
      "kerning",        "text-transform", "transform",        "transform-origin", "transform-box", "mask-type",
      "flood-color",    "flood-opacity",  "lighting-color",   "color-interpolation-filters",
      // The font shorthand, isolation and background-color, properties with no
      // attribute of their own: they are written into the "style" attribute.
      "font",           "isolation",      "background-color"};
  return props;
}

// ---- step 0: the text's encoding -------------------------------------------

enum class Encoding { Utf8, Ascii, Utf16Le, Utf16Be, Latin1, Windows1252, Other, Unsupported };

// The name an XML declaration gives its encoding, in lower case unless asked
// as written; empty when there is no declaration or it names none.
std::string declared_encoding(std::string_view t, bool lower = true) {
  if (t.substr(0, 5) != "<?xml") return std::string();
  const std::string_view decl = t.substr(0, t.find("?>"));
  const size_t e = decl.find("encoding");
  if (e == std::string_view::npos) return std::string();
  size_t q = decl.find_first_of("\"'", e);
  if (q == std::string_view::npos) return std::string();
  const size_t close = decl.find(decl[q], q + 1);
  std::string name(decl.substr(q + 1, close == std::string_view::npos ? 0 : close - q - 1));
  for (char& c : name)
    if (lower && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name;
}

// True for a name the C library converts from (its iconv).
bool iconv_reads(const std::string& name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// True when the C library writes "<?xml" in the named encoding as the same
// five bytes (or writes nothing in it, and so cannot tell).
bool writes_ascii_as_ascii(const std::string& name) {
  iconv_t cd = iconv_open(name.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return true;
  char in[] = "<?xml";
  char out[32];
  char* from = in;
  char* to = out;
  size_t inLeft = 5, outLeft = sizeof out;
  const bool converted = iconv(cd, &from, &inLeft, &to, &outLeft) != size_t(-1) &&
                         iconv(cd, nullptr, nullptr, &to, &outLeft) != size_t(-1);
  iconv_close(cd);
  return converted && inLeft == 0 && to - out == 5 && std::memcmp(out, "<?xml", 5) == 0;
}

// The encoding a byte order mark, the first bytes of "<?xml" in UTF-16, or
// the XML declaration's "encoding" names; UTF-8 without a declaration. A
// declared name the C library does not convert from is Unsupported.
Encoding text_encoding(std::string_view t, size_t& skip) {
  skip = 0;
  auto at = [&](size_t i) { return i < t.size() ? static_cast<unsigned char>(t[i]) : 0x100u; };
  if (at(0) == 0xFF && at(1) == 0xFE) return skip = 2, Encoding::Utf16Le;
  if (at(0) == 0xFE && at(1) == 0xFF) return skip = 2, Encoding::Utf16Be;
  if (at(0) == '<' && at(1) == 0 && at(2) != 0x100u && at(3) == 0) return Encoding::Utf16Le;
  if (at(0) == 0 && at(1) == '<' && at(2) == 0) return Encoding::Utf16Be;
  const std::string name = declared_encoding(t);
  if (name.empty() || name == "utf-8" || name == "utf8") return Encoding::Utf8;
  if (name == "iso-8859-1" || name == "iso_8859-1" || name == "latin1" || name == "l1" || name == "iso8859-1")
    return Encoding::Latin1;
  if (name == "windows-1252" || name == "cp1252") return Encoding::Windows1252;
  // Bytes that read "<?xml" one to a character are in no encoding of two or
  // four bytes a unit, whatever the declaration says.
  if (name.rfind("utf-16", 0) == 0 || name.rfind("utf-32", 0) == 0 || name.rfind("ucs-", 0) == 0 ||
      name.rfind("ucs2", 0) == 0 || name.rfind("ucs4", 0) == 0 || name == "utf-7" || name == "utf7")
    return Encoding::Utf8;
  // ASCII is UTF-8's, read as it stands.
  if (name == "us-ascii" || name == "ascii" || name == "iso-646.irv:1991") return Encoding::Ascii;
  if (!iconv_reads(name)) return Encoding::Unsupported;
  // So are they in no encoding, of any other name, that writes "<?xml"
  // otherwise (wider units, a byte order mark, EBCDIC).
  return writes_ascii_as_ascii(name) ? Encoding::Other : Encoding::Utf8;
}

// Bytes in a declared encoding read into UTF-8 by the C library; a byte it
// cannot read becomes U+FFFD.
std::string iconv_to_utf8(std::string_view text, const std::string& name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  out.resize(text.size() * 2 + 16);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  size_t done = 0;
  while (true) {
    char* to = out.data() + done;
    size_t toLeft = out.size() - done;
    const size_t n = iconv(cd, inLeft ? &in : nullptr, &inLeft, &to, &toLeft);
    done = out.size() - toLeft;
    if (n != size_t(-1) && inLeft == 0) break;
    if (n == size_t(-1) && errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    if (n == size_t(-1)) {  // EILSEQ, or EINVAL at a sequence cut short at the end
      out.resize(done);
      append_utf8(out, 0xFFFD);
      done = out.size();
      out.resize(done + inLeft * 2 + 16);
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (inLeft == 0) break;
    }
  }
  out.resize(done);
  iconv_close(cd);
  return out;
}

// Text in another encoding than UTF-8 is read into UTF-8 (ASCII as it
// stands), its declaration then naming UTF-8 (so that what is written back
// says what it is). Text in
// an encoding this system cannot read is not read at all: its bytes drawn
// as UTF-8 would be garbage.
void transcode_to_utf8(std::string& text, PrepareResult& r) {
  size_t skip = 0;
  const Encoding enc = text_encoding(text, skip);
  if (enc == Encoding::Utf8) return;
  if (enc == Encoding::Unsupported) {
    r.unsupportedEncoding = declared_encoding(text, false);
    r.warnings.push_back("unsupported encoding: " + r.unsupportedEncoding + ", nothing read");
    text.clear();
    r.changed = true;
    return;
  }
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  if (enc == Encoding::Ascii) {
    // The bytes stand; the declaration must name UTF-8 all the same, or a
    // character an edit brings saves as bytes no ASCII reader reads.
    out = text;
  } else if (enc == Encoding::Other) {
    out = iconv_to_utf8(text, declared_encoding(text));
  } else if (enc == Encoding::Utf16Le || enc == Encoding::Utf16Be) {
    const bool le = enc == Encoding::Utf16Le;
    auto unit = [&](size_t i) -> uint32_t {
      const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
      return le ? uint32_t(a | b << 8) : uint32_t(b | a << 8);
    };
    for (size_t i = skip; i + 1 < text.size(); i += 2) {
      uint32_t u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < text.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
        i += 2;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        u = 0xFFFD;
      }
      append_utf8(out, u);
    }
  } else {
    // The bytes 0x80-0x9F of windows-1252 (five of them unassigned).
    static constexpr uint16_t k1252[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                           0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    for (const char ch : text) {
      const auto b = static_cast<unsigned char>(ch);
      if (b < 0x80) out += ch;
      else append_utf8(out, enc == Encoding::Windows1252 && b < 0xA0 ? k1252[b - 0x80] : b);
    }
  }
  // The declaration names UTF-8 now.
  if (out.compare(0, 5, "<?xml") == 0) {
    const size_t end = out.find("?>");
    const size_t e = out.find("encoding");
    if (e != std::string::npos && e < end) {
      const size_t q = out.find_first_of("\"'", e);
      const size_t close = q == std::string::npos ? q : out.find(out[q], q + 1);
      if (close != std::string::npos && close < end) out.replace(q + 1, close - q - 1, "UTF-8");
    }
  }
  text = std::move(out);
  r.changed = true;
}

// ---- step 1: document type declaration and entities ------------------------

void expand_entities(std::string& text, PrepareResult& r) {
  size_t d = text.find("<!DOCTYPE");
  if (d == std::string::npos) return;
  size_t q = d + 9;
  int depth = 0;
  bool subset = false;
  size_t end = std::string::npos;
  for (; q < text.size(); ++q) {
    char c = text[q];
    if (c == '[') {
      ++depth;
      subset = true;
    } else if (c == ']') {
      if (depth > 0) --depth;
    } else if (c == '>' && depth == 0) {
      end = q + 1;
      break;
    }
  }
  if (!subset) return;
  if (end == std::string::npos) end = text.size();
  std::string_view decl(text.data() + d, end - d);

  std::unordered_map<std::string, std::string> table;
  size_t at = 0;
  while ((at = decl.find("<!ENTITY", at)) != std::string_view::npos) {
    size_t p = at + 8;
    at = p;
    while (p < decl.size() && is_xml_space(decl[p])) ++p;
    size_t ns = p;
    while (p < decl.size() && !is_xml_space(decl[p])) ++p;
    std::string name(decl.substr(ns, p - ns));
    while (p < decl.size() && is_xml_space(decl[p])) ++p;
    if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\'')) continue;
    char qc = decl[p];
    size_t vs = p + 1;
    size_t ve = decl.find(qc, vs);
    if (ve == std::string_view::npos) ve = decl.size();
    // The first declaration of a name is the binding one.
    table.emplace(std::move(name), std::string(decl.substr(vs, ve - vs)));
  }

  std::string without = text.substr(0, d) + text.substr(end);
  if (table.empty()) {
    text = std::move(without);
    r.doctypeRemoved = true;
    r.changed = true;
    return;
  }

  // A replacement text is read again for the references it holds ("&a;een"
  // under a = "gr" is "green"): each entity's text is resolved once, its
  // references first. A reference into a loop stays as written. The output
  // is bounded so that a small file cannot expand without limit.
  const size_t limit = without.size() + kMaxEntityGrowth;
  int32_t expanded = 0;
  {
    std::unordered_map<std::string, char> state;  // 1 resolving, 2 resolved
    size_t total = 0;                              // bytes of all resolved texts
    std::function<void(const std::string&, int)> resolve = [&](const std::string& name, int depth) {
      std::string& value = table[name];
      state[name] = 1;
      std::string done;
      size_t i = 0;
      while (i < value.size() && !r.entityLimitReached) {
        const size_t amp = value.find('&', i);
        const size_t semi = amp == std::string::npos ? amp : value.find(';', amp + 1);
        if (semi == std::string::npos || semi - amp > 41) {
          done.append(value, i, amp == std::string::npos ? std::string::npos : amp + 1 - i);
          i = amp == std::string::npos ? value.size() : amp + 1;
          continue;
        }
        done.append(value, i, amp - i);
        const std::string ref = value.substr(amp + 1, semi - amp - 1);
        auto it = table.find(ref);
        const char st = it == table.end() ? 0 : state[ref];
        if (it != table.end() && st == 0 && depth < 64) resolve(ref, depth + 1);
        const bool over = it != table.end() && (state[ref] != 2 || ++expanded > kMaxEntityExpansions ||
                                                total + done.size() + it->second.size() > limit);
        if (it == table.end() || st == 1 || over) {
          if (it != table.end() && st != 1 && !r.entityLimitReached) {
            r.entityLimitReached = true;
            r.warnings.push_back("entity expansion limit reached: entities left unexpanded");
          }
          done.append(value, amp, semi + 1 - amp);
        } else {
          done += table[ref];
        }
        i = semi + 1;
      }
      total += done.size();
      value = std::move(done);
      state[name] = 2;
    };
    std::vector<std::string> names;
    names.reserve(table.size());
    for (const auto& [name, value] : table) names.push_back(name);
    for (const std::string& name : names)
      if (state[name] == 0) resolve(name, 0);
    if (r.entityLimitReached) return;  // text, declaration included, stays as it was
    expanded = 0;
  }
  std::string out;
  out.reserve(without.size());
  size_t i = 0;
  while (i < without.size()) {
    size_t amp = without.find('&', i);
    if (amp == std::string::npos) {
      out.append(without, i, std::string::npos);
      break;
    }
    out.append(without, i, amp - i);
    // The name has at most 39 bytes: look no further for its ';', so text
    // full of '&' without ';' costs one pass, not one pass per '&'.
    const size_t window = std::min(without.size(), amp + 41);
    const void* sc = std::memchr(without.data() + amp + 1, ';', window - amp - 1);
    const size_t semi = sc ? size_t(static_cast<const char*>(sc) - without.data()) : std::string::npos;
    if (semi != std::string::npos) {
      auto it = table.find(without.substr(amp + 1, semi - amp - 1));
      if (it != table.end()) {
        if (expanded >= kMaxEntityExpansions || out.size() + it->second.size() > limit) {
          r.entityLimitReached = true;
          r.warnings.push_back("entity expansion limit reached: entities left unexpanded");
          return;  // text, declaration included, stays as it was
        }
        out += it->second;
        ++expanded;
        i = semi + 1;
        continue;
      }
    }
    out += '&';
    i = amp + 1;
  }
  text = std::move(out);
  r.entitiesExpanded = expanded;
  r.doctypeRemoved = true;
  r.changed = true;
}

// ---- step 2: element scan --------------------------------------------------

bool media_applies(std::string_view list, bool& tested);

struct ElementRecord {
  std::string name;
  size_t lt = 0;
  size_t after = 0;
  size_t insert = 0;
  std::vector<TagAttribute> attrs;
  int parent = -1;          // index of the element holding it; -1 at the top
  bool firstChild = false;  // no element stands before it in its parent
  bool lastChild = false;   // no element follows it in its parent
  int prev = -1;            // index of the element just before it in its parent; -1 for none
  int position = 1;         // its place among its parent's elements, from 1
  int fromEnd = 1;          // the same counted from its parent's last element
  int typePosition = 1;     // its place among its parent's elements of its name, from 1
  int typeFromEnd = 1;      // the same counted from the last of them
  bool empty = true;        // holds neither elements nor text (comments aside)
  // The values among attrs that hold references ("&#9;", "&amp;"), decoded:
  // selectors test the values, not how they are written.
  std::vector<std::pair<size_t, std::string>> decoded;
};

struct StyleBlock {
  size_t lt = 0;
  size_t after = 0;
  std::string sheet;
};

// The text a style element holds: its character data with references
// decoded ("g &gt; rect"), and its CDATA sections as written, all of them in
// order; comments and processing instructions are none of it.
std::string element_text(std::string_view body) {
  std::string out;
  size_t i = 0;
  while (i < body.size()) {
    const size_t lt = body.find('<', i);
    const std::string_view plain = body.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i);
    if (plain.find('&') == std::string_view::npos) out.append(plain);
    else out += decode_entities(plain);
    if (lt == std::string_view::npos) break;
    auto past = [&](std::string_view end, size_t from) {
      const size_t e = body.find(end, from);
      return e == std::string_view::npos ? body.size() : e + end.size();
    };
    if (starts_with_at(body, lt, "<![CDATA[")) {
      const size_t ce = body.find("]]>", lt + 9);
      out.append(body.substr(lt + 9, ce == std::string_view::npos ? std::string_view::npos : ce - lt - 9));
      i = ce == std::string_view::npos ? body.size() : ce + 3;
    } else if (starts_with_at(body, lt, "<!--")) {
      i = past("-->", lt + 4);
    } else if (starts_with_at(body, lt, "<?")) {
      i = past("?>", lt + 2);
    } else {
      i = past(">", lt + 1);  // a tag inside the sheet: its text counts, not the tag
    }
  }
  return out;
}

// A sheet's "type": CSS when empty or "text/css" in any case, parameters
// after it ("text/css; charset=utf-8") aside.
bool names_css(std::string_view value) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  size_t b = 0, e = value.size();
  while (b < e && blank(value[b])) ++b;
  for (size_t i = b; i < e; ++i)
    if (value[i] == ';') e = i;
  while (e > b && blank(value[e - 1])) --e;
  std::string type;
  for (size_t i = b; i < e; ++i) {
    const char c = value[i];
    type += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return type.empty() || type == "text/css";
}

// The hrefs of the xml-stylesheet instructions before the root element
// that bring in a CSS sheet for a screen, in order: of type text/css or
// none, not alternate, for media that apply.
std::vector<std::string> stylesheet_instructions(std::string_view t) {
  std::vector<std::string> hrefs;
  size_t p = 0;
  while (p < t.size()) {
    const size_t lt = t.find('<', p);
    if (lt == std::string_view::npos) break;
    if (starts_with_at(t, lt, "<!--")) {
      const size_t e = t.find("-->", lt + 4);
      if (e == std::string_view::npos) break;
      p = e + 3;
    } else if (starts_with_at(t, lt, "<?")) {
      const size_t e = t.find("?>", lt + 2);
      if (e == std::string_view::npos) break;
      p = e + 2;
      const std::string_view target = "<?xml-stylesheet";
      if (!starts_with_at(t, lt, target) || lt + target.size() >= e || !is_xml_space(t[lt + target.size()]))
        continue;
      std::vector<TagAttribute> attrs;
      scan_tag_attributes(t, lt + target.size(), e, attrs);
      std::string href;
      bool css = true, alternate = false, media = true;
      for (const TagAttribute& a : attrs) {
        if (!a.hasValue) continue;
        const std::string value = decode_entities(a.value);
        if (a.name == "href") href = value;
        else if (a.name == "type") css = names_css(value);
        else if (a.name == "alternate") alternate = value == "yes";
        else if (a.name == "media") {
          bool tested = false;
          media = media_applies(value, tested);
        }
      }
      if (!href.empty() && css && !alternate && media) hrefs.push_back(std::move(href));
    } else if (starts_with_at(t, lt, "<!")) {
      // The document type declaration, its internal subset included.
      int depth = 0;
      size_t q = lt + 2;
      for (; q < t.size(); ++q) {
        if (t[q] == '[') ++depth;
        else if (t[q] == ']' && depth > 0) --depth;
        else if (t[q] == '>' && depth == 0) break;
      }
      p = q + 1;
    } else {
      break;  // the root element: instructions after it bring in nothing
    }
  }
  return hrefs;
}

// An outside sheet's href joined to the href of the sheet that imports it
// (its folder), "." and "name/.." steps taken out; an href with a scheme
// or an absolute path stands as written.
std::string join_sheet_href(std::string_view from, std::string_view href) {
  const std::string_view trimmed = trim_xml_space(href);
  if (trimmed.empty() || trimmed[0] == '/' || has_url_scheme(trimmed)) return std::string(trimmed);
  const size_t slash = from.substr(0, from.find_first_of("?#")).rfind('/');
  std::string joined = slash == std::string_view::npos ? std::string() : std::string(from.substr(0, slash + 1));
  if (has_url_scheme(joined)) return joined + std::string(trimmed);
  joined += trimmed;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= joined.size()) {
    size_t e = joined.find('/', i);
    if (e == std::string::npos) e = joined.size();
    std::string part = joined.substr(i, e - i);
    i = e + 1;
    if (part == "." || part.empty()) continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") parts.pop_back();
    else parts.push_back(std::move(part));
  }
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
  return out;
}

// With `records` false only the style blocks are gathered (the cheap first
// look that most documents end with).
void scan_elements(std::string_view t, std::vector<ElementRecord>& elements,
                   std::vector<StyleBlock>& styles, bool records) {
  const size_t n = t.size();
  size_t p = 0;
  // The elements open at p, how many element children each has so far and
  // the last of them (as the top level's in `topLast`).
  std::vector<int> open, children, lastKid;
  int topLast = -1;
  while (p < n) {
    // Text in an element: it is not :empty.
    auto holds_content = [&] {
      if (records && !open.empty() && open.back() >= 0) elements[size_t(open.back())].empty = false;
    };
    if (t[p] != '<') {
      size_t lt = t.find('<', p);
      if (lt == std::string::npos) break;
      holds_content();
      p = lt;
      continue;
    }
    auto skip_to = [&](std::string_view marker, size_t from) -> bool {
      size_t e = t.find(marker, from);
      if (e == std::string::npos) return false;
      p = e + marker.size();
      return true;
    };
    if (starts_with_at(t, p, "<!--")) {
      if (!skip_to("-->", p + 4)) return;
    } else if (starts_with_at(t, p, "<![CDATA[")) {
      holds_content();
      if (!skip_to("]]>", p + 9)) return;
    } else if (starts_with_at(t, p, "<?")) {
      if (!skip_to("?>", p + 2)) return;
    } else if (starts_with_at(t, p, "<!")) {
      int depth = 0;
      size_t q = p + 2;
      for (; q < n; ++q) {
        if (t[q] == '[') {
          ++depth;
        } else if (t[q] == ']') {
          if (depth > 0) --depth;
        } else if (t[q] == '>' && depth == 0) {
          break;
        }
      }
      if (q >= n) return;
      p = q + 1;
    } else if (starts_with_at(t, p, "</")) {
      if (!open.empty()) {
        open.pop_back();
        children.pop_back();
        lastKid.pop_back();
      }
      if (!skip_to(">", p + 2)) return;
    } else {
      size_t q = p + 1;
      while (q < n && !is_xml_space(t[q]) && t[q] != '/' && t[q] != '>') ++q;
      if (q >= n) return;
      size_t name_end = q;
      char quote = 0;
      for (; q < n; ++q) {
        char c = t[q];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (q >= n) return;
      size_t g = q;
      bool self_closing = g > p + 1 && t[g - 1] == '/';
      bool is_style = local_name(std::string_view(t).substr(p + 1, name_end - p - 1)) == "style";
      const int parent = open.empty() ? -1 : open.back();
      holds_content();
      const bool first = children.empty() || children.back() == 0;
      if (!children.empty()) ++children.back();
      int& sibling = lastKid.empty() ? topLast : lastKid.back();
      const int prev = sibling;
      sibling = static_cast<int>(elements.size());
      if (!self_closing) {
        open.push_back(static_cast<int>(elements.size()));
        children.push_back(0);
        lastKid.push_back(-1);
      }
      if (!records && !is_style) {
        // Not recorded: what it holds is of no element that is.
        if (!self_closing) open.back() = -1;
        p = g + 1;
        continue;
      }
      ElementRecord rec;
      rec.parent = parent;
      rec.firstChild = first;
      rec.prev = prev;
      rec.position = prev >= 0 && size_t(prev) < elements.size() ? elements[size_t(prev)].position + 1 : 1;
      rec.name = t.substr(p + 1, name_end - p - 1);
      rec.lt = p;
      rec.after = g + 1;
      rec.insert = self_closing ? g - 1 : g;
      if (rec.insert < name_end) rec.insert = name_end;
      scan_tag_attributes(t, name_end, rec.insert, rec.attrs);
      for (size_t i = 0; i < rec.attrs.size(); ++i)
        if (rec.attrs[i].value.find('&') != std::string::npos)
          rec.decoded.emplace_back(i, decode_entities(rec.attrs[i].value));
      p = g + 1;
      elements.push_back(std::move(rec));
      if (is_style && !self_closing) {
        StyleBlock sb;
        sb.lt = elements.back().lt;
        // Its end tag has its own name, a prefix included ("</svg:style>").
        const std::string endTag = "</" + elements.back().name;
        size_t close = t.find(endTag, p);
        while (close != std::string::npos && close + endTag.size() < n && t[close + endTag.size()] != '>' &&
               !is_xml_space(t[close + endTag.size()]))
          close = t.find(endTag, close + 1);
        if (close == std::string::npos) {
          sb.after = n;
        } else {
          sb.sheet = element_text(std::string_view(t.data() + p, close - p));
          size_t gt = t.find('>', close + endTag.size());
          sb.after = gt == std::string::npos ? n : gt + 1;
        }
        // A sheet in another language than CSS ("type" other than text/css,
        // in any case) applies no rules; the block goes as any other.
        for (const TagAttribute& a : elements.back().attrs)
          if (a.name == "type" && a.hasValue) {
            if (!names_css(a.value)) sb.sheet.clear();
          } else if (a.name == "media" && a.hasValue) {
            // A sheet for other media than a screen (media="print").
            bool tested = false;
            if (!media_applies(a.value, tested)) sb.sheet.clear();
          } else if (const std::string_view qn = elements.back().name;
                     qn.find(':') != std::string_view::npos && a.name.size() > 6 &&
                     a.name.compare(0, 6, "xmlns:") == 0 &&
                     std::string_view(a.name).substr(6) == qn.substr(0, qn.find(':')) &&
                     a.value != "http://www.w3.org/2000/svg") {
            // A style element of another namespace than SVG's, its prefix
            // declared on it, is no sheet.
            sb.sheet.clear();
          }
        // The sheet and its end tag are passed over here, so the element
        // is closed here: what follows is its sibling, not its child.
        p = sb.after;
        open.pop_back();
        children.pop_back();
        lastKid.pop_back();
        styles.push_back(std::move(sb));
      }
    }
  }
}

// ---- step 3: style sheets --------------------------------------------------

// One compound selector: a type (empty or "*": any), an id, classes,
// attribute tests, the structural pseudo-classes (":first-child",
// ":last-child", ":only-child", ":nth-child()", ":nth-last-child()", their
// "-of-type" forms and ":root") and ":not()" of a list of complex selectors.
struct AttrTest {
  std::string name;
  char op = 0;  // 0 present, '=' equal, '~' one of the words, '^' prefix, '$' suffix, '*' part, '|' dash
  std::string value;
  bool anyCase = false;  // "[name=value i]": ASCII letters compared without case
  bool anyNamespace = false;  // "[*|name]": an attribute of that local name, of any prefix
};

// A test of an element's place among its parent's elements: ":nth-child(an+b)",
// counted from the end (":nth-last-child") or among the elements of its own
// name (":nth-of-type", ":nth-last-of-type").
struct PlaceTest {
  int a = 0, b = 1;
  bool fromEnd = false;
  bool ofType = false;
};

struct Selector;

struct Compound {
  std::string type;
  std::string id;
  std::vector<std::string> classes;
  std::vector<AttrTest> attrs;
  bool firstChild = false;
  bool lastChild = false;
  bool root = false;  // ":root": the document's outermost element
  bool empty = false;  // ":empty"
  bool link = false;   // ":link", ":any-link"
  std::vector<std::string> langs;  // ":lang()", each of them
  std::vector<PlaceTest> places;
  std::vector<Selector> negations;  // ":not(...)": none of them may match
  bool never = false;  // of a namespace other than SVG's: matches no element
};

// The namespace prefixes a sheet's "@namespace" rules declare, each with its
// name; the one without a prefix (the default) under "".
using SheetNamespaces = std::map<std::string, std::string, std::less<>>;

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

// A complex selector: compounds left to right, each after the first joined
// to the one before it by a combinator (' ' descendant, '>' child, '+' next
// sibling, '~' later sibling).
struct Selector {
  std::vector<Compound> compounds;
  std::vector<char> combinators;
  int specificity = 0;
  // Of the last compound (the element itself), for filing the rule.
  const std::string& type() const { return compounds.back().type; }
  const std::string& id() const { return compounds.back().id; }
  const std::vector<std::string>& classes() const { return compounds.back().classes; }
};

struct Rule {
  std::vector<Selector> selectors;
  std::vector<std::pair<std::string, std::string>> decls;
  int order = 0;
};

bool selector_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// Where the CSS string whose quote stands at s[open] ends: at the same quote
// not escaped by a backslash ("a\"b" is one string); npos when it never does.
size_t css_string_end(std::string_view s, size_t open) {
  for (size_t i = open + 1; i < s.size(); ++i) {
    if (s[i] == '\\') ++i;
    else if (s[i] == s[open]) return i;
  }
  return std::string_view::npos;
}

// The characters a CSS string or value spells: each escape read as
// read_css_escape reads it; a backslash before a line break is dropped with
// it (a string continued on the next line).
std::string css_unescaped(std::string_view v) {
  if (v.find('\\') == std::string_view::npos) return std::string(v);
  std::string out;
  for (size_t i = 0; i < v.size();) {
    if (v[i] != '\\') {
      out += v[i++];
      continue;
    }
    const size_t e = read_css_escape(v, i, out);
    if (e != i) {
      i = e;
    } else {
      i += v.compare(i, 3, "\\\r\n") == 0 ? 3 : 2;
    }
  }
  return out;
}

// A name of a selector at s[p] (a type, an id, a class), its escapes read:
// a backslash before one to six hexadecimal digits (and one blank after
// them) stands for that character, before any other character for itself.
// Advances p past it; empty when no name starts there.
std::string read_name(std::string_view s, size_t& p) {
  std::string out;
  while (p < s.size()) {
    const char c = s[p];
    if (c == '\\') {
      const size_t e = read_css_escape(s, p, out);
      if (e == p) break;
      p = e;
    } else if (selector_name_char(c) && c != ':') {
      out += c;
      ++p;
    } else {
      break;
    }
  }
  return out;
}

// The argument of ":nth-child": "odd", "even", or an+b with either part
// left out ("2n+1", "-n+3", "n", "4"); false when it is none of these.
bool read_nth(std::string_view arg, PlaceTest& t) {
  std::string k;
  for (char ch : arg)
    if (!is_xml_space(ch)) k += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  if (k == "odd") {
    t.a = 2, t.b = 1;
    return true;
  }
  if (k == "even") {
    t.a = 2, t.b = 0;
    return true;
  }
  auto read_int = [](std::string_view v, int& out) {
    if (v.empty() || v.size() > 9) return false;
    size_t i = v[0] == '+' || v[0] == '-' ? 1 : 0;
    if (i == v.size()) return false;
    int n = 0;
    for (size_t j = i; j < v.size(); ++j) {
      if (v[j] < '0' || v[j] > '9') return false;
      n = n * 10 + (v[j] - '0');
    }
    out = v[0] == '-' ? -n : n;
    return true;
  };
  const size_t n = k.find('n');
  if (n == std::string::npos) {
    t.a = 0;
    return read_int(k, t.b);
  }
  const std::string_view as = std::string_view(k).substr(0, n), bs = std::string_view(k).substr(n + 1);
  if (as.empty() || as == "+") t.a = 1;
  else if (as == "-") t.a = -1;
  else if (!read_int(as, t.a)) return false;
  t.b = 0;
  return bs.empty() || ((bs[0] == '+' || bs[0] == '-') && read_int(bs, t.b));
}

bool read_compound(std::string_view s, size_t& p, Compound& c, int& ids, int& others, int& types,
                   const SheetNamespaces& ns);

bool read_selector(std::string_view part, Selector& sel, const SheetNamespaces& ns);

constexpr int kMaxNegationNesting = 16;

// A pseudo-class at s[p] (":"): the structural ones and ":not()" of a
// list of complex selectors; false for any other.
bool read_pseudo(std::string_view s, size_t& p, Compound& c, int& ids, int& others, int& types,
                 const SheetNamespaces& ns) {
  size_t e = p + 1;
  while (e < s.size() && selector_name_char(s[e]) && s[e] != ':') ++e;
  std::string name(s.substr(p + 1, e - p - 1));
  for (char& ch : name)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  std::string_view arg;
  bool hasArg = false;
  if (e < s.size() && s[e] == '(') {
    size_t close = e;
    for (int depth = 0; close < s.size(); ++close)
      if (s[close] == '(') ++depth;
      else if (s[close] == ')' && --depth == 0) break;
    if (close >= s.size()) return false;
    arg = trim_xml_space(s.substr(e + 1, close - e - 1));
    hasArg = true;
    e = close + 1;
  }
  if (!hasArg && (name == "first-child" || name == "last-child" || name == "only-child")) {
    c.firstChild = c.firstChild || name != "last-child";
    c.lastChild = c.lastChild || name != "first-child";
    ++others;
  } else if (!hasArg && (name == "first-of-type" || name == "last-of-type" || name == "only-of-type")) {
    // The first (or last) of its name: the 1st counted from that side.
    if (name != "last-of-type") c.places.push_back(PlaceTest{0, 1, false, true});
    if (name != "first-of-type") c.places.push_back(PlaceTest{0, 1, true, true});
    ++others;
  } else if (!hasArg && name == "root") {
    c.root = true;
    ++others;
  } else if (!hasArg && name == "empty") {
    c.empty = true;
    ++others;
  } else if (!hasArg && (name == "link" || name == "any-link")) {
    c.link = true;
    ++others;
  } else if (hasArg && name == "lang") {
    // One range, an identifier or a string.
    std::string_view range = arg;
    if (range.size() >= 2 && (range.front() == '"' || range.front() == '\'') && range.back() == range.front())
      range = range.substr(1, range.size() - 2);
    if (range.empty() || range.find_first_of(" \t\n\r,()") != std::string_view::npos) return false;
    c.langs.emplace_back(range);
    ++others;
  } else if (hasArg && (name == "nth-child" || name == "nth-last-child" || name == "nth-of-type" ||
                        name == "nth-last-of-type")) {
    PlaceTest t;
    if (!read_nth(arg, t)) return false;
    t.fromEnd = name.find("last") != std::string::npos;
    t.ofType = name.find("of-type") != std::string::npos;
    c.places.push_back(t);
    ++others;
  } else if (hasArg && name == "not") {
    // A list of complex selectors inside, none of which may match the
    // element; it counts as the most specific of them does. Negations
    // nest a few deep at most: the reading recurses.
    static thread_local int nesting = 0;
    if (nesting >= kMaxNegationNesting) return false;
    struct Nest {
      Nest() { ++nesting; }
      ~Nest() { --nesting; }
    } nest;
    int best = 0;
    size_t from = 0;
    while (from <= arg.size()) {
      // The list's commas, not those inside parentheses.
      size_t comma = from;
      for (int depth = 0; comma < arg.size() && (depth > 0 || arg[comma] != ','); ++comma)
        depth += arg[comma] == '(' ? 1 : arg[comma] == ')' ? -1 : 0;
      const std::string_view one = trim_xml_space(arg.substr(from, comma - from));
      from = comma + 1;
      Selector inner;
      if (one.empty() || !read_selector(one, inner, ns)) return false;
      best = std::max(best, inner.specificity);
      c.negations.push_back(std::move(inner));
    }
    ids += best / 10000;
    others += best / 100 % 100;
    types += best % 100;
  } else {
    return false;
  }
  p = e;
  return true;
}

// Reads one compound selector from s at p; false on anything else.
bool read_compound(std::string_view s, size_t& p, Compound& c, int& ids, int& others, int& types,
                   const SheetNamespaces& ns) {
  const size_t start = p;
  // The type (or "*"), with a namespace prefix before a "|" ("svg|rect",
  // "*|rect", "|rect"): the prefix must be declared, "*" is any namespace
  // and none before the bar no namespace, which no element here is in.
  auto read_type = [&](bool& universal) {
    universal = p < s.size() && s[p] == '*';
    if (universal) {
      ++p;
      return std::string();
    }
    return read_name(s, p);
  };
  bool universal = false;
  std::string type = read_type(universal);
  bool prefixed = false;
  if (p < s.size() && s[p] == '|' && (p + 1 >= s.size() || s[p + 1] != '=')) {
    prefixed = true;
    if (!universal) {
      if (type.empty()) {
        c.never = true;
      } else {
        auto it = ns.find(type);
        if (it == ns.end()) return false;
        if (it->second != kSvgNamespace) c.never = true;
      }
    }
    ++p;
    type = read_type(universal);
    if (type.empty() && !universal) return false;
  }
  if (!prefixed && (universal || !type.empty())) {
    // A declared default namespace holds for type and universal selectors.
    auto it = ns.find(std::string_view());
    if (it != ns.end() && it->second != kSvgNamespace) c.never = true;
  }
  if (!type.empty()) {
    c.type = std::string(local_name(type));
    ++types;
  }
  while (p < s.size()) {
    const char k = s[p];
    if (k == '#' || k == '.') {
      size_t e = p + 1;
      std::string name = read_name(s, e);
      if (name.empty()) return false;
      if (k == '#') {
        if (!c.id.empty() && c.id != name) return false;
        c.id = std::move(name);
        ++ids;
      } else {
        c.classes.push_back(std::move(name));
        ++others;
      }
      p = e;
    } else if (k == '[') {
      // The "]" that closes the test, not one inside its quoted value.
      size_t close = p + 1;
      while (close < s.size() && s[close] != ']') {
        if (s[close] == '"' || s[close] == '\'') close = css_string_end(s, close);
        if (close == std::string_view::npos) return false;
        ++close;
      }
      if (close >= s.size()) return false;
      std::string_view body = trim_xml_space(s.substr(p + 1, close - p - 1));
      AttrTest t;
      const size_t eq = body.find('=');
      if (eq == std::string_view::npos) {
        t.name = std::string(body);
      } else {
        size_t nameEnd = eq;
        if (eq > 0 && std::string_view("~^$*|").find(body[eq - 1]) != std::string_view::npos) {
          t.op = body[eq - 1];
          nameEnd = eq - 1;
        } else {
          t.op = '=';
        }
        t.name = std::string(trim_xml_space(body.substr(0, nameEnd)));
        std::string_view v = trim_xml_space(body.substr(eq + 1));
        // A closing " i" (or " s") after the value asks for letters compared
        // without (or with) case.
        if (v.size() >= 2 && is_xml_space(v[v.size() - 2]) &&
            (v.back() == 'i' || v.back() == 'I' || v.back() == 's' || v.back() == 'S')) {
          t.anyCase = v.back() == 'i' || v.back() == 'I';
          v = trim_xml_space(v.substr(0, v.size() - 1));
        }
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && css_string_end(v, 0) == v.size() - 1)
          v = v.substr(1, v.size() - 2);
        t.value = css_unescaped(v);
      }
      // "*|name" names the attribute in any namespace, "|name" in none.
      if (t.name.size() > 2 && t.name.compare(0, 2, "*|") == 0) {
        t.name.erase(0, 2);
        t.anyNamespace = true;
      } else if (t.name.size() > 1 && t.name[0] == '|') {
        t.name.erase(0, 1);
      }
      if (t.name.empty()) return false;
      c.attrs.push_back(std::move(t));
      ++others;
      p = close + 1;
    } else if (k == ':') {
      if (!read_pseudo(s, p, c, ids, others, types, ns)) return false;
    } else {
      break;
    }
  }
  return p > start;
}

bool read_selector(std::string_view part, Selector& sel, const SheetNamespaces& ns) {
  const std::string_view s = trim_xml_space(part);
  size_t p = 0;
  int ids = 0, others = 0, types = 0;
  while (true) {
    Compound c;
    if (!read_compound(s, p, c, ids, others, types, ns)) return false;
    sel.compounds.push_back(std::move(c));
    size_t q = p;
    while (q < s.size() && is_xml_space(s[q])) ++q;
    if (q >= s.size()) break;
    char comb = ' ';
    if (s[q] == '>' || s[q] == '+' || s[q] == '~') {
      comb = s[q];
      ++q;
      while (q < s.size() && is_xml_space(s[q])) ++q;
    } else if (q == p) {
      return false;  // a character no selector holds
    }
    sel.combinators.push_back(comb);
    p = q;
  }
  sel.specificity = ids * 10000 + others * 100 + types;
  return true;
}

// Whether a name starts at "i", as the name of an at-rule after its "@": a
// letter, "_", a character past ASCII or an escape, or "-" before one of
// those or another "-".
bool at_keyword_follows(std::string_view sheet, size_t i) {
  auto starts_name = [&](size_t k) {
    if (k >= sheet.size()) return false;
    const unsigned char c = static_cast<unsigned char>(sheet[k]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80) return true;
    return c == '\\' && k + 1 < sheet.size() && sheet[k + 1] != '\n' && sheet[k + 1] != '\r' && sheet[k + 1] != '\f';
  };
  if (i < sheet.size() && sheet[i] == '-') return (i + 1 < sheet.size() && sheet[i + 1] == '-') || starts_name(i + 1);
  return starts_name(i);
}

// The offset just after the at-rule that starts at "at": after its ";" when
// it has no block, else after the "}" that closes its block (blocks inside
// it counted); the end of the sheet when it never ends. Quoted strings are
// passed over whole, and a ";" inside parentheses ("url(data:...;base64,...)")
// ends nothing.
size_t at_rule_end(std::string_view sheet, size_t at) {
  int depth = 0, parens = 0;
  for (size_t i = at + 1; i < sheet.size(); ++i) {
    const char c = sheet[i];
    if (c == '"' || c == '\'') {
      const size_t q = css_string_end(sheet, i);
      if (q == std::string_view::npos) return sheet.size();
      i = q;
    } else if (c == '(') {
      ++parens;
    } else if (c == ')' && parens > 0) {
      --parens;
    } else if (c == ';' && depth == 0 && parens == 0) {
      return i + 1;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && depth > 0) {
      if (--depth == 0) return i + 1;
    }
  }
  return sheet.size();
}

// Whether a media query list applies to a drawing shown on a screen: one of
// its queries names the media type all or screen (or none), with "only"
// allowed before it, and tests no media feature (the size of the window the
// drawing will be shown in is not known here); "not" turns a query over.
// Sets `tested` when a query tests a feature (and so was not taken).
bool media_applies(std::string_view list, bool& tested) {
  tested = false;
  size_t s = 0;
  while (s <= list.size()) {
    size_t c = list.find(',', s);
    if (c == std::string_view::npos) c = list.size();
    std::string q;
    for (char ch : trim_xml_space(list.substr(s, c - s)))
      q += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    s = c + 1;
    bool negated = false;
    if (q.rfind("only ", 0) == 0) q = std::string(trim_xml_space(std::string_view(q).substr(5)));
    if (q.rfind("not ", 0) == 0) {
      negated = true;
      q = std::string(trim_xml_space(std::string_view(q).substr(4)));
    }
    if (q.find('(') != std::string::npos) {
      tested = true;
      continue;
    }
    const bool screen = q.empty() || q == "all" || q == "screen";
    if (screen != negated) return true;
  }
  return false;
}

// The offset of the "}" that closes the block opened at sheet[open] (blocks
// inside it counted, quoted strings passed over whole); npos when it never
// closes.
size_t block_close(std::string_view sheet, size_t open) {
  int depth = 0;
  for (size_t i = open; i < sheet.size(); ++i) {
    const char c = sheet[i];
    if (c == '"' || c == '\'') {
      const size_t q = css_string_end(sheet, i);
      if (q == std::string_view::npos) return std::string_view::npos;
      i = q;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The offset just after the parenthesised group opened at t[open], or npos.
size_t group_end(std::string_view t, size_t open) {
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (t[i] == '(') ++depth;
    else if (t[i] == ')' && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// Whether an "@supports" condition holds: "(property: value)" holds for a
// property this reader applies, "not", "and" and "or" combine conditions in
// parentheses; anything else (a selector() test, an unknown form) does not.
bool supports_condition(std::string_view cond, int depth = 0) {
  cond = trim_xml_space(cond);
  if (cond.empty() || depth > 16) return false;
  auto lower_word = [](std::string_view w) {
    std::string out(w);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return out;
  };
  if (cond.size() > 4 && lower_word(cond.substr(0, 3)) == "not" && (is_xml_space(cond[3]) || cond[3] == '('))
    return !supports_condition(cond.substr(3), depth + 1);
  // Terms in parentheses joined by one kind of operator.
  std::vector<std::string_view> terms;
  std::string op;
  size_t p = 0;
  while (p < cond.size()) {
    if (cond[p] != '(') return false;
    const size_t e = group_end(cond, p);
    if (e == std::string_view::npos) return false;
    terms.push_back(cond.substr(p + 1, e - p - 2));
    p = e;
    while (p < cond.size() && is_xml_space(cond[p])) ++p;
    if (p >= cond.size()) break;
    size_t w = p;
    while (w < cond.size() && !is_xml_space(cond[w]) && cond[w] != '(') ++w;
    const std::string word = lower_word(cond.substr(p, w - p));
    if ((word != "and" && word != "or") || (!op.empty() && op != word)) return false;
    op = word;
    p = w;
    while (p < cond.size() && is_xml_space(cond[p])) ++p;
  }
  if (terms.empty()) return false;
  bool any = false, all = true;
  for (std::string_view t : terms) {
    const std::string_view inner = trim_xml_space(t);
    bool holds;
    if (!inner.empty() && (inner[0] == '(' || lower_word(inner.substr(0, 3)) == "not")) {
      holds = supports_condition(inner, depth + 1);
    } else {
      const size_t colon = inner.find(':');
      holds = colon != std::string_view::npos && !trim_xml_space(inner.substr(colon + 1)).empty() &&
              supported_properties().count(lower_word(trim_xml_space(inner.substr(0, colon)))) != 0;
    }
    any = any || holds;
    all = all && holds;
  }
  return op == "or" ? any : all;
}

// A selector that no reading of CSS takes, as opposed to one this reader
// does not follow: it holds a character no selector may.
bool selector_is_malformed(std::string_view part) {
  // (Inside a quoted attribute value any character may stand.)
  for (size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '"' || c == '\'') {
      const size_t q = css_string_end(part, i);
      if (q == std::string_view::npos) return true;
      i = q;
    } else if (std::string_view("!@%?;{}").find(c) != std::string_view::npos) {
      return true;
    }
  }
  // The pseudo-classes and pseudo-elements CSS defines, drawn here or not:
  // any other name voids the rule, as a class or an id that starts with no
  // name ("..x", "#1", "a.") does. Vendor names ("-x-...") count as known.
  static const std::unordered_set<std::string_view> classes = {
      "first-child", "last-child", "only-child", "first-of-type", "last-of-type", "only-of-type", "root",
      "empty", "nth-child", "nth-last-child", "nth-of-type", "nth-last-of-type", "not", "is", "where", "has",
      "lang", "dir", "link", "any-link", "local-link", "visited", "hover", "active", "focus", "focus-within",
      "focus-visible", "target", "target-within", "scope", "checked", "disabled", "enabled", "default",
      "indeterminate", "valid", "invalid", "in-range", "out-of-range", "required", "optional", "read-only",
      "read-write", "placeholder-shown", "defined", "fullscreen", "playing", "paused", "current", "past",
      "future", "host", "host-context",
      // pseudo-elements CSS 2 wrote with one colon
      "before", "after", "first-line", "first-letter"};
  static const std::unordered_set<std::string_view> elements = {
      "before", "after", "first-line", "first-letter", "selection", "marker", "placeholder", "backdrop",
      "cue", "slotted", "part", "file-selector-button", "grammar-error", "spelling-error", "target-text",
      "highlight"};
  auto name_start = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' || c == '\\' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  char quote = 0;
  int brackets = 0, parens = 0;
  for (size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '\\') ++i;
    else if (c == '[') ++brackets;
    else if (c == ']') brackets -= brackets > 0;
    else if (c == '(') ++parens;
    else if (c == ')') parens -= parens > 0;
    else if (brackets > 0) continue;
    else if (c == '.' || c == '#') {
      if (i + 1 >= part.size() || !name_start(part[i + 1])) return true;
    } else if (c == ':' && parens == 0) {
      const bool element = i + 1 < part.size() && part[i + 1] == ':';
      size_t b = i + 1 + element, e = b;
      while (e < part.size() && selector_name_char(part[e]) && part[e] != ':') ++e;
      std::string name(part.substr(b, e - b));
      for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
      if (name.empty()) return true;
      if (name[0] != '-' && !(element ? elements : classes).count(name)) return true;
      i = e - 1;
    }
  }
  return false;
}

// Outside sheets being read: the reader, the hrefs of the sheets that
// import the one being read, the last its own (empty for a style element),
// how many the reader has been asked for and whether one was skipped past
// that bound.
struct SheetImports {
  const SheetReader* reader = nullptr;
  std::vector<std::string> chain;
  int asked = 0;
  bool pastBound = false;
};

void read_sheet(std::string_view text, std::vector<Rule>& rules, int& order, PrepareResult& r,
                SheetNamespaces& ns, int depth = 0, SheetImports* imports = nullptr);

// The outside sheet an href names, its rules read in their place in the
// order (its imports' first); skipped, with a warning, when it is not read,
// already being read (an import loop), imported too deep or past the
// bound of sheets read.
void read_outside_sheet(std::string_view href, std::vector<Rule>& rules, int& order, PrepareResult& r,
                        SheetImports& imports) {
  const std::string joined =
      join_sheet_href(imports.chain.empty() ? std::string_view() : std::string_view(imports.chain.back()), href);
  auto skip = [&](const char* why) { r.warnings.push_back(std::string(why) + ": " + joined.substr(0, 48)); };
  if (static_cast<int>(std::count_if(imports.chain.begin(), imports.chain.end(),
                                     [](const std::string& h) { return !h.empty(); })) >= kMaxSheetDepth)
    return skip("style sheet imported too deep, skipped");
  if (std::find(imports.chain.begin(), imports.chain.end(), joined) != imports.chain.end())
    return skip("style sheet importing itself, skipped");
  // Past the bound the sheets are skipped with one warning for them all.
  if (imports.asked >= kMaxSheetReads) {
    if (!imports.pastBound) skip("style sheets past the bound of sheets read, skipped");
    imports.pastBound = true;
    return;
  }
  ++imports.asked;
  std::optional<std::string> text = (*imports.reader)(joined);
  if (!text) return skip("style sheet not read");
  imports.chain.push_back(joined);
  SheetNamespaces own;
  read_sheet(*text, rules, order, r, own, 0, &imports);
  imports.chain.pop_back();
}

// "@import"'s href (of a url() or a string) and the media list after it.
bool read_import(std::string_view rest, std::string& href, std::string_view& media) {
  rest = trim_xml_space(rest);
  size_t end = 0;
  if (rest.size() > 4 && (rest.substr(0, 4) == "url(" || rest.substr(0, 4) == "URL(")) {
    end = rest.find(')');
    if (end == std::string_view::npos) return false;
    std::string_view inner = trim_xml_space(rest.substr(4, end - 4));
    if (inner.size() >= 2 && (inner[0] == '"' || inner[0] == '\'') && inner.back() == inner[0])
      inner = inner.substr(1, inner.size() - 2);
    href = std::string(inner);
    ++end;
  } else if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
    end = rest.find(rest[0], 1);
    if (end == std::string_view::npos) return false;
    href = std::string(rest.substr(1, end - 1));
    ++end;
  } else {
    return false;
  }
  media = trim_xml_space(rest.substr(end));
  return !href.empty();
}

void read_sheet(std::string_view text, std::vector<Rule>& rules, int& order, PrepareResult& r,
                SheetNamespaces& ns, int depth, SheetImports* imports) {
  // "@import" brings in a sheet only at the head of one ("@charset" before
  // it aside), never inside a block.
  bool atHead = depth == 0;
  auto is_at = [](std::string_view h, std::string_view name) {
    return h.size() > name.size() && h.substr(0, name.size()) == name &&
           (is_xml_space(h[name.size()]) || h[name.size()] == '"' || h[name.size()] == '\'');
  };
  // Comments are no part of a rule, wherever they stand (before a
  // declaration, inside a value; an unclosed one runs to the end).
  std::string uncommented;
  std::string_view sheet = text;
  if (text.find("/*") != std::string_view::npos) {
    for (size_t i = 0; i < text.size();) {
      if (starts_with_at(text, i, "/*")) {
        const size_t close = text.find("*/", i + 2);
        if (close == std::string_view::npos) break;
        i = close + 2;
        continue;
      }
      uncommented.push_back(text[i++]);
    }
    sheet = uncommented;
  }
  size_t p = 0;
  while (p < sheet.size()) {
    while (p < sheet.size() && is_xml_space(sheet[p])) ++p;
    if (p >= sheet.size()) break;
    // "<!--" and "-->" between rules are no part of any (CSS passes them
    // over, for sheets hidden from old readers).
    if (starts_with_at(sheet, p, "<!--") || starts_with_at(sheet, p, "-->")) {
      p += sheet[p] == '<' ? 4 : 3;
      continue;
    }
    if (starts_with_at(sheet, p, "/*")) {
      size_t e = sheet.find("*/", p + 2);
      p = e == std::string_view::npos ? sheet.size() : e + 2;
      continue;
    }
    if (sheet[p] == '@' && at_keyword_follows(sheet, p + 1)) {
      // An at-rule ends at its own ";" or with its block, nested blocks
      // included, so the rules after it still apply. An "@" before no name
      // is a character of a selector: what it starts runs to its block.
      const size_t end = at_rule_end(sheet, p);
      std::string_view head = sheet.substr(p, end - p);
      const size_t open = head.find_first_of(";{");
      head = trim_xml_space(head.substr(0, open));
      const bool block = open != std::string_view::npos && sheet[p + open] == '{';
      auto read_body = [&] {
        std::string_view body = sheet.substr(p + open + 1, end - (p + open + 1));
        if (!body.empty() && body.back() == '}') body.remove_suffix(1);
        read_sheet(body, rules, order, r, ns, depth + 1);
      };
      if (atHead && imports && imports->reader && is_at(head, "@import")) {
        std::string href;
        std::string_view media;
        bool tested = false;
        if (read_import(head.substr(7), href, media) && (media.empty() || media_applies(media, tested)))
          read_outside_sheet(href, rules, order, r, *imports);
        p = end;
        continue;
      }
      if (!is_at(head, "@import") && !is_at(head, "@charset")) atHead = false;
      // The rules of an "@media" block whose query fits a screen apply as if
      // written outside it (blocks nested a few deep).
      if (head.size() > 6 && head.substr(0, 6) == "@media" && is_xml_space(head[6]) && block && depth < 8) {
        bool tested = false;
        if (media_applies(head.substr(6), tested)) {
          read_body();
          p = end;
          continue;
        }
        if (!tested) {
          p = end;
          continue;
        }
      }
      // So do those of an "@supports" block whose condition holds.
      if (head.size() > 9 && head.substr(0, 9) == "@supports" && (is_xml_space(head[9]) || head[9] == '(') &&
          block && depth < 8) {
        if (supports_condition(head.substr(9))) read_body();
        p = end;
        continue;
      }
      // "@namespace [prefix] url(...)" or a string: a prefix for the
      // selectors of this sheet, or without one the default namespace.
      if (head.size() > 10 && head.substr(0, 10) == "@namespace" && is_xml_space(head[10]) && !block) {
        std::string_view rest = trim_xml_space(head.substr(10));
        std::string prefix;
        if (!rest.empty() && rest[0] != '"' && rest[0] != '\'' && rest.substr(0, 4) != "url(") {
          size_t e = 0;
          prefix = read_name(rest, e);
          rest = trim_xml_space(rest.substr(e));
        }
        if (rest.substr(0, 4) == "url(" && !rest.empty() && rest.back() == ')') rest = trim_xml_space(rest.substr(4, rest.size() - 5));
        if (rest.size() >= 2 && (rest[0] == '"' || rest[0] == '\'') && rest.back() == rest[0])
          rest = rest.substr(1, rest.size() - 2);
        ns[prefix] = std::string(rest);
        p = end;
        continue;
      }
      ++r.unsupported;
      r.warnings.push_back("unsupported at-rule skipped: " + std::string(head.substr(0, 24)));
      p = end;
      continue;
    }
    atHead = false;
    // The "{" that opens the rule's block, not one quoted in its selector
    // nor one inside a bracket or a parenthesis the selector opened: such a
    // group runs to its own closing character, and one that never closes
    // takes the rest of the sheet with it.
    size_t brace = p;
    std::string closers;
    while (brace < sheet.size() && (sheet[brace] != '{' || !closers.empty())) {
      const char ch = sheet[brace];
      if (ch == '"' || ch == '\'') brace = css_string_end(sheet, brace);
      if (brace == std::string_view::npos) break;
      if (ch == '\\') ++brace;
      else if (ch == '[' || ch == '(' || ch == '{') closers.push_back(ch == '[' ? ']' : ch == '(' ? ')' : '}');
      else if (!closers.empty() && ch == closers.back()) closers.pop_back();
      ++brace;
    }
    if (brace >= sheet.size()) break;
    std::string_view prelude = sheet.substr(p, brace - p);
    // The block ends at its own "}": braces inside it, in a value no
    // property here takes, are counted.
    size_t close = block_close(sheet, brace);
    std::string_view block = sheet.substr(
        brace + 1, close == std::string_view::npos ? std::string_view::npos : close - brace - 1);
    p = close == std::string_view::npos ? sheet.size() : close + 1;

    Rule rule;
    rule.order = order++;
    rule.decls = parse_declaration_block(block);
    bool any_usable = false, any_unusable = false, malformed = false;
    size_t s = 0;
    while (s <= prelude.size()) {
      // The list's commas, not those inside a pseudo-class's parentheses.
      size_t c = s;
      for (int parens = 0; c < prelude.size() && (prelude[c] != ',' || parens > 0); ++c)
        parens += prelude[c] == '(' ? 1 : prelude[c] == ')' && parens > 0 ? -1 : 0;
      std::string_view part = prelude.substr(s, c - s);
      s = c + 1;
      // A list with an empty member ("a,,b", "a,") is no selector list.
      if (trim_xml_space(part).empty()) {
        malformed = true;
        continue;
      }
      Selector sel;
      malformed = malformed || selector_is_malformed(part);
      if (read_selector(part, sel, ns)) {
        any_usable = true;
        rule.selectors.push_back(std::move(sel));
      } else {
        any_unusable = true;
      }
    }
    // A malformed selector makes its whole rule void.
    if (malformed) {
      any_usable = false;
      rule.selectors.clear();
    }
    ++r.rules;
    if (any_usable) ++r.rulesApplicable;
    if (any_unusable) {
      ++r.unsupported;
      std::string compact;
      for (char ch : prelude)
        if (!is_xml_space(ch)) compact += ch;
      r.warnings.push_back("unsupported selector left unapplied: " + compact.substr(0, 41));
    }
    if (!rule.selectors.empty() && !rule.decls.empty()) rules.push_back(std::move(rule));
  }
}

std::string escape_value(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      default: out += c;
    }
  }
  return out;
}

// ---- step 4: the cascade ---------------------------------------------------

// A declared value without its "!important" annotation ("!" and the word
// in any case, blanks allowed around them), and whether it had one.
std::string without_importance(std::string_view value, bool& important) {
  important = false;
  const size_t bang = value.rfind('!');
  if (bang == std::string_view::npos) return std::string(value);
  std::string word(trim_xml_space(value.substr(bang + 1)));
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (word != "important") return std::string(value);
  important = true;
  return std::string(trim_xml_space(value.substr(0, bang)));
}

// The value of an element's last attribute of a name; null without one.
const std::string* record_attr(const ElementRecord& el, std::string_view name) {
  for (size_t i = el.attrs.size(); i-- > 0;)
    if (el.attrs[i].name == name) {
      for (const auto& [at, value] : el.decoded)
        if (at == i) return &value;
      return &el.attrs[i].value;
    }
  return nullptr;
}

// ":lang(x)": the language the element's own or nearest ancestor's xml:lang
// (or lang) names is x, or x followed by "-" and more, letters of any case.
bool lang_matches(const std::vector<ElementRecord>& all, const ElementRecord& el, std::string_view range) {
  for (const ElementRecord* e = &el;;) {
    const std::string* lang = record_attr(*e, "xml:lang");
    if (!lang) lang = record_attr(*e, "lang");
    if (lang) {
      const std::string_view l = trim_xml_space(*lang);
      if (l.size() < range.size() || (l.size() > range.size() && l[range.size()] != '-')) return false;
      for (size_t i = 0; i < range.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(l[i])) != std::tolower(static_cast<unsigned char>(range[i])))
          return false;
      return !range.empty();
    }
    if (e->parent < 0 || size_t(e->parent) >= all.size()) return false;
    e = &all[size_t(e->parent)];
  }
}

bool has_word(std::string_view list, std::string_view word) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_xml_space(list[i])) ++i;
    const size_t b = i;
    while (i < list.size() && !is_xml_space(list[i])) ++i;
    if (i > b && list.substr(b, i - b) == word) return true;
  }
  return false;
}

bool selector_matches_from(const std::vector<ElementRecord>& elements, int i, const Selector& sel, size_t k,
                           int& budget);

// Whether element el of all matches the compound; the tries of the
// selectors in its ":not()" spend the budget of the selector it is part of.
bool compound_matches(const std::vector<ElementRecord>& all, const ElementRecord& el, const Compound& c,
                      int& budget) {
  if (c.never) return false;
  if (!c.type.empty() && c.type != local_name(el.name)) return false;
  if (!c.id.empty()) {
    const std::string* id = record_attr(el, "id");
    if (!id || *id != c.id) return false;
  }
  if (!c.classes.empty()) {
    const std::string* cl = record_attr(el, "class");
    for (const std::string& name : c.classes)
      if (!cl || !has_word(*cl, name)) return false;
  }
  for (const AttrTest& t : c.attrs) {
    const std::string* v = record_attr(el, t.name);
    if (!v && t.anyNamespace)
      for (size_t i = el.attrs.size(); i-- > 0 && !v;)
        if (local_name(el.attrs[i].name) == t.name) v = record_attr(el, el.attrs[i].name);
    if (!v) return false;
    std::string folded, foldedValue;
    if (t.anyCase) {
      auto fold = [](std::string_view in) {
        std::string out(in);
        for (char& ch : out)
          if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        return out;
      };
      folded = fold(*v);
      foldedValue = fold(t.value);
    }
    const std::string_view a = t.anyCase ? std::string_view(folded) : std::string_view(*v),
                           w = t.anyCase ? std::string_view(foldedValue) : std::string_view(t.value);
    const bool ok = t.op == 0     ? true
                    : t.op == '=' ? a == w
                    : t.op == '~' ? has_word(a, w)
                    : t.op == '^' ? !w.empty() && a.substr(0, w.size()) == w
                    : t.op == '$' ? !w.empty() && a.size() >= w.size() && a.substr(a.size() - w.size()) == w
                    : t.op == '*' ? !w.empty() && a.find(w) != std::string_view::npos
                                  : a == w || (a.size() > w.size() && a.substr(0, w.size()) == w && a[w.size()] == '-');
    if (!ok) return false;
  }
  if ((c.firstChild && !el.firstChild) || (c.lastChild && !el.lastChild)) return false;
  if (c.root && el.parent != -1) return false;
  if (c.empty && !el.empty) return false;
  // ":link": an "a" with a link; none is visited.
  if (c.link && (local_name(el.name) != "a" || (!record_attr(el, "href") && !record_attr(el, "xlink:href"))))
    return false;
  for (const std::string& range : c.langs)
    if (!lang_matches(all, el, range)) return false;
  for (const PlaceTest& t : c.places) {
    // The position is a*n + b for some n >= 0.
    const int place = t.ofType ? (t.fromEnd ? el.typeFromEnd : el.typePosition) : (t.fromEnd ? el.fromEnd : el.position);
    const int d = place - t.b;
    if (t.a == 0 ? d != 0 : (d % t.a != 0 || d / t.a < 0)) return false;
  }
  const int at = static_cast<int>(&el - all.data());
  for (const Selector& neg : c.negations)
    if (selector_matches_from(all, at, neg, neg.compounds.size() - 1, budget)) return false;
  return true;
}

// Compound k of the selector and those before it match element i and its
// ancestors as their combinators say.
// Tries of a compound against an element allowed for one selector and
// element: descendant and sibling combinators over a hostile tree could
// otherwise try every combination of ancestors and siblings.
constexpr int kMatchBudget = 100000;

bool selector_matches_from(const std::vector<ElementRecord>& elements, int i, const Selector& sel, size_t k,
                           int& budget) {
  if (--budget < 0 || !compound_matches(elements, elements[size_t(i)], sel.compounds[k], budget)) return false;
  if (k == 0) return true;
  const char comb = sel.combinators[k - 1];
  if (comb == '+' || comb == '~') {
    for (int b = elements[size_t(i)].prev; b >= 0; b = elements[size_t(b)].prev) {
      if (selector_matches_from(elements, b, sel, k - 1, budget)) return true;
      if (comb == '+') break;
    }
    return false;
  }
  for (int a = elements[size_t(i)].parent; a >= 0; a = elements[size_t(a)].parent) {
    if (selector_matches_from(elements, a, sel, k - 1, budget)) return true;
    if (comb == '>') break;
  }
  return false;
}

bool selector_matches(const std::vector<ElementRecord>& elements, int i, const Selector& sel) {
  int budget = kMatchBudget;
  return selector_matches_from(elements, i, sel, sel.compounds.size() - 1, budget);
}

// The properties the font shorthand sets (to their initial values when it
// does not name them).
bool font_shorthand_part(std::string_view name) {
  static constexpr std::string_view kParts[] = {"font-style",  "font-variant", "font-variant-caps",
                                                "font-weight", "font-stretch", "font-size",
                                                "font-family", "font-variation-settings", "font-kerning"};
  return std::find(std::begin(kParts), std::end(kParts), name) != std::end(kParts);
}

void cascade(const std::string& text, const std::vector<ElementRecord>& elements,
             const std::vector<Rule>& rules, std::vector<TextEdit>& edits, PrepareResult& r) {
  struct Winner {
    std::string prop;
    std::string value;
    bool important;
    int specificity;
    int order;
    int seq;  // the declaration's place in its rule
  };
  // Every usable selector needs its id, its first class or its type to
  // match, so rules are filed under those keys and an element only looks at
  // the rules filed under its own id, classes and type.
  std::unordered_map<std::string_view, std::vector<size_t>> by_id, by_class, by_type;
  std::vector<size_t> always;
  for (size_t i = 0; i < rules.size(); ++i) {
    for (const Selector& sel : rules[i].selectors) {
      if (!sel.id().empty())
        by_id[sel.id()].push_back(i);
      else if (!sel.classes().empty())
        by_class[sel.classes().front()].push_back(i);
      else if (!sel.type().empty())
        by_type[sel.type()].push_back(i);
      else
        always.push_back(i);
    }
  }
  std::vector<size_t> candidates;
  auto add = [&](const auto& map, std::string_view key) {
    auto it = map.find(key);
    if (it != map.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
  };

  for (const ElementRecord& el : elements) {
    std::string_view ln = local_name(el.name);
    if (ln == "style") continue;
    // The last attribute of a name counts.
    auto find_last = [&](std::string_view name) -> const TagAttribute* {
      for (size_t i = el.attrs.size(); i-- > 0;)
        if (el.attrs[i].name == name) return &el.attrs[i];
      return nullptr;
    };
    auto value_of = [&](std::string_view name) -> std::string_view {
      const TagAttribute* a = find_last(name);
      return a ? std::string_view(a->value) : std::string_view();
    };
    auto decoded_value = [&](std::string_view name) -> std::string_view {
      const std::string* v = record_attr(el, name);
      return v ? std::string_view(*v) : std::string_view();
    };
    std::string_view id = decoded_value("id");
    std::vector<std::string_view> classes;
    {
      std::string_view cl = decoded_value("class");
      size_t i = 0;
      while (i < cl.size()) {
        while (i < cl.size() && is_xml_space(cl[i])) ++i;
        size_t b = i;
        while (i < cl.size() && !is_xml_space(cl[i])) ++i;
        if (i > b) classes.push_back(cl.substr(b, i - b));
      }
    }
    // The properties the "style" attribute declares, and whether with
    // "!important".
    std::vector<std::pair<std::string, bool>> inline_props;
    if (find_last("style"))
      for (auto& [prop, value] : parse_declaration_block(value_of("style"))) {
        bool important = false;
        without_importance(value, important);
        auto at = std::find_if(inline_props.begin(), inline_props.end(),
                               [&name = prop](const auto& x) { return x.first == name; });
        if (at == inline_props.end()) inline_props.emplace_back(prop, important);
        else at->second = at->second || important;
      }

    candidates.assign(always.begin(), always.end());
    if (!id.empty()) add(by_id, id);
    for (std::string_view c : classes) add(by_class, c);
    add(by_type, ln);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::vector<Winner> winners;
    for (size_t ri : candidates) {
      const Rule& rule = rules[ri];
      int best = -1;
      for (const Selector& sel : rule.selectors) {
        if (!selector_matches(elements, static_cast<int>(&el - elements.data()), sel)) continue;
        best = std::max(best, sel.specificity);
      }
      if (best < 0) continue;
      int seq = -1;
      for (const auto& [prop, written] : rule.decls) {
        ++seq;
        // "!important" ranks the declaration above all that lack it; it is
        // no part of the value an attribute takes.
        bool important = false;
        const std::string value = without_importance(written, important);
        if (value.empty()) continue;
        auto w = std::find_if(winners.begin(), winners.end(),
                              [&name = prop](const Winner& x) { return x.prop == name; });
        if (w == winners.end()) {
          winners.push_back({prop, value, important, best, rule.order, seq});
        } else if (!(w->important > important ||
                     (w->important == important &&
                      (w->specificity > best || (w->specificity == best && w->order > rule.order))))) {
          w->value = value;
          w->important = important;
          w->specificity = best;
          w->order = rule.order;
          w->seq = seq;
        }
      }
    }

    int written = 0;
    std::string inserted, leading, overriding;
    auto escaped = [](const std::string& value) {
      return value.find_first_of("&<\"'") == std::string::npos ? value : escape_value(value);
    };
    auto declared_inline = [&](std::string_view name) {
      return std::any_of(inline_props.begin(), inline_props.end(), [&](const auto& x) { return x.first == name; });
    };
    // The font shorthand goes into the style, where it stands above the
    // attributes of the properties it sets. Those of them that the cascade
    // ranks above it (declared after it in its rule, or in a rule that wins)
    // follow it there.
    const auto fontAt = std::find_if(winners.begin(), winners.end(), [](const Winner& x) { return x.prop == "font"; });
    const Winner* font = fontAt != winners.end() && !declared_inline("font") ? &*fontAt : nullptr;
    auto ranks_above_font = [&](const Winner& w) {
      return std::tie(w.important, w.specificity, w.order, w.seq) >
             std::tie(font->important, font->specificity, font->order, font->seq);
    };
    auto follows_font = [&](const Winner& w) {
      return font && &w != font && font_shorthand_part(w.prop) && !declared_inline(w.prop) && ranks_above_font(w);
    };
    for (const Winner& w : winners) {
      std::string esc = escaped(w.value);
      auto in_style = std::find_if(inline_props.begin(), inline_props.end(),
                                   [&name = w.prop](const auto& x) { return x.first == name; });
      if (follows_font(w)) continue;
      if (&w == font) {
        // Before what the style declares itself, which beats the sheet; an
        // important one after it.
        std::string& into = font->important ? overriding : leading;
        into += ";font:" + esc;
        for (const Winner& part : winners)
          if (follows_font(part)) {
            into += ';' + part.prop + ':' + escaped(part.value);
            ++written;
          }
        ++written;
        continue;
      }
      // Properties with no attribute of their own go into the style.
      if ((w.prop == "font" || w.prop == "isolation" || w.prop == "background-color" || w.prop == "font-kerning" ||
           w.prop == "text-orientation" || w.prop == "transform-box") &&
          in_style == inline_props.end()) {
        overriding += ';' + w.prop + ':' + esc;
        ++written;
        continue;
      }
      if (in_style != inline_props.end()) {
        // The "style" attribute beats the sheet, unless the sheet's
        // declaration is important and its own is not: then the sheet's is
        // written after its own, where it replaces it.
        if (w.important && !in_style->second) {
          overriding += ';' + w.prop + ':' + esc;
          ++written;
        }
        continue;
      }
      if (const TagAttribute* found = find_last(w.prop)) {
        const TagAttribute& a = *found;
        if (!a.hasValue || a.value == esc) continue;
        const bool quoted = a.quoted;
        std::string rep = esc;
        // An unquoted value keeps its form unless the new value would end it
        // early (whitespace or ">"); then it is quoted so that it reads back.
        if (!quoted && rep.find_first_of(" \t\n\f\r>") != std::string::npos) rep = '"' + rep + '"';
        edits.push_back({a.valueBegin, a.valueEnd, std::move(rep)});
      } else {
        inserted += ' ' + w.prop + "=\"" + esc + '"';
      }
      ++written;
    }
    if (!inserted.empty()) edits.push_back({el.insert, el.insert, std::move(inserted)});
    if (!leading.empty() || !overriding.empty()) {
      const TagAttribute* st = find_last("style");
      if (!st) {
        edits.push_back({el.insert, el.insert, " style=\"" + (leading + overriding).substr(1) + '"'});
      } else if (st->quoted) {
        if (!leading.empty()) edits.push_back({st->valueBegin, st->valueBegin, leading.substr(1) + ';'});
        if (!overriding.empty()) edits.push_back({st->valueEnd, st->valueEnd, std::move(overriding)});
      }
    }
    r.attributesWritten += written;
    if (written > 0) ++r.elementsStyled;

    for (const TagAttribute& a : el.attrs) {
      if (a.name != "class") continue;
      size_t b = a.begin;
      if (b > 0 && is_xml_space(text[b - 1])) --b;
      edits.push_back({b, a.end, std::string()});
      ++r.classesRemoved;
    }
  }
}

}  // namespace

std::optional<std::string> css_transform_as_attribute(std::string_view value) {
  std::string v(trim_xml_space(value));
  for (char& c : v)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (v == "none") return std::string();
  std::string out;
  size_t i = 0;
  auto blank = [&](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (true) {
    while (i < v.size() && blank(v[i])) ++i;
    if (i >= v.size()) break;
    const size_t nameAt = i;
    while (i < v.size() && v[i] >= 'a' && v[i] <= 'z') ++i;
    const std::string name = v.substr(nameAt, i - nameAt);
    if (name.empty() || i >= v.size() || v[i] != '(') return std::nullopt;
    const size_t close = v.find(')', i);
    if (close == std::string::npos) return std::nullopt;
    // The arguments: numbers, each with the unit its place takes.
    std::vector<double> args;
    std::vector<std::string> units;
    size_t k = i + 1;
    while (k < close) {
      while (k < close && (blank(v[k]) || v[k] == ',')) ++k;
      if (k >= close) break;
      const char* b = v.c_str() + k;
      char* e = nullptr;
      const double x = std::strtod(b, &e);
      if (e == b || !std::isfinite(x)) return std::nullopt;
      k += size_t(e - b);
      const size_t u = k;
      while (k < close && ((v[k] >= 'a' && v[k] <= 'z') || v[k] == '%')) ++k;
      args.push_back(x);
      units.push_back(v.substr(u, k - u));
    }
    i = close + 1;
    auto length = [&](size_t n, double& x) {
      if (units[n] != "" && units[n] != "px") return false;
      x = args[n];
      return true;
    };
    auto angle = [&](size_t n, double& x) {
      const std::string& u = units[n];
      if (u == "" || u == "deg") x = args[n];
      else if (u == "rad") x = args[n] * 180 / M_PI;
      else if (u == "grad") x = args[n] * 0.9;
      else if (u == "turn") x = args[n] * 360;
      else return false;
      return true;
    };
    auto plain = [&](size_t n, double& x) {
      x = args[n];
      return units[n].empty();
    };
    auto num = [](double x) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.10g", x);
      return std::string(buf);
    };
    const size_t n = args.size();
    double a = 0, b = 0;
    std::string piece;
    if (name == "translate" && (n == 1 || n == 2) && length(0, a) && (n == 1 || length(1, b))) {
      piece = "translate(" + num(a) + " " + num(b) + ")";
    } else if ((name == "translatex" || name == "translatey") && n == 1 && length(0, a)) {
      piece = name == "translatex" ? "translate(" + num(a) + " 0)" : "translate(0 " + num(a) + ")";
    } else if (name == "scale" && (n == 1 || n == 2) && plain(0, a) && (n == 1 || plain(1, b))) {
      piece = "scale(" + num(a) + " " + num(n == 2 ? b : a) + ")";
    } else if ((name == "scalex" || name == "scaley") && n == 1 && plain(0, a)) {
      piece = name == "scalex" ? "scale(" + num(a) + " 1)" : "scale(1 " + num(a) + ")";
    } else if (name == "rotate" && n == 1 && angle(0, a)) {
      piece = "rotate(" + num(a) + ")";
    } else if ((name == "skewx" || name == "skewy") && n == 1 && angle(0, a)) {
      piece = (name == "skewx" ? "skewX(" : "skewY(") + num(a) + ")";
    } else if (name == "skew" && (n == 1 || n == 2) && angle(0, a) && (n == 1 || angle(1, b))) {
      piece = "matrix(1 " + num(std::tan(b * M_PI / 180)) + " " + num(std::tan(a * M_PI / 180)) + " 1 0 0)";
    } else if (name == "matrix" && n == 6) {
      piece = "matrix(";
      for (size_t m = 0; m < 6; ++m) {
        if (!units[m].empty()) return std::nullopt;
        piece += (m ? " " : "") + num(args[m]);
      }
      piece += ")";
    } else {
      return std::nullopt;
    }
    if (!out.empty()) out += ' ';
    out += piece;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

namespace {

// Whether a single lower-case word is no keyword of a text property (the
// properties whose values are all words, or words besides numbers and
// lengths). Properties not named here are left to their readers.
bool text_declaration_invalid(std::string_view property, std::string_view word) {
  static const std::unordered_map<std::string_view, std::vector<std::string_view>> kWords = {
      {"font-size",
       {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large", "xxx-large", "larger", "smaller",
        "math"}},
      {"font-weight", {"normal", "bold", "bolder", "lighter"}},
      {"font-style", {"normal", "italic", "oblique"}},
      {"font-stretch",
       {"normal", "ultra-condensed", "extra-condensed", "condensed", "semi-condensed", "semi-expanded", "expanded",
        "extra-expanded", "ultra-expanded"}},
      {"font-kerning", {"auto", "normal", "none"}},
      {"text-anchor", {"start", "middle", "end"}},
      {"letter-spacing", {"normal"}},
      {"word-spacing", {"normal"}},
      {"direction", {"ltr", "rtl"}},
      {"unicode-bidi", {"normal", "embed", "isolate", "bidi-override", "isolate-override", "plaintext"}},
      {"writing-mode",
       {"lr", "lr-tb", "rl", "rl-tb", "tb", "tb-rl", "horizontal-tb", "vertical-rl", "vertical-lr", "sideways-rl",
        "sideways-lr"}},
      {"baseline-shift", {"baseline", "sub", "super", "top", "center", "bottom"}},
      {"dominant-baseline",
       {"auto", "use-script", "no-change", "reset-size", "ideographic", "alphabetic", "hanging", "mathematical",
        "central", "middle", "text-after-edge", "text-before-edge", "text-top", "text-bottom"}},
      {"alignment-baseline",
       {"auto", "baseline", "before-edge", "text-before-edge", "middle", "central", "after-edge", "text-after-edge",
        "ideographic", "alphabetic", "hanging", "mathematical", "top", "center", "bottom", "text-top",
        "text-bottom"}},
      {"font-variant",
       {"normal", "none", "small-caps", "all-small-caps", "petite-caps", "all-petite-caps", "unicase", "titling-caps",
        "common-ligatures", "no-common-ligatures", "discretionary-ligatures", "no-discretionary-ligatures",
        "historical-ligatures", "no-historical-ligatures", "contextual", "no-contextual", "lining-nums",
        "oldstyle-nums", "proportional-nums", "tabular-nums", "diagonal-fractions", "stacked-fractions", "ordinal",
        "slashed-zero", "jis78", "jis83", "jis90", "jis04", "simplified", "traditional", "full-width",
        "proportional-width", "ruby", "sub", "super", "historical-forms"}},
  };
  if (property == "text-decoration")
    // The shorthand also takes a line style or a colour alone.
    return !find_css_named_color(word) &&
           !(word == "none" || word == "underline" || word == "overline" || word == "line-through" ||
             word == "blink" || word == "solid" || word == "double" || word == "dotted" || word == "dashed" ||
             word == "wavy" || word == "currentcolor" || word == "spelling-error" || word == "grammar-error");
  auto it = kWords.find(property);
  return it != kWords.end() && std::find(it->second.begin(), it->second.end(), word) == it->second.end();
}

// Whether a colour or paint value (lower case, trimmed) is plainly no value
// by its functions: a number or length where a colour or paint stands, a
// parenthesis left open or closed twice, an rgb() or hsl() run into what
// follows it ("rgb(0 0 0)x") or without three channels (and an optional
// alpha). The arguments themselves are left to the readers; a url() may run
// into its fallback colour ("url(#g)red"), as CSS tokens may.
bool colour_functions_invalid(std::string_view v) {
  if (v.empty()) return false;
  if ((v[0] >= '0' && v[0] <= '9') || v[0] == '.' || v[0] == '+' || v[0] == '-') return true;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  int depth = 0;
  size_t open = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '(') {
      if (depth++ == 0) open = i;
    } else if (c == ')') {
      if (depth == 0) return true;
      if (--depth > 0) continue;
      // The function's name: the letters before its parenthesis.
      size_t b = open;
      while (b > 0 && ((v[b - 1] >= 'a' && v[b - 1] <= 'z') || v[b - 1] == '-')) --b;
      const std::string_view name = v.substr(b, open - b);
      if (name != "rgb" && name != "rgba" && name != "hsl" && name != "hsla") continue;
      if (i + 1 < v.size() && !blank(v[i + 1])) return true;
      const std::string_view args = v.substr(open + 1, i - open - 1);
      size_t items = 0, commas = 0, slashes = 0;
      bool inItem = false;
      for (char a : args) {
        const bool sep = blank(a) || a == ',' || a == '/';
        if (a == ',') ++commas;
        if (a == '/') ++slashes;
        if (!sep && !inItem) ++items;
        inItem = !sep;
      }
      if (items < 3 || items > 4 || (commas > 0 && commas != items - 1) || slashes > 1 ||
          (commas == 0 && items == 4 && slashes != 1))
        return true;
    }
  }
  return depth != 0;
}

}  // namespace

bool css_declaration_invalid(std::string_view property, std::string_view value) {
  std::string v(trim_xml_space(value));
  for (char& c : v)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (const size_t bang = v.rfind('!'); bang != std::string::npos) {
    std::string_view word = trim_xml_space(std::string_view(v).substr(bang + 1));
    if (word == "important") v = std::string(trim_xml_space(std::string_view(v).substr(0, bang)));
  }
  if (v.empty()) return true;
  // A closing brace, bracket or parenthesis that nothing before it opened
  // ("red}" in a style attribute) is no part of any value.
  {
    std::string open;
    for (size_t i = 0; i < v.size(); ++i) {
      const char c = v[i];
      if (c == '\\') {
        ++i;
      } else if (c == '"' || c == '\'') {
        const size_t e = css_string_end(v, i);
        if (e == std::string_view::npos) break;
        i = e;
      } else if (c == '(' || c == '[' || c == '{') {
        open.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
      } else if (c == ')' || c == ']' || c == '}') {
        if (open.empty() || open.back() != c) return true;
        open.pop_back();
      }
    }
  }
  if (v == "inherit" || v == "initial" || v == "unset" || v == "revert" || v == "revert-layer") return false;
  // Only what is plainly no value of the property is judged: a hash that is
  // no colour, or a single word that is no keyword of it. Functions, lists
  // and references are left to the readers.
  auto one_word = [&] {
    for (char c : v)
      if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
    return true;
  };
  auto in = [&](std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), std::string_view(v)) != words.end();
  };
  const bool paint = property == "fill" || property == "stroke";
  if (paint || property == "color" || property == "stop-color" || property == "flood-color" ||
      property == "lighting-color") {
    if (v[0] == '#') {
      // The hash up to a blank (an ICC colour may follow it).
      const std::string_view hash = std::string_view(v).substr(1, v.find_first_of(" \t\n\r\f") - 1);
      const size_t n = hash.size();
      if (n != 3 && n != 4 && n != 6 && n != 8) return true;
      return !std::all_of(hash.begin(), hash.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    }
    // Words outside parentheses: a paint server's fallback after its url()
    // and an ICC colour after a colour may follow; anything else ("green
    // stroke:red", a declaration missing its ";") is no value.
    {
      int depth = 0;
      size_t words = 0, secondAt = std::string::npos;
      bool inWord = false;
      for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        const bool blank = depth == 0 && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f');
        if (!blank && !inWord && ++words == 2) secondAt = i;
        inWord = !blank;
      }
      if (words > 1 && !(paint && v.rfind("url(", 0) == 0) &&
          std::string_view(v).substr(secondAt).rfind("icc-color(", 0) != 0)
        return true;
    }
    if (colour_functions_invalid(v)) return true;
    // A url() names a paint server, which only fill and stroke take.
    if (!paint && v.find("url(") != std::string::npos) return true;
    if (!one_word()) return false;
    if (v == "currentcolor" || find_css_named_color(v)) return false;
    return !(paint && in({"none", "context-fill", "context-stroke"}));
  }
  // Numbers and lengths: each item a number with a unit of its kind or none.
  const bool length = property == "stroke-width" || property == "stroke-dashoffset";
  const bool fraction = property == "opacity" || property == "fill-opacity" || property == "stroke-opacity" ||
                        property == "stop-opacity" || property == "flood-opacity";
  if (length || fraction || property == "stroke-miterlimit" || property == "stroke-dasharray") {
    if (v.find('(') != std::string::npos) return false;  // calc() and the like, left to the readers
    if (property == "stroke-dasharray" && v == "none") return false;
    auto number = [&](std::string_view item) {
      size_t i = 0;
      const bool negative = !item.empty() && item[0] == '-';
      if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
      size_t digits = 0;
      while (i < item.size() && item[i] >= '0' && item[i] <= '9') ++i, ++digits;
      if (i < item.size() && item[i] == '.') {
        ++i;
        while (i < item.size() && item[i] >= '0' && item[i] <= '9') ++i, ++digits;
      }
      if (digits == 0) return false;
      if (i + 1 < item.size() && item[i] == 'e' &&
          ((item[i + 1] >= '0' && item[i + 1] <= '9') ||
           (i + 2 < item.size() && (item[i + 1] == '+' || item[i + 1] == '-') && item[i + 2] >= '0' &&
            item[i + 2] <= '9'))) {
        i += 2;
        while (i < item.size() && item[i] >= '0' && item[i] <= '9') ++i;
      }
      // A dash list takes no negative length.
      if (negative && property == "stroke-dasharray" &&
          item.substr(0, i).find_first_of("123456789") != std::string_view::npos)
        return false;
      const std::string_view unit = item.substr(i);
      if (unit.empty()) return true;
      if (unit == "%") return length || fraction || property == "stroke-dasharray";
      if (fraction || property == "stroke-miterlimit") return false;
      static constexpr std::string_view kUnits[] = {"px", "em", "ex", "ch", "rem", "vw", "vh", "vmin", "vmax",
                                                    "mm", "cm", "in", "pt", "pc", "q"};
      return std::find(std::begin(kUnits), std::end(kUnits), unit) != std::end(kUnits);
    };
    if (property != "stroke-dasharray") {
      if (v.find_first_of(" \t\n\r\f,") != std::string::npos) return true;
      return !number(v);
    }
    // The list: items apart by blanks and at most one comma.
    size_t i = 0;
    bool expectItem = true;
    while (i < v.size()) {
      const char c = v[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        ++i;
        continue;
      }
      if (c == ',') {
        if (expectItem) return true;
        expectItem = true;
        ++i;
        continue;
      }
      size_t e = v.find_first_of(" \t\n\r\f,", i);
      if (e == std::string::npos) e = v.size();
      const std::string_view item = std::string_view(v).substr(i, e - i);
      if (!number(item)) return true;
      expectItem = false;
      i = e;
    }
    return expectItem;
  }
  // A font weight is a number from 1 to 1000 and a font size is never
  // negative; a number outside that is no value of them.
  if (property == "font-weight" || property == "font-size") {
    char* end = nullptr;
    const double n = std::strtod(v.c_str(), &end);
    if ((std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '.' || v[0] == '-' || v[0] == '+') &&
        end != v.c_str()) {
      if (property == "font-size") return n < 0;
      return *end == '\0' && (n < 1 || n > 1000);
    }
  }
  // Keyword properties take one word (display may take two or more).
  if (!one_word())
    return property == "visibility" || property == "fill-rule" || property == "clip-rule" ||
           property == "stroke-linecap" || property == "stroke-linejoin" || property == "mask-type";
  if (text_declaration_invalid(property, v)) return true;
  if (property == "display")
    return !in({"inline", "block", "none", "inline-block", "flex", "inline-flex", "grid", "inline-grid", "contents",
                "list-item", "run-in", "table", "inline-table", "table-row-group", "table-header-group",
                "table-footer-group", "table-row", "table-column-group", "table-column", "table-cell",
                "table-caption", "flow", "flow-root", "ruby", "compact", "marker"});
  if (property == "visibility") return !in({"visible", "hidden", "collapse"});
  if (property == "fill-rule" || property == "clip-rule") return !in({"nonzero", "evenodd"});
  if (property == "stroke-linecap") return !in({"butt", "round", "square"});
  if (property == "stroke-linejoin") return !in({"miter", "miter-clip", "round", "bevel", "arcs"});
  if (property == "mask-type") return !in({"luminance", "alpha"});
  return false;
}

std::string css_value_unescaped(std::string_view value) {
  if (value.find('\\') == std::string_view::npos) return std::string(value);
  std::string out;
  for (size_t k = 0; k < value.size();) {
    if (value[k] == '"' || value[k] == '\'') {
      const size_t e = css_string_end(value, k);
      const size_t n = e == std::string_view::npos ? value.size() - k : e + 1 - k;
      out.append(value.substr(k, n));
      k += n;
      continue;
    }
    size_t e = k;
    while (e < value.size() && value[e] != '"' && value[e] != '\'') e += value[e] == '\\' ? 2 : 1;
    e = std::min(e, value.size());
    out += css_unescaped(value.substr(k, e - k));
    k = e;
  }
  return out;
}

size_t css_declaration_end(std::string_view text, size_t from, int* open_parentheses, bool* open_quote) {
  int depth = 0;
  char quote = 0;
  for (size_t k = from; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '\\') {
      ++k;
    } else if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (c == ';' && depth == 0) {
      return k;
    }
  }
  if (open_parentheses) *open_parentheses = depth;
  if (open_quote) *open_quote = quote != 0;
  return text.size();
}

std::vector<std::pair<std::string, std::string>> parse_declaration_block(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto& props = supported_properties();
  size_t i = 0;
  while (i <= text.size()) {
    const size_t semi = css_declaration_end(text, i);
    std::string_view piece = text.substr(i, semi - i);
    i = semi + 1;
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    std::string prop(trim_xml_space(piece.substr(0, colon)));
    if (prop.find('\\') != std::string::npos) {
      // A name written with escapes ("f\69 ll") is the name they spell.
      size_t e = 0;
      std::string spelled = read_name(prop, e);
      if (e != prop.size()) continue;
      prop = std::move(spelled);
    }
    std::string_view value = trim_xml_space(piece.substr(colon + 1));
    // Escapes outside quoted strings stand for what they spell.
    std::string unescaped;
    if (value.find('\\') != std::string_view::npos) {
      unescaped = css_value_unescaped(value);
      value = trim_xml_space(unescaped);
    }
    for (char& c : prop)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (prop.empty() || value.empty() || !props.count(prop)) continue;
    // A value the property cannot take is dropped, and leaves what came
    // before it in force.
    if (css_declaration_invalid(prop, value)) continue;
    // A sheet's transform is written into the attribute in its form.
    if (prop == "transform") {
      bool important = false;
      const std::string bare = without_importance(value, important);
      std::optional<std::string> t = css_transform_as_attribute(bare);
      if (!t) continue;
      out.emplace_back(std::move(prop), important ? *t + " !important" : *t);
      continue;
    }
    // The marker shorthand has no attribute of its own: it sets the three
    // marker properties.
    if (prop == "marker") {
      for (const char* longhand : {"marker-start", "marker-mid", "marker-end"}) out.emplace_back(longhand, value);
      continue;
    }
    out.emplace_back(std::move(prop), std::string(value));
  }
  return out;
}

std::string apply_text_edits(std::string_view text, std::vector<TextEdit> edits) {
  // Keep the valid edits; then order them by begin offset, largest first
  // (ties in list order), which is the order they are applied in.
  std::vector<size_t> order;
  for (size_t i = 0; i < edits.size(); ++i)
    if (edits[i].begin <= text.size() && edits[i].end <= text.size() &&
        edits[i].end >= edits[i].begin)
      order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return edits[a].begin > edits[b].begin; });
  // When no edit reaches into the one applied before it, the result is one
  // copy from the front; otherwise apply them one by one from the end.
  bool disjoint = true;
  for (size_t k = 1; k < order.size(); ++k)
    if (edits[order[k]].end > edits[order[k - 1]].begin) disjoint = false;
  if (disjoint) {
    std::string out;
    size_t grow = 0;
    for (size_t i : order) grow += edits[i].text.size();
    out.reserve(text.size() + grow);
    size_t pos = 0;
    for (size_t k = order.size(); k-- > 0;) {
      const TextEdit& e = edits[order[k]];
      out.append(text.data() + pos, e.begin - pos);
      out += e.text;
      pos = e.end;
    }
    out.append(text.data() + pos, text.size() - pos);
    return out;
  }
  std::string out(text);
  for (size_t i : order) {
    const TextEdit& e = edits[i];
    if (e.begin > out.size() || e.end > out.size()) continue;
    out.replace(e.begin, e.end - e.begin, e.text);
  }
  return out;
}

SheetReader folder_sheet_reader(std::string folder) {
  if (folder.empty()) return {};
  return [folder = std::move(folder)](std::string_view href) -> std::optional<std::string> {
    const std::optional<std::string> path = path_inside_folder(href, folder);
    if (!path) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(*path, ec);
    if (ec || size > kMaxSheetBytes) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(size, '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // A file that grew past the bound while it was read is not read whole.
    if (static_cast<size_t>(in.gcount()) != size || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return text;
  };
}

bool prepare_keeps_text(std::string_view text, const PrepareOptions& options) {
  // prepare_svg's first two steps with nothing to do: no document type
  // declaration to expand, no style sheet to apply.
  if (text.find("<!DOCTYPE") != std::string_view::npos) return false;
  size_t skip = 0;
  if (text_encoding(text, skip) != Encoding::Utf8) return false;
  if (options.readSheet && !stylesheet_instructions(text).empty()) return false;
  std::vector<ElementRecord> elements;
  std::vector<StyleBlock> styles;
  scan_elements(text, elements, styles, false);
  return styles.empty();
}

std::string_view prepared_text(std::string_view text, std::string& storage, const PrepareOptions& options) {
  if (prepare_keeps_text(text, options)) return text;
  storage = prepare_svg(text, options).text;
  return storage;
}

std::string unsupported_encoding(std::string_view text) {
  size_t skip = 0;
  return text_encoding(text, skip) == Encoding::Unsupported ? declared_encoding(text, false) : std::string();
}

bool read_utf16_into_utf8(std::string& text) {
  size_t skip = 0;
  const Encoding enc = text_encoding(text, skip);
  if (enc != Encoding::Utf16Le && enc != Encoding::Utf16Be) return false;
  const bool le = enc == Encoding::Utf16Le;
  // The first character that is not a blank must open markup: a file that
  // merely begins with the mark's two bytes is not read whole.
  for (size_t i = skip; i + 1 < text.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(text[le ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(text[le ? i + 1 : i]);
    if (hi == 0 && (lo == ' ' || lo == '\t' || lo == '\n' || lo == '\r')) continue;
    if (hi != 0 || lo != '<') return false;
    PrepareResult r;
    transcode_to_utf8(text, r);
    return true;
  }
  return false;
}

PrepareResult prepare_svg(std::string_view input, const PrepareOptions& options) {
  PrepareResult r;
  std::string text(input);
  transcode_to_utf8(text, r);
  expand_entities(text, r);

  std::vector<ElementRecord> elements;
  std::vector<StyleBlock> styles;
  scan_elements(text, elements, styles, false);
  const std::vector<std::string> outside =
      options.readSheet ? stylesheet_instructions(text) : std::vector<std::string>();
  if (styles.empty() && outside.empty()) {
    r.text = std::move(text);
    return r;
  }
  elements.clear();
  styles.clear();
  scan_elements(text, elements, styles, true);
  {
    // The last element of each parent (the top level's under index 0).
    std::vector<char> seen(elements.size() + 1, 0);
    for (size_t i = elements.size(); i-- > 0;) {
      char& s = seen[size_t(elements[i].parent + 1)];
      elements[i].lastChild = !s;
      s = 1;
    }
    // Places counted from the end, and among the elements of one name
    // (a parent and a name as the key), from either side.
    std::vector<int> kids(elements.size() + 1, 0);
    std::map<std::pair<int, std::string_view>, int> ofName;
    for (ElementRecord& e : elements) {
      ++kids[size_t(e.parent + 1)];
      e.typePosition = ++ofName[{e.parent, local_name(e.name)}];
    }
    for (ElementRecord& e : elements) {
      e.fromEnd = kids[size_t(e.parent + 1)] - e.position + 1;
      e.typeFromEnd = ofName[{e.parent, local_name(e.name)}] - e.typePosition + 1;
    }
  }

  // The sheets the instructions bring in come first, then the drawing's
  // own in document order; an import's rules come before its importer's.
  std::vector<Rule> rules;
  int order = 0;
  SheetImports imports;
  imports.reader = options.readSheet ? &options.readSheet : nullptr;
  for (const std::string& href : outside) read_outside_sheet(href, rules, order, r, imports);
  imports.chain.emplace_back();
  for (const StyleBlock& sb : styles) {
    SheetNamespaces ns;
    read_sheet(sb.sheet, rules, order, r, ns, 0, &imports);
  }

  std::vector<TextEdit> edits;
  edits.reserve(2 * elements.size() + styles.size());
  cascade(text, elements, rules, edits, r);
  for (const StyleBlock& sb : styles) edits.push_back({sb.lt, sb.after, std::string()});
  if (!edits.empty()) r.changed = true;
  r.text = apply_text_edits(text, std::move(edits));
  return r;
}

}  // namespace svgscene
