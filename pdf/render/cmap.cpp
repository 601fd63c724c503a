// Character maps of composite fonts (CMap streams), CID widths and
// /ToUnicode maps.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "pdf/fonts/predefined_cmaps.h"
#include "pdf/render/fonts.h"
#include "platform/tolvendi/code_point.h"

namespace pdfi::detail {

namespace {

// A token of CMap text: a hex string (as bytes), a number, a name, an
// operator word, or an array bracket.
struct Token {
    // `text` holds decoded bytes for Hex but the source spelling for Name, slash included, which
    // is why names are compared as "/WMode". A default Token is End, the value that stops the
    // parsing loops.
    enum Kind { End, Hex, Number, Name, Word, Open, Close } kind = End;
    std::string text;
    double number = 0;
};

// Keeps a reference to the text, not a copy, so the string must outlive the lexer.
class Lexer {
public:
    explicit Lexer(const std::string& s) : s_(s) {}

    // Returns End once the text is used up, and again on every later call. Any other token
    // consumes at least one character, so a loop that runs until End terminates.
    Token next()
    {
        Token t;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r')
                    ++pos_;
            } else {
                break;
            }
        }
        if (pos_ >= s_.size())
            return t;
        const char c = s_[pos_];
        // Tested before the single "<", otherwise a dictionary opening would be read as a hex
        // string.
        if (c == '<' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '<') {
            pos_ += 2;
            t.kind = Token::Word;
            t.text = "<<";
            return t;
        }
        if (c == '>' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '>') {
            pos_ += 2;
            t.kind = Token::Word;
            t.text = ">>";
            return t;
        }
        if (c == '<') {
            ++pos_;
            t.kind = Token::Hex;
            // The high digit waiting for its partner, or -1 when there is none. Characters that
            // are not hex digits are passed over, so <00 41> still gives the two bytes 00 and 41.
            int half = -1;
            while (pos_ < s_.size() && s_[pos_] != '>') {
                const int v = hex_digit(static_cast<unsigned char>(s_[pos_++]));
                if (v < 0)
                    continue;
                if (half < 0) {
                    half = v;
                } else {
                    t.text += static_cast<char>(half << 4 | v);
                    half = -1;
                }
            }
            // An odd last digit is completed with a zero: <ABC> gives the bytes AB and C0.
            if (half >= 0)
                t.text += static_cast<char>(half << 4);
            ++pos_;
            return t;
        }
        if (c == '[' || c == ']') {
            ++pos_;
            t.kind = c == '[' ? Token::Open : Token::Close;
            return t;
        }
        if (c == '(') {
            // Literal strings appear in headers; skip them.
            int depth = 0;
            // The loop reads the opening parenthesis itself, which raises the depth to 1, so the
            // string ends when nested pairs are balanced. A backslash takes the next character
            // with it, so an escaped parenthesis does not count.
            while (pos_ < s_.size()) {
                const char d = s_[pos_++];
                if (d == '\\') {
                    ++pos_;
                } else if (d == '(') {
                    ++depth;
                } else if (d == ')' && --depth == 0) {
                    break;
                }
            }
            t.kind = Token::Word;
            t.text = "()";
            return t;
        }
        const size_t start = pos_;
        // The slash is also in the delimiter set below, so it must be stepped over first or the
        // name would end before it began.
        if (c == '/')
            ++pos_;
        while (pos_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[pos_])) &&
               std::string("[]<>()/%{}").find(s_[pos_]) == std::string::npos)
            ++pos_;
        // A stray delimiter such as "}" or ")" stops the scan at once; taking it as a
        // one-character word keeps the lexer moving.
        if (pos_ == start)
            ++pos_;
        t.text = s_.substr(start, pos_ - start);
        if (c == '/') {
            t.kind = Token::Name;
        } else {
            char* end = nullptr;
            t.number = std::strtod(t.text.c_str(), &end);
            // A number must use up the entire text: "12" is a Number, "12a" is a Word.
            t.kind = end && *end == 0 && !t.text.empty() ? Token::Number : Token::Word;
        }
        return t;
    }

private:
    const std::string& s_;
    size_t pos_ = 0;
};

