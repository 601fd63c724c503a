/*
 * Turns PDF pages into WordprocessingML paragraphs, one page for each call of vxm_docx_add_page. A
 * call first segments the page, which gives the image count and the drawn rules, then builds the
 * glyph table; both go to vxm_docx_page_paragraphs, which joins glyphs of one style into runs and
 * appends them to the body. The DocxBuilder carries the body, the report, the title and the page
 * size from call to call, so pages stand in the order they are added. Font names, run text and the
 * title pass through vxm_xml_escape before they are written.
 */
#include "pdf/docx/export.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/docx/reading_order.h"
#include "pdf/edit/page.h"
#include "pdf/edit/segment.h"
#include "pdf/text/face_names.h"
#include "pdf/text/glyph_table.h"

namespace pdfdocx {

namespace vt = vxm_pdftext;

namespace {

// U+FFFD in UTF-8, written in place of bytes that XML text cannot hold.
const char* const kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at `i`: positive when XML may
// hold it, negative for a sequence XML may not hold (an encoded surrogate,
// U+FFFE, U+FFFF), 0 for a byte that starts no sequence.
int xml_char_length(std::string_view s, size_t i)
{
    // Reads past the end as 0, which is no continuation byte, so a sequence cut off by the end of
    // the text fails the tests below without a separate length check.
    const auto b = [&](size_t k) { return i + k < s.size() ? uint8_t(s[i + k]) : 0; };
    const uint8_t c = b(0);
    const auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
    // C0 and C1 are left out because they could only start an overlong form of an ASCII character.
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // After E0 a second byte below A0 would be an overlong form of a shorter sequence.
        if (!cont(1) || !cont(2) || (c == 0xE0 && b(1) < 0xA0))
            return 0;
        // ED A0 and up encodes a surrogate; EF BF BE and EF BF BF are U+FFFE and U+FFFF. The
        // negative length lets the caller step over all three bytes at once.
        if ((c == 0xED && b(1) >= 0xA0) || (c == 0xEF && b(1) == 0xBF && b(2) >= 0xBE))
            return -3;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // F0 needs a second byte of at least 90, or the form is overlong; F4 needs one below 90,
        // or the value lies above U+10FFFF.
        if (!cont(1) || !cont(2) || !cont(3) || (c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

// Halves go away from zero, so 127.5 gives 128; NaN and infinities give 0.
long round_half_away(double v) { return std::isfinite(v) ? long(std::lround(v)) : 0; }

bool is_word_byte(unsigned char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; }

// A stretch between blanks is a word only if it holds an ASCII letter or digit or a byte of a
// non-ASCII character: "a - b" counts 2, since the lone hyphen has none of these.
int64_t count_words(const std::string& text)
{
    int64_t words = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (!is_word_byte(uint8_t(text[i]))) {
            ++i;
            continue;
        }
        bool counts = false;
        for (; i < text.size() && is_word_byte(uint8_t(text[i])); ++i) {
            const auto c = uint8_t(text[i]);
            // Setting bit 0x20 folds capitals onto small letters, so one range test serves both.
            counts = counts || c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
        }
        words += counts;
    }
    return words;
}

}  // namespace

// Fit for both element text and double-quoted attribute values, as quotes are escaped too. Control
// characters other than tab, line feed and carriage return are dropped without a replacement.
std::string vxm_xml_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = uint8_t(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                    out += char(c);
            }
            ++i;
            continue;
        }
        const int n = xml_char_length(text, i);
        if (n > 0)
            out.append(text, i, size_t(n));
        else
            out += kReplacement;
        // A byte that starts no sequence is passed alone, so reading resumes at the next byte: a
        // stray E2 82 at the end becomes two replacement characters, while an encoded surrogate
        // becomes one.
        i += n == 0 ? 1 : size_t(n < 0 ? -n : n);
    }
    return out;
}

