/*
 * Edits an annotation dictionary as a flat list of qpdf tokens rather than as a parsed object
 * tree. The dictionary-level edits share one path: tokenize_dict splits the text, find_dict_key
 * locates a span by index, the tokens in that span are changed, and join_tokens writes the result.
 * No state outlives a call, and the output string is assigned only after the last check has
 * passed, so a failed edit leaves it as it was. Because the tokens own their text, that output may
 * be the same string the input view points into.
 */
#include "pdf/annot/body.h"

#include <charconv>
#include <cmath>
#include <memory>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "pdf/annot/writers.h"

namespace pdfm {

namespace {

// The bad, end-of-file, space and comment types are dealt with by tokenize_dict before it calls
// this, so the default is left for token types such as braces.
TokenKind kind_of(QPDFTokenizer::token_type_e t)
{
    switch (t) {
    case QPDFTokenizer::tt_array_open: return TokenKind::array_open;
    case QPDFTokenizer::tt_array_close: return TokenKind::array_close;
    case QPDFTokenizer::tt_dict_open: return TokenKind::dict_open;
    case QPDFTokenizer::tt_dict_close: return TokenKind::dict_close;
    case QPDFTokenizer::tt_integer: return TokenKind::integer;
    case QPDFTokenizer::tt_real: return TokenKind::real;
    case QPDFTokenizer::tt_name: return TokenKind::name;
    case QPDFTokenizer::tt_string: return TokenKind::string;
    case QPDFTokenizer::tt_null: return TokenKind::null;
    case QPDFTokenizer::tt_bool: return TokenKind::boolean;
    case QPDFTokenizer::tt_word: return TokenKind::word;
    default: return TokenKind::other;
    }
}

bool is_number(const BodyToken& t) { return t.kind == TokenKind::integer || t.kind == TokenKind::real; }

bool opens(const BodyToken& t) { return t.kind == TokenKind::array_open || t.kind == TokenKind::dict_open; }

bool closes(const BodyToken& t)
{
    return t.kind == TokenKind::array_close || t.kind == TokenKind::dict_close;
}

// The value of a PDF number token ("+5", "-.5", "5." included).
double number_value(const std::string& text)
{
    // The sign is taken off by hand because from_chars rejects a leading '+'. For "-.5" the flag
    // is set, ".5" parses to 0.5, and the result is -0.5.
    std::string_view s(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    double v = 0;
    // from_chars reads "5." and ".5"; a token of digits alone is an integer.
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text that does not parse, or whose value is out of range for a double, counts as 0.
    if (r.ec != std::errc())
        v = 0;
    return negative ? -v : v;
}

// The end of the value that starts at `v` (see find_dict_key).
size_t value_end(const TokenList& t, size_t v)
{
    const size_t n = t.size();
    if (v >= n)
        return n;
    // Depth starts at 0 and the opening token raises it to 1, so the match is the closer that
    // brings it back to 0. For "[ [ 1 2 ] ]" the depth goes 1, 2, 1, 0 and the end is v + 6.
    if (opens(t[v])) {
        size_t depth = 0;
        for (size_t i = v; i < n; ++i) {
            if (opens(t[i]))
                ++depth;
            else if (closes(t[i]) && --depth == 0)
                return i + 1;
        }
        return n;
    }
    // Without this lookahead "12 0 R" would end after 12, and find_dict_key would then meet 0
    // where it expects a name.
    if (v + 2 < n && t[v].kind == TokenKind::integer && t[v + 1].kind == TokenKind::integer &&
        t[v + 2].kind == TokenKind::word && t[v + 2].text == "R")
        return v + 3;
    return v + 1;
}

} // namespace

std::string join_tokens(const TokenList& tokens)
{
    size_t size = 0;
    for (const BodyToken& t : tokens)
        size += t.text.size() + 1;
    std::string out;
    out.reserve(size);
    for (const BodyToken& t : tokens) {
        if (!out.empty())
            out.push_back(' ');
        out += t.text;
    }
    return out;
}

bool shift_point_tokens(TokenList& tokens, size_t first, size_t end, double dx, double dy)
{
    if (first > end || end > tokens.size())
        return false;
    // Validation: a stack of per-array number counts.
    std::vector<size_t> counts;
    for (size_t i = first; i < end; ++i) {
        const BodyToken& t = tokens[i];
        if (t.kind == TokenKind::array_open) {
            counts.push_back(0);
        } else if (is_number(t)) {
            if (counts.empty())
                return false;
            ++counts.back();
        } else if (t.kind == TokenKind::array_close) {
            if (counts.empty() || counts.back() % 2 != 0)
                return false;
            counts.pop_back();
        } else {
            return false;
        }
    }
    if (!counts.empty())
        return false;
    // The moved values, all computed before any token changes.
    std::vector<std::string> moved;
    for (size_t i = first; i < end; ++i) {
        const BodyToken& t = tokens[i];
        if (t.kind == TokenKind::array_open) {
            counts.push_back(0);
        } else if (t.kind == TokenKind::array_close) {
            counts.pop_back();
        } else {
            // The count of numbers already seen in the innermost array picks the axis. With dx 5
            // and dy -3, "[ 10 20 30 40 ]" becomes "[ 15 17 35 37 ]". A nested array starts again
            // at x, and its parent's count resumes when it closes.
            double v = number_value(t.text) + (counts.back() % 2 == 0 ? dx : dy);
            if (!std::isfinite(v))
                return false;
            moved.push_back(six_decimals(v));
            ++counts.back();
        }
    }
    // Nothing can be refused from here on. The moved texts were stored in token order, so k stays
    // in step with the number tokens. The token count is unchanged, which keeps spans found
    // earlier valid.
    size_t k = 0;
    for (size_t i = first; i < end; ++i) {
        if (is_number(tokens[i])) {
            tokens[i].kind = TokenKind::real;
            tokens[i].text = std::move(moved[k++]);
        }
    }
    return true;
}

bool tokenize_dict(std::string_view text, TokenList& out)
{
    out.clear();
    try {
        auto input = std::make_shared<BufferInputSource>("pdfm::annot-body", std::string(text));
        QPDFTokenizer tokenizer;
        // Makes the end of the text arrive as a tt_eof token, which ends the loop, instead of as
        // an error.
        tokenizer.allowEOF();
        for (;;) {
            // The final true lets bad tokens be returned as tt_bad rather than thrown.
            QPDFTokenizer::Token tok = tokenizer.readToken(input, "pdfm::annot-body", true);
            QPDFTokenizer::token_type_e type = tok.getType();
            if (type == QPDFTokenizer::tt_bad) {
                out.clear();
                return false;
            }
            if (type == QPDFTokenizer::tt_eof)
                break;
            if (type == QPDFTokenizer::tt_space || type == QPDFTokenizer::tt_comment)
                continue;
            // The raw value keeps escapes in names and strings as they were written, so entries an
            // edit does not touch are joined back with their own spelling.
            out.push_back({kind_of(type), tok.getRawValue()});
        }
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
    return !out.empty();
}

bool find_dict_key(const TokenList& t, std::string_view key, KeySpan* where)
{
    if (t.size() < 2 || t[0].kind != TokenKind::dict_open)
        return false;
    size_t k = 1;
    // Stepping from one value's end to the next key skips nested dictionaries whole. In "<< /AP <<
    // /N 5 0 R >> /Rect ..." the step goes from index 1 to 8, so /N is not matched. When a key is
    // absent, the search normally stops at the closing ">>", which is not a name.
    while (k < t.size()) {
        if (t[k].kind != TokenKind::name)
            return false;
        const size_t v = k + 1;
        const size_t e = value_end(t, v);
        if (t[k].text == key) {
            if (where)
                *where = {k, v, e};
            return true;
        }
        k = e;
    }
    return false;
}

bool set_dict_key(std::string_view dict, std::string_view key, std::string_view value,
                  std::string& out)
{
    TokenList tokens, value_tokens;
    if (!tokenize_dict(dict, tokens) || !tokenize_dict(value, value_tokens))
        return false;
    KeySpan at;
    if (find_dict_key(tokens, key, &at)) {
        // Erasing starts at at.value, so that index is still the right insertion point afterwards,
        // while at.end is stale. The key token stays in place.
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at.value),
                     tokens.begin() + static_cast<std::ptrdiff_t>(at.end));
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at.value),
                      std::make_move_iterator(value_tokens.begin()),
                      std::make_move_iterator(value_tokens.end()));
    } else {
        if (tokens.size() < 2 || tokens.back().kind != TokenKind::dict_close)
            return false;
        // The key joins the front of the new tokens so that name and value go in together, just
        // ahead of the last token.
        value_tokens.insert(value_tokens.begin(), BodyToken{TokenKind::name, std::string(key)});
        tokens.insert(tokens.end() - 1, std::make_move_iterator(value_tokens.begin()),
                      std::make_move_iterator(value_tokens.end()));
    }
    out = join_tokens(tokens);
    return true;
}

