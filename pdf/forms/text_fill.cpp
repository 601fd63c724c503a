/*
 * Lays out text for text fields and combo boxes and writes it as widget appearances. prepare
 * resolves the /DA font and encodes the value once; text_content then breaks, sizes and places
 * that encoded text for one box, so widgets of different sizes share the preparation but not the
 * layout. add_shown_value_appearance does this per widget and appends the changes to the caller's
 * step, while text_value_appearance returns the content alone, in the reader layout. prepare must
 * succeed before text_content runs, since its widths and font name come from there.
 */
#include "pdf/forms/text_fill.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/unparse.h"
#include "pdf/forms/da_font.h"

namespace pdfform {

namespace {

using pdfc::format_number;

// Lets through text state, colour and gs operators. Others, such as text moves, text showing or q
// and Q, would shift the text or upset the BT and q nesting that text_content builds around them.
bool kept_da_operator(int32_t code)
{
    switch (code) {
    case pdfc::op::Tc: case pdfc::op::Tw: case pdfc::op::Tz: case pdfc::op::TL: case pdfc::op::Tf:
    case pdfc::op::Tr: case pdfc::op::Ts:
    case pdfc::op::CS: case pdfc::op::cs: case pdfc::op::SC: case pdfc::op::SCN: case pdfc::op::sc:
    case pdfc::op::scn: case pdfc::op::G: case pdfc::op::g: case pdfc::op::RG: case pdfc::op::rg:
    case pdfc::op::K: case pdfc::op::k:
    case pdfc::op::gs:
        return true;
    default:
        return false;
    }
}

// Splits at LF, CR and CR LF; the last piece is always a line.
std::vector<std::string> split_lines(const std::string& e)
{
    // Starts with one empty line, so empty text still yields a line: "a\r\nb\n" gives "a", "b" and
    // "".
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i] == '\r' || e[i] == '\n') {
            if (e[i] == '\r' && i + 1 < e.size() && e[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back().push_back(e[i]);
        }
    }
    return lines;
}

// Breaks greedily at the last space that fits, or inside a word when there is none. If seven
// characters fit, "hello world" overflows at "hello wo", puts out "hello" and carries "wo" on into
// "world". A blank input line still adds one line, so it keeps its height.
void wrap_line(const std::string& line, const FontCodes& codes, double size, double avail,
               std::vector<std::string>& out)
{
    auto fits = [&](const std::string& piece) { return size * text_width(piece, codes) / 1000 <= avail; };
    std::string piece;
    size_t space = std::string::npos;  // the last space of the piece
    for (char ch : line) {
        piece.push_back(ch);
        if (ch == ' ')
            space = piece.size() - 1;
        if (fits(piece))
            continue;
        // A character wider than the box goes out on a line of its own, or the text could not move
        // on.
        if (piece.size() == 1) {
            out.push_back(piece);
            // A space at position 0 is no place to break, as it would put out an empty line. The
            // space at the break is dropped.
            piece.clear();
        } else if (space != std::string::npos && space > 0) {
            out.push_back(piece.substr(0, space));
            piece = piece.substr(space + 1);
        } else {
            out.push_back(piece.substr(0, piece.size() - 1));
            piece = piece.substr(piece.size() - 1);
        }
        // What is carried over starts after the last space or is a single character, and the old
        // index no longer fits it.
        space = std::string::npos;
    }
    out.push_back(piece);
}

double code_width(const FontCodes& codes, unsigned char c)
{
    return text_width(std::string_view(reinterpret_cast<const char*>(&c), 1), codes);
}

struct Prepared {
    std::string font;   // N
    // 0 or less means automatic: text_content chooses a size for the box.
    double da_size = 0; // S0
    FontCodes codes;
    std::string resources;
    // The text in the font's codes, one byte per character, which is why the layout can walk it by
    // char.
    std::string encoded;
    // /V as PDF syntax. It may differ from the drawn text, as for a combo box that stores an
    // export value.
    std::string v_text;
    std::string da_ops;
};

// On false, `reason` is set and `p` may be half filled. The dropped count and font name go to
// `result` near the end, after the checks that can return false.
bool prepare(pdfm::Doc& doc, const Field& field, std::string_view value, FillResult& result, Prepared& p,
             std::string& reason)
{
    QPDFObjectHandle acroform = QPDFObjectHandle::newNull();
    try {
        QPDFObjectHandle root = doc.qpdf ? doc.qpdf->getRoot() : QPDFObjectHandle::newNull();
        if (root.isDictionary())
            acroform = root.getKey("/AcroForm");
    } catch (const std::exception&) {
        reason = "the AcroForm is unreadable";
        return false;
    }
    DaSpec spec = parse_da(field.da);
    if (!spec.found) {
        reason = "the /DA names no font (no Tf operator)";
        return false;
    }
    p.font = spec.font;
    p.da_size = spec.size;
    DaFontRef ref = resolve_da_font(doc, acroform, field.da, field.widgets);
    if (ref.composite) {
        reason = "the /DA names the composite (/Type0) or /Type3 font " + p.font + ", which is out of scope";
        return false;
    }
    if (!ref.found) {
        reason = "the /DA font " + p.font +
                 " is in neither /AcroForm /DR /Font nor the widget's current appearance resources";
        return false;
    }
    // Set before the load, which is handed the same struct; line heights and automatic sizes are
    // worked out from these two.
    p.codes.ascent = 718;
    p.codes.descent = -207;
    if (!load_font_codes(ref.font, p.codes)) {
        reason = "the /DA font " + p.font + " is unreadable";
        return false;
    }
    if (!font_resource_text(ref, p.resources)) {
        reason = "no resource dictionary carries the /DA font " + p.font;
        return false;
    }
    int64_t dropped = 0;
    p.encoded = encode_text(value, p.codes, dropped);
    result.dropped += static_cast<int32_t>(std::min<int64_t>(dropped, INT32_MAX));
    result.font_name = p.font;
    p.v_text = text_string(value);
    p.da_ops = da_operators(field.da);
    return true;
}

// The distance between the baselines of a multiline field's lines in the
// layout readers give the fields they draw from their values, in units of
// the text size.
constexpr double kReaderMultilineLeading = 1.116;

// The appearance content of one widget box; `size` is the size drawn. The
// filler's own layout keeps 2 from the sides and sets a multiline field's
// first baseline its ascent below the top inset, the lines their ascent and
// descent (times 1.02) apart. `reader_layout` is the layout readers give a
// field they draw from its value: `inset` from the sides, and a multiline
// field's lines kReaderMultilineLeading times the size apart, the first one
// that far below the inset at the top, whatever the font.
std::string text_content(const Field& field, const Prepared& p, double w, double h, double& size, double inset = 2,
                         bool reader_layout = false)
{
    const double avail = std::max(w - 2 * inset, 0.0);
    const double a = p.codes.ascent, d = p.codes.descent;
    std::vector<std::string> lines;
    // Comb cells need a single-line field and a positive /MaxLen, which is also the divisor for
    // the cell width.
    const bool comb = !field.multiline && field.comb && field.max_len >= 1;
    if (field.multiline) {
        // Multiline text with automatic size is drawn at 12 and not fitted to the box.
        size = p.da_size > 0 ? p.da_size : 12;
        // Line breaks are resolved before wrapping, so wrap_line gets pieces without CR or LF.
        // With no width left, lines go through unwrapped.
        for (const std::string& line : split_lines(p.encoded)) {
            if (avail > 0)
                wrap_line(line, p.codes, size, avail, lines);
            else
                lines.push_back(line);
        }
    } else {
        std::string one;
        // A single-line field joins its lines: break characters are dropped, not turned into
        // spaces.
        for (char ch : p.encoded)
            if (ch != '\r' && ch != '\n')
                one.push_back(ch);
        lines.push_back(one);
        if (p.da_size > 0) {
            size = p.da_size;
        } else {
            // Automatic size is the smaller of a height and a width fit. With 718 and -207, a box
            // 22 high gives 18 / 0.925, about 19.46; text 8 times its size wide in 100 of room
            // gives 12.5, so 12.5 is used.
            const double em = (a - d) / 1000;
            const double hs = em > 0 ? std::max(h - 4, 0.0) / em : 12;
            double candidate = hs;
            if (field.comb) {
                if (field.max_len >= 1 && !one.empty()) {
                    double m = 0;
                    for (char ch : one)
                        m = std::max(m, code_width(p.codes, static_cast<unsigned char>(ch)));
                    // In a comb field the widest character must fit its cell: 100 wide with 10
                    // cells and a widest code of 800 gives 10 / 0.8 = 12.5.
                    candidate = m > 0 ? (w / field.max_len) / (m / 1000) : hs;
                }
            } else {
                const double t = text_width(one, p.codes) / 1000;
                candidate = t > 0 ? avail / t : hs;
            }
            const double s = std::min(candidate, hs);
            // Tiny fits are raised to 1. A box no more than 4 high has a height fit of 0 and gets
            // 12.
            size = (std::isfinite(s) && s > 0) ? std::max(1.0, s) : 12;
        }
    }

    std::string c = "/Tx BMC\nq\n";
    // Clips to 1 inside the box, so text that is too long or too tall is cut off and does not
    // cover the edge.
    c += "1 1 " + format_number(std::max(w - 2, 0.0)) + " " + format_number(std::max(h - 2, 0.0)) + " re\nW\nn\n";
    c += "BT\n" + p.da_ops + "\n";
    // The replayed Tf has no usable size, so it is followed by one with the size just chosen.
    if (p.da_size <= 0)
        c += p.font + " " + format_number(size) + " Tf\n";
    const double asc = size * (a / 1000), desc = size * (d / 1000);
    // Aligns by measured width; q 2 is right, 1 is centred and other values start at the inset.
    auto x_for = [&](const std::string& line) {
        const double lw = size * (text_width(line, p.codes) / 1000);
        if (field.q == 2)
            return (w - inset) - lw;
        if (field.q == 1)
            return (w - lw) * 0.5;
        return inset;
    };
    if (field.multiline) {
        // At size 10 with 718 and -207 the filler's lines are 9.435 apart and the reader's 11.16.
        // In a box 100 high with inset 2 the first baselines are 90.82 and 86.84.
        const double leading = reader_layout ? size * kReaderMultilineLeading : (asc - desc) * 1.02;
        double y = reader_layout ? (h - inset) - leading : (h - 2) - asc;
        for (const std::string& line : lines) {
            const double x = x_for(line);
            c += format_number(x) + " " + format_number(y) + " Td\n";
            c += literal_text(line) + " Tj\n";
            // Takes the move back because Td is relative to the current line start; otherwise the
            // positions would add up.
            c += format_number(-x) + " " + format_number(-y) + " Td\n";
            y -= leading;
        }
    } else if (comb) {
        const double cell = w / field.max_len;
        // Centres ascent and descent in the height: h 20 at size 10 leaves 10.75, half of it under
        // the descent, so the baseline is 5.375 + 2.07 = 7.445.
        const double y = ((h + (desc - asc)) * 0.5) - desc;
        const std::string& line = lines[0];
        // Characters beyond /MaxLen have no cell and are not drawn. The field's alignment plays no
        // part here.
        for (size_t i = 0; i < line.size() && i < static_cast<size_t>(field.max_len); ++i) {
            const double cw = code_width(p.codes, static_cast<unsigned char>(line[i]));
            // Centres the glyph in its cell: with cells of 20, a glyph 6 wide in the second cell
            // starts at 20 + 7 = 27.
            const double x = cell * static_cast<double>(i) + (cell + size * (cw / -1000)) * 0.5;
            c += format_number(x) + " " + format_number(y) + " Td\n";
            c += literal_text(line.substr(i, 1)) + " Tj\n";
            c += format_number(-x) + " " + format_number(-y) + " Td\n";
        }
    } else {
        const double y = ((h + (desc - asc)) * 0.5) - desc;
        c += format_number(x_for(lines[0])) + " " + format_number(y) + " Td\n";
        c += literal_text(lines[0]) + " Tj\n";
    }
    c += "ET\nQ\nEMC\n";
    return c;
}

}  // namespace

