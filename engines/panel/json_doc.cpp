/*
 * Parses JSON text by recursive descent into nodes that are chained as sibling lists rather than
 * held in maps. A read first clears the document, then a reader moves one cursor through the text,
 * taking nodes from the document's blocks and storing strings with escapes in its decoded store. A
 * failed check returns false up through the recursion, and the document is cleared again, so a
 * half-built tree is never reachable from the root. Lookups afterwards walk the sibling chain. The
 * number and UTF-8 checks can also run alone, without building a tree.
 */
#include "engines/panel/json_doc.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "platform/tolvendi/code_point.h"

// Any kind other than a number gives 0, so a caller that must tell a real 0 from a string or null
// checks is_number first. A 64-bit integer above 2^53 may be rounded.
double VXMJsonNode::as_double() const {
  switch (kind) {
    case Kind::Integer: return double(integer);
    case Kind::Unsigned: return double(unsigned_integer);
    case Kind::Float: return real;
    default: return 0;
  }
}

int64_t VXMJsonNode::as_int64() const {
  switch (kind) {
    case Kind::Integer: return integer;
    case Kind::Unsigned: return int64_t(unsigned_integer);  // wraps, as nlohmann's static_cast does
    case Kind::Float: return int64_t(real);
    default: return 0;
  }
}

const VXMJsonNode* VXMJsonNode::member(std::string_view name) const {
  if (kind != Kind::Object) return nullptr;
  const VXMJsonNode* found = nullptr;
  // The walk goes on past a match so that the last one wins: for {"a":1,"a":2} it ends on the node
  // holding 2. Each lookup therefore costs the full length of the object.
  for (const VXMJsonNode* m = first; m; m = m->next)
    if (m->key == name) found = m;
  return found;
}

bool VXMJsonNode::last_of_its_key() const {
  for (const VXMJsonNode* m = next; m; m = m->next)
    if (m->key == key) return false;
  return true;
}

// Recursive descent over the text; every check that fails makes the whole
// read fail.
class VXMJsonDoc::Reader {
 public:
  Reader(VXMJsonDoc& doc, std::string_view text) : doc_(doc), p_(text.data()), end_(text.data() + text.size()) {}

  bool document(const VXMJsonNode*& root) {
    skip_blanks();
    VXMJsonNode& top = doc_.new_node();
    // Filling top while the recursion takes more nodes is sound because a new block leaves earlier
    // ones where they are; the same holds for every node reference kept across a nested value.
    if (!value(top, 0)) return false;
    skip_blanks();
    if (p_ != end_) return false;
    root = &top;
    return true;
  }

  // The whole text as one JSON number.
  bool whole_number(VXMJsonNode& out) { return p_ != end_ && number(out) && p_ == end_; }

  // Whether every byte of 0x80 or above starts a well-formed UTF-8 sequence
  // (the check a string's text gets).
  bool whole_utf8() {
    while (p_ != end_) {
      if (static_cast<unsigned char>(*p_) < 0x80) {
        ++p_;
        continue;
      }
      const size_t n = utf8_length();
      if (n == 0) return false;
      p_ += n;
    }
    return true;
  }

