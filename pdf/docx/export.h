#pragma once
// The body of a Word export: each page's paragraphs in reading order
// (pdf/docx/reading_order.h: columns and side boxes read one after the
// other, hyphenated line ends joined) as WordprocessingML paragraphs whose
// runs keep family, bold, italic, size and colour; large short paragraphs as
// headings; a page break before every page after the first. Tables and lists
// stay plain paragraphs. A filled form's values read where its widgets show
// them, as the page's text holds them (also those the viewer draws from a
// field's value). Images are counted, not carried over.

#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/docx/package.h"
#include "pdf/docx/reading_order.h"

namespace pdfm {
class Doc;
}
namespace vxm_pdftext {
struct Face;
struct Glyph;
struct GlyphTable;
}  // namespace vxm_pdftext

namespace pdfdocx {

struct DocxRun {
    std::string text;
    std::string family;
    std::string colour;  // six upper-case hex digits, or empty
    int32_t size = 0;    // half-points, 0 for none
    bool bold = false;
    bool italic = false;

    bool same_style(const DocxRun& o) const
    {
        return family == o.family && colour == o.colour && size == o.size && bold == o.bold && italic == o.italic;
    }
};

// The 1-based pages a request exports: first = location within 1 .. count;
// length 0 runs to the last page, otherwise to location + length - 1 (at most
// count, at least first). False when the document has no page.
bool docx_page_range(int64_t location, int64_t length, int64_t count, int64_t& first, int64_t& last);

// Adds page row `row` of the document to the export (the caller holds the document lock).
void vxm_docx_add_page(DocxBuilder& builder, pdfm::Doc& doc, int32_t row);
// Appends the page's paragraphs to `body`; true when at least one was written.
// `rules` are the thin lines and bars the page paints (vxm_docx_count_images).
bool vxm_docx_page_paragraphs(const vxm_pdftext::GlyphTable& table, const DocxBuilder& builder, std::string& body,
                              DocxReport& report, const std::vector<ReadingRule>& rules = {});
// The style part (no text) of the run a glyph belongs to.
DocxRun vxm_docx_run_style(const vxm_pdftext::GlyphTable& table, const vxm_pdftext::Glyph& glyph);
void vxm_docx_run_properties(const DocxRun& run, std::string& out);
std::string vxm_docx_colour_hex(const vxm_pdftext::Face& face);
// The median line font size of the page (0 when no line has one).
double vxm_docx_body_size(const vxm_pdftext::GlyphTable& table);
// The document's /Info /Title, escaped; empty when there is none.
std::string vxm_docx_document_title(pdfm::Doc& doc);
// Image XObjects and inline images the page draws (0 when it cannot be
// segmented); with `rules`, the thin lines and bars its paths paint and the
// outlines of the boxes it strokes, added.
int64_t vxm_docx_count_images(pdfm::Doc& doc, int32_t row, std::vector<ReadingRule>* rules = nullptr);
// UTF-8 text escaped for XML character data and attribute values. Bytes that
// are not UTF-8, encoded surrogates, U+FFFE and U+FFFF become U+FFFD (no XML
// reader accepts them); control bytes other than tab, line feed and carriage
// return are dropped.
std::string vxm_xml_escape(std::string_view text);

}  // namespace pdfdocx