// Rebuilds the /DA from its parsed operators, keeping operands as they were written: "/Helv 0 Tf 0
// g 5 5 Td" becomes "/Helv 0 Tf 0 g".
std::string da_operators(std::string_view da)
{
    pdfc::ContentList list = pdfc::parse_bytes(da.data(), da.size());
    std::string out;
    for (const pdfc::Op& op : list.ops) {
        if (!kept_da_operator(op.code))
            continue;
        if (!out.empty())
            out += " ";
        for (const pdfc::Operand& o : op.operands) {
            out += std::string(o.source());
            out += " ";
        }
        out += op.keyword;
    }
    return out;
}

// Returns a complete PDF string token with its delimiters and escapes, ready to be pasted into
// dictionary text.
std::string text_string(std::string_view utf8)
{
    return QPDFObjectHandle::newUnicodeString(std::string(utf8)).unparse();
}

// A /MaxLen of 0 or less means no limit, and a value of exactly that length passes. Code points
// are counted, not bytes, so an é of two bytes is one.
bool check_max_len(const Field& field, std::string_view value, std::string& reason)
{
    if (field.max_len <= 0)
        return true;
    int64_t count = 0;
    size_t pos = 0;
    while (pos < value.size()) {
        uint32_t cp = 0;
        size_t len = utf8_decode(value, pos, cp);
        // A length of 0 from the decoder moves on by one byte, which counts as a character;
        // without this the loop would not end.
        pos += len == 0 ? 1 : len;
        ++count;
    }
    if (count > field.max_len) {
        reason = "the value is " + std::to_string(count) + " characters and the field's /MaxLen is " +
                 std::to_string(field.max_len);
        return false;
    }
    return true;
}

