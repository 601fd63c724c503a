// Token-level editing of annotation dictionary texts.
//
// The dictionary of an annotation added in this session is held as PDF
// source text. An edit that changes one entry splits the text into tokens,
// replaces the tokens of one value and joins the tokens again with single
// spaces; the same editing re-authors a stored annotation from its current
// text. Every function works on copies: input texts are never changed, and
// failure is reported only through the bool result (nothing throws).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/qpdf.h"

namespace pdfm {

// Lexical kinds of a dictionary text (whitespace and comments are never
// tokens).
enum class TokenKind : int32_t {
    array_open = 0,
    array_close = 1,
    dict_open = 2,
    dict_close = 3,
    integer = 4,
    real = 5,
    name = 6,
    string = 7,
    null = 8,
    boolean = 9,
    // A bare keyword such as R.
    word = 10,
    // Braces and anything else the tokenizer accepts.
    other = 11,
};

// One token: its kind and its source text exactly as written (a name keeps
// its slash, a string its delimiters).
struct BodyToken {
    TokenKind kind = TokenKind::other;
    std::string text;
};

using TokenList = std::vector<BodyToken>;

// The token texts separated by single spaces ("" for no tokens).
std::string join_tokens(const TokenList& tokens);

// Moves every coordinate pair in tokens [first, end): the range must be a
// run of arrays of numbers (arrays may nest), each array holding an even
// count of numbers. Numbers at even positions of their array gain dx, odd
// ones dy, and are rewritten as reals with at most six decimals. False, with
// nothing changed, when the range is anything else, when an index lies past
// the list, or when a moved number would not be finite. An empty range is
// true.
bool shift_point_tokens(TokenList& tokens, size_t first, size_t end, double dx, double dy);

// Splits a dictionary text into tokens with qpdf's tokenizer. True when the
// whole text was read into at least one token with no bad token.
bool tokenize_dict(std::string_view text, TokenList& out);

// Where a top-level key of a tokenised dictionary and its value lie.
struct KeySpan {
    // The key's token.
    size_t key = 0;
    // The value's tokens: [value, end).
    size_t value = 0;
    size_t end = 0;
};

// Finds a top-level key (with its slash, matched byte for byte; the first
// occurrence wins). A value is one token, an indirect reference (integer,
// integer, R), or a whole bracketed array or dictionary (the two kinds of
// bracket are counted alike; an unclosed one runs to the end). False when
// the list does not open a dictionary, when a key position holds something
// other than a name, or when the key is absent.
bool find_dict_key(const TokenList& tokens, std::string_view key, KeySpan* where = nullptr);

// `dict` with `key` set to `value` (replacing its value, or inserted before
// the closing ">>" when absent), joined with single spaces. False when either
// text does not tokenise, or the key is absent and the text does not end
// with ">>".
bool set_dict_key(std::string_view dict, std::string_view key, std::string_view value,
                  std::string& out);

// `dict` without `key` and its value (an unchanged copy, re-joined, when the
// key is absent). False only when the text does not tokenise.
bool remove_dict_key(std::string_view dict, std::string_view key, std::string& out);

// A PDF array of reals, each written with six decimals at most (trailing
// zeros and a bare point removed; see six_decimals). Its unparse,
// "[ 1 0.5 0 ]", is the value text handed to set_dict_key.
QPDFObjectHandle real_array(const double* values, size_t count);
// The unparse of real_array over the values.
std::string real_array_text(std::initializer_list<double> values);

// `dict` moved by (dx, dy): /Rect (which must be an array of four numbers)
// and, where they shift cleanly, /L, /Vertices, /CL, /QuadPoints and
// /InkList. False when the text does not tokenise or /Rect cannot be moved.
bool translate_dict(std::string_view dict, std::string& out, double dx, double dy);

} // namespace pdfm