// Reads up to four bytes, most significant first, so the bytes 01 02 give 258. The length is lost
// (00 41 and 41 are both 65), so codespace ranges store it separately.
uint32_t code_value(const std::string& bytes)
{
    uint32_t v = 0;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i)
        v = v << 8 | static_cast<uint8_t>(bytes[i]);
    return v;
}

// The first code point of UTF-16BE bytes.
uint32_t first_code_point(const std::string& bytes)
{
    // Too short for UTF-16: a single byte is taken as the code point itself, and an empty string
    // gives 0.
    if (bytes.size() < 2)
        return bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]);
    uint32_t hi = static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1]);
    // A pair is joined, so D83D DE00 gives 1F600. A high surrogate without its partner is returned
    // unchanged.
    if (tolvendi::is_high_surrogate(hi) && bytes.size() >= 4) {
        uint32_t lo = static_cast<uint8_t>(bytes[2]) << 8 | static_cast<uint8_t>(bytes[3]);
        if (tolvendi::is_low_surrogate(lo))
            return tolvendi::joined_surrogates(hi, lo);
    }
    return hi;
}

}  // namespace

// Returns how many bytes the code takes, at least 1, so a caller that adds the result to `at`
// advances. `at` must be below `n`, because s[at] is read unchecked when there are no codespace
// ranges.
int CMapData::next_code(const uint8_t* s, size_t at, size_t n, uint32_t* code) const
{
    if (spaces.empty()) {
        // A map without codespace ranges is read as two-byte codes; an odd last byte becomes a
        // code of its own.
        if (at + 1 < n) {
            *code = static_cast<uint32_t>(s[at]) << 8 | s[at + 1];
            return 2;
        }
        *code = s[at];
        return 1;
    }
    uint32_t v = 0;
    // Shorter lengths are tried first, so a matching one-byte range wins over a two-byte range
    // that starts with the same byte.
    for (int len = 1; len <= 4 && at + static_cast<size_t>(len) <= n; ++len) {
        v = v << 8 | s[at + static_cast<size_t>(len) - 1];
        for (const Space& sp : spaces) {
            if (sp.bytes != len)
                continue;
            // Each byte must lie within the range's byte bounds.
            bool inside = true;
            for (int b = 0; b < len && inside; ++b) {
                const int shift = 8 * (len - 1 - b);
                const uint32_t byte = (v >> shift) & 0xFF;
                // Comparing whole values would accept too much: with the range 8140 to 9FFC, 8220
                // lies between the two numbers, but its second byte 20 is below 40, so it is
                // outside.
                inside = byte >= ((sp.low >> shift) & 0xFF) && byte <= ((sp.high >> shift) & 0xFF);
            }
            if (inside) {
                *code = v;
                return len;
            }
        }
    }
    // No codespace matches: take the shortest length the map uses.
    int shortest = 4;
    for (const Space& sp : spaces)
        shortest = std::min(shortest, sp.bytes);
    // Cut to the bytes that remain, so a truncated string is not read past its end.
    const size_t len = std::min<size_t>(static_cast<size_t>(shortest), n - at);
    v = 0;
    for (size_t i = 0; i < len; ++i)
        v = v << 8 | s[at + i];
    *code = v;
    return static_cast<int>(std::max<size_t>(len, 1));
}

// Needs `ranges` sorted by `low`. The search finds the first range that starts after the code, and
// the one before it is the only candidate. For a range 20 to 7E (hex) with cid 1, code 41 gives 1
// + 33 = 34.
uint32_t CMapData::cid_of(uint32_t code) const
{
    auto it = std::upper_bound(ranges.begin(), ranges.end(), code,
                               [](uint32_t c, const Range& r) { return c < r.low; });
    if (it != ranges.begin()) {
        --it;
        if (code >= it->low && code <= it->high)
            return it->cid + (code - it->low);
    }
    // An unmapped code is its own CID in an identity map and CID 0 otherwise.
    return identity ? code : 0;
}

