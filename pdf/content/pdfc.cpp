/*
 * Splits PDF content streams into operators with their operands, and writes names and numbers back
 * as PDF text. Parser makes one pass over a shared buffer: operands gather on a stack until a
 * keyword takes them, and each operator records the byte span from the end of the previous one.
 * Those spans and the trailing text together cover the whole buffer, so untouched content can be
 * joined back byte for byte. Operators hold the buffer alive because their spans and operand
 * sources point into it. Damaged tokens are counted and skipped, while unterminated constructs or
 * too deep nesting stop the parse with an error.
 */
#include "pdf/content/pdfc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <unordered_set>

#include <clocale>
#include <locale.h>

namespace pdfc {

namespace {

// strtod in the C locale, whatever locale the host application set.
double strtod_c(const char* text) {
  // Made once, on first use, and kept for the life of the process; later calls share it.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text, nullptr, c_locale);
}

// Indexed by operator code, so the order must match the op constants: op_code returns the index it
// finds and op_name reads it back. The empty last entry belongs to unknown.
constexpr const char* kNames[kOperatorCodeCount] = {
    "m",  "l",  "c",   "v",   "y",  "re",  "h",  "S",  "s",   "f",  "F",  "f*", "B",  "B*", "b",
    "b*", "n",  "W",   "W*",  "q",  "Q",   "cm", "w",  "J",   "j",  "M",  "d",  "ri", "i",  "gs",
    "CS", "cs", "SC",  "SCN", "sc", "scn", "G",  "g",  "RG",  "rg", "K",  "k",  "BT", "ET", "Tc",
    "Tw", "Tz", "TL",  "Tf",  "Tr", "Ts",  "Td", "TD", "Tm",  "T*", "Tj", "TJ", "'",  "\"", "Do",
    "sh", "BI", "ID",  "EI",  "MP", "DP",  "BMC", "BDC", "EMC", "BX", "EX", "d0", "d1", ""};

// Maximum nesting of arrays and dictionaries inside one operand.
constexpr int kMaxDepth = 256;

// The null byte counts as white space in PDF, so it ends a token like a blank does.
inline bool is_white(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
inline bool is_delim(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}
inline bool is_regular(unsigned char c) { return !is_white(c) && !is_delim(c); }
inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// PDF number syntax: optional sign, digits with at most one point, at least one digit.
bool read_number(const char* p, size_t n, double& out) {
  // For "-12.50" the sign is noted, the digits give 1250 with 2 decimals, and 1250 / 100 negated
  // is -12.5. Forms such as "4." and ".5" are accepted; "." and "1e5" are refused. The value is
  // written only on success.
  size_t i = 0;
  bool neg = false;
  if (i < n && (p[i] == '+' || p[i] == '-')) {
    neg = p[i] == '-';
    ++i;
  }
  size_t digits = 0, points = 0;
  for (size_t k = i; k < n; ++k) {
    if (p[k] >= '0' && p[k] <= '9')
      ++digits;
    else if (p[k] == '.')
      ++points;
    else
      return false;
  }
  if (digits == 0 || points > 1) return false;
  // Fast path: at most 15 digits make an exact integer, and dividing it by an
  // exact power of ten is one correctly rounded operation, as strtod gives.
  if (digits <= 15) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    uint64_t mantissa = 0;
    // Stays -1 until the point is seen, then counts the digits after it. At most 15 digits reach
    // this loop, so the index into kPow10 stays within the table.
    int decimals = -1;
    for (size_t k = i; k < n; ++k) {
      if (p[k] == '.') {
        decimals = 0;
        continue;
      }
      mantissa = mantissa * 10 + static_cast<uint64_t>(p[k] - '0');
      if (decimals >= 0) ++decimals;
    }
    double v = static_cast<double>(mantissa);
    if (decimals > 0) v /= kPow10[decimals];
    out = neg ? -v : v;
    return true;
  }
  double v = 0;
  // Starts after the sign because from_chars does not accept a leading plus; the sign is put back
  // at the end.
  auto r = std::from_chars(p + i, p + n, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: read it the C way (inf or 0).
    std::string tmp(p + i, n - i);
    v = strtod_c(tmp.c_str());
  } else if (r.ec != std::errc() || r.ptr != p + n) {
    return false;
  }
  out = neg ? -v : v;
  return true;
}

// A single-use parser: run moves the result out. Each reading method starts at pos_ and leaves it
// after what it consumed, which is what keeps the operator spans gapless.
class Parser {
 public:
  // The members are initialised in declaration order, so buf_ must stay declared before base_ and
  // end_, which read through it.
  explicit Parser(std::shared_ptr<const std::string> buf)
      : buf_(std::move(buf)), base_(buf_->data()), end_(buf_->size()) {}