std::string vxm_docx_colour_hex(const vt::Face& face)
{
    const auto& f = face.fill;
    // Does not check the index: the family tests below compare the component count before they
    // call a conversion.
    auto at = [&](size_t i) { return std::clamp(std::isfinite(f[i]) ? f[i] : 0.0, 0.0, 1.0); };
    double r = 0, g = 0, b = 0;
    // By family: the device spaces of g, rg and k, or a family named by cs
    // (a resource name there leaves the family unknown: no colour).
    std::string family;
    switch (face.fill_kind) {
    case 0: family = "/DeviceGray"; break;
    case 1: family = "/DeviceRGB"; break;
    case 2: family = "/DeviceCMYK"; break;
    default: family = face.fill_space;
    }
    const size_t n = f.size();
    auto gray = [&] { r = g = b = at(0); };
    auto rgb = [&] { r = at(0), g = at(1), b = at(2); };
    auto cmyk = [&] {
        r = 1 - std::min(at(0) + at(3), 1.0);
        g = 1 - std::min(at(1) + at(3), 1.0);
        b = 1 - std::min(at(2) + at(3), 1.0);
    };
    // An ICC profile is not read; the number of components alone picks the conversion.
    if ((family == "/DeviceGray" || family == "/CalGray") && n >= 1)
        gray();
    else if ((family == "/DeviceRGB" || family == "/CalRGB") && n >= 3)
        rgb();
    else if (family == "/DeviceCMYK" && n >= 4)
        cmyk();
    else if (family == "/ICCBased" && (n == 4 || n == 3 || n == 1))
        n == 4 ? cmyk() : n == 3 ? rgb() : gray();
    else
        return {};
    const long R = round_half_away(r * 255), G = round_half_away(g * 255), B = round_half_away(b * 255);
    if (R == 0 && G == 0 && B == 0)
        return {};
    // Six digits and the terminator fit because the components were clamped to 0..1, so no channel
    // passes FF.
    char text[8];
    std::snprintf(text, sizeof text, "%02lX%02lX%02lX", R, G, B);
    return text;
}

// The median of the positive line sizes, the upper one of the middle two when their number is
// even: 10, 10, 12, 20 gives 12. A few large titles therefore hardly move it. 0 means that no line
// has a size, and turns heading detection off.
double vxm_docx_body_size(const vt::GlyphTable& table)
{
    std::vector<double> sizes;
    for (const auto& line : table.lines)
        if (line.size > 0)
            sizes.push_back(line.size);
    if (sizes.empty())
        return 0;
    std::sort(sizes.begin(), sizes.end());
    return sizes[sizes.size() / 2];
}

namespace {

// The style a face gives every glyph (all but the size).
DocxRun face_style(const vt::Face& face)
{
    DocxRun run;
    run.family = vxm_face_family(face.font_name);
    run.bold = vxm_face_is_bold(face);
    run.italic = vxm_face_is_italic(face);
    run.colour = vxm_docx_colour_hex(face);
    return run;
}

// Stands in for a glyph whose face index lies outside the table. It is static, so the reference
// stays valid.
const vt::Face& default_face()
{
    static const vt::Face face;  // no name, weight 400, upright, black
    return face;
}

// Word counts font sizes in half points: 10.3 gives 20.6, rounded to 21. Results below 2 become 0,
// which means no size is written, and 3276 (1638 points) is the ceiling.
int32_t half_point_size(double size)
{
    const double half_points = size * 2;
    // Large values are cut before lround, whose result must fit a long, which has 32 bits on some
    // platforms.
    const long n = std::isfinite(half_points) ? (half_points > 4e6 ? 4000000L : std::lround(half_points)) : 0;
    return n < 2 ? 0 : n > 3276 ? 3276 : int32_t(n);
}

// The face styles of a table, worked out once per face: the naming rules
// cost far more than a glyph's size, and a page has few faces.
class FaceStyles {
public:
    // The one slot past the faces belongs to the default face. The table is held by reference and
    // must outlive this object.
    explicit FaceStyles(const vt::GlyphTable& table) : table_(table), styles_(table.faces.size() + 1) {}
    DocxRun of(const vt::Glyph& glyph)
    {
        const bool known = glyph.face >= 0 && size_t(glyph.face) < table_.faces.size();
        const size_t slot = known ? size_t(glyph.face) : table_.faces.size();
        if (!styles_[slot])
            styles_[slot] = face_style(known ? table_.faces[slot] : default_face());
        // A copy, since the size belongs to the glyph and must not enter the cached style.
        DocxRun run = *styles_[slot];
        run.size = half_point_size(glyph.size);
        return run;
    }

private:
    const vt::GlyphTable& table_;
    std::vector<std::optional<DocxRun>> styles_;
};

}  // namespace