bool add_text_appearance(pdfm::Doc& doc, pdfm::Step& step, const Field& field, std::string_view value,
                         FillResult& result, std::string& reason)
{
    return add_shown_value_appearance(doc, step, field, value, text_string(value), {}, {}, result, reason);
}

// `shown` is drawn and `v_text` stored; `set_too` and `removed` are further keys to change beside
// /V. On false the step may already hold changes for earlier widgets.
bool add_shown_value_appearance(pdfm::Doc& doc, pdfm::Step& step, const Field& field, std::string_view shown,
                                const std::string& v_text, const std::vector<std::pair<std::string, std::string>>& set_too,
                                const std::vector<std::string>& removed, FillResult& result, std::string& reason)
{
    Prepared p;
    if (!prepare(doc, field, shown, result, p, reason))
        return false;
    // Replaces the value prepare derived from the shown text, which is wrong where the two differ.
    p.v_text = v_text;
    int32_t drawn = 0;
    bool merged_drawn = false;
    for (const Widget& wd : field.widgets) {
        if (!wd.has_rect)
            continue;
        QPDFObjectHandle stored = stored_widget(doc, wd);
        if (stored.isNull())
            continue;
        const double w0 = wd.rect[2] - wd.rect[0], h0 = wd.rect[3] - wd.rect[1];
        if (w0 <= 0 || h0 <= 0)
            continue;
        // A quarter turn lays the text out in a box with the sides swapped, and the matrix turns
        // it back. A 30 x 100 rectangle at 90 degrees gets a 100 x 30 box, which the matrix maps
        // to x -30..0 and y 0..100. No translation is needed, as readers fit the transformed box
        // to /Rect.
        const bool turned = wd.rotation == 90 || wd.rotation == 270;
        const double w = turned ? h0 : w0, h = turned ? w0 : h0;
        std::string matrix;
        if (wd.rotation == 90)
            matrix = "[ 0 1 -1 0 0 0 ]";
        else if (wd.rotation == 180)
            matrix = "[ -1 0 0 -1 0 0 ]";
        else if (wd.rotation == 270)
            matrix = "[ 0 -1 1 0 0 0 ]";

        double size = 0;
        std::string content = text_content(field, p, w, h, size);
        std::string dict = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 " + format_number(w) + " " +
                           format_number(h) + " ]";
        if (!matrix.empty())
            dict += " /Matrix " + matrix;
        dict += " /Resources " + p.resources;
        // Saved before /Length is added, because live_appearance takes the dictionary without it.
        const std::string dict_no_length = dict + " >>";
        dict += " /Length " + std::to_string(content.size()) + " >>";

        // Minted first, since the new /N below needs the object's number.
        const int32_t row = pdfm::Doc::mint_object(doc, dict, content, true);
        pdfm::Change show;
        show.kind = pdfm::show_minted;
        show.minted_index = row;
        step.changes.push_back(show);
        const int32_t number = doc.minted_number(row);

        QPDFObjectHandle live = live_appearance(doc, dict_no_length, content);

        std::string ap = "<<";
        QPDFObjectHandle old_ap = stored.getKey("/AP");
        // Keeps unknown /AP entries but drops /D and /R, which would still show the old text.
        if (old_ap.isDictionary())
            for (const std::string& key : old_ap.getKeys())
                if (key != "/N" && key != "/D" && key != "/R")
                    ap += " " + pdfc::format_name(key) + " " + pdfm::unparse_whole(old_ap.getKey(key));
        ap += " /N " + ref_text(number) + " >>";
        std::vector<std::pair<std::string, std::string>> set = {{"/AP", ap}};
        std::vector<std::string> gone;
        // Here the widget is also the field, so the value keys join /AP in one override.
        if (wd.merged) {
            set.emplace_back("/V", p.v_text);
            set.insert(set.end(), set_too.begin(), set_too.end());
            gone = removed;
        }
        step.changes.push_back(override_change(doc, wd.objgen, dict_text(stored, set, gone), live));
        ++drawn;
        merged_drawn = merged_drawn || wd.merged;
        // An automatic size depends on the box, so with several widgets the result reports the
        // size of the last one drawn.
        result.font_size = size;
    }
    if (drawn == 0) {
        reason = "no widget of \"" + field.name + "\" has a usable /Rect";
        return false;
    }
    result.widget_count += drawn;
    // No drawn widget carried the value, so the field's own dictionary has to.
    if (!merged_drawn) {
        QPDFObjectHandle fd = QPDFObjectHandle::newNull();
        try {
            fd = doc.qpdf->getObject(field.objgen);
        } catch (const std::exception&) {
        }
        if (!fd.isDictionary()) {
            reason = "the field dictionary is unreadable";
            return false;
        }
        std::vector<std::pair<std::string, std::string>> set = {{"/V", p.v_text}};
        set.insert(set.end(), set_too.begin(), set_too.end());
        step.changes.push_back(override_change(doc, field.objgen, dict_text(fd, set, removed),
                                               QPDFObjectHandle::newNull()));
    }
    add_standard_da_font(doc, step.changes, field);
    return true;
}