  ContentList run() {
    // Start of the next operator's span. It moves only when an operator is stored, so operands,
    // comments and bad tokens before a keyword belong to that keyword's span. In "q 1 w" the spans
    // are "q " and "1 w".
    size_t span_start = 0;
    std::vector<Operand> stack;
    for (;;) {
      skip_white();
      if (pos_ >= end_) break;
      unsigned char c = base_[pos_];
      // Numbers, literals and keywords are handled here without going through value. Words that
      // are not values become operators, known or not, and an unknown one keeps its spelling in
      // keyword.
      if (is_regular(c)) {
        size_t w0 = pos_;
        while (pos_ < end_ && is_regular(static_cast<unsigned char>(base_[pos_]))) ++pos_;
        std::string_view word(base_ + w0, pos_ - w0);
        Operand v;
        if (word_value(word, v)) {
          v.src = base_ + w0;
          v.src_len = word.size();
          stack.push_back(std::move(v));
          continue;
        }
        Op op;
        op.code = op_code(word);
        op.keyword.assign(word);
        if (op.code == op::BI) {
          if (!stack.empty()) ++out_.bad_tokens;  // operands before BI mean nothing
          if (!inline_image(op)) break;           // error: the rest stays trailing
        } else {
          // One allocation of the exact size; the stack keeps its capacity.
          op.operands.reserve(stack.size());
          std::move(stack.begin(), stack.end(), std::back_inserter(op.operands));
        }
        stack.clear();
        // White space and comments after the keyword are taken into its span, so the next one
        // starts at a token.
        skip_white();
        op.buffer = buf_;
        op.offset = span_start;
        op.length = pos_ - span_start;
        span_start = pos_;
        out_.ops.push_back(std::move(op));
        continue;
      }
      Operand v;
      // The byte here is a delimiter, so value cannot answer Word at this level.
      Status st = value(v, 0);
      if (st == Status::Ok) {
        stack.push_back(std::move(v));
      } else if (st == Status::Bad) {
        ++out_.bad_tokens;
      } else if (st == Status::Error) {
        break;
      } else {
        // A stray "]" or ">>" (already consumed).
        ++out_.bad_tokens;
      }
    }
    // Holds the bytes after the last stored operator: operands without a keyword, or after an
    // error everything from the start of the unfinished operator.
    out_.trailing.assign(base_ + span_start, end_ - span_start);
    return std::move(out_);
  }

 private:
  // Ok gives a value, Bad a consumed token to skip, Word a bare keyword, Error a stop for the
  // whole parse. The two Close values report a closing bracket to the caller, which alone knows
  // whether it fits.
  enum class Status { Ok, Bad, Word, Error, CloseArray, CloseDict };

  void fail(const char* what, size_t at) {
    // The first failure is kept, so the message names the innermost cause and not a later
    // consequence.
    if (out_.error) return;
    out_.error = true;
    out_.error_message = std::string("content: ") + what + " at offset " + std::to_string(at);
  }

