/*
 * Turns a line of text and a style into a small drawing with its own resources, works out where it
 * belongs on a page as the viewer sees it, and inserts it as a one-page PDF. Text goes through
 * to_latin1, is measured with the standard width table and drawn by make_stamp_element;
 * anchor_stamp_element then finds the corner, so it needs an element whose size is already set.
 * place_stamp_elements wraps each element with stamp_element_pdf and folds the resulting history
 * steps into one. The helpers report failure through a bool and mostly a message, while a batch
 * returns a BatchResult.
 */
#include "pdf/stamp/stamp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/insert_vector.h"
#include "pdf/edit/verify.h"
#include "pdf/fonts/std14_widths.h"
#include "pdf/pages/page_ops.h"
#include "platform/tolvendi/code_point.h"

namespace pdfm {

// The leading slash lets the name go straight into a font dictionary; the width lookup wants it
// without, so make_stamp_element cuts it off with substr(1).
std::string stamp_base_font(uint32_t index)
{
    switch (index) {
    case 1: return "/Helvetica-Bold";
    case 2: return "/Helvetica-Oblique";
    case 3: return "/Times-Roman";
    case 4: return "/Times-Bold";
    case 5: return "/Times-Italic";
    case 6: return "/Courier";
    case 7: return "/Courier-Bold";
    default: return "/Helvetica";
    }
}

// Stops at the first character it cannot write, so bytes may hold a partial result after a
// failure. Tabs and line feeds are refused too, which keeps a stamp to one line.
bool to_latin1(const std::string& text, std::string& bytes, std::string& error)
{
    bytes.clear();
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const tolvendi::Utf8Step step = tolvendi::next_utf8(std::string_view(text).substr(i));
        if (!step.valid) {
            error = "the text is not valid UTF-8";
            return false;
        }
        const uint32_t cp = step.code_point;
        i += step.length;
        // In these two ranges the code point is also the byte the font's WinAnsiEncoding expects:
        // U+00E9 becomes 0xE9. Codes 128 to 159 mean other characters there, so they are refused.
        if ((cp >= 32 && cp <= 126) || (cp >= 160 && cp <= 255)) {
            bytes += static_cast<char>(cp);
        } else {
            char buf[112];
            std::snprintf(buf, sizeof buf, "U+%04X is outside the Latin-1 alphabet the base-14 fonts can spell here",
                          static_cast<unsigned>(cp));
            error = buf;
            return false;
        }
    }
    return true;
}

double stamp_text_width(const std::string& bytes, const std::string& base_font, double size)
{
    const int16_t* table = standard14_widths(base_font);
    double ems = 0;
    for (const unsigned char c : bytes) {
        // Half an em stands in when there is no table, the byte is a control code or the entry is
        // below 1, so a character never measures zero.
        double w = 0.5;
        if (table && c >= 32) {
            const int16_t units = table[c - 32];
            if (units >= 1)
                w = units / 1000.0;
        }
        ems += w;
    }
    return ems * size;
}