// Draws without a step or a minted object, using the reader layout with the caller's inset. The
// reason and counts are thrown away, and exceptions become false.
bool text_value_appearance(pdfm::Doc& doc, const Field& field, std::string_view shown, double w, double h,
                           std::string& content, std::string& resources, double inset)
{
    Prepared p;
    FillResult ignored;
    std::string reason;
    try {
        if (!prepare(doc, field, shown, ignored, p, reason))
            return false;
        double size = 0;
        content = text_content(field, p, w, h, size, inset, true);
        resources = p.resources;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

FillResult set_text(pdfm::Doc& doc, std::string_view name, std::string_view value)
{
    static const FillOp op{"fill field", FieldKind::text, " field, not a text field", true, false};
    FillFrame frame = open_fill(doc, op, name);
    if (frame.refusal)
        return *frame.refusal;
    const Field& field = frame.field();
    std::string reason;
    // Refuses an overlong value before any drawing starts.
    if (!check_max_len(field, value, reason))
        return refuse("fill field: " + reason);
    pdfm::Step step;
    step.label = "Fill Form Field";
    FillResult result;
    try {
        // The step is local, so a refusal or an exception here drops whatever was already appended
        // to it.
        if (!add_text_appearance(doc, step, field, value, result, reason))
            return refuse("fill field: " + reason);
    } catch (const std::exception& e) {
        return refuse(std::string("fill field: ") + e.what());
    }
    return commit_fill(doc, "fill field", std::move(step), std::move(result));
}

}  // namespace pdfform