  void skip_white() {
    while (pos_ < end_) {
      unsigned char c = base_[pos_];
      if (is_white(c)) {
        // The line end that closes a comment is left for the next turn, which skips it as white
        // space.
        ++pos_;
      } else if (c == '%') {
        while (pos_ < end_ && base_[pos_] != '\n' && base_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  // Expects a word of at least one byte. A word that starts like a number but does not read as
  // one, such as "1.2.3" or "-", is not a value and ends up as a keyword.
  static bool word_value(std::string_view word, Operand& v) {
    unsigned char c0 = word[0];
    if ((c0 >= '0' && c0 <= '9') || c0 == '+' || c0 == '-' || c0 == '.') {
      double d;
      if (read_number(word.data(), word.size(), d)) {
        v.kind = Operand::Number;
        v.number = d;
        return true;
      }
      return false;
    }
    if (word == "true" || word == "false") {
      v.kind = Operand::Boolean;
      v.number = word == "true" ? 1 : 0;
      return true;
    }
    if (word == "null") {
      v.kind = Operand::Null;
      return true;
    }
    return false;
  }

  // Reads one value at pos_ (whitespace already skipped). On Bad the token has
  // been consumed; on Word the word has been consumed and is left in word_.
  Status value(Operand& v, int depth) {
    // Arrays and dictionaries recurse through here with depth raised by one; the check against
    // kMaxDepth before each step bounds the call stack on deeply nested input.
    size_t t0 = pos_;
    unsigned char c = base_[pos_];
    switch (c) {
      case '(': {
        if (!literal_string(v.text)) return Status::Error;
        v.kind = Operand::String;
        break;
      }
      case '<': {
        if (pos_ + 1 < end_ && base_[pos_ + 1] == '<') {
          if (depth >= kMaxDepth) {
            fail("nesting too deep", t0);
            return Status::Error;
          }
          pos_ += 2;
          Status st = dictionary(v, depth + 1);
          if (st != Status::Ok) return st;
          break;
        }
        Status st = hex_string(v.text);
        if (st != Status::Ok) return st;
        v.kind = Operand::String;
        break;
      }
      case '[': {
        if (depth >= kMaxDepth) {
          fail("nesting too deep", t0);
          return Status::Error;
        }
        ++pos_;
        Status st = array(v, depth + 1);
        if (st != Status::Ok) return st;
        break;
      }
      case '/': {
        name(v.text);
        v.kind = Operand::Name;
        break;
      }
      case ']':
        ++pos_;
        return Status::CloseArray;
      case '>':
        if (pos_ + 1 < end_ && base_[pos_ + 1] == '>') {
          pos_ += 2;
          return Status::CloseDict;
        }
        ++pos_;
        return Status::Bad;
      case ')':
      case '{':
      case '}':
        ++pos_;
        return Status::Bad;
      default: {
        size_t w0 = pos_;
        while (pos_ < end_ && is_regular(static_cast<unsigned char>(base_[pos_]))) ++pos_;
        std::string_view word(base_ + w0, pos_ - w0);
        if (!word_value(word, v)) {
          word_ = word;
          return Status::Word;
        }
        break;
      }
    }
    // The source text spans the complete token with its delimiters, so a string includes its
    // brackets and a name its slash.
    v.src = base_ + t0;
    v.src_len = pos_ - t0;
    return Status::Ok;
  }

  Status array(Operand& v, int depth) {
    // The opening bracket has been consumed; stepping back one makes the source text include it.
    size_t t0 = pos_ - 1;
    v.kind = Operand::Array;
    for (;;) {
      skip_white();
      if (pos_ >= end_) {
        fail("unterminated array", t0);
        return Status::Error;
      }
      Operand e;
      Status st = value(e, depth);
      switch (st) {
        case Status::Ok: v.elements.push_back(std::move(e)); break;
        case Status::CloseArray:
          v.src = base_ + t0;
          v.src_len = pos_ - t0;
          return Status::Ok;
        case Status::Error: return st;
        // Damage inside an array costs only the token: "[1 foo 2]" yields the elements 1 and 2
        // with one bad token counted.
        default: ++out_.bad_tokens; break;  // stray token or keyword inside an array
      }
    }
  }

  // Keys and values are stored alternately in elements, key first, which is the layout dict_get
  // walks. have_key is true while the last element is a key still waiting for its value. A skipped
  // token does not change it, so the next readable value fills the slot.
  Status dictionary(Operand& v, int depth) {
    size_t t0 = pos_ - 2;
    v.kind = Operand::Dictionary;
    bool have_key = false;
    for (;;) {
      skip_white();
      if (pos_ >= end_) {
        fail("unterminated dictionary", t0);
        return Status::Error;
      }
      Operand e;
      Status st = value(e, depth);
      switch (st) {
        case Status::Ok:
          if (!have_key && e.kind != Operand::Name) {
            ++out_.bad_tokens;  // a key must be a name
            break;
          }
          v.elements.push_back(std::move(e));
          have_key = !have_key;
          break;
        case Status::CloseDict:
          if (have_key) {
            // A key without a value.
            ++out_.bad_tokens;
            // Dropping the lone key keeps the number of elements even.
            v.elements.pop_back();
          }
          v.src = base_ + t0;
          v.src_len = pos_ - t0;
          return Status::Ok;
        case Status::Error: return st;
        default: ++out_.bad_tokens; break;
      }
    }
  }

  bool literal_string(std::string& s) {
    size_t t0 = pos_;
    ++pos_;
    // Counts open parentheses, so balanced inner pairs need no escape and stay in the text; the
    // string ends when the count returns to zero. Escaped ones go through the branch below and are
    // not counted.
    int depth = 1;
    while (pos_ < end_) {
      char c = base_[pos_++];
      if (c == '\\') {
        // A backslash as the last byte leaves the loop and is reported as an unterminated string.
        if (pos_ >= end_) break;
        char e = base_[pos_++];
        switch (e) {
          case 'n': s += '\n'; break;
          case 'r': s += '\r'; break;
          case 't': s += '\t'; break;
          case 'b': s += '\b'; break;
          case 'f': s += '\f'; break;
          case '\r':
            if (pos_ < end_ && base_[pos_] == '\n') ++pos_;
            break;  // line continuation
          case '\n': break;
          default:
            if (e >= '0' && e <= '7') {
              int val = e - '0';
              // Takes up to three octal digits: \53 and \053 both give 43, a plus sign. A value
              // above 255 keeps its low eight bits, so \400 becomes 0.
              for (int k = 0; k < 2 && pos_ < end_ && base_[pos_] >= '0' && base_[pos_] <= '7'; ++k)
                val = val * 8 + (base_[pos_++] - '0');
              s += static_cast<char>(val & 0xff);
            } else {
              s += e;  // \( \) \\ and unknown escapes give the character itself
            }
        }
      } else if (c == '(') {
        ++depth;
        s += c;
      } else if (c == ')') {
        if (--depth == 0) return true;
        s += c;
      } else if (c == '\r') {
        // An end of line inside a string reads as a line feed.
        if (pos_ < end_ && base_[pos_] == '\n') ++pos_;
        s += '\n';
      } else {
        s += c;
      }
    }
    fail("unterminated string", t0);
    return false;
  }

  Status hex_string(std::string& s) {
    size_t t0 = pos_;
    ++pos_;
    // First digit of a pair, or -1 when none is waiting.
    int hi = -1;
    bool bad = false;
    while (pos_ < end_) {
      unsigned char c = base_[pos_++];
      if (c == '>') {
        // An odd last digit is read as if a 0 followed: <901> gives the bytes 90 and 10 in hex.
        if (hi >= 0) s += static_cast<char>(hi << 4);
        return bad ? Status::Bad : Status::Ok;
      }
      if (is_white(c)) continue;
      int h = hex_value(c);
      if (h < 0) {
        // Reading goes on to the closing bracket so that the whole string is consumed as one bad
        // token and parsing resumes after it.
        bad = true;
        continue;
      }
      if (hi < 0) {
        hi = h;
      } else {
        s += static_cast<char>((hi << 4) | h);
        hi = -1;
      }
    }
    fail("unterminated hex string", t0);
    return Status::Error;
  }

  void name(std::string& s) {
    size_t t0 = pos_;
    ++pos_;
    while (pos_ < end_ && is_regular(static_cast<unsigned char>(base_[pos_]))) ++pos_;
    s.reserve(pos_ - t0);
    // The slash stays part of the text, so comparisons elsewhere are written as "/DeviceRGB".
    s += '/';
    for (size_t k = t0 + 1; k < pos_; ++k) {
      char c = base_[k];
      // An escape needs both digits inside the name: "/A#42" reads as "/AB", while the "#" of
      // "/A#4" or "/A#zz" is kept as it stands.
      if (c == '#' && k + 2 < pos_) {
        int a = hex_value(base_[k + 1]), b = hex_value(base_[k + 2]);
        if (a >= 0 && b >= 0) {
          s += static_cast<char>((a << 4) | b);
          k += 2;
          continue;
        }
      }
      s += c;
    }
  }

  // Components of an inline image's colour space, 0 when unknown.
  static int inline_components(const Operand* cs) {
    // An Indexed space has one component, the table index. With 0 the sample size cannot be worked
    // out, and the caller searches for EI instead.
    if (!cs) return 0;
    if (cs->kind == Operand::Array) {
      if (!cs->elements.empty() && cs->elements[0].kind == Operand::Name &&
          (cs->elements[0].text == "/I" || cs->elements[0].text == "/Indexed"))
        return 1;
      return 0;
    }
    if (cs->kind != Operand::Name) return 0;
    const std::string& n = cs->text;
    if (n == "/G" || n == "/DeviceGray") return 1;
    if (n == "/RGB" || n == "/DeviceRGB") return 3;
    if (n == "/CMYK" || n == "/DeviceCMYK") return 4;
    return 0;
  }

  // Takes the short and the long spelling of a key and returns the first entry that matches
  // either. The pointer refers into the dictionary's elements and holds only while they are
  // unchanged.
  static const Operand* dict_get(const Operand& d, std::string_view a, std::string_view b) {
    for (size_t k = 0; k + 1 < d.elements.size(); k += 2) {
      const std::string& key = d.elements[k].text;
      if (key == a || key == b) return &d.elements[k + 1];
    }
    return nullptr;
  }

  static int64_t int_value(const Operand* o) {
    // Written as a negated comparison so that NaN is refused as well; the upper limit keeps the
    // cast within range. Fractions are cut off, and -1 stands for missing or unusable.
    if (!o || o->kind != Operand::Number || !(o->number >= 0) || o->number > 1e15) return -1;
    return static_cast<int64_t>(o->number);
  }

  // Is there an "EI" token at p (optionally after whitespace)? Answers the
  // position after it, or npos.
  size_t ei_at(size_t p) const {
    while (p < end_ && is_white(static_cast<unsigned char>(base_[p]))) ++p;
    // The token must end here or be followed by white space or a delimiter, so "EIx" does not
    // match.
    if (p + 2 <= end_ && base_[p] == 'E' && base_[p + 1] == 'I' &&
        (p + 2 == end_ || !is_regular(static_cast<unsigned char>(base_[p + 2]))))
      return p + 2;
    return std::string::npos;
  }

  // Does the text after an EI candidate look like content rather than image data?
  bool plausible_after(size_t p) const {
    // Looks at up to 48 bytes; a control byte other than white space, or one from 0x7f up, speaks
    // for image data. At the end of the buffer there is nothing to object to.
    size_t lim = std::min(end_, p + 48);
    for (size_t k = p; k < lim; ++k) {
      unsigned char c = base_[k];
      if (c >= 0x7f || (c < 0x20 && !is_white(c))) return false;
    }
    return true;
  }

  // pos_ is just after the BI keyword. Reads the image dictionary, the ID
  // keyword, the data and EI into op.operands; leaves pos_ after EI.
  bool inline_image(Op& op) {
    size_t bi = pos_ - 2;
    Operand dict;
    dict.kind = Operand::Dictionary;
    // The dictionary's source text runs from the first token after BI to the end of the last
    // accepted entry. With "BI ID" no entry moves d1 past d0, so the source stays unset.
    size_t d0 = std::string::npos, d1 = pos_;
    bool have_key = false;
    for (;;) {
      skip_white();
      if (pos_ >= end_) {
        fail("inline image without ID", bi);
        return false;
      }
      if (d0 == std::string::npos) d0 = pos_;
      Operand e;
      // Starts at depth 1 because the image dictionary is itself one level of nesting.
      Status st = value(e, 1);
      if (st == Status::Error) return false;
      if (st == Status::Word) {
        // ID is the keyword that ends the entries normally; another bare word is an error and
        // leaves the image in the trailing text.
        if (word_ == "ID") break;
        fail("inline image without ID", bi);
        return false;
      }
      if (st != Status::Ok) {
        ++out_.bad_tokens;
        continue;
      }
      if (!have_key && e.kind != Operand::Name) {
        ++out_.bad_tokens;
        continue;
      }
      dict.elements.push_back(std::move(e));
      have_key = !have_key;
      d1 = pos_;
    }
    if (have_key) {
      ++out_.bad_tokens;
      dict.elements.pop_back();
    }
    if (d0 != std::string::npos && d1 > d0) {
      dict.src = base_ + d0;
      dict.src_len = d1 - d0;
    }
    // One whitespace byte separates ID from the data.
    size_t data0 = pos_;
    // Only one byte is skipped, as a further one that looks like white space may already be image
    // data.
    if (data0 < end_ && is_white(static_cast<unsigned char>(base_[data0]))) ++data0;

    size_t data_end = std::string::npos, after = std::string::npos;
    // 1. An explicit length.
    int64_t len = int_value(dict_get(dict, "/L", "/Length"));
    // 2. The size of unfiltered samples.
    if (len < 0 && !dict_get(dict, "/F", "/Filter")) {
      int64_t w = int_value(dict_get(dict, "/W", "/Width"));
      int64_t h = int_value(dict_get(dict, "/H", "/Height"));
      const Operand* im = dict_get(dict, "/IM", "/ImageMask");
      bool mask = im && im->kind == Operand::Boolean && im->number != 0;
      // A mask has one component of one bit, whatever the dictionary says about depth and colour
      // space.
      int64_t bpc = mask ? 1 : int_value(dict_get(dict, "/BPC", "/BitsPerComponent"));
      int comps = mask ? 1 : inline_components(dict_get(dict, "/CS", "/ColorSpace"));
      // Rows are padded to whole bytes: a mask 10 wide and 3 high takes (10 + 7) / 8 = 2 bytes a
      // row, 6 in all. The limits on width, height and depth keep the products far inside 64 bits.
      if (w > 0 && h > 0 && bpc > 0 && bpc <= 16 && comps > 0 && w < (1 << 24) && h < (1 << 24))
        len = h * ((w * comps * bpc + 7) / 8);
    }
    if (len >= 0 && static_cast<uint64_t>(len) <= end_ - data0) {
      // A length is believed only if EI follows the data it describes. Otherwise both results stay
      // npos and the search below decides.
      size_t e = ei_at(data0 + static_cast<size_t>(len));
      if (e != std::string::npos) {
        data_end = data0 + static_cast<size_t>(len);
        after = e;
      }
    }
    // 3. Search for an EI token that is followed by content-like text.
    if (after == std::string::npos) {
      // Keeps the earliest EI as a fallback. A later one replaces it when the text after it looks
      // like content; if none does, the earliest is used.
      size_t first_candidate = std::string::npos;
      for (size_t p = data0; p + 2 <= end_; ++p) {
        if (base_[p] != 'E' || base_[p + 1] != 'I') continue;
        // Inside the data EI must follow white space; directly at the start it may stand alone,
        // which gives an empty image.
        if (p > data0 && !is_white(static_cast<unsigned char>(base_[p - 1]))) continue;
        if (p + 2 < end_ && !is_white(static_cast<unsigned char>(base_[p + 2])) &&
            is_regular(static_cast<unsigned char>(base_[p + 2])))
          continue;
        if (first_candidate == std::string::npos) first_candidate = p;
        if (plausible_after(p + 2)) {
          first_candidate = p;
          break;
        }
      }
      if (first_candidate == std::string::npos) {
        fail("inline image without EI", bi);
        return false;
      }
      after = first_candidate + 2;
      data_end = first_candidate;
      // Drop the end-of-line that separates the data from EI.
      if (data_end > data0 && base_[data_end - 1] == '\n') {
        --data_end;
        // A CR and LF pair is removed as one line end. Any other case loses at most one white
        // space byte, since more could be samples.
        if (data_end > data0 && base_[data_end - 1] == '\r') --data_end;
      } else if (data_end > data0 && is_white(static_cast<unsigned char>(base_[data_end - 1]))) {
        --data_end;
      }
    }
    Operand data;
    data.kind = Operand::String;
    data.text.assign(base_ + data0, data_end - data0);
    data.src = base_ + data0;
    data.src_len = data_end - data0;
    // The order is fixed: operand 0 is the dictionary and operand 1 the raw data, still encoded if
    // a filter is named.
    op.operands.push_back(std::move(dict));
    op.operands.push_back(std::move(data));
    pos_ = after;
    return true;
  }

  std::shared_ptr<const std::string> buf_;
  const char* base_;
  size_t end_;
  size_t pos_ = 0;
  // Set when value returns Word, and valid until the next one; it views the buffer and owns
  // nothing.
  std::string_view word_;
  ContentList out_;
};

// Counts heap memory beyond the operand object itself, which the caller has counted through its
// vector's capacity. Text of up to 15 characters is taken to fit inside the string object.
size_t operand_bytes(const Operand& o) {
  size_t n = 0;
  if (o.text.capacity() > 15) n += o.text.capacity() + 1;
  n += o.elements.capacity() * sizeof(Operand);
  for (const Operand& e : o.elements) n += operand_bytes(e);
  return n;
}

}  // namespace

int32_t op_code(std::string_view k) {
  // No keyword is longer than three letters, and the scan below reads k[1], so the one-letter case
  // has to be settled first.
  if (k.empty() || k.size() > 3) return op::unknown;
  char a = k[0];
  if (k.size() == 1) {
    switch (a) {
      case 'm': return op::m;
      case 'l': return op::l;
      case 'c': return op::c;
      case 'v': return op::v;
      case 'y': return op::y;
      case 'h': return op::h;
      case 'S': return op::S;
      case 's': return op::s;
      case 'f': return op::f;
      case 'F': return op::F;
      case 'B': return op::B;
      case 'b': return op::b;
      case 'n': return op::n;
      case 'W': return op::W;
      case 'q': return op::q;
      case 'Q': return op::Q;
      case 'w': return op::w;
      case 'J': return op::J;
      case 'j': return op::j;
      case 'M': return op::M;
      case 'd': return op::d;
      case 'i': return op::i;
      case 'G': return op::G;
      case 'g': return op::g;
      case 'K': return op::K;
      case 'k': return op::k;
      case '\'': return op::quote;
      case '"': return op::dquote;
      default: return op::unknown;
    }
  }
  // Two- and three-letter keywords: a short scan over the table.
  for (int32_t code = 0; code < op::unknown; ++code) {
    const char* n = kNames[code];
    // The terminator checks demand equal length: "BM" does not match "BMC", nor does "BDC" match
    // "BD".
    if (n[0] == a && n[1] == k[1] && (k.size() == 2 ? n[2] == 0 : (n[2] == k[2] && n[3] == 0)))
      return code;
  }
  return op::unknown;
}

const char* op_name(int32_t code) {
  // Accepts an out-of-range code and answers an empty string, the same text as for unknown.
  if (code < 0 || code >= kOperatorCodeCount) return "";
  return kNames[code];
}

// Takes shared ownership without copying the bytes. The operands' source pointers stay valid as
// long as some operator or the caller holds the buffer. A null buffer parses as empty content.
ContentList parse_bytes(std::shared_ptr<const std::string> buffer) {
  if (!buffer) buffer = std::make_shared<const std::string>();
  try {
    return Parser(std::move(buffer)).run();
  } catch (const std::exception& e) {
    // Only allocation failures can land here.
    ContentList out;
    out.error = true;
    out.error_message = std::string("content: ") + e.what();
    return out;
  }
}

ContentList parse_bytes(const char* data, size_t length) {
  try {
    // The bytes are copied, so the caller's memory need not outlive the call. Null data gives an
    // empty list, whatever the length.
    auto buf = std::make_shared<const std::string>(data && length ? std::string(data, length) : std::string());
    return parse_bytes(std::move(buf));
  } catch (const std::exception& e) {
    ContentList out;
    out.error = true;
    out.error_message = std::string("content: ") + e.what();
    return out;
  }
}

ContentList parse(std::string_view bytes) {
  ContentList list = parse_bytes(bytes.data(), bytes.size());
  // Unlike parse_bytes, which hands back what was read before the error, this discards the partial
  // list and throws.
  if (list.error) throw std::runtime_error(list.error_message);
  return list;
}

void append_spans(const std::vector<Op>& ops, size_t first, size_t end, std::string& out) {
  // The end is clamped to the list, and a first index at or past it appends nothing.
  end = std::min(end, ops.size());
  for (size_t k = first; k < end; ++k) out.append(ops[k].span());
}

// For a list as parsed, the result equals the input bytes, also after a syntax error, since the
// unread rest is in trailing.
std::string join_spans(const ContentList& list) {
  size_t total = list.trailing.size();
  for (const Op& op : list.ops) total += op.length;
  std::string out;
  out.reserve(total);
  append_spans(list.ops, 0, list.ops.size(), out);
  out += list.trailing;
  return out;
}

std::string format_name(std::string_view name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "/";
  // A leading slash is optional and is not doubled. "/A B" becomes "/A#20B", and an empty name
  // becomes "/".
  for (size_t i = name.empty() || name[0] != '/' ? 0 : 1; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == 0) {
      // qpdf's stand-in for a stray "#" of a damaged name (a name cannot
      // hold a null byte): written back as the file had it.
      out += '#';
    } else if (c < 33 || c > 126 || std::strchr("#()<>[]{}/%", c)) {
      out += '#';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string format_number(double value) {
  // PDF has no notation for infinity or NaN, so both are written as 0.
  if (!std::isfinite(value)) return "0";
  // No precision below the decimals of the shortest fixed text that reads
  // back can work, so the search starts there.
  int start = 0;
  {
    char tmp[400];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::fixed);
    if (r.ec == std::errc()) {
      std::string_view t(tmp, static_cast<size_t>(r.ptr - tmp));
      size_t dot = t.find('.');
      if (dot != std::string_view::npos) start = static_cast<int>(t.size() - dot - 1);
    } else if (value != 0 && std::fabs(value) < 1) {
      // Used if the text did not fit: starts below the place of the first nonzero decimal, so the
      // search still cannot begin too high.
      start = std::max(0, static_cast<int>(std::floor(-std::log10(std::fabs(value)))) - 1);
    }
  }
  // Room for the integer digits of the largest double and 1074 decimals.
  char buf[1600];
  int len = 0;
  int prec = start;
  // Written and read in the C locale whatever the process's locale is: a
  // decimal comma must never reach content or dictionaries.
  auto write = [&](int p) {
    // One byte is held back for the terminator that strtod_c needs.
    auto r = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, p);
    *r.ptr = 0;
    return static_cast<int>(r.ptr - buf);
  };
  // Stops at the fewest decimals that read back as exactly the same double; 1074 is enough to
  // write any double in full.
  for (; prec <= 1074; ++prec) {
    len = write(prec);
    if (strtod_c(buf) == value) break;
  }
  if (prec > 1074) len = write(1074);
  std::string_view text(buf, static_cast<size_t>(std::max(len, 0)));
  // Zeros are cut only when there is a point; without this test "100" would shrink to "1".
  if (text.find('.') != std::string_view::npos) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '0') --end;
    if (end > 0 && text[end - 1] == '.') --end;
    if (end != text.size()) {
      std::string trimmed(text.substr(0, end));
      // The shorter text is returned only after it too has been read back to the same value.
      if (strtod_c(trimmed.c_str()) == value) return trimmed;
    }
  }
  return std::string(text);
}

// An estimate of the memory held, based on capacities rather than sizes, since unused room is
// allocated as well.
size_t estimate_size(const ContentList& list) {
  size_t n = sizeof(ContentList);
  n += list.ops.capacity() * sizeof(Op);
  n += list.damaged.capacity() * sizeof(DamagedRange);
  if (list.trailing.capacity() > 15) n += list.trailing.capacity() + 1;
  if (list.error_message.capacity() > 15) n += list.error_message.capacity() + 1;
  std::unordered_set<const std::string*> seen;
  const std::string* last = nullptr;
  for (const Op& op : list.ops) {
    if (op.keyword.capacity() > 15) n += op.keyword.capacity() + 1;
    n += op.operands.capacity() * sizeof(Operand);
    for (const Operand& o : op.operands) n += operand_bytes(o);
    const std::string* b = op.buffer.get();
    // Operators of one parse share a buffer, so comparing with the previous pointer avoids most
    // set lookups. The set makes sure a buffer met again later is still counted once.
    if (b && b != last) {
      last = b;
      if (seen.insert(b).second) n += sizeof(std::string) + b->capacity();
    }
  }
  return n;
}

size_t content_list_bytes(const ContentList& list) { return estimate_size(list); }

}  // namespace pdfc