// An unescaped parenthesis or backslash could end the string early or change its bytes: a(b
// becomes (a\(b). Bytes above 126 are written raw.
std::string pdf_literal(const std::string& bytes)
{
    std::string out = "(";
    for (const char c : bytes) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

void append_pdf_object(std::vector<uint64_t>& offsets, std::string& out, int number, const std::string& body)
{
    // The offset is taken before anything is appended, because the cross-reference table must
    // point at the first digit of the object number.
    offsets.push_back(out.size());
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
}

// Checks the input, then lays the text in a box w wide and S high, turns that box about its corner
// and shifts it so the turned box starts at the origin. The element is filled in only after every
// check has passed; x, y and at_start are left for the caller.
bool make_stamp_element(const std::string& text, const StampStyle& style, StampElement& element, std::string& error,
                        double rotation)
{
    std::string bytes;
    if (!to_latin1(text, bytes, error))
        return false;
    auto fail = [&](const char* why) {
        error = why;
        return false;
    };
    if (bytes.empty())
        return fail("the text is empty");
    const double S = style.size;
    // The negated comparison also turns away zero and negative sizes; a NaN or infinity is caught
    // by isfinite.
    if (!std::isfinite(S) || !(S > 0))
        return fail("the type size must be finite and > 0");
    if (!std::isfinite(rotation))
        return fail("the rotation is not a number");
    for (double c : {style.red, style.green, style.blue})
        if (!std::isfinite(c) || c < 0 || c > 1)
            return fail("a colour component is outside 0..1");
    if (!std::isfinite(style.opacity) || !(style.opacity > 0) || style.opacity > 1)
        return fail("the opacity must be in (0, 1]");
    const std::string font = stamp_base_font(style.font);
    const double w = stamp_text_width(bytes, font.substr(1), S);
    if (!(w > 0))
        return fail("the text measures zero");
    const double theta = rotation * M_PI / 180;
    const double c = std::cos(theta), s = std::sin(theta);
    // The corners (0,0), (w,0), (w,S) and (0,S) after the turn. With w = 50, S = 12 and 90
    // degrees, x runs from about -12 to 0 and y from 0 to 50, so the box is 12 by 50 and the shift
    // is (12, 0).
    const double xs[4] = {0, w * c, w * c - S * s, -S * s};
    const double ys[4] = {0, w * s, w * s + S * c, S * c};
    const double min_x = *std::min_element(xs, xs + 4), max_x = *std::max_element(xs, xs + 4);
    const double min_y = *std::min_element(ys, ys + 4), max_y = *std::max_element(ys, ys + 4);
    const double width = max_x - min_x, height = max_y - min_y;
    if (!(width > 0 && height > 0))
        return fail("the rotated text box is degenerate");
    // (+ 0.0: a negative zero is written "0".)
    const auto num = [](double v) { return pdfc::format_number(v + 0.0); };
    // The same flag decides the /GS0 resource and the gs operator, so the content never names a
    // graphics state that the resources lack. An opacity this close to 1 is drawn as opaque.
    const bool translucent = style.opacity < 0.999999999;
    element.resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont " + font +
                        " /Encoding /WinAnsiEncoding >> >>";
    if (translucent)
        element.resources += " /ExtGState << /GS0 << /Type /ExtGState /ca " + num(style.opacity) + " /CA " +
                             num(style.opacity) + " >> >>";
    element.resources += " >>";
    std::string content = "q\n";
    if (translucent)
        content += "/GS0 gs\n";
    // Rotation and shift share one matrix: points are turned first, then moved by the negated
    // minimum so that nothing of the box lies below or left of the origin.
    content += num(c) + " " + num(s) + " " + num(-s) + " " + num(c) + " " + num(-min_x) + " " + num(-min_y) +
               " cm\n";
    // Spacing, scaling, leading, rise and render mode are all set explicitly, so the text is drawn
    // at the width that was measured.
    content += "BT\n/F1 " + num(S) + " Tf\n0 Tc 0 Tw 100 Tz 0 TL 0 Ts 0 Tr\n";
    content += num(style.red) + " " + num(style.green) + " " + num(style.blue) + " rg\n";
    // The baseline sits a quarter of the type size above the box's bottom, leaving room for
    // descenders: 3 pt at size 12. The final line feed matters to stamp_element_pdf, which writes
    // endstream right after the content.
    content += "0 " + num(0.25 * S) + " Td\n" + pdf_literal(bytes) + " Tj\nET\nQ\n";
    element.content = content;
    element.width = width;
    element.height = height;
    return true;
}

// Works in displayed coordinates first, with a measured from the visible left edge and b from the
// visible top, then maps them to user space. Margins and anchors therefore mean the same on a
// turned page. It does not check that the box fits; stamp_element_fits does that.
void anchor_stamp_element(const PageRow& row, int32_t anchor, const StampElement& element, double& x, double& y,
                          double margin_h, double margin_v)
{
    const Box box = row.has_crop ? row.crop_box : row.media_box;
    const bool turned = row.rotation == 90 || row.rotation == 270;
    const double W = turned ? box.y1 - box.y0 : box.x1 - box.x0;
    const double H = turned ? box.x1 - box.x0 : box.y1 - box.y0;
    // The element's size is in user space, so on a quarter-turned page its height is what the
    // viewer sees as its width.
    const double l = turned ? element.height : element.width;
    const double m = turned ? element.width : element.height;
    // Centred both ways unless the anchor replaces one or both values; anchors 1 and 4 keep the
    // centred a.
    double a = (W - l) / 2, b = (H - m) / 2;
    if (anchor == 0 || anchor == 3)
        a = margin_h;
    else if (anchor == 2 || anchor == 5)
        a = W - margin_h - l;
    if (anchor == 0 || anchor == 1 || anchor == 2)
        b = margin_v;
    else if (anchor == 3 || anchor == 4 || anchor == 5)
        b = H - margin_v - m;
    switch (row.rotation) {
    // At 90 the visible left edge is the box's bottom and the visible top is its left side. On a
    // 612 by 792 page, an element 12 wide and 100 high at anchor 2 with margins of 36 gets a = 792
    // - 36 - 100 = 656 and b = 36, so it lands at x0 + 36, y0 + 656.
    case 90:
        x = box.x0 + b, y = box.y0 + a;
        break;
    case 180:
        x = box.x1 - a - l, y = box.y0 + b;
        break;
    case 270:
        x = box.x1 - b - m, y = box.y1 - a - l;
        break;
    // User space grows upwards while b is measured downwards, so b and the element's height are
    // both taken from the top edge. Rotations other than 90, 180 and 270 also end up here.
    default:
        x = box.x0 + a, y = box.y1 - b - m;
    }
}

bool stamp_element_fits(const PageRow& row, const StampElement& element, int32_t page_number,
                        const std::string& text, double margin_h, double margin_v, std::string& reason)
{
    // (The box the element is anchored in.)
    const Box box = row.has_crop ? row.crop_box : row.media_box;
    // A hundredth of a point absorbs rounding, so a mark placed flush with an edge is not refused.
    constexpr double kSlack = 0.01;
    const bool inside = element.x >= box.x0 - kSlack && element.y >= box.y0 - kSlack &&
                        element.x + element.width <= box.x1 + kSlack && element.y + element.height <= box.y1 + kSlack;
    if (inside)
        return true;
    const bool turned = row.rotation == 90 || row.rotation == 270;
    const double w = turned ? box.height() : box.width(), h = turned ? box.width() : box.height();
    // The message gives both sizes as the viewer sees them, rounded to a tenth of a point.
    const double ew = turned ? element.height : element.width, eh = turned ? element.width : element.height;
    reason = "page " + std::to_string(page_number) + " is too small for the mark \u201c" + text + "\u201d: it takes " +
             pdfc::format_number(std::round(ew * 10) / 10) + " \u00d7 " + pdfc::format_number(std::round(eh * 10) / 10) +
             " pt and the page shows " + pdfc::format_number(std::round(w * 10) / 10) + " \u00d7 " +
             pdfc::format_number(std::round(h * 10) / 10) + " pt (margins " + pdfc::format_number(margin_h) + " and " +
             pdfc::format_number(margin_v) + " pt); choose a smaller size or smaller margins";
    return false;
}

bool stamp_element_rect(Doc& doc, int32_t row, const std::string& text, const StampStyle& style, int32_t anchor,
                        double rect[4], double rotation, double margin_h, double margin_v)
{
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return false;
    const PageRow& page = doc.rows[static_cast<size_t>(row)];
    StampElement e;
    std::string error;
    // The page's rotation is added so that a mark with rotation 0 reads upright on a turned page.
    // When this fails, the reason is dropped and rect is left untouched.
    if (!make_stamp_element(text, style, e, error, rotation + page.rotation))
        return false;
    anchor_stamp_element(page, anchor, e, e.x, e.y, margin_h, margin_v);
    rect[0] = e.x, rect[1] = e.y, rect[2] = e.x + e.width, rect[3] = e.y + e.height;
    return true;
}

std::vector<int32_t> batch_pages(const Doc& doc, const BatchRange& range)
{
    // An open end is resolved against page_order, the list that positions index, not against rows.
    const int32_t count = static_cast<int32_t>(doc.page_order.size());
    return pages_in_range(doc, range.from, range.to <= 0 ? count : range.to, static_cast<int32_t>(range.parity));
}

// The row picks the page, while page_number serves only the message. A null reason is accepted,
// and on success reason is left as it was.
bool stamp_page_eligible(Doc& doc, int32_t row, int32_t page_number, std::string* reason)
{
    const std::string page = "page " + std::to_string(page_number);
    auto say = [&](const std::string& text) {
        if (reason)
            *reason = page + text;
        return false;
    };
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return say(" does not exist");
    const PageRow& r = doc.rows[static_cast<size_t>(row)];
    if (r.deleted)
        return say(" has been deleted");
    if (r.added_in_session)
        return say(" was added in this session and has no original content stream to stamp (save first, then "
                   "reopen)");
    return true;
}

BatchResult batch_refusal(const std::string& message)
{
    BatchResult r;
    r.error = "pdf: " + message;
    return r;
}

// Writes objects 1 to 4 in number order, since the table below takes the offsets in the order they
// were recorded.
std::string stamp_element_pdf(const StampElement& e)
{
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<uint64_t> offsets;
    append_pdf_object(offsets, out, 1, "<< /Type /Catalog /Pages 2 0 R >>");
    append_pdf_object(offsets, out, 2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    append_pdf_object(offsets, out, 3,
                      "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + pdfc::format_number(e.width) + " " +
                          pdfc::format_number(e.height) + " ] /Resources " + e.resources + " /Contents 4 0 R >>");
    offsets.push_back(out.size());
    // The length counts the content's own final line feed, so endstream can follow without another
    // one.
    out += "4 0 obj\n<< /Length " + std::to_string(e.content.size()) + " >>\nstream\n" + e.content +
           "endstream\nendobj\n";
    const size_t xref = out.size();
    // Five entries: the free entry 0 and the four objects. Each must be exactly 20 bytes, which is
    // why there is a space before the line feed.
    out += "xref\n0 5\n0000000000 65535 f \n";
    for (uint64_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
        out += line;
    }
    out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Either every element goes in as one undo step or the history returns to where it stood. On
// success the redo steps set aside are not put back, as after any new edit.
BatchResult place_stamp_elements(Doc& doc, const std::vector<int32_t>& positions, const std::string& label,
                                 const std::string& tag, const std::vector<std::vector<StampElement>>& elements)
{
    if (positions.empty())
        return batch_refusal(tag + ": nothing to place");
    // The user's redo steps wait aside, so that a rollback can give them back.
    History& history = Doc::history(doc);
    pdfw::RedoTail tail = pdfw::detach_redo_tail(history);
    // Read after the redo steps are detached, so it marks the point that roll_back returns to.
    const int32_t base = history.step_count();
    auto roll_back = [&](const std::string& message) {
        // This call's own steps must go before the redo steps return, or the redo steps would sit
        // on top of edits they do not follow.
        pdfw::remove_steps_after(doc, history, base);
        pdfw::restore_redo_tail(history, std::move(tail));
        return batch_refusal(message);
    };
    int32_t placed = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        const int32_t position = positions[i];
        if (i >= elements.size())
            break;
        // A position outside the page order is passed on as row -1, and a refusal from the insert
        // rolls back the whole batch.
        const int32_t row = position >= 0 && static_cast<size_t>(position) < doc.page_order.size()
                                ? doc.page_order[static_cast<size_t>(position)]
                                : -1;
        for (const StampElement& e : elements[i]) {
            pdfw::InsertVectorSpec spec;
            spec.bytes = stamp_element_pdf(e);
            spec.x = e.x, spec.y = e.y, spec.w = e.width, spec.h = e.height;
            spec.at_start = e.at_start;
            // A mark only adds to the page: the page's stored streams stay.
            spec.keep_stored_streams = true;
            const pdfw::WbResult r = pdfw::insert_vector_object(doc, row, spec);
            if (!r.ok)
                return roll_back(tag + ": page " + std::to_string(position + 1) + ": " +
                                 (r.message.empty() ? "the page refused the element" : r.message));
            ++placed;
        }
    }
    if (placed == 0) {
        pdfw::restore_redo_tail(history, std::move(tail));
        return batch_refusal(tag + ": nothing to place");
    }
    // Merges as many steps as there were successful inserts, which relies on each insert leaving
    // exactly one step; the caller's own earlier steps must not be drawn in.
    if (!history.merge_top(placed, label))
        return roll_back(tag + ": the steps could not be merged into one undo step");
    BatchResult out;
    out.ok = true;
    out.label = label;
    out.pages = static_cast<int32_t>(positions.size());
    return out;
}

}  // namespace pdfm
