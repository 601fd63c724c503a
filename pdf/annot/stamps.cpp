/*
 * Reads the stamps of a page into rows, and writes a new stamp as two linked objects: a form
 * XObject that draws the label and borders, and the annotation whose /AP names it. For a new
 * stamp, add_stamp checks its input, stamp_content draws the content, stamp_texts writes both
 * dictionaries around it, and mint_and_list receives all three strings. The content size and the
 * /BBox both come from shown_size with the same turn, so they have to change together.
 */
#include "pdf/annot/stamps.h"

#include <algorithm>
#include <utility>

#include "pdf/annot/detail.h"
#include "pdf/annot/writers.h"

namespace pdfm {

using namespace annot_detail;

namespace {

// Helvetica-Bold advance widths (thousandths of an em) of codes 32 to 126 in
// the font's built-in encoding.
constexpr int kHelveticaBoldWidths[95] = {
    278, 333, 474, 556, 556, 889, 722, 278, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611, 975, 722, 722, 722, 722, 667,
    611, 778, 722, 278, 556, 722, 611, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667,
    667, 611, 333, 278, 333, 584, 556, 278, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556,
    278, 889, 611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584,
};
// Width of every byte outside 32..126.
constexpr int kOtherWidth = 600;
// Cap height of the face, in em.
constexpr double kCapHeight = 0.718;

// The label's width in em.
double label_em(const std::string& label)
{
    double sum = 0;
    // Bytes are read as unsigned so that one above 127 takes kOtherWidth instead of giving a
    // negative index. "DRAFT" sums to 722 + 722 + 722 + 611 + 611 = 3388, which is 3.388 em.
    for (unsigned char c : label)
        sum += (c >= 32 && c <= 126) ? kHelveticaBoldWidths[c - 32] : kOtherWidth;
    return sum / 1000;
}

} // namespace

bool is_stamp(QPDFObjectHandle object)
{
    // Has no value until class_of returns true, so the order of the two tests below matters.
    AnnotClass cls;
    return class_of(object, cls) && cls == AnnotClass::stamp;
}

// Does not look at /Subtype, so the caller has to pass a stamp; read_stamps does so by walking
// with the stamp class bit.
StampRow stamp_row(QPDFObjectHandle dict)
{
    StampRow s;
    QPDFObjectHandle name = dict.getKey("/Name");
    if (name.isName())
        s.name = name.getName();
    s.contents = text_of(dict.getKey("/Contents"));
    s.author = text_of(dict.getKey("/T"));
    s.date = text_of(dict.getKey("/M"));
    s.rect = rect_of(dict);
    return s;
}

std::vector<StampRow> read_stamps(Doc& doc, int page)
{
    std::vector<StampRow> rows;
    walk_page(doc, page, bit(AnnotClass::stamp), "pdfm::stamp", [&](const Found& f) {
        StampRow s = stamp_row(f.body);
        // Has to follow stamp_row, which returns a whole new row with its identity fields at their
        // defaults.
        set_identity(s, f);
        if (!f.minted)
            s.ap_ref = appearance_ref(f.body);
        rows.push_back(std::move(s));
    });
    return rows;
}

// Insets, line width and corner radii scale with the height H, and the width only limits the font
// size. A 200 x 50 box gives m = 4, lw = 2.5, ih = 42, r = 20.16, g = 4 and ri = 16.16.
std::string stamp_content(const std::string& label, double W, double H, const Rgb& colour)
{
    std::string caps = label;
    for (char& c : caps)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const double m = 0.08 * H;
    const double lw = std::max(0.05 * H, 1.0);
    const double ih = H - 2 * m;
    const double r = std::max(0.48 * ih, 2.0);
    const double g = std::max(1.6 * lw, 0.055 * H);
    const double ri = std::max(r - g, 1.0);
    // Measured on the capitals, since those are the glyphs drawn and their widths differ from the
    // small letters'.
    const double E = label_em(caps);
    // Room for the text between the inner borders, less 0.6 of the inner radius at each end. In
    // the 200 x 50 box this is 184 - 19.392 = 164.608.
    const double D = std::max((W - m - g) - (m + g) - 2 * 0.6 * ri, 1.0);
    double F = 0.6 * ih;
    // At F = 25.2 "DRAFT" needs 85.4 and keeps its size, while "CONFIDENTIAL" (7.444 em) needs
    // 187.6 and shrinks to about 22.1. The test on E also keeps the division away from zero.
    if (F * E > D && E > 0)
        F = D / E;
    F = std::min(F, 0.72 * ih);
    // The floor of 4 wins over the fit, so a long label in a tiny box can be wider than D.
    const double s = std::max(F, 4.0);

    const std::string C = rgb_numbers(colour) + " ";
    std::string out = "q\n";
    out += C + "RG\n";
    out += C + "rg\n";
    out += number_text(lw) + " w\n";
    rounded_rect_path(out, m, m, W - m, H - m, r);
    out += "S\n";
    // In a small box the second inset can use up the width or height; the inner border is then
    // left out, as its corners would cross.
    if (m + g < W - m - g && m + g < H - m - g) {
        rounded_rect_path(out, m + g, m + g, W - m - g, H - m - g, ri);
        out += "S\n";
    }
    out += "BT\n";
    out += "/F1 " + number_text(s) + " Tf\n";
    // Capitals stand on the baseline, so centring uses the cap height and not the font size.
    // "DRAFT" at 25.2 in the 200 x 50 box starts at about x = 57.3, y = 15.95.
    out += number_text((W - E * s) * 0.5) + " " +
           number_text((H - kCapHeight * s) * 0.5) + " Td\n";
    out += literal_string(caps) + " Tj\n";
    out += "ET\nQ\n";
    return out;
}

void stamp_texts(int32_t appearance_num, const AnnotRect& r, const std::string& name,
                 const std::string& label, const std::string& author, const std::string& date,
                 uint64_t stream_length, std::string& annotation, std::string& appearance,
                 int32_t turn)
{
    turn = quarter_turn(turn);
    const auto [w, h] = shown_size(r, turn);
    const char* matrix = turned_back_matrix(turn);
    appearance = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 " + number_text(w) +
                 " " + number_text(h) + " ]" + matrix +
                 " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
                 "/Helvetica-Bold >> >> >> /Length " +
                 std::to_string(stream_length) + " >>";
    annotation = "<< /Type /Annot /Subtype /Stamp /F 4 /Rect [ " + rect_numbers(r) + " ]";
    // The name goes in as it stands, slash included, so it must already be one valid PDF name;
    // add_stamp checks that with is_one_name.
    if (!name.empty())
        annotation += " /Name " + name;
    if (!author.empty())
        annotation += " /T " + hex_text_string(author);
    if (!date.empty())
        annotation += " /M " + literal_string(date);
    if (!label.empty())
        annotation += " /Contents " + hex_text_string(label);
    annotation += " /AP << /N " + std::to_string(appearance_num) + " 0 R >> >>";
}

AnnotEditResult add_stamp(Doc& doc, int page, const AnnotRect& rect, const std::string& name,
                          const std::string& label, const std::string& author,
                          const std::string& date, const Rgb& colour)
{
    if (!row_exists(doc, page))
        return refuse("pdf: stamp added to a page that does not exist");
    // Indexing is valid only after the row_exists test above.
    const PageRow& row = doc.rows[static_cast<size_t>(page)];
    if (row.deleted)
        return refuse("pdf: stamp added to a deleted page");
    if (row.added_in_session)
        return refuse(
            "pdf: stamps on session-added pages are not yet supported (save first, then reopen)");
    if (!rect_has_area(rect))
        return refuse("pdf: stamp rectangle is degenerate");
    if (label.empty())
        return refuse("pdf: stamp has no label text");
    if (!name.empty() && !is_one_name(name))
        return refuse("pdf: the stamp name is not a PDF name");
    try {
        const int32_t turn = quarter_turn(row.rotation);
        const auto [w, h] = shown_size(rect, turn);
        std::string content = stamp_content(label, w, h, colour);
        std::string annotation, appearance;
        // The annotation names the appearance by a number taken before that object exists, so
        // nothing may be minted between here and mint_and_list. The content's size is also read
        // here, before the string is moved away.
        stamp_texts(next_number(doc), rect, name, label, author, date, content.size(), annotation,
                    appearance, turn);
        return mint_and_list(doc, page, "Add Stamp", std::move(appearance), std::move(content),
                             std::move(annotation));
    } catch (const std::exception& e) {
        return refuse(failure_text(e));
    }
}

} // namespace pdfm