// The uncached counterpart of FaceStyles::of for a single glyph; the two must agree on how an
// unknown face and the size are treated.
DocxRun vxm_docx_run_style(const vt::GlyphTable& table, const vt::Glyph& glyph)
{
    const bool known = glyph.face >= 0 && size_t(glyph.face) < table.faces.size();
    DocxRun run = face_style(known ? table.faces[size_t(glyph.face)] : default_face());
    run.size = half_point_size(glyph.size);
    return run;
}

// Appends nothing for a run with no property set, which leaves it to the document's defaults. The
// cs, bCs, iCs and szCs forms repeat each setting for complex scripts, which Word formats
// separately.
void vxm_docx_run_properties(const DocxRun& run, std::string& out)
{
    if (run.family.empty() && run.colour.empty() && run.size == 0 && !run.bold && !run.italic)
        return;
    out += "<w:rPr>";
    if (!run.family.empty()) {
        const std::string f = vxm_xml_escape(run.family);
        out += "<w:rFonts w:ascii=\"" + f + "\" w:hAnsi=\"" + f + "\" w:cs=\"" + f + "\"/>";
    }
    if (run.bold)
        out += "<w:b/><w:bCs/>";
    if (run.italic)
        out += "<w:i/><w:iCs/>";
    if (run.size > 0) {
        const std::string s = std::to_string(run.size);
        out += "<w:sz w:val=\"" + s + "\"/><w:szCs w:val=\"" + s + "\"/>";
    }
    if (!run.colour.empty())
        out += "<w:color w:val=\"" + run.colour + "\"/>";
    out += "</w:rPr>";
}

// Appends the page's paragraphs to `body` and returns whether any was written; on false the body
// is unchanged and the caller has to supply a placeholder.
bool vxm_docx_page_paragraphs(const vt::GlyphTable& table, const DocxBuilder& builder, std::string& body,
                              DocxReport& report, const std::vector<ReadingRule>& rules)
{
    if (table.glyphs.empty() || table.paragraphs.empty())
        return false;
    const double body_size = vxm_docx_body_size(table);
    FaceStyles styles(table);
    bool wrote = false;
    for (const ReadingParagraph& p : reading_paragraphs(table, rules)) {
        std::vector<DocxRun> runs;
        // Kept across the pieces of a paragraph, so spaces collapse even where the style changes:
        // "a " followed by " b" yields "a " and "b".
        bool after_space = true;  // leading spaces disappear
        for (auto& [i, piece] : reading_paragraph_pieces(table, p)) {
            const vt::Glyph& glyph = table.glyphs[i];
            if (glyph.text.empty())
                ++report.glyphsWithoutText;
            std::string kept;
            for (char c : piece) {
                if (c == ' ' && after_space)
                    continue;
                after_space = c == ' ';
                kept += c;
            }
            if (kept.empty())
                continue;
            DocxRun style = styles.of(glyph);
            // Neighbouring glyphs of like style share a run; otherwise each glyph would get its
            // own w:r element.
            if (!runs.empty() && runs.back().same_style(style)) {
                runs.back().text += kept;
            } else {
                style.text = std::move(kept);
                runs.push_back(std::move(style));
            }
        }
        // Trims from the end and drops runs this empties, so a last run holding only a space goes
        // and the run before it is trimmed in turn. A paragraph of spaces alone ends with no runs
        // and is not written.
        while (!runs.empty()) {
            std::string& t = runs.back().text;
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            if (!t.empty())
                break;
            runs.pop_back();
        }
        if (runs.empty())
            continue;

        const char* heading = nullptr;
        // Sizes are compared with this page's own median: with a body size of 10, a largest line
        // of 15 gives Heading1 and 12.5 gives Heading2. Paragraphs of more than three lines are
        // taken as body text whatever their size.
        if (builder.detectHeadings && body_size > 0 && p.lines.size() <= 3) {
            double largest = 0;
            for (const ReadingLine& l : p.lines)
                largest = std::max(largest, l.size);
            heading = largest >= 1.4 * body_size ? "Heading1" : largest >= 1.2 * body_size ? "Heading2" : nullptr;
        }
        body += "<w:p>";
        if (heading) {
            body += std::string("<w:pPr><w:pStyle w:val=\"") + heading + "\"/></w:pPr>";
            ++report.headings;
        }
        std::string text;
        for (const DocxRun& run : runs) {
            body += "<w:r>";
            vxm_docx_run_properties(run, body);
            body += "<w:t xml:space=\"preserve\">" + vxm_xml_escape(run.text) + "</w:t></w:r>";
            text += run.text;
        }
        body += "</w:p>";
        ++report.paragraphs;
        // Counted on the joined text, so a word whose letters change style midway counts once.
        report.words += count_words(text);
        wrote = true;
    }
    return wrote;
}

