// Content-stream tokeniser: turns the bytes of a PDF content stream into a
// list of operators with typed operands and exact source spans, and writes
// numbers the way every generated content stream spells them.
//
// Spans: every byte of the input belongs to exactly one operator span or to
// the list's trailing bytes. An operator's span runs from the end of the
// previous span (so the first operator also holds any leading whitespace and
// comments) through its operands and keyword, and then over the whitespace
// and comments that follow the keyword up to the next token. Whatever follows
// the last operator (dangling operands, an unterminated token) is the trailing
// text. Joining the spans in order and then the trailing bytes therefore gives
// the input back byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdfc {

// Operator codes: one per content-stream operator, and `unknown` for operator
// tokens that are not PDF operators. The numbering is stable: other parts of
// the engine store and compare these values.
namespace op {
enum : int32_t {
  // path construction
  m = 0, l = 1, c = 2, v = 3, y = 4, re = 5, h = 6,
  // path painting
  S = 7, s = 8, f = 9, F = 10, f_star = 11, B = 12, B_star = 13, b = 14, b_star = 15, n = 16,
  // clipping
  W = 17, W_star = 18,
  // general graphics state
  q = 19, Q = 20, cm = 21, w = 22, J = 23, j = 24, M = 25, d = 26, ri = 27, i = 28, gs = 29,
  // colour
  CS = 30, cs = 31, SC = 32, SCN = 33, sc = 34, scn = 35, G = 36, g = 37, RG = 38, rg = 39,
  K = 40, k = 41,
  // text objects, state, positioning and showing
  BT = 42, ET = 43, Tc = 44, Tw = 45, Tz = 46, TL = 47, Tf = 48, Tr = 49, Ts = 50,
  Td = 51, TD = 52, Tm = 53, T_star = 54, Tj = 55, TJ = 56, quote = 57, dquote = 58,
  // XObjects, shadings, inline images
  Do = 59, sh = 60, BI = 61, ID = 62, EI = 63,
  // marked content
  MP = 64, DP = 65, BMC = 66, BDC = 67, EMC = 68,
  // compatibility sections, Type 3 glyph metrics
  BX = 69, EX = 70, d0 = 71, d1 = 72,
  unknown = 73,
};
}  // namespace op

inline constexpr int32_t kOperatorCodeCount = 74;

// The code of an operator keyword (`op::unknown` for anything else).
int32_t op_code(std::string_view keyword);
// The keyword of a code ("" for `op::unknown` and out-of-range values).
const char* op_name(int32_t code);

struct Operand {
  enum Kind : int32_t {
    Number = 0,
    String = 1,
    Name = 2,
    Array = 3,
    Dictionary = 4,
    Boolean = 5,  // true / false; `number` holds 1 or 0
    Null = 6,
  };

  Kind kind = Number;
  // Value of a number (and 1/0 for a boolean).
  double number = 0;
  // String: the decoded bytes. Name: the name with its leading "/", #xx escapes
  // decoded.
  std::string text;
  // Array: its elements. Dictionary: keys (names) and values alternating.
  std::vector<Operand> elements;
  // The operand's own source text, inside its operator's span; null for an
  // operand that was not read from text.
  const char* src = nullptr;
  size_t src_len = 0;

  std::string_view source() const { return src ? std::string_view(src, src_len) : std::string_view(); }
  bool is_number() const { return kind == Number; }
  bool is_name() const { return kind == Name; }
  bool is_string() const { return kind == String; }
  bool is_array() const { return kind == Array; }
};

struct Op {
  int32_t code = op::unknown;
  // The operator token as written ("BI" for an inline image).
  std::string keyword;
  // For an inline image (code BI): a Dictionary operand with the image's
  // entries and a String operand with the raw image data; the span covers BI
  // through EI.
  std::vector<Operand> operands;
  // The buffer the span lies in, shared by every operator read from it.
  std::shared_ptr<const std::string> buffer;
  size_t offset = 0;
  size_t length = 0;

  std::string_view span() const {
    return buffer ? std::string_view(*buffer).substr(offset, length) : std::string_view();
  }
};

// Operators [first, end) of a page whose stream decoded with damage.
struct DamagedRange {
  int32_t first = 0;
  int32_t end = 0;
};

struct ContentList {
  std::vector<Op> ops;
  // Bytes after the last operator's span (dangling operands included).
  std::string trailing;
  // Tokens that could not be classified (stray ")" ">" "]" "}", bad hex
  // strings, dictionary keys that are not names ...); they are skipped and
  // their bytes stay inside the next operator's span or the trailing bytes.
  int32_t bad_tokens = 0;
  // The text could not be tokenised to its end (an unterminated string,
  // array, dictionary or inline image, or nesting too deep); what followed
  // the last complete operator is in `trailing`.
  bool error = false;
  std::string error_message;
  // Filled by the page parser for streams that decoded with damage; sorted by
  // `first`. Callers skip these ranges.
  std::vector<DamagedRange> damaged;
};

// Tokenises bytes as a content stream. Never throws; problems show in
// `bad_tokens`, `trailing` and `error`/`error_message`.
ContentList parse_bytes(const char* data, size_t length);
// The same over a buffer the caller already owns (no copy is made).
ContentList parse_bytes(std::shared_ptr<const std::string> buffer);
// Throwing form: std::runtime_error with the error message when the bytes
// cannot be tokenised.
ContentList parse(std::string_view bytes);

// The spans of all operators in order followed by the trailing bytes.
std::string join_spans(const ContentList& list);
// Appends the bytes of operators [first, end) to `out`.
void append_spans(const std::vector<Op>& ops, size_t first, size_t end, std::string& out);

// Shortest "%.*f" text (precision 0..1074) that strtod reads back to the same
// double, trailing zeros and a bare point trimmed; never an exponent; "0" for
// a value that is not finite.
std::string format_number(double value);

// A name (with or without its leading "/") as PDF text that reads back as
// the same name: every byte outside the printable range, every delimiter
// and "#" itself written as #xx. A null byte, which is how qpdf holds the
// stray "#" of a damaged name, is written as that bare "#" again.
std::string format_name(std::string_view name);

// Estimated bytes held by a list: its vectors and text, plus each distinct
// shared source buffer once.
size_t estimate_size(const ContentList& list);
// The same estimate (name used by the page-memory accounting).
size_t content_list_bytes(const ContentList& list);

}  // namespace pdfc
