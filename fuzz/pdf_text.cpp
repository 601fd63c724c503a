// The text layer over hostile input. The first byte chooses what the rest
// is: 0 a ToUnicode CMap, 1 a TrueType character map program, 2 one page's
// content in a document whose fonts are a simple font with /Differences and
// widths, a Type 0 font with a ToUnicode map, a Type 3 font and a form that
// draws itself, 3 a ToUnicode CMap used by that document's Type 0 font, and
// anything else a whole document. What must hold: maps only hold what a
// lookup finds again; a character map's reverse lookup maps back; a glyph
// table's glyphs point at its blocks and faces, its lines tile its glyphs in
// order and its paragraphs its lines, and the glyphs' own texts join to the
// page's range text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "fuzz/pdf_build.h"
#include "pdf/core/doc.h"
#include "pdf/text/extract.h"
#include "pdf/text/glyph_table.h"
#include "pdf/text/page_runs.h"
#include "pdf/text/to_unicode.h"
#include "pdf/text/truetype_cmap.h"

namespace {

constexpr int32_t kTextMaxPages = 3;

std::string text_document(const std::string& content, const std::string& to_unicode)
{
    using vxmfuzz::stream_object;
    return vxmfuzz::pdf_file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        "/F2 6 0 R /F3 8 0 R >> /XObject << /X1 9 0 R >> >> >>",
        stream_object("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding "
        "/Differences [1 /fi /uni00E9 /G41 300 /x] >> /FirstChar 1 /Widths [500 /x 600] >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode 7 0 R /DescendantFonts "
        "[<< /Subtype /CIDFontType2 /DW 700 /W [1 [500 600] 10 20 300] >>] >>",
        stream_object("", to_unicode),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> "
        "/Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 /Widths [500] >>",
        stream_object("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Me 9 0 R >> "
                      "/Font << /F1 5 0 R >> >>",
                      "BT /F1 9 Tf (form) Tj ET /Me Do"),
    });
}

void check_map(const pdft::ToUnicodeMap& m)
{
    FUZZ_CHECK(m.size() <= pdft::kMaxToUnicodeMappings);
    FUZZ_CHECK(m.has_mappings == (m.size() > 0));
    FUZZ_CHECK(m.max_code_bytes >= 1);
}

void check_cmap(const pdft::TrueTypeCmap& c)
{
    FUZZ_CHECK(!c.ok || !c.gid_by_code.empty());
    for (const auto& [code, gid] : c.gid_by_code)
        FUZZ_CHECK(gid != 0);
    for (const auto& [code, gid] : c.gid_by_code) {
        const uint32_t back = c.unicode_for_gid(gid);
        if (back != 0) {
            auto it = c.gid_by_code.find(back);
            FUZZ_CHECK(it != c.gid_by_code.end() && it->second == gid);
            FUZZ_CHECK(back <= code || code < 32 || (code >= 0xF000 && code <= 0xF0FF));
        }
    }
}

void check_table(const vxm_pdftext::GlyphTable& t)
{
    for (const auto& g : t.glyphs) {
        FUZZ_CHECK(g.block < t.blocks.size());
        FUZZ_CHECK(g.face >= 0 && static_cast<size_t>(g.face) < t.faces.size());
    }
    uint64_t next = 0;
    for (const auto& l : t.lines) {
        FUZZ_CHECK(l.first == next && l.last >= l.first && l.last < t.glyphs.size());
        next = l.last + 1;
    }
    FUZZ_CHECK(next == t.glyphs.size());
    uint64_t next_line = 0;
    for (const auto& p : t.paragraphs) {
        FUZZ_CHECK(p.first_line == next_line && p.last_line >= p.first_line);
        next_line = p.last_line + 1;
    }
    FUZZ_CHECK(next_line == t.lines.size());
    if (t.glyphs.empty())
        return;
    std::string joined;
    for (uint64_t i = 0; i < t.glyphs.size(); ++i)
        joined += vxm_pdftext::glyph_own_text(t, i);
    FUZZ_CHECK_SAME(vxm_pdftext::range_text(t, 0, t.glyphs.size() - 1), joined);
    for (const auto& box : vxm_pdftext::glyph_highlight_boxes(t, 0, t.glyphs.size() - 1))
        FUZZ_CHECK(!(box[0] > box[2]) && !(box[1] > box[3]));
}

void check_document(const std::string& bytes)
{
    pdfm::Doc doc;
    doc.limits.max_decoded_stream = 1 << 22;
    if (!pdfm::Doc::open(doc, bytes, "").ok)
        return;
    const int32_t pages = std::min<int32_t>(static_cast<int32_t>(doc.rows.size()), kTextMaxPages);
    for (int32_t row = 0; row < pages; ++row) {
        const pdft::PageText runs = pdft::extract_page_runs(doc, row, nullptr);
        int64_t glyphs = 0;
        for (const auto& o : runs.objects)
            for (const auto& r : o.runs)
                glyphs += static_cast<int64_t>(r.glyphs.size());
        FUZZ_CHECK(glyphs <= runs.stats.glyphs);
        const vxm_pdftext::GlyphTable t = vxm_pdftext::build_glyph_table(doc, row);
        FUZZ_CHECK(t.glyphs.size() <= static_cast<uint64_t>(glyphs));
        check_table(t);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
    case 0: {
        const pdft::ToUnicodeMap m = pdft::parse_to_unicode(rest);
        check_map(m);
        const pdft::ToUnicodeMap again = pdft::parse_to_unicode(rest);
        FUZZ_CHECK(again.size() == m.size());
        for (uint32_t code = 0; code < 512; ++code)
            FUZZ_CHECK(m.lookup(code) == again.lookup(code));
        break;
    }
    case 1:
        check_cmap(pdft::read_truetype_cmap(data + 1, size - 1, pdft::CmapPriority::text));
        check_cmap(pdft::read_truetype_cmap(data + 1, size - 1, pdft::CmapPriority::render));
        break;
    case 2:
        check_document(text_document(rest, "beginbfchar <0001> <0041> <0002> <00660069> endbfchar"));
        break;
    case 3:
        check_document(text_document("BT /F2 12 Tf 10 10 Td <0001000200030004000a> Tj [<0001> -200 <0002>] TJ ET", rest));
        break;
    default:
        check_document(rest);
        break;
    }
    return 0;
}