// CMap text is postfix: operands pile up until an operator word arrives, the word consumes them,
// and the pile is cleared. Returns null when the text yields no mapping, no identity and no
// codespace, so callers must test for it.
std::shared_ptr<const CMapData> parse_cmap_text(const std::string& text)
{
    auto m = std::make_shared<CMapData>();
    Lexer lex(text);
    std::vector<Token> operands;
    size_t entries = 0;
    bool any = false;
    for (Token t = lex.next(); t.kind != Token::End; t = lex.next()) {
        if (t.kind != Token::Word) {
            operands.push_back(t);
            // Bounds memory on text that has no operators. The oldest operands go first, since an
            // operator's own operands are the newest.
            if (operands.size() > 4096)
                operands.erase(operands.begin(), operands.begin() + 2048);
            continue;
        }
        const std::string& w = t.text;
        // Only the identity maps take effect here, besides the vertical mode implied by a "-V"
        // name. parse_cmap_stream hands the text on to pdff::over_used_cmaps for other named maps.
        if (w == "usecmap" && !operands.empty() && operands.back().kind == Token::Name) {
            const std::string& n = operands.back().text;
            if (n == "/Identity-H" || n == "/Identity-V")
                m->identity = true;
            if (n.size() > 2 && n.compare(n.size() - 2, 2, "-V") == 0)
                m->vertical = true;
        } else if (w == "def" && operands.size() >= 2 && operands[operands.size() - 2].kind == Token::Name &&
                   operands[operands.size() - 2].text == "/WMode" && operands.back().kind == Token::Number) {
            // Assigned in both directions, so a later /WMode of 0 undoes the vertical mode taken
            // from a "-V" name.
            m->vertical = operands.back().number == 1;
        } else if (w == "begincodespacerange" || w == "begincidrange" || w == "begincidchar" ||
                   w == "beginnotdefrange" || w == "beginnotdefchar") {
            // Discards the entry count written before the operator, as in "2 begincidrange"; left
            // in place, it would shift the grouping of the operands by one.
            operands.clear();
            continue;
        } else if (w == "endcodespacerange") {
            for (size_t i = 0; i + 1 < operands.size(); i += 2) {
                if (operands[i].kind != Token::Hex || operands[i + 1].kind != Token::Hex)
                    continue;
                CMapData::Space sp;
                // The code length comes from how the low bound is written: <00> means one byte,
                // <0000> two. The clamp keeps it in the 1 to 4 that next_code tries.
                sp.bytes = static_cast<int>(std::clamp<size_t>(operands[i].text.size(), 1, 4));
                sp.low = code_value(operands[i].text);
                sp.high = code_value(operands[i + 1].text);
                m->spaces.push_back(sp);
            }
        } else if (w == "endcidrange") {
            for (size_t i = 0; i + 2 < operands.size() && entries < kMaxCMapEntries; i += 3) {
                if (operands[i].kind != Token::Hex || operands[i + 1].kind != Token::Hex ||
                    operands[i + 2].kind != Token::Number)
                    continue;
                CMapData::Range r{code_value(operands[i].text), code_value(operands[i + 1].text),
                                  static_cast<uint32_t>(std::max(0.0, operands[i + 2].number))};
                // cid_of relies on `low` not exceeding `high`, so reversed ranges are dropped.
                if (r.high < r.low)
                    continue;
                m->ranges.push_back(r);
                ++entries;
                any = true;
            }
        } else if (w == "endcidchar") {
            for (size_t i = 0; i + 1 < operands.size() && entries < kMaxCMapEntries; i += 2) {
                if (operands[i].kind != Token::Hex || operands[i + 1].kind != Token::Number)
                    continue;
                const uint32_t c = code_value(operands[i].text);
                // A single code is stored as a range of one, which leaves cid_of with one kind of
                // lookup.
                m->ranges.push_back({c, c, static_cast<uint32_t>(std::max(0.0, operands[i + 1].number))});
                ++entries;
                any = true;
            }
        }
        operands.clear();
    }
    if (!any && !m->identity && m->spaces.empty())
        return nullptr;
    // The sort must be stable: ranges with the same `low` keep their order in the text, and cid_of
    // picks the last of them, so the later definition wins.
    std::stable_sort(m->ranges.begin(), m->ranges.end(),
                     [](const CMapData::Range& a, const CMapData::Range& b) { return a.low < b.low; });
    // Text that declares codespaces but no mappings passes codes through as CIDs.
    if (!any && m->ranges.empty())
        m->identity = true;
    return m;
}

