/*
 * Turns a ToUnicode CMap stream into a table from character codes to UTF-8 text. The parser splits
 * the stream into hex strings, arrays and keywords, collects operands until a mapping is complete,
 * converts its destination from UTF-16BE and adds it to the map. All texts share one buffer, and
 * entries refer to it by offset and length; codes up to 0xFFFF sit in a vector, wider ones in an
 * ordered map. finish must run after the last add and before any lookup, since lookup searches the
 * vector as sorted. Views from lookup point into that buffer, so they last only while the map is
 * neither changed nor destroyed.
 */
#include "pdf/text/to_unicode.h"

#include <algorithm>

namespace pdft {

// The length check rejects text with anything after its first sequence, so two characters give -1.
int64_t single_code_point(std::string_view t)
{
    const tolvendi::Utf8Step step = tolvendi::next_utf8(t);
    return step.valid && step.length == t.size() ? int64_t(step.code_point) : -1;
}

std::string utf16be_to_utf8(std::string_view b)
{
    std::string out;
    size_t i = 0;
    while (i + 1 < b.size()) {
        const uint32_t hi = static_cast<unsigned char>(b[i]), lo = static_cast<unsigned char>(b[i + 1]);
        uint32_t v = hi << 8 | lo;
        i += 2;
        // A high surrogate consumes the next unit only if that is a low one: D8 3D DE 00 becomes
        // the single code point U+1F600. Otherwise the next unit is left in place and read on its
        // own.
        if (hi >= 0xD8 && hi <= 0xDB && i + 1 < b.size()) {
            const uint32_t h2 = static_cast<unsigned char>(b[i]), l2 = static_cast<unsigned char>(b[i + 1]);
            if (h2 >= 0xDC && h2 <= 0xDF) {
                v = tolvendi::joined_surrogates(v, h2 << 8 | l2);
                i += 2;
            }
        }
        if (v != 0)
            append_utf8(out, v);
    }
    return out;
}

bool ToUnicodeMap::add(uint32_t code, std::string_view text)
{
    if (added_ >= kMaxToUnicodeMappings)
        return false;
    // Counts calls, not distinct codes, so repeating one code also uses up the limit and the
    // buffer stays bounded.
    ++added_;
    const size_t offset = text_.size();
    text_.append(text);
    if (code <= 0xFFFF) {
        // Equal codes set the flag too, because removal of duplicates happens only in the sorting
        // branch of finish. Strictly rising input skips both.
        if (!entries_.empty() && entries_.back().code >= code)
            needs_sort_ = true;
        entries_.push_back({static_cast<uint16_t>(code), offset, text.size()});
    } else {
        // Replacing a wide code leaves its old text in the buffer until finish compacts it.
        auto [it, inserted] = wide_.insert_or_assign(code, Span{offset, text.size()});
        (void)it;
        if (!inserted)
            needs_compaction_ = true;
    }
    return true;
}

void ToUnicodeMap::finish()
{
    if (needs_sort_) {
        // The sort must be stable: equal codes keep their order of arrival, so the last of a run
        // is the newest. Adding 5 "a", 3 "b", 5 "c" sorts to 3 "b", 5 "a", 5 "c" and keeps 3 "b"
        // and 5 "c".
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.code < b.code; });
        // Keep the last entry of each repeated code.
        size_t out = 0;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (i + 1 < entries_.size() && entries_[i + 1].code == entries_[i].code) {
                needs_compaction_ = true;
                continue;
            }
            entries_[out++] = entries_[i];
        }
        entries_.resize(out);
        needs_sort_ = false;
    }
    if (needs_compaction_) {
        // Copies only texts still referred to and moves each offset to its new place; "abc" from
        // the case above shrinks to "bc". The old buffer has to survive until both containers are
        // done, hence the swap at the end.
        std::string live;
        for (Entry& e : entries_) {
            const size_t at = live.size();
            live.append(text_, e.offset, e.length);
            e.offset = at;
        }
        for (auto& [code, span] : wide_) {
            const size_t at = live.size();
            live.append(text_, span.offset, span.length);
            span.offset = at;
        }
        text_.swap(live);
        needs_compaction_ = false;
    }
    has_mappings = !entries_.empty() || !wide_.empty();
}

std::pair<bool, std::string_view> ToUnicodeMap::lookup(uint32_t code) const
{
    if (code <= 0xFFFF) {
        // Correct only after finish has sorted the entries. Found with an empty text differs from
        // not found, which is why the flag is returned separately.
        auto it = std::lower_bound(entries_.begin(), entries_.end(), code,
                                   [](const Entry& e, uint32_t c) { return e.code < c; });
        if (it == entries_.end() || it->code != code)
            return {false, {}};
        return {true, std::string_view(text_).substr(it->offset, it->length)};
    }
    auto it = wide_.find(code);
    if (it == wide_.end())
        return {false, {}};
    return {true, std::string_view(text_).substr(it->second.offset, it->second.length)};
}

