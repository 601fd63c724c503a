/*
 * Rewrites a PDF so that colours matching the artwork's swatches are set as DeviceCMYK.
 * convert_pdf_to_cmyk reads the swatch map from the SVG, scans the file into object spans, and
 * passes each content stream through inflate, colour conversion and deflate. It then writes all
 * objects out again with a new cross-reference table. Spans, matches and tokens are byte offsets
 * or views into text that must outlive them. A file whose layout the scanner does not accept comes
 * back unchanged with a count of 0.
 */
#include "export/engine/cmyk.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "scene/core/base64.h"

namespace svg_export {
namespace {

// ---- Small scanners standing in for the regular expressions of the rewrite
// (ICU syntax: \s is [\t\n\f\r\p{Z}], \w letters, digits and '_'; the text is
// Latin-1, one byte one character).

bool re_space(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == 0xA0; }
bool re_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// Stands for \w in the word-boundary checks, so the Latin-1 letters count too; 0xD7 and 0xF7 are
// the multiplication and division signs, not letters.
bool re_word(unsigned char c) {
  return re_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == 0xAA || c == 0xB5 ||
         c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
// Object-structure white space of the PDF scanner.
bool pdf_space(unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The cast keeps bytes from 0x80 up positive, so range tests such as c >= 0xC0 work where char is
// signed. The index is not checked here; callers test it first.
unsigned char at(std::string_view t, size_t i) { return static_cast<unsigned char>(t[i]); }

// \s+ at i: the position after the run, npos when there is none.
size_t spaces1(std::string_view t, size_t i) {
  size_t j = i;
  while (j < t.size() && re_space(at(t, j))) ++j;
  return j > i ? j : std::string_view::npos;
}
size_t spaces0(std::string_view t, size_t i) {
  while (i < t.size() && re_space(at(t, i))) ++i;
  return i;
}
// \d+ at i: end of the run, npos when none.
size_t digits1(std::string_view t, size_t i) {
  size_t j = i;
  while (j < t.size() && re_digit(at(t, j))) ++j;
  return j > i ? j : std::string_view::npos;
}
// The bounds test comes first because substr throws for a position past the end. An npos position
// therefore just gives false.
bool lit(std::string_view t, size_t i, std::string_view s) { return i <= t.size() && t.substr(i).starts_with(s); }

long long to_number(std::string_view digits) {
  long long v = 0;
  for (char c : digits) {
    // Testing before the multiplication keeps the sum far inside 64 bits. A number too long gives
    // -1, which callers treat as no usable value.
    if (v > (1LL << 50)) return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// An empty match has begin at npos. The end is one past the last matched character, and number
// stays -1 when the pattern captures none or it is too large.
struct Match {
  size_t begin = std::string_view::npos, end = 0;
  long long number = -1;
  bool found() const { return begin != std::string_view::npos; }
};

// "(\d+)\s+0\s+R" at i.
Match reference_at(std::string_view t, size_t i) {
  // On "12 0 R" this gives number 12 and end 6. Generations other than 0 do not match.
  Match m;
  size_t d = digits1(t, i);
  if (d == std::string_view::npos) return m;
  size_t p = spaces1(t, d);
  if (p == std::string_view::npos || !lit(t, p, "0")) return m;
  p = spaces1(t, p + 1);
  if (p == std::string_view::npos || !lit(t, p, "R")) return m;
  m.begin = i;
  m.end = p + 1;
  m.number = to_number(t.substr(i, d - i));
  return m;
}

// First match of prefix followed by a rest matcher, scanning occurrences of the prefix.
template <class Rest>
Match first_after(std::string_view t, std::string_view prefix, Rest rest) {
  // An occurrence whose rest does not fit is passed over: in "/Length1 500 /Length 42" the first
  // has no space after the prefix, so the second is used.
  for (size_t i = t.find(prefix); i != std::string_view::npos; i = t.find(prefix, i + 1)) {
    Match m = rest(i + prefix.size());
    if (m.found()) {
      // The rest matcher knows only where its own part starts; moving begin back makes the match
      // cover the key as well.
      m.begin = i;
      return m;
    }
  }
  return {};
}

// "/Length\s+(\d+)\s+0\s+R"
Match indirect_length(std::string_view dict) {
  // Must be tried before direct_length, which would read "/Length 12 0 R" as a length of 12.
  return first_after(dict, "/Length", [&](size_t i) {
    size_t p = spaces1(dict, i);
    return p == std::string_view::npos ? Match{} : reference_at(dict, p);
  });
}
// "/Length\s+(\d+)"
Match direct_length(std::string_view dict) {
  return first_after(dict, "/Length", [&](size_t i) {
    Match m;
    size_t p = spaces1(dict, i);
    if (p == std::string_view::npos) return m;
    size_t d = digits1(dict, p);
    if (d == std::string_view::npos) return m;
    m.begin = i;
    m.end = d;
    m.number = to_number(dict.substr(p, d - p));
    return m;
  });
}
// "/Length\s+\d+(\s+0\s+R)?"
Match length_entry(std::string_view dict) {
  return first_after(dict, "/Length", [&](size_t i) {
    Match m;
    size_t p = spaces1(dict, i);
    if (p == std::string_view::npos) return m;
    size_t d = digits1(dict, p);
    if (d == std::string_view::npos) return m;
    m.begin = i;
    m.end = d;
    Match ref = reference_at(dict, p);
    // Taking in the whole reference matters when the entry is replaced: otherwise a stray "0 R"
    // would stay behind the new number.
    if (ref.found()) m.end = ref.end;
    return m;
  });
}

// No bytes are copied, so the view is valid only while the vector lives and keeps its size.
std::string_view latin1(const std::vector<uint8_t>& b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

// Matching ">>" of the "<<" at i, counting pairs; npos when the text ends first.
size_t dictionary_end(std::string_view t, size_t i) {
  // The position must be on a "<<". In "<</A<</B 1>>>>" the first ">>" brings the depth to 1 and
  // the second to 0, so the result is 14, just past the outer pair.
  int depth = 0;
  while (i < t.size()) {
    if (lit(t, i, "<<")) {
      ++depth;
      i += 2;
    } else if (lit(t, i, ">>")) {
      --depth;
      i += 2;
      if (depth == 0) return i;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

// One object as offsets into the file: start to end covers everything from its number to past
// "endobj", the body excludes the "N 0 obj" header. A dataStart of -1 means the object has no
// stream.
struct PdfObjectSpan {
  long long number = 0;
  size_t start = 0, end = 0, bodyStart = 0, bodyEnd = 0;
  long long dataStart = -1, dataLength = -1;
};

size_t skip_pdf_space(std::string_view t, size_t i) {
  while (i < t.size() && pdf_space(at(t, i))) ++i;
  return i;
}

// The objects from the first "N 0 obj" on, or nothing when the layout is not
// the simple one.
std::optional<std::vector<PdfObjectSpan>> scan_objects(std::string_view t) {
  // First match of "(\d+)\s+0\s+obj\b".
  size_t first = std::string_view::npos;
  // Starting points are tried one by one, so the digits in "%PDF-1.4" are passed over, as no "0
  // obj" follows them.
  for (size_t i = 0; i < t.size(); ++i) {
    if (!re_digit(at(t, i))) continue;
    size_t d = digits1(t, i);
    size_t p = spaces1(t, d);
    if (p != std::string_view::npos && lit(t, p, "0")) {
      p = spaces1(t, p + 1);
      if (p != std::string_view::npos && lit(t, p, "obj") && (p + 3 >= t.size() || !re_word(at(t, p + 3)))) {
        first = i;
        break;
      }
    }
  }
  if (first == std::string_view::npos) return std::nullopt;
  std::vector<PdfObjectSpan> spans;
  // From here the objects must follow each other with only white space between them, up to "xref",
  // "trailer" or the end of the text. Anything else makes the scan give up, since bytes between
  // spans would be lost when the file is written again.
  size_t p = first;
  while (true) {
    PdfObjectSpan s;
    s.start = p;
    size_t d = digits1(t, p);
    if (d == std::string_view::npos) return std::nullopt;
    s.number = to_number(t.substr(p, d - p));
    // The words of "N 0 obj" need white space between them, as for the first
    // object: "3 0obj" is no object header, and a table entry pointing at it
    // would not name an object.
    p = skip_pdf_space(t, d);
    if (p == d || !lit(t, p, "0")) return std::nullopt;
    const size_t generation = p + 1;
    p = skip_pdf_space(t, generation);
    if (p == generation || !lit(t, p, "obj")) return std::nullopt;
    s.bodyStart = p + 3;
    p = skip_pdf_space(t, s.bodyStart);
    if (lit(t, p, "<<")) {
      size_t e = dictionary_end(t, p);
      if (e == std::string_view::npos) return std::nullopt;
      s.bodyEnd = e;
      p = skip_pdf_space(t, e);
      if (lit(t, p, "stream")) {
        size_t ds = p + 6;
        // The line end after "stream" is not part of the data, be it CR, LF or both.
        if (ds < t.size() && t[ds] == '\r') ++ds;
        if (ds < t.size() && t[ds] == '\n') ++ds;
        std::string_view dict = t.substr(s.bodyStart, s.bodyEnd - s.bodyStart);
        long long length = -1;
        if (Match ref = indirect_length(dict); ref.found()) {
          length = resolve_indirect_length(t, ref.number);
        } else if (Match direct = direct_length(dict); direct.found()) {
          length = direct.number;
        }
        // A missing or unresolved length is -1 and ends the scan. The upper bound keeps the jump
        // over the data inside the text; ds is never past the end, so the subtraction cannot wrap.
        if (length < 0 || static_cast<unsigned long long>(length) > t.size() - ds) return std::nullopt;
        s.dataStart = static_cast<long long>(ds);
        s.dataLength = length;
        p = skip_pdf_space(t, ds + static_cast<size_t>(length));
        // Finding "endstream" right after the data confirms the length. Searching for the word
        // instead could stop inside binary data.
        if (!lit(t, p, "endstream")) return std::nullopt;
        p = skip_pdf_space(t, p + 9);
      }
    } else {
      // A body that is no dictionary, such as a bare number or an array, runs to the next
      // "endobj".
      size_t e = t.find("endobj", p);
      if (e == std::string_view::npos) return std::nullopt;
      s.bodyEnd = e;
      p = e;
    }
    p = skip_pdf_space(t, p);
    if (lit(t, p, "endobj")) {
      s.end = p + 6;
      p = s.end;
    } else if (s.dataStart >= 0) {
      // An object with a stream may lack its "endobj"; it then ends where the next item begins.
      s.end = p;
    } else {
      return std::nullopt;
    }
    spans.push_back(s);
    p = skip_pdf_space(t, p);
    if (p >= t.size() || lit(t, p, "xref") || lit(t, p, "trailer")) break;
    if (!re_digit(at(t, p))) return std::nullopt;
  }
  return spans;
}

// The content objects: pages' /Contents and form XObjects.
std::set<long long> content_objects(std::string_view t, const std::vector<PdfObjectSpan>& spans) {
  std::set<long long> out;
  for (const PdfObjectSpan& s : spans) {
    std::string_view dict = t.substr(s.bodyStart, s.bodyEnd - s.bodyStart);
    for (size_t i = dict.find("/Contents"); i != std::string_view::npos; i = dict.find("/Contents", i + 1)) {
      const size_t after = i + 9;
      // "/Contents" names either one reference, handled here, or an array of them, handled below,
      // where the bracket may follow without a space.
      if (size_t p = spaces1(dict, after); p != std::string_view::npos) {
        if (Match m = reference_at(dict, p); m.found()) out.insert(m.number);
      }
      size_t b = spaces0(dict, after);
      if (b < dict.size() && dict[b] == '[') {
        size_t close = dict.find(']', b + 1);
        if (close != std::string_view::npos) {
          std::string_view inner = dict.substr(b + 1, close - b - 1);
          for (size_t k = 0; k < inner.size();) {
            // Digits that start no reference are stepped over one at a time, while a full match is
            // jumped. "[4 0 R 5 0 R]" yields 4 and 5.
            if (!re_digit(at(inner, k))) {
              ++k;
              continue;
            }
            Match m = reference_at(inner, k);
            if (m.found()) {
              out.insert(m.number);
              k = m.end;
            } else {
              ++k;
            }
          }
        }
      }
    }
    // A form is recognised by both names being in the dictionary text. Objects listed here that
    // have no stream are skipped later by convert_pdf_to_cmyk.
    if (dict.find("/Subtype") != std::string_view::npos && dict.find("/Form") != std::string_view::npos)
      out.insert(s.number);
  }
  return out;
}

// Handles raw deflate data only. The negative window bits tell zlib to neither expect nor write a
// header and checksum; inflate_stream and deflate_stream deal with those. The output is assigned
// only on success.
bool run_deflate(std::string_view in, std::string& out, bool compress) {
  z_stream z{};
  int rc = compress ? deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY)
                    : inflateInit2(&z, -15);
  if (rc != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::string result;
  char chunk[65536];
  bool ended = false;
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    // Z_FINISH is used although the result may not fit one chunk: zlib then reports Z_OK or
    // Z_BUF_ERROR with the chunk full, and the loop goes on with an empty one.
    rc = compress ? deflate(&z, Z_FINISH) : inflate(&z, Z_FINISH);
    result.append(chunk, sizeof chunk - z.avail_out);
    if (rc == Z_STREAM_END) {
      ended = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (rc == Z_BUF_ERROR && z.avail_out != 0) break;  // no progress possible: the input ended early
  }
  // Each path out of the loop comes through here, so zlib's state is released on failure too.
  if (compress) deflateEnd(&z);
  else inflateEnd(&z);
  if (!ended) return false;
  out = std::move(result);
  return true;
}

// ---- Content streams.

bool cs_space(unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool cs_delim(unsigned char c) {
  return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}';
}

// A half-open byte range in the stream, kept so that convert_content_stream can replace the exact
// source text.
struct Token {
  size_t start, end;
};

// Returns names, numbers and operators. Strings, comments and brackets give no token, so text that
// looks like an operator is not taken for one: "(rg) Tj 1 0 0 rg" gives Tj, 1, 0, 0 and rg.
std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = at(s, i);
    if (cs_space(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '(') {
      int depth = 0;
      while (i < n) {
        // An escaped character is skipped with its backslash, so "\)" does not close the string.
        // This can step past the end, hence the min after the loop.
        if (s[i] == '\\') {
          i += 2;
          continue;
        }
        if (s[i] == '(') ++depth;
        if (s[i] == ')' && --depth == 0) {
          ++i;
          break;
        }
        ++i;
      }
      i = std::min(i, n);
    } else if (lit(s, i, "<<") || lit(s, i, ">>")) {
      i += 2;
    } else if (c == '<') {
      size_t e = s.find('>', i + 1);
      i = e == std::string_view::npos ? n : e + 1;
    } else if (c == ')' || c == '[' || c == ']' || c == '{' || c == '}') {
      ++i;
    } else {
      // The first character is taken without a test, so the slash of a name such as "/Cs1" stays
      // part of its token.
      size_t j = i + 1;
      while (j < n && !cs_space(at(s, j)) && !cs_delim(at(s, j))) ++j;
      out.push_back({i, j});
      i = j;
    }
  }
  return out;
}

std::string format_number(double v) {
  // Whole numbers are written without a point. The size limit keeps the cast to long long in
  // range.
  if (v == std::floor(v) && std::abs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    return buf;
  }
  char buf[64];
  // Four decimals, then trailing zeros go: 0.8 becomes "0.8". The point stops the trimming, so
  // 10.00004 becomes "10" and not "1". A tiny negative value ends as "-0" and is written "0".
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// The 24-bit value of a colour, none when a component rounds outside 0…255.
std::optional<uint32_t> rgb_value(double r, double g, double b) {
  uint32_t v = 0;
  for (double c : {r, g, b}) {
    const double x = std::round(c * 255);
    // Written as a negated range so that NaN is refused too. For 1, 0.5, 0 the components are 255,
    // 128 and 0, giving 0xFF8000.
    if (!(x >= 0 && x <= 255)) return std::nullopt;
    v = v * 256 + static_cast<uint32_t>(x);
  }
  return v;
}

// Tracks one current colour, fill or stroke, during conversion. The name is the space the source
// last chose with cs or CS; switched means the output is in DeviceCMYK at this point although the
// source still counts on its own space.
struct ColourSlot {
  std::string name;
  bool hasName = false;
  bool switched = false;
};

// The source range to cut and the text to put there. They are collected in stream order and do not
// overlap, which the final copy relies on.
struct Replacement {
  size_t start, end;
  std::string text;
};

// Removes the RGB blending space of the transparency groups in a dictionary
// text; false when it names none. A CMYK file's groups then blend in the
// output's own space, so a swatch colour reaches a CMYK device as written
// (a group fixed to RGB turned 80 % cyan into 60 % on the way through RGB).
bool drop_rgb_group_space(std::string& dict) {
  bool changed = false;
  for (size_t g = dict.find("/Group"); g != std::string::npos; g = dict.find("/Group", g + 1)) {
    const size_t open = spaces0(dict, g + 6);
    if (!lit(dict, open, "<<")) continue;
    const size_t close = dictionary_end(dict, open);
    if (close == std::string::npos) continue;
    const std::string_view group = std::string_view(dict).substr(open, close - open);
    if (group.find("/Transparency") == std::string_view::npos) continue;
    for (size_t c = dict.find("/CS", open); c != std::string::npos && c < close; c = dict.find("/CS", c + 1)) {
      const size_t v = spaces0(dict, c + 3);
      // The character after the name is checked so that a longer name beginning with "/DeviceRGB"
      // is left alone.
      if (lit(dict, v, "/DeviceRGB") && (v + 10 >= dict.size() || !re_word(at(dict, v + 10)))) {
        dict.erase(c, v + 10 - c);
        changed = true;
        // The erase has moved the text, so close no longer marks the end of this group; the search
        // goes on at the next "/Group".
        break;
      }
    }
  }
  return changed;
}

}  // namespace

std::string format_cmyk(double c, double m, double y, double k) {
  return format_number(c) + " " + format_number(m) + " " + format_number(y) + " " + format_number(k);
}

std::vector<double> collect_operands(const std::vector<std::string_view>& tokens, size_t op, size_t expected) {
  std::vector<double> out;
  // Reads backwards from the operator and takes up to one operand more than expected, so the
  // caller can tell that there are too many: "0.5 1 0 0 rg" gives four values, not three, and is
  // left as it is.
  for (size_t i = op; i-- > 0 && out.size() < expected + 1;) {
    std::string_view t = tokens[i];
    if (t.empty() || t.find_first_not_of("0123456789+-.") != std::string_view::npos) break;
    const std::string s(t);
    char* stop = nullptr;
    const double v = std::strtod(s.c_str(), &stop);
    // The character test still lets through text such as "1-2"; strtod must use the whole token
    // for it to count.
    if (stop != s.c_str() + s.size()) break;
    out.push_back(v);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// Returns false, with out and count untouched, when no colour matched or the stream holds an
// inline image.
bool convert_content_stream(std::string_view in, const SwatchCmykMap& map, std::string& out, int& count) {
  const std::vector<Token> spans = tokenize(in);
  std::vector<std::string_view> tokens;
  tokens.reserve(spans.size());
  for (const Token& t : spans) tokens.push_back(in.substr(t.start, t.end - t.start));
  ColourSlot fill, stroke;
  std::vector<std::pair<ColourSlot, ColourSlot>> stack;
  std::vector<Replacement> reps;
  int n = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string_view t = tokens[i];
    // The data of an inline image is raw bytes that cannot be split into tokens, so the whole
    // stream is left alone.
    if (t == "BI") return false;
    if (t == "q") {
      // q and Q save and restore colour in the PDF's graphics state, so both slots must follow
      // them; otherwise switched could be wrong after a Q. A Q without a q is ignored.
      stack.emplace_back(fill, stroke);
    } else if (t == "Q") {
      if (!stack.empty()) {
        fill = stack.back().first;
        stroke = stack.back().second;
        stack.pop_back();
      }
    } else if (t == "cs" || t == "CS") {
      ColourSlot& slot = t == "cs" ? fill : stroke;
      // The source's own operator is copied to the output and selects its space there too, so
      // switched starts again as false.
      if (i > 0 && tokens[i - 1].starts_with("/")) slot = {std::string(tokens[i - 1]), true, false};
    } else if (t == "sc" || t == "scn" || t == "SC" || t == "SCN") {
      const bool isFill = t == "sc" || t == "scn";
      ColourSlot& slot = isFill ? fill : stroke;
      std::vector<double> ops = collect_operands(tokens, i, 4);
      std::optional<uint32_t> rgb;
      // One operand is read as grey and three as RGB. Other counts, such as four components or a
      // lone pattern name, are not looked up.
      if (ops.size() == 1) rgb = rgb_value(ops[0], ops[0], ops[0]);
      else if (ops.size() == 3) rgb = rgb_value(ops[0], ops[1], ops[2]);
      else continue;
      const size_t from = spans[i - ops.size()].start, to = spans[i].end;
      auto hit = rgb ? map.find(*rgb) : map.end();
      if (hit != map.end()) {
        const auto& v = hit->second;
        // These operators use the current space, so the space is changed along with the colour: "1
        // 0 0 sc" with a swatch of 0 1 1 0 becomes "/DeviceCMYK cs 0 1 1 0 scn".
        reps.push_back({from, to,
                        std::string("/DeviceCMYK ") + (isFill ? "cs" : "CS") + " " +
                            format_cmyk(v[0], v[1], v[2], v[3]) + " " + (isFill ? "scn" : "SCN")});
        slot.switched = true;
        ++n;
      } else if (slot.switched && slot.hasName) {
        // The output is still in DeviceCMYK from an earlier replacement, while these operands
        // belong to the source's space. Selecting that space again first keeps their meaning; such
        // a repair is not counted.
        std::string text = slot.name + " " + (isFill ? "cs" : "CS");
        for (double o : ops) text += " " + format_number(o);
        text += " " + std::string(t);
        reps.push_back({from, to, std::move(text)});
        slot.switched = false;
      }
    } else if (t == "g" || t == "G" || t == "rg" || t == "RG") {
      const bool isFill = t == "g" || t == "rg";
      const size_t expected = (t == "g" || t == "G") ? 1 : 3;
      ColourSlot& slot = isFill ? fill : stroke;
      std::vector<double> ops = collect_operands(tokens, i, expected);
      if (ops.size() != expected) continue;
      std::optional<uint32_t> rgb =
          expected == 1 ? rgb_value(ops[0], ops[0], ops[0]) : rgb_value(ops[0], ops[1], ops[2]);
      auto hit = rgb ? map.find(*rgb) : map.end();
      if (hit != map.end()) {
        const auto& v = hit->second;
        // The k and K operators select DeviceCMYK themselves, so no cs is needed: "1 0 0 rg"
        // becomes "0 1 1 0 k".
        reps.push_back({spans[i - ops.size()].start, spans[i].end,
                        format_cmyk(v[0], v[1], v[2], v[3]) + (isFill ? " k" : " K")});
        ++n;
        slot = {std::string(), false, true};
      } else {
        // The operator stays in the output and sets its own device space, so neither an earlier
        // name nor a switch still applies.
        slot = {};
      }
    }
  }
  // Repairs happen only after a counted replacement, so a count of zero means there is nothing to
  // write.
  if (n == 0) return false;
  std::string result;
  result.reserve(in.size() + reps.size() * 16);
  size_t pos = 0;
  // Copies the untouched text before each replacement, then the new text, and continues after the
  // source range.
  for (const Replacement& r : reps) {
    result.append(in.substr(pos, r.start - pos));
    result += r.text;
    pos = r.end;
  }
  result.append(in.substr(pos));
  out = std::move(result);
  count = n;
  return true;
}

bool inflate_stream(std::string_view in, std::string& out) {
  if (in.size() < 3) return false;
  // A low half of 8 in the first byte marks a zlib header, whose two bytes are removed; otherwise
  // the data is taken as raw deflate. The checksum at the end is not compared.
  if ((at(in, 0) & 0x0F) == 8) in.remove_prefix(2);
  return run_deflate(in, out, false);
}

bool deflate_stream(std::string_view in, std::string& out) {
  std::string raw;
  if (!run_deflate(in, raw, true)) return false;
  // The zlib format ends with the Adler-32 of the uncompressed data, high byte first. With the two
  // header bytes that makes the six extra bytes reserved below.
  const uint32_t adler = static_cast<uint32_t>(adler32(adler32(0, nullptr, 0),
                                                       reinterpret_cast<const Bytef*>(in.data()),
                                                       static_cast<uInt>(in.size())));
  out.clear();
  out.reserve(raw.size() + 6);
  out += '\x78';
  out += '\x5E';
  out += raw;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFF);
  return true;
}

bool find_trailer_dictionary(std::string_view pdf, std::string& out) {
  // The search runs from the end, so the last trailer in the file is used.
  size_t i = pdf.rfind("trailer");
  if (i == std::string_view::npos) return false;
  i += 7;
  while (i < pdf.size() && (pdf[i] == '\n' || pdf[i] == ' ' || pdf[i] == '\t' || pdf[i] == '\r')) ++i;
  if (!lit(pdf, i, "<<")) return false;
  size_t e = dictionary_end(pdf, i);
  if (e == std::string_view::npos) return false;
  out = std::string(pdf.substr(i, e - i));
  return true;
}

// Searches the text itself because the length object often stands after its stream, where the scan
// has not been yet. For number 7, "7 0 obj 1234 endobj" gives 1234; -1 when no such object holds a
// plain number.
long long resolve_indirect_length(std::string_view pdf, long long number) {
  const std::string digits = std::to_string(number);
  for (size_t i = pdf.find(digits); i != std::string_view::npos; i = pdf.find(digits, i + 1)) {
    // "\bN\s+0\s+obj\s*(\d+)\s*endobj"; a boundary before N, and N's digits
    // must end where the pattern's do (a longer run is another number).
    if (i > 0 && re_word(at(pdf, i - 1))) continue;
    size_t p = spaces1(pdf, i + digits.size());
    if (p == std::string_view::npos || !lit(pdf, p, "0")) continue;
    p = spaces1(pdf, p + 1);
    if (p == std::string_view::npos || !lit(pdf, p, "obj")) continue;
    p = spaces0(pdf, p + 3);
    size_t d = digits1(pdf, p);
    if (d == std::string_view::npos) continue;
    size_t e = spaces0(pdf, d);
    if (!lit(pdf, e, "endobj")) continue;
    return to_number(pdf.substr(p, d - p));
  }
  return -1;
}

// Builds the map from 24-bit RGB to CMYK fractions out of the swatch library stored in the SVG. A
// library that is missing or cannot be read gives an empty map, and the PDF is then left
// unchanged.
SwatchCmykMap read_swatch_cmyk_map(std::string_view svg) {
  SwatchCmykMap map;
  const std::string_view key = "se:swatches=\"";
  size_t k = svg.find(key);
  if (k == std::string_view::npos) return map;
  const size_t vs = k + key.size();
  const size_t ve = svg.find('"', vs);
  if (ve == std::string_view::npos) return map;
  std::string value(svg.substr(vs, ve - vs));
  if (value.find('&') != std::string::npos) {
    auto replace_all = [&](std::string_view from, std::string_view to) {
      std::string r;
      size_t p = 0;
      for (size_t f = value.find(from); f != std::string::npos; f = value.find(from, p)) {
        r.append(value, p, f - p);
        r += to;
        p = f + from.size();
      }
      r.append(value, p, std::string::npos);
      value = std::move(r);
    };
    replace_all("&quot;", "\"");
    replace_all("&lt;", "<");
    replace_all("&gt;", ">");
    // The ampersand must come last: "&amp;lt;" stands for the text "&lt;" and would otherwise be
    // turned into "<".
    replace_all("&amp;", "&");
  }
  std::string json;
  // The library is stored either as plain JSON, which starts with its array bracket, or as base64
  // of it.
  if (value.starts_with("[")) {
    json = value;
  } else {
    bool ok = false;
    json = svgscene::base64_decode(value, ok);
    if (!ok) return map;
  }
  // Exceptions are switched off here; bad JSON comes back as a discarded value, tested next.
  nlohmann::json lib = nlohmann::json::parse(json, nullptr, false);
  if (lib.is_discarded() || !lib.is_array() || lib.empty()) return map;
  // One entry without these keys rejects the whole library, while an entry that only lacks usable
  // numbers is skipped later.
  for (const auto& e : lib)
    if (!e.is_object() || !e.contains("name") || !e.contains("hex") || !e.contains("id")) return map;

  // Collects the swatch ids that fills and strokes refer to, so that swatches the artwork does not
  // use stay out of the map.
  std::set<std::string> ids;
  for (std::string_view attr : {std::string_view("se:fill-swatch=\""), std::string_view("se:stroke-swatch=\"")}) {
    for (size_t p = svg.find(attr); p != std::string_view::npos; p = svg.find(attr, p + 1)) {
      const size_t s = p + attr.size();
      const size_t e = svg.find('"', s);
      if (e == std::string_view::npos) break;
      ids.insert(std::string(svg.substr(s, e - s)));
    }
  }
  std::string lower(svg);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An id may be stored as a number; dump turns 7 into "7", which can be compared with the
  // attribute's text.
  auto text_form = [](const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  for (const auto& e : lib) {
    bool numbers = true;
    for (const char* c : {"c", "m", "y", "k"}) numbers = numbers && e.contains(c) && e[c].is_number();
    if (!numbers) continue;
    std::string hex = text_form(e["hex"]);
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (hex == "none" || hex.size() != 7 || hex[0] != '#') continue;
    if (hex.find_first_not_of("0123456789abcdef", 1) != std::string::npos) continue;
    // The key has the same layout as rgb_value's result: "#ff8000" becomes 0xFF8000, which a
    // stream's "1 0.5 0 rg" also gives.
    const uint32_t rgb = static_cast<uint32_t>(std::strtoul(hex.c_str() + 1, nullptr, 16));
    const std::string id = text_form(e["id"]);
    const bool used = ids.count(id) > 0 || lower.find(hex) != std::string::npos;
    // When two used swatches share one RGB colour, the first in the library wins.
    if (!used || map.count(rgb)) continue;
    // The library holds percentages and PDF operands run from 0 to 1, so 80 becomes 0.8.
    map[rgb] = {e["c"].get<double>() / 100, e["m"].get<double>() / 100, e["y"].get<double>() / 100,
                e["k"].get<double>() / 100};
  }
  return map;
}

CmykResult convert_pdf_to_cmyk(const std::vector<uint8_t>& pdf, std::string_view svg) {
  CmykResult unchanged{pdf, 0};
  const SwatchCmykMap map = read_swatch_cmyk_map(svg);
  if (map.empty()) return unchanged;
  if (pdf.size() <= 16) return unchanged;
  const std::string_view t = latin1(pdf);
  if (!t.starts_with("%PDF-")) return unchanged;
  // Object streams, encryption and cross-reference streams hide objects or their contents from a
  // plain text scan, so such files are not touched.
  for (std::string_view marker : {"/ObjStm", "/Encrypt", "/Type /XRef", "/Type/XRef"})
    if (t.find(marker) != std::string_view::npos) return unchanged;
  if (t.find("trailer") == std::string_view::npos) return unchanged;
  std::optional<std::vector<PdfObjectSpan>> scanned = scan_objects(t);
  if (!scanned || scanned->empty()) return unchanged;
  std::vector<PdfObjectSpan>& spans = *scanned;
  {
    std::vector<long long> numbers;
    for (const PdfObjectSpan& s : spans) numbers.push_back(s.number);
    std::sort(numbers.begin(), numbers.end());
    // The numbers must be exactly 1 to n, without gap or repeat: 1, 2, 4 gives up. The new table
    // is one unbroken section and is indexed by these numbers.
    for (size_t i = 0; i < numbers.size(); ++i)
      if (numbers[i] != static_cast<long long>(i) + 1) return unchanged;
  }
  const std::set<long long> contents = content_objects(t, spans);
  std::vector<std::string> rewritten(spans.size());
  std::vector<bool> changed(spans.size(), false);
  int total = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    const PdfObjectSpan& s = spans[i];
    if (!contents.count(s.number) || s.dataStart < 0) continue;
    std::string dict(t.substr(s.bodyStart, s.bodyEnd - s.bodyStart));
    const bool flate = dict.find("/FlateDecode") != std::string::npos;
    // Only plain or Flate data can be read here. Decode parameters may mean a further
    // transformation, such as a predictor, so those streams are skipped.
    if ((dict.find("/Filter") != std::string::npos && !flate) || dict.find("/DecodeParms") != std::string::npos)
      continue;
    std::string_view stored = t.substr(static_cast<size_t>(s.dataStart), static_cast<size_t>(s.dataLength));
    std::string decoded;
    if (flate) {
      if (!inflate_stream(stored, decoded)) continue;
    } else {
      decoded = std::string(stored);
    }
    std::string converted;
    int count = 0;
    if (!convert_content_stream(decoded, map, converted, count)) continue;
    std::string encoded;
    if (flate) {
      if (!deflate_stream(converted, encoded)) continue;
    } else {
      encoded = std::move(converted);
    }
    Match len = length_entry(dict);
    if (!len.found()) continue;
    // The new length is written directly, even where it was a reference. The old length object
    // stays in the file, which keeps the numbering unbroken.
    dict.replace(len.begin, len.end - len.begin, "/Length " + std::to_string(encoded.size()));
    drop_rgb_group_space(dict);
    // The line breaks around the data are not counted in the length.
    rewritten[i] = std::to_string(s.number) + " 0 obj\n" + dict + "\nstream\n" + encoded + "\nendstream\nendobj";
    changed[i] = true;
    total += count;
  }
  if (total == 0) return unchanged;
  // The second pass covers objects whose colours did not change, such as page dictionaries, which
  // may still name an RGB blending space. It runs only once some colour has been replaced.
  for (size_t i = 0; i < spans.size(); ++i) {
    if (changed[i]) continue;
    const PdfObjectSpan& s = spans[i];
    std::string dict(t.substr(s.bodyStart, s.bodyEnd - s.bodyStart));
    if (!drop_rgb_group_space(dict)) continue;
    std::string text = std::to_string(s.number) + " 0 obj\n" + dict;
    // The stream bytes are copied as they are, so the length in the dictionary stays right.
    if (s.dataStart >= 0)
      text += "\nstream\n" + std::string(t.substr(size_t(s.dataStart), size_t(s.dataLength))) + "\nendstream";
    rewritten[i] = text + "\nendobj";
    changed[i] = true;
  }
  std::string trailer;
  if (!find_trailer_dictionary(t, trailer)) return unchanged;

  std::string out;
  out.reserve(t.size() + 1024);
  // Keeps the header and whatever else stands before the first object.
  out.append(t.substr(0, spans.front().start));
  std::vector<size_t> offsets(spans.size() + 1, 0);
  for (size_t i = 0; i < spans.size(); ++i) {
    // The position is noted before the object is appended. Objects may stand in any order in the
    // file, so the slot is chosen by number; slot 0 belongs to the free entry.
    offsets[static_cast<size_t>(spans[i].number)] = out.size();
    if (changed[i]) out += rewritten[i];
    else out.append(t.substr(spans[i].start, spans[i].end - spans[i].start));
    out += '\n';
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(spans.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (size_t n = 1; n <= spans.size(); ++n) {
    // Each table entry must be exactly 20 bytes, with the space before the line break included,
    // because readers find an entry by multiplying its number.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[n]);
    out += entry;
  }
  // The old trailer dictionary is reused, since object numbers and their count are the same. The
  // old table was not copied, as only the spans were written.
  out += "trailer\n" + trailer + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  CmykResult result;
  result.bytes.assign(out.begin(), out.end());
  result.replaced = total;
  return result;
}

}  // namespace svg_export