std::shared_ptr<const CMapData> parse_cmap_stream(QPDFObjectHandle stream, int depth)
{
    // The depth limit ends a chain of /UseCMap streams, including one that refers back to itself.
    if (depth > kMaxCMapDepth || !stream.isStream())
        return nullptr;
    DecodedStream d = decode_stream_data(stream, 8 << 20);
    auto parsed = parse_cmap_text(d.data);
    QPDFObjectHandle use = stream.getDict().getKey("/UseCMap");
    if (use.isName() && (use.getName() == "/Identity-H" || use.getName() == "/Identity-V")) {
        // The parsed map is shared as const, so it is copied before the flag is set. Its own
        // ranges still come first, because cid_of falls back to identity only when no range
        // matches.
        auto m = std::make_shared<CMapData>(parsed ? *parsed : CMapData());
        m->identity = true;
        return m;
    }
    if (use.isStream()) {
        auto inner = parse_cmap_stream(use, depth + 1);
        if (inner) {
            // Starts from the used map and appends this stream's ranges after it. With the stable
            // sort, this stream's range wins where both start at the same code. If this stream
            // parsed to nothing, the used map stands alone.
            auto m = std::make_shared<CMapData>(*inner);
            if (parsed) {
                m->spaces.insert(m->spaces.end(), parsed->spaces.begin(), parsed->spaces.end());
                m->ranges.insert(m->ranges.end(), parsed->ranges.begin(), parsed->ranges.end());
                std::stable_sort(m->ranges.begin(), m->ranges.end(),
                                 [](const CMapData::Range& a, const CMapData::Range& b) { return a.low < b.low; });
                m->vertical = parsed->vertical || inner->vertical;
            }
            return m;
        }
    }
    // Predefined maps it uses by name lie under its own ranges.
    return pdff::over_used_cmaps(std::move(parsed), d.data, use.isName() ? use.getName().substr(1) : std::string());
}

// The array mixes two forms, told apart by the item after the first number. [1 [500 600] 10 12
// 700] gives CID 1 width 500, CID 2 width 600, and CIDs 10 to 12 width 700.
void read_cid_widths(QPDFObjectHandle w, std::unordered_map<uint32_t, float>& out)
{
    if (!w.isArray())
        return;
    const int n = w.getArrayNItems();
    size_t entries = 0;
    for (int i = 0; i < n && entries < kMaxCMapEntries;) {
        double first;
        if (!number_of(w.getArrayItem(i), first)) {
            // An item that cannot start an entry is skipped by itself, so reading picks up again
            // at the next number.
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        QPDFObjectHandle next = w.getArrayItem(i + 1);
        if (next.isArray()) {
            const int m = next.getArrayNItems();
            // A non-numeric item still uses up its CID, so the widths after it stay with the right
            // glyphs.
            for (int k = 0; k < m && entries < kMaxCMapEntries; ++k, ++entries) {
                double width;
                if (number_of(next.getArrayItem(k), width) && first + k >= 0)
                    out[static_cast<uint32_t>(first) + static_cast<uint32_t>(k)] = static_cast<float>(width);
            }
            i += 2;
        } else {
            double last = 0, width = 0;
            if (i + 2 >= n || !number_of(next, last) || !number_of(w.getArrayItem(i + 2), width)) {
                i += 3;
                continue;
            }
            // A negative or reversed range stores nothing, and the entry limit stops one with an
            // enormous end.
            if (first >= 0 && last >= first)
                for (double c = first; c <= last && entries < kMaxCMapEntries; ++c, ++entries)
                    out[static_cast<uint32_t>(c)] = static_cast<float>(width);
            i += 3;
        }
    }
}

// Like read_cid_widths, but with three numbers per CID: [5 [-1000 500 880] 7 9 -900 250 800] sets
// CID 5 from the inner array and gives CIDs 7 to 9 the same three values.
void read_cid_vertical_metrics(QPDFObjectHandle w2, std::unordered_map<uint32_t, FontRef::VerticalMetrics>& out)
{
    if (!w2.isArray())
        return;
    const int n = w2.getArrayNItems();
    size_t entries = 0;
    // False when the numbers run past the end of the array or one is not numeric; `v` may then be
    // partly filled and must not be used.
    auto numbers = [&](int at, int count, double* v) {
        for (int k = 0; k < count; ++k)
            if (at + k >= n || !number_of(w2.getArrayItem(at + k), v[k]))
                return false;
        return true;
    };
    for (int i = 0; i < n && entries < kMaxCMapEntries;) {
        double first;
        if (!number_of(w2.getArrayItem(i), first) || first < 0) {
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        QPDFObjectHandle next = w2.getArrayItem(i + 1);
        if (next.isArray()) {
            const int m = next.getArrayNItems();
            // Only complete triples count, and k / 3 is the CID's offset from `first`.
            for (int k = 0; k + 2 < m && entries < kMaxCMapEntries; k += 3, ++entries) {
                double v[3];
                if (number_of(next.getArrayItem(k), v[0]) && number_of(next.getArrayItem(k + 1), v[1]) &&
                    number_of(next.getArrayItem(k + 2), v[2]))
                    out[static_cast<uint32_t>(first) + static_cast<uint32_t>(k / 3)] =
                        FontRef::VerticalMetrics{static_cast<float>(v[0]), static_cast<float>(v[1]),
                                                 static_cast<float>(v[2])};
            }
            i += 2;
        } else {
            double v[4];  // last, w1, vx, vy
            if (!numbers(i + 1, 4, v)) {
                i += 5;
                continue;
            }
            if (v[0] >= first)
                for (double c = first; c <= v[0] && entries < kMaxCMapEntries; ++c, ++entries)
                    out[static_cast<uint32_t>(c)] = FontRef::VerticalMetrics{
                        static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3])};
            i += 5;
        }
    }
}