namespace {

bool is_space(char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A source code as a big-endian number; codes longer than four bytes have
// no 32-bit value and are not mapped.
bool code_of(std::string_view s, uint32_t& out)
{
    // On failure out is left unset, so callers must test the result before using it.
    if (s.size() > 4)
        return false;
    uint32_t v = 0;
    for (char c : s)
        v = v << 8 | static_cast<unsigned char>(c);
    out = v;
    return true;
}

// Adds one to a big-endian number over all its bytes.
void increment(std::string& s)
{
    // Carries from the last byte: 00 FF becomes 01 00. The length never grows, so all FF wraps
    // round to zeros.
    for (size_t i = s.size(); i-- > 0;) {
        auto b = static_cast<unsigned char>(s[i]);
        s[i] = static_cast<char>(b + 1);
        if (b != 0xFF)
            return;
    }
}

// One operand of a mapping: is_array tells whether array or text holds the value.
struct Item {
    bool is_array = false;
    std::string text;
    std::vector<std::string> array;
};

enum class Section { none, codespace, bfchar, bfrange };

}  // namespace

ToUnicodeMap parse_to_unicode(std::string_view in)
{
    ToUnicodeMap map;
    Section section = Section::none;
    std::vector<Item> items;
    bool in_array = false;
    bool full = false;
    const size_t n = in.size();
    size_t i = 0;

    // Called even for codes too long to map, so the longest length seen is still recorded.
    auto raise_bytes = [&](size_t len) {
        if (static_cast<int64_t>(len) > map.max_code_bytes)
            map.max_code_bytes = static_cast<int32_t>(std::min<size_t>(len, 0x7FFFFFFF));
    };
    auto take_string = [&](std::string s) {
        // Strings inside brackets belong to the array item opened by '['. Where no such item
        // exists, as outside the mapping sections, they are dropped.
        if (in_array) {
            if (!items.empty() && items.back().is_array)
                items.back().array.push_back(std::move(s));
            return;
        }
        switch (section) {
        case Section::none:
            return;
        case Section::codespace:
            raise_bytes(s.size());
            return;
        default:
            break;
        }
        items.push_back({false, std::move(s), {}});
    };
    // Does nothing until the section has its full set of operands, two for bfchar and three for
    // bfrange. A complete set is cleared even if its kinds are wrong, so one bad mapping does not
    // shift the following ones.
    auto settle = [&] {
        if (section == Section::bfchar && items.size() == 2) {
            uint32_t code;
            if (!items[0].is_array && !items[1].is_array) {
                raise_bytes(items[0].text.size());
                if (code_of(items[0].text, code))
                    full = full || !map.add(code, utf16be_to_utf8(items[1].text));
            }
            items.clear();
        } else if (section == Section::bfrange && items.size() == 3) {
            uint32_t low, high;
            if (!items[0].is_array && !items[1].is_array && code_of(items[0].text, low) &&
                code_of(items[1].text, high)) {
                raise_bytes(items[0].text.size());
                if (!items[2].is_array) {
                    std::string dst = items[2].text;
                    // The 64-bit counter lets a range ending at 0xFFFFFFFF terminate. <0041>
                    // <0043> <0061> maps 0x41, 0x42 and 0x43 to "a", "b" and "c", as the
                    // destination is incremented after each code.
                    for (uint64_t k = low; k <= high && k - low < 65536 && !full; ++k) {
                        full = !map.add(static_cast<uint32_t>(k), utf16be_to_utf8(dst));
                        increment(dst);
                    }
                } else {
                    const auto& arr = items[2].array;
                    // The shorter of range and array decides: surplus codes stay unmapped and
                    // surplus strings are ignored.
                    for (uint64_t k = 0; low + k <= high && k < arr.size() && !full; ++k)
                        full = !map.add(static_cast<uint32_t>(low + k), utf16be_to_utf8(arr[k]));
                }
            } else if (!items[0].is_array) {
                raise_bytes(items[0].text.size());
            }
            items.clear();
        }
    };

    while (i < n && !full) {
        const char c = in[i];
        if (is_space(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && in[i] != '\n' && in[i] != '\r')
                ++i;
        } else if (c == '<') {
            // A dictionary's "<<" also enters here; its second '<' is skipped as a non-hex
            // character, and outside a section take_string discards the bytes.
            ++i;
            std::string bytes;
            int high = -1;
            while (i < n && in[i] != '>') {
                const int v = hex_value(in[i++]);
                if (v < 0)
                    continue;
                if (high < 0) {
                    high = v;
                } else {
                    bytes += static_cast<char>(high << 4 | v);
                    high = -1;
                }
            }
            // An odd final digit counts as the high half of a byte, so <4> is read as 40.
            if (high >= 0)
                bytes += static_cast<char>(high << 4);
            if (i < n)
                ++i;  // '>'
            take_string(std::move(bytes));
            // Within an array the operand is still incomplete, so settling waits for ']'.
            if (!in_array)
                settle();
        } else if (c == '[') {
            ++i;
            in_array = true;
            if (section == Section::bfchar || section == Section::bfrange)
                items.push_back({true, {}, {}});
        } else if (c == ']') {
            ++i;
            if (in_array) {
                in_array = false;
                if (section == Section::bfchar || section == Section::bfrange)
                    settle();
            }
        } else {
            const size_t start = i;
            // The first character is none of the stop characters, so at least one is consumed and
            // the outer loop always advances.
            while (i < n && !is_space(in[i]) && in[i] != '%' && in[i] != '<' && in[i] != '[' && in[i] != ']')
                ++i;
            const std::string_view word = in.substr(start, i - start);
            if (word == "begincodespacerange") {
                section = Section::codespace;
            } else if (word == "beginbfchar") {
                section = Section::bfchar;
            } else if (word == "beginbfrange") {
                section = Section::bfrange;
            } else if (word == "endcodespacerange" || word == "endbfchar" || word == "endbfrange") {
                // Leftover operands are dropped so that a truncated mapping cannot pair up with
                // strings from the next section.
                section = Section::none;
                items.clear();
                in_array = false;
            }
        }
    }
    // Also reached when the limit stopped the loop early, so the mappings taken so far remain
    // usable.
    map.finish();
    return map;
}

}  // namespace pdft
