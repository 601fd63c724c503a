/*
 * Turns glyph tables into strings. text_of_pages builds one table per valid row and hands it to
 * append_table_text, which appends to a shared string, either from the whole table or from a
 * reduced copy holding the wanted glyphs. The other functions work on one glyph, finished text or
 * an object key, and share no state.
 */
#include "pdf/text/extract.h"

#include "pdf/core/doc.h"
#include "pdf/text/glyph_table.h"

namespace vxm_pdftext {

namespace {

bool ascii_letter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string text_of_pages(pdfm::Doc& doc, const std::vector<int32_t>& rows, const std::set<std::string>& keys,
                          int64_t* undecoded)
{
    std::string out;
    for (int32_t row : rows) {
        if (row < 0 || row >= static_cast<int32_t>(doc.rows.size()))
            continue;
        append_table_text(build_glyph_table(doc, row), keys, undecoded, out);
    }
    return out;
}

void append_table_text(const GlyphTable& table, const std::set<std::string>& keys, int64_t* undecoded,
                       std::string& out)
{
    // Counts before any key filtering, so glyphs outside the wanted objects are included; the
    // total is added to, not reset.
    if (undecoded)
        for (const Glyph& g : table.glyphs)
            *undecoded += g.text.empty();
    if (keys.empty()) {
        // Returning here keeps size() - 1 from wrapping below and lets a page without glyphs add
        // no line feed.
        if (table.glyphs.empty())
            return;
        if (!out.empty())
            out += '\n';
        out += range_text(table, 0, table.glyphs.size() - 1);
        return;
    }
    GlyphTable reduced;
    reduced.page = table.page;
    reduced.faces = table.faces;
    for (const Glyph& g : table.glyphs) {
        const Block& block = table.blocks[g.block];
        if (!keys.count(block.key))
            continue;
        // Neighbouring kept glyphs with one key share a block; a key that comes back after another
        // gets a new one. Block indices are renumbered to match the reduced list.
        if (reduced.blocks.empty() || reduced.blocks.back().key != block.key)
            reduced.blocks.push_back(block);
        Glyph copy = g;
        copy.block = reduced.blocks.size() - 1;
        reduced.glyphs.push_back(std::move(copy));
    }
    if (reduced.glyphs.empty())
        return;
    if (!out.empty())
        out += '\n';
    out += range_text(reduced, 0, reduced.glyphs.size() - 1);
}

std::string glyph_own_text(const GlyphTable& table, uint64_t i)
{
    if (i >= table.glyphs.size())
        return {};
    const char sep = glyph_separator(table, i);
    return sep ? sep + table.glyphs[i].text : table.glyphs[i].text;
}

std::string join_hyphenated_lines(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '\n') {
            out += c;
            continue;
        }
        // Bytes to drop: two for a UTF-8 soft hyphen, one for '-'. "exam-", line feed, "ple"
        // becomes "example", while "3-", line feed, "4" stays as it is.
        size_t hyphen = 0;
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\xC2\xAD") == 0)
            hyphen = 2;
        else if (!out.empty() && out.back() == '-')
            hyphen = 1;
        const bool letter_before =
            hyphen > 0 && out.size() > hyphen && ascii_letter(static_cast<unsigned char>(out[out.size() - hyphen - 1]));
        const bool letter_after = i + 1 < in.size() && (ascii_letter(static_cast<unsigned char>(in[i + 1])) ||
                                                        static_cast<unsigned char>(in[i + 1]) >= 0x80);
        if (letter_before && letter_after)
            out.erase(out.end() - static_cast<std::ptrdiff_t>(hyphen), out.end());
        else
            out += c;
    }
    return out;
}

int32_t page_of_key(std::string_view key)
{
    int64_t v = 0;
    size_t i = 1;
    while (i < key.size() && (key[i] == ' ' || key[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < key.size() && (key[i] == '-' || key[i] == '+'))
        negative = key[i++] == '-';
    // Clamping at each digit keeps v * 10 inside 64 bits however many digits follow; "p12/3" stops
    // at the slash and gives 12.
    for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (key[i] - '0'), INT32_MAX);
    return static_cast<int32_t>(negative ? -v : v);
}

}  // namespace vxm_pdftext