// The title comes back already escaped for XML. A missing document, /Info or title, or an
// exception on the way, gives an empty string, so a damaged title does not stop the export.
std::string vxm_docx_document_title(pdfm::Doc& doc)
{
    try {
        if (!doc.qpdf)
            return {};
        QPDFObjectHandle info = doc.qpdf->getTrailer().getKey("/Info");
        if (!info.isDictionary())
            return {};
        QPDFObjectHandle title = info.getKey("/Title");
        return title.isString() ? vxm_xml_escape(title.getUTF8Value()) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// Whether a path object is one rectangle: a single re, or a move and three
// straight lines closed, or four, each point a corner of their extent.
bool vxm_docx_rectangle(const pdfc::ContentList& content, const pdfc::CObj& o)
{
    int rects = 0, closes = 0;
    std::vector<std::pair<double, double>> points;
    for (int32_t i = o.first; i < o.end && i >= 0 && static_cast<size_t>(i) < content.ops.size(); ++i) {
        const pdfc::Op& op = content.ops[static_cast<size_t>(i)];
        if (op.code == pdfc::op::re)
            ++rects;
        else if (op.code == pdfc::op::h)
            ++closes;
        else if (op.code == pdfc::op::c || op.code == pdfc::op::v || op.code == pdfc::op::y)
            return false;
        else if (op.code == pdfc::op::m || op.code == pdfc::op::l) {
            // Exactly one move, and it must come first: a second move, or a line before any move,
            // is refused.
            if (op.operands.size() != 2 || !op.operands[0].is_number() || !op.operands[1].is_number() ||
                (op.code == pdfc::op::m) != points.empty())
                return false;
            points.emplace_back(op.operands[0].number, op.operands[1].number);
        }
    }
    if (rects == 1)
        return points.empty();
    // Four points need the close operator to supply the last side; five points draw that side
    // themselves.
    if (rects != 0 || !(points.size() == 5 || (points.size() == 4 && closes == 1)))
        return false;
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const auto& [x, y] : points)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    // The tolerance grows with the shape: a 200 by 50 box allows 0.2.
    const double e = 1e-3 * std::max(x1 - x0, y1 - y0);
    for (size_t k = 0; k < points.size(); ++k) {
        const auto& [x, y] = points[k];
        if ((std::fabs(x - x0) > e && std::fabs(x - x1) > e) || (std::fabs(y - y0) > e && std::fabs(y - y1) > e))
            return false;
        // Each side runs along an axis.
        const auto& [px, py] = points[k ? k - 1 : points.size() - 1];
        // The corner test alone would pass a path from (0,0) straight to (10,10); this refuses
        // such a diagonal. For the first point the previous one is the last, so the closing side
        // is tested too.
        if (std::fabs(x - px) > e && std::fabs(y - py) > e)
            return false;
    }
    return true;
}

}  // namespace