 private:
  void skip_blanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Checks the word alone and not what follows it: in "truex" the word matches, and the leftover x
  // fails in the caller, which expects a comma, a closing bracket or the end.
  bool literal(std::string_view word) {
    if (size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // The depth passed in is that of the enclosing container, 0 at the top. The outermost array or
  // object thus has depth 1, and kMaxDepth nested containers are still read while one more is
  // refused, which bounds the recursion on the stack.
  bool value(VXMJsonNode& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"':
        out.kind = VXMJsonNode::Kind::String;
        return string(out.text);
      case 't':
        out.kind = VXMJsonNode::Kind::Boolean;
        out.boolean = true;
        return literal("true");
      case 'f':
        out.kind = VXMJsonNode::Kind::Boolean;
        out.boolean = false;
        return literal("false");
      case 'n':
        out.kind = VXMJsonNode::Kind::Null;
        return literal("null");
      default: return number(out);
    }
  }

  bool object(VXMJsonNode& out, int depth) {
    if (depth > kMaxDepth) return false;
    out.kind = VXMJsonNode::Kind::Object;
    ++p_;
    skip_blanks();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    VXMJsonNode* last = nullptr;
    for (;;) {
      // This is checked after a comma too, so a trailing comma as in {"a":1,} fails here. In an
      // array the same mistake fails in value, where the closing bracket is no number.
      if (p_ == end_ || *p_ != '"') return false;
      VXMJsonNode& m = doc_.new_node();
      if (!string(m.key)) return false;
      skip_blanks();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_blanks();
      if (!value(m, depth)) return false;
      if (!link(out, last, m)) return false;
      skip_blanks();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      skip_blanks();
    }
  }

  bool array(VXMJsonNode& out, int depth) {
    if (depth > kMaxDepth) return false;
    out.kind = VXMJsonNode::Kind::Array;
    ++p_;
    skip_blanks();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    VXMJsonNode* last = nullptr;
    for (;;) {
      VXMJsonNode& e = doc_.new_node();
      if (!value(e, depth)) return false;
      if (!link(out, last, e)) return false;
      skip_blanks();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      skip_blanks();
    }
  }

  // Appends the child in constant time through last, which is null until the first child is
  // linked. The count is tested before it is raised, so size can't wrap to 0.
  static bool link(VXMJsonNode& parent, VXMJsonNode*& last, VXMJsonNode& child) {
    if (parent.size == std::numeric_limits<uint32_t>::max()) return false;
    ++parent.size;
    (last ? last->next : parent.first) = &child;
    last = &child;
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // JSON's number grammar; integers that fit 64 bits, other numbers that
  // a double holds.
  bool number(VXMJsonNode& out) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    // A leading 0 ends the integer part. For 01 the number read is 0 and the cursor stays on the
    // 1, which the caller then refuses.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (integral) {
      uint64_t magnitude = 0;
      for (const char* d = start + (negative ? 1 : 0); d != p_; ++d) {
        const uint64_t digit_value = uint64_t(*d - '0');
        // Tests before multiplying, since the product could wrap unnoticed. With
        // 1844674407370955161 read so far, a next digit 5 gives exactly the largest 64-bit value
        // and passes; a 6 lowers the bound by one and fails.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit_value) / 10) return false;
        magnitude = magnitude * 10 + digit_value;
      }
      if (!negative) {
        out.kind = VXMJsonNode::Kind::Unsigned;
        out.unsigned_integer = magnitude;
        return true;
      }
      if (magnitude > uint64_t(std::numeric_limits<int64_t>::max()) + 1) return false;
      out.kind = VXMJsonNode::Kind::Integer;
      // Negates without leaving the signed range at any step. For a magnitude of 2^63, 2^63 - 1 is
      // negated and 1 is then subtracted, giving the smallest int64_t; negating 2^63 directly
      // would need a value the type lacks. Zero is split off because magnitude - 1 would wrap.
      out.integer = magnitude == 0 ? 0 : -int64_t(magnitude - 1) - 1;
      return true;
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(start, p_, v);
    // A result out of range is reported in ec, so a number such as 1e999 is refused rather than
    // stored as infinity.
    if (ec != std::errc() || ptr != p_) return false;
    out.kind = VXMJsonNode::Kind::Float;
    out.real = v;
    return true;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u".
  bool hex4(uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex_value(p_[i]);
      if (h < 0) return false;
      out = out * 16 + uint32_t(h);
    }
    p_ += 4;
    return true;
  }

  static bool in(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

  // The length of the well-formed UTF-8 sequence (RFC 3629) starting at p_
  // with a byte of 0x80 or above; 0 when it is not one.
  size_t utf8_length() const {
    const size_t left = size_t(end_ - p_);
    const auto at = [&](size_t i) { return static_cast<unsigned char>(p_[i]); };
    const unsigned char c = at(0);
    // Lead bytes start at 0xC2 because 0xC0 and 0xC1 could only spell ASCII in two bytes. The
    // narrower second-byte ranges below do the same for longer forms: after 0xE0 and 0xF0 they
    // shut out overlong spellings, after 0xED the surrogates, and after 0xF4 what lies above
    // U+10FFFF. The length is tested before a later byte is read.
    if (in(c, 0xC2, 0xDF)) return left >= 2 && in(at(1), 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      if (left < 3) return 0;
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      if (left < 4) return 0;
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
  }

  // A string at the opening quote; out is a view of the text when it holds
  // no escape, else of its decoded copy.
  bool string(std::string_view& out) {
    ++p_;
    const char* start = p_;
    std::string* decoded = nullptr;
    const char* run = start;  // the start of the text not yet copied into decoded
    for (;;) {
      if (p_ == end_) return false;
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const size_t n = utf8_length();
        if (n == 0) return false;
        p_ += n;
        continue;
      }
      if (c != '\\') {
        ++p_;
        continue;
      }
      // The decoded store is a deque, which leaves existing strings in place as it grows, so views
      // handed out for earlier keys and texts stay valid.
      if (!decoded) decoded = &doc_.decoded_.emplace_back();
      // Plain text is copied in runs, not byte by byte. For ab\ncd this adds ab, the switch adds
      // the newline, run then moves to c, and the closing quote adds cd.
      decoded->append(run, p_);
      ++p_;
      if (p_ == end_) return false;
      const char e = *p_++;
      switch (e) {
        case '"': *decoded += '"'; break;
        case '\\': *decoded += '\\'; break;
        case '/': *decoded += '/'; break;
        case 'b': *decoded += '\b'; break;
        case 'f': *decoded += '\f'; break;
        case 'n': *decoded += '\n'; break;
        case 'r': *decoded += '\r'; break;
        case 't': *decoded += '\t'; break;
        case 'u': {
          uint32_t code = 0;
          if (!hex4(code)) return false;
          // A low surrogate can't come first, and a high one must be followed at once by a second
          // escape holding a low one. D83D and DE00 join to U+1F600.
          if (code >= 0xDC00 && code <= 0xDFFF) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = tolvendi::joined_surrogates(code, low);
          }
          tolvendi::append_utf8(*decoded, code);
          break;
        }
        default: return false;
      }
      run = p_;
    }
    if (decoded) {
      decoded->append(run, p_);
      out = *decoded;
    } else {
      out = std::string_view(start, size_t(p_ - start));
    }
    ++p_;
    return true;
  }

  VXMJsonDoc& doc_;
  const char* p_;
  const char* end_;
};

namespace {
// Only a reader's number and UTF-8 checks run on it, which never touch it.
VXMJsonDoc& json_doc_unused() {
  static VXMJsonDoc unused;
  return unused;
}
}  // namespace

// No blanks are skipped, so " 1" and "1 " are both refused. Use out only after true: for "1 " it
// already holds the number when the leftover blank fails the read.
bool VXMJsonDoc::read_number(std::string_view text, VXMJsonNode& out) {
  out = VXMJsonNode{};
  Reader reader(json_doc_unused(), text);
  return reader.whole_number(out);
}

bool VXMJsonDoc::well_formed_utf8(std::string_view text) {
  Reader reader(json_doc_unused(), text);
  return reader.whole_utf8();
}

VXMJsonNode& VXMJsonDoc::new_node() {
  if (used_ == kBlock) {
    blocks_.push_back(std::make_unique<VXMJsonNode[]>(kBlock));
    used_ = 0;
  }
  VXMJsonNode& n = blocks_.back()[used_++];
  // Resetting here matters because a stale next or first would link the new tree to nodes of the
  // old one.
  n = VXMJsonNode{};  // it may hold what an earlier read left (clear)
  return n;
}

void VXMJsonDoc::clear() {
  root_ = nullptr;
  decoded_.clear();
  if (blocks_.size() > 1) blocks_.resize(1);
  // With no block yet, used_ is set to a full block so that new_node allocates before it touches
  // blocks_.back().
  used_ = blocks_.empty() ? kBlock : 0;
}

bool VXMJsonDoc::read(std::string_view text) {
  // This frees the decoded strings and recycles the nodes, so pointers and views from an earlier
  // read end here. The text must not itself be a view into this document's decoded strings.
  clear();
  Reader reader(*this, text);
  const VXMJsonNode* root = nullptr;
  if (!reader.document(root)) {
    clear();
    return false;
  }
  root_ = root;
  return true;
}
