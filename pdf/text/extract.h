// Page text as strings: the text of pages (optionally only of some content
// objects), the text each glyph adds, and text prepared for the pasteboard.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pdfm {
class Doc;
}

namespace vxm_pdftext {

struct GlyphTable;

// The text of the page rows in list order (rows outside the document are
// passed over), pages separated by a line feed; with keys, only the glyphs
// of the text objects whose key is in the set. `undecoded` (optional)
// grows by the glyphs without Unicode text of every page looked at. Builds
// fresh glyph tables; the caller holds the document lock.
std::string text_of_pages(pdfm::Doc& doc, const std::vector<int32_t>& rows, const std::set<std::string>& keys,
                          int64_t* undecoded);
// What text_of_pages adds for one page's table (built by the caller, or kept
// from an earlier build of the same page as it is now).
void append_table_text(const GlyphTable& table, const std::set<std::string>& keys, int64_t* undecoded,
                       std::string& out);

// What glyph i adds to the range text of its page: its text after the
// separator (line feed or space) the range text puts before it. Empty past
// the end.
std::string glyph_own_text(const GlyphTable& table, uint64_t i);

// Joins words hyphenated across line breaks: a hyphen-minus or soft hyphen
// after an ASCII letter, ending a line followed by a letter (or any
// non-ASCII character), is removed with its line feed.
std::string join_hyphenated_lines(std::string_view text);

// The page row of an object key "p<row>/<n>": the digits after its first
// character read like atoi (no digits give 0).
int32_t page_of_key(std::string_view key);

}  // namespace vxm_pdftext
