// A JSON text read into one block of nodes, for readers that look values up
// by key and never change them: the selection panel record decodes its
// description (about 1.5 MB for 10,000 selected shapes) through it instead
// of building an nlohmann DOM of maps and strings.
//
// Deliberately narrow: `read` takes well-formed JSON only (RFC 8259 in
// UTF-8, as nlohmann's parser checks it) and answers false for everything
// else and for what it leaves to a full parser: a byte-order mark, an
// integer beyond 64 bits, a number beyond the range of a double and nesting
// deeper than kMaxDepth. A caller falls back to nlohmann::json::parse when
// it answers false; whatever `read` takes reads to the values that parser
// gives: integers as signed (negative) or unsigned (the others), a repeated
// key found as its last value by `member`.
//
// Unescaped strings and keys point into the text read, which must outlive
// the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct VXMJsonNode {
  enum class Kind : uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Object, Array };

  Kind kind = Kind::Null;
  bool boolean = false;
  uint32_t size = 0;  // Object, Array: members or elements, repeats counted
  union {             // the number of the kind
    int64_t integer = 0;
    uint64_t unsigned_integer;
    double real;
  };
  std::string_view text;                // String: the decoded text
  std::string_view key;                 // a member of an object: its decoded key
  const VXMJsonNode* first = nullptr;   // Object, Array: the first member or element
  const VXMJsonNode* next = nullptr;    // the next member or element of the same parent

  bool is_object() const { return kind == Kind::Object; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_string() const { return kind == Kind::String; }
  bool is_boolean() const { return kind == Kind::Boolean; }
  bool is_number() const { return kind == Kind::Integer || kind == Kind::Unsigned || kind == Kind::Float; }
  // Without a fractional part in the text (signed or unsigned), as nlohmann classifies it.
  bool is_number_integer() const { return kind == Kind::Integer || kind == Kind::Unsigned; }
  bool is_number_unsigned() const { return kind == Kind::Unsigned; }
  // The number converted as nlohmann's get<double>() and get<int64_t>() convert it.
  double as_double() const;
  int64_t as_int64() const;

  // The last member named key; none when this is not an object or has none.
  const VXMJsonNode* member(std::string_view name) const;
  // Whether no later member of the same object has this member's key (the
  // member nlohmann keeps of a repeated key).
  bool last_of_its_key() const;
};

class VXMJsonDoc {
 public:
  static constexpr int kMaxDepth = 256;

  // Reads the whole text, replacing what an earlier read gave; false when it
  // is not JSON this reader takes (see above), leaving no root.
  bool read(std::string_view text);
  // Forgets what was read, keeping one block of nodes for the next read, so
  // that a reader of many small texts can reuse one document.
  void clear();
  // The top-level value; none before a successful read.
  const VXMJsonNode* root() const { return root_; }

  // The node that the text, one JSON number and nothing else, reads to
  // inside a document; false when the text is not one (or is one this
  // reader leaves to a full parser).
  static bool read_number(std::string_view text, VXMJsonNode& out);
  // Whether the text is well-formed UTF-8, as a read checks a string's text.
  static bool well_formed_utf8(std::string_view text);

 private:
  class Reader;

  VXMJsonNode& new_node();

  static constexpr size_t kBlock = 1024;                 // nodes a block holds
  std::vector<std::unique_ptr<VXMJsonNode[]>> blocks_;  // nodes never move
  size_t used_ = kBlock;                                 // nodes taken from the last block
  std::deque<std::string> decoded_;                      // strings and keys that held escapes
  const VXMJsonNode* root_ = nullptr;
};