// Adds to `out` without clearing it; a code mapped twice keeps its last value.
void read_to_unicode(QPDFObjectHandle stream, std::unordered_map<uint32_t, uint32_t>& out)
{
    if (!stream.isStream())
        return;
    DecodedStream d = decode_stream_data(stream, 8 << 20);
    Lexer lex(d.data);
    std::vector<Token> operands;
    size_t entries = 0;
    for (Token t = lex.next(); t.kind != Token::End && entries < kMaxCMapEntries; t = lex.next()) {
        if (t.kind != Token::Word) {
            operands.push_back(t);
            if (operands.size() > 1 << 16)
                operands.clear();
            continue;
        }
        if (t.text == "endbfchar") {
            for (size_t i = 0; i + 1 < operands.size(); i += 2)
                if (operands[i].kind == Token::Hex && operands[i + 1].kind == Token::Hex) {
                    // Only the first code point of the target is kept, so a ligature mapped to
                    // <00660069> ("fi") is recorded as "f".
                    out[code_value(operands[i].text)] = first_code_point(operands[i + 1].text);
                    ++entries;
                }
        } else if (t.text == "endbfrange") {
            for (size_t i = 0; i + 2 < operands.size();) {
                if (operands[i].kind != Token::Hex || operands[i + 1].kind != Token::Hex) {
                    // Moves on by one token, not three, to find the next pair of hex strings after
                    // a malformed entry.
                    ++i;
                    continue;
                }
                const uint32_t lo = code_value(operands[i].text), hi = code_value(operands[i + 1].text);
                if (operands[i + 2].kind == Token::Hex) {
                    // One target for the whole range, counted up with the code: <41> <43> <0061>
                    // maps 41, 42 and 43 to 61, 62 and 63. A single range fills at most 65536
                    // codes.
                    const uint32_t u = first_code_point(operands[i + 2].text);
                    for (uint32_t c = lo; c <= hi && c - lo < 65536 && entries < kMaxCMapEntries; ++c, ++entries)
                        out[c] = u + (c - lo);
                    i += 3;
                } else if (operands[i + 2].kind == Token::Open) {
                    // The array form has one target per code, starting at `lo`. A non-hex item
                    // leaves its code unmapped but still counts, and targets beyond `hi` are
                    // ignored.
                    size_t k = i + 3;
                    uint32_t c = lo;
                    for (; k < operands.size() && operands[k].kind != Token::Close; ++k, ++c)
                        if (operands[k].kind == Token::Hex && c <= hi)
                            out[c] = first_code_point(operands[k].text);
                    // Continues after the closing bracket, or ends the outer loop when the bracket
                    // is absent.
                    i = k + 1;
                } else {
                    i += 3;
                }
            }
        }
        if (t.text != "beginbfrange" && t.text != "beginbfchar")
            operands.clear();
        else
            operands.clear();
    }
}

}  // namespace pdfi::detail