bool remove_dict_key(std::string_view dict, std::string_view key, std::string& out)
{
    TokenList tokens;
    if (!tokenize_dict(dict, tokens))
        return false;
    KeySpan at;
    // The span erased starts at the key, not the value: removing /A from "<< /A 1 /B 2 >>" drops
    // tokens 1 and 2.
    if (find_dict_key(tokens, key, &at))
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at.key),
                     tokens.begin() + static_cast<std::ptrdiff_t>(at.end));
    out = join_tokens(tokens);
    return true;
}

QPDFObjectHandle real_array(const double* values, size_t count)
{
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    for (size_t i = 0; i < count; ++i)
        a.appendItem(QPDFObjectHandle::newReal(six_decimals(values[i])));
    return a;
}

std::string real_array_text(std::initializer_list<double> values)
{
    return real_array(values.begin(), values.size()).unparse();
}

bool translate_dict(std::string_view dict, std::string& out, double dx, double dy)
{
    TokenList tokens;
    if (!tokenize_dict(dict, tokens))
        return false;
    KeySpan rect;
    // Six tokens are the two brackets plus four numbers. A /Rect given as an indirect reference
    // spans three and is refused.
    if (!find_dict_key(tokens, "/Rect", &rect) || rect.end - rect.value != 6 ||
        tokens[rect.value].kind != TokenKind::array_open ||
        !shift_point_tokens(tokens, rect.value, rect.end, dx, dy))
        return false;
    // These entries are optional, so the result of each shift is ignored: one that cannot be
    // moved, such as a reference, keeps its tokens and the rest still move.
    for (const char* key : {"/L", "/Vertices", "/CL", "/QuadPoints", "/InkList"}) {
        KeySpan at;
        if (find_dict_key(tokens, key, &at))
            shift_point_tokens(tokens, at.value, at.end, dx, dy);
    }
    out = join_tokens(tokens);
    return true;
}

} // namespace pdfm