// Returns the number of images and, when `rules` is given, adds the drawn lines and boxes found in
// the same pass. Clipping paths, unpainted paths and those without exact bounds are not taken.
int64_t vxm_docx_count_images(pdfm::Doc& doc, int32_t row, std::vector<ReadingRule>* rules)
{
    int64_t n = 0;
    try {
        const pdfc::Segmentation seg = pdfw::segment_page(doc, row);
        const std::shared_ptr<pdfc::ContentList> content =
            seg.objects.empty() ? nullptr : doc.rows[static_cast<size_t>(row)].content;
        for (const pdfc::CObj& o : seg.objects) {
            n += o.kind == pdfc::kind::ImageXObject || o.kind == pdfc::kind::InlineImage;
            if (!rules || o.kind != pdfc::kind::Path || !o.has_bounds || !o.bounds_exact || o.clips ||
                !(pdfc::paint_fills(o.paint_op) || pdfc::paint_strokes(o.paint_op)))
                continue;
            const pdfc::Bounds& b = o.bounds;
            // A painted path at most 3 units thick counts as a line, filled or stroked: a filled
            // bar of 200 by 1 is one. Anything thicker must be a stroked rectangle, so a filled
            // background of 200 by 50 is left out.
            if (std::min(std::fabs(b[2] - b[0]), std::fabs(b[3] - b[1])) <= 3)
                rules->push_back({b[0], b[1], b[2], b[3]});
            else if (pdfc::paint_strokes(o.paint_op) && content && vxm_docx_rectangle(*content, o))
                rules->push_back({b[0], b[1], b[2], b[3], true});
        }
    } catch (const std::exception&) {
        // Rules gathered before the failure are dropped, so the text is not laid out by half a
        // page's lines.
        if (rules)
            rules->clear();
        return 0;
    }
    return n;
}

// Turns a one-based location and a length into an inclusive range within 1..count; length 0 means
// through the last page. With 10 pages, location 3 and length 4 give 3 to 6. Without pages it
// returns false and leaves the outputs unset.
bool docx_page_range(int64_t location, int64_t length, int64_t count, int64_t& first, int64_t& last)
{
    if (count < 1)
        return false;
    first = std::clamp<int64_t>(location, 1, count);
    if (length == 0) {
        last = count;
        return true;
    }
    // location + length - 1, saturating, at most count.
    const int64_t end = length > 0 && location > INT64_MAX - length ? INT64_MAX
                        : length < 0 && location < INT64_MIN - length ? INT64_MIN
                                                                      : location + length - 1;
    // The end comes from the location as given, not the clamped one: location 0 and length 3 give
    // pages 1 to 2. The range holds at least the page `first`.
    last = std::max(first, std::min(end, count));
    return true;
}

// Appends one page to the builder; a row outside the document is ignored and not counted.
void vxm_docx_add_page(DocxBuilder& b, pdfm::Doc& doc, int32_t row)
{
    if (row < 0 || size_t(row) >= doc.rows.size())
        return;
    ++b.report.pages;
    const pdfm::PageRow& r = doc.rows[size_t(row)];
    // The first page added that has a usable size sets the size for the whole export.
    if (!b.pageSizeTaken && r.width > 1 && r.height > 1) {
        b.pageWidth = r.width;
        b.pageHeight = r.height;
        b.pageSizeTaken = true;
    }
    // A title already in the builder stands; otherwise it is looked up once, even if that finds
    // nothing.
    if (b.title.empty() && !b.titleLookedUp) {
        b.title = vxm_docx_document_title(doc);
        b.titleLookedUp = true;
    }
    // Collected before the text, because the paragraphs are formed with these rules.
    std::vector<ReadingRule> rules;
    b.report.imagesSkipped += vxm_docx_count_images(doc, row, &rules);
    // The break goes before each page but the first, so the document does not end in a blank page.
    if (!b.firstPagePending)
        b.body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    b.firstPagePending = false;
    const vt::GlyphTable table = vt::build_glyph_table(doc, row);
    if (!vxm_docx_page_paragraphs(table, b, b.body, b.report, rules)) {
        // A page without text still gets an empty paragraph, so it keeps its place between the
        // breaks.
        b.body += "<w:p/>";
        ++b.report.pagesWithoutText;
    }
}

}  // namespace pdfdocx
