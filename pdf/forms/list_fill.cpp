/*
 * Draws list boxes row by row as a content stream and turns option choices into changes on a step.
 * A selection runs one way: open_fill yields a frame or a refusal, the request is checked against
 * the field, an appearance writer fills a local Step, and commit_fill takes it at the end, so a
 * failure before that returns with nothing committed. list_font must succeed first, because
 * list_content measures, encodes and names its text with the result. list_row_at repeats the row
 * height and top index of list_content so that a point hits the row drawn there; change the two
 * together. Combo boxes get their drawing from the text filler.
 */
#include "pdf/forms/list_fill.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/unparse.h"
#include "pdf/forms/da_font.h"
#include "pdf/forms/text_fill.h"

namespace pdfform {

namespace {

using pdfc::format_number;

// Thousandths of the text size above and below the baseline: at size 12 they give 8.616 up and
// 2.484 down.
constexpr double kAscent = 718;
constexpr double kDescent = -207;

// The binary search needs `selection` in ascending order; in an unsorted one a selected row can be
// missed and lose its highlight.
bool is_selected(const std::vector<int32_t>& selection, size_t i)
{
    return std::binary_search(selection.begin(), selection.end(), static_cast<int32_t>(i));
}

}  // namespace

int32_t list_row_at(const Field& field, const Widget& widget, double y)
{
    if (field.kind != FieldKind::list || !widget.has_rect || field.options.empty())
        return -1;
    const DaSpec spec = parse_da(field.da);
    // A /DA size of 0 asks for an automatic size, which is 12 here as in list_content, so a row is
    // 14.4 high.
    const double size = spec.found && spec.size > 0 ? spec.size : 12;
    const double rh = size * 1.2;
    // Rows count down from the top edge. With the top at 700, y at 680 and rows of 14.4, 20 / 14.4
    // floors to 1, and a top_index of 3 makes that option 4.
    const double dy = widget.rect[3] - y;
    // Written as a negation so that a NaN distance is rejected too.
    if (!(dy >= 0))
        return -1;
    const double row = std::floor(dy / rh) + field.top_index;
    // The range test runs on the double, before the cast: converting a value that int32_t cannot
    // hold is undefined.
    if (row < 0 || row >= static_cast<double>(field.options.size()))
        return -1;
    return static_cast<int32_t>(row);
}

namespace {

// The /DA font of a choice field as the list generator draws with it.
struct ListFont {
    DaSpec spec;
    FontCodes codes;
    // Text of a /Resources value, pasted as it is into the form dictionary.
    std::string resources;
    // The /DA operators that da_operators keeps, replayed right after BT.
    std::string da_ops;
};

// Fills `lf` step by step and stops at the first failure with `reason` set, so after false `lf`
// may be half filled and must not be drawn with.
bool list_font(pdfm::Doc& doc, const Field& field, ListFont& lf, std::string& reason)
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
    lf.spec = parse_da(field.da);
    if (!lf.spec.found) {
        reason = "the /DA names no font (no Tf operator)";
        return false;
    }
    const std::string& font = lf.spec.font;
    const DaFontRef ref = resolve_da_font(doc, acroform, field.da, field.widgets);
    // Tested before `found` so that a font of an unsupported type is reported as such and not as
    // missing.
    if (ref.composite) {
        reason = "the /DA names a composite (/Type0) or /Type3 font, out of scope";
        return false;
    }
    if (!ref.found) {
        reason = "the /DA font " + font +
                 " is in neither /AcroForm /DR /Font nor the widget's current appearance resources";
        return false;
    }
    // Set before the load, which is handed the same struct; the row layout divides both by 1000.
    lf.codes.ascent = kAscent;
    lf.codes.descent = kDescent;
    if (!load_font_codes(ref.font, lf.codes)) {
        reason = "the /DA font " + font + " is unreadable";
        return false;
    }
    if (!font_resource_text(ref, lf.resources)) {
        reason = "no resource dictionary carries the /DA font " + font;
        return false;
    }
    lf.da_ops = da_operators(field.da);
    return true;
}

// The rows of a w x h list box from its top index, the selected ones on
// the highlight.
std::string list_content(const Field& field, const std::vector<int32_t>& selection, const ListFont& lf, double w,
                         double h, int32_t& dropped_total)
{
    const double size = lf.spec.size > 0 ? lf.spec.size : 12;
    const double rh = size * 1.2;
    const double asc = size * (lf.codes.ascent / 1000);
    // Centres the glyph height in the row. At size 12 with 718 and -207 the text takes 11.1 of
    // 14.4, so pad is 1.65 and the baseline lies 10.266 below the row's top. A font taller than
    // the row gets no padding instead of a negative one.
    const double pad = std::max((rh - (asc - size * (lf.codes.descent / 1000))) * 0.5, 0.0);
    const size_t count = field.options.size();
    // A negative top index counts as 0. One past the last option makes both loops below draw
    // nothing.
    const size_t top = static_cast<size_t>(std::max(field.top_index, 0));
    std::string c = "/Tx BMC\nq\n";
    c += "1 1 " + format_number(std::max(w - 2, 0.0)) + " " + format_number(std::max(h - 2, 0.0)) + " re\nW\nn\n";
    // Highlights are painted in a pass of their own, since path operators may not stand between BT
    // and ET, and so they lie under the text. With h 50 and rows of 14.4 the tops are 50, 35.6,
    // 21.2 and 6.8; the next is below 0 and ends the loop, so the last row may be cut by the box.
    for (size_t i = top; i < count; ++i) {
        const double t = h - static_cast<double>(i - top) * rh;
        if (t <= 0)
            break;
        if (is_selected(selection, i))
            c += "0.6 0.7569 0.8549 rg\n0 " + format_number(t - rh) + " " + format_number(w) + " " +
                 format_number(rh) + " re f\n";
    }
    c += "BT\n" + lf.da_ops + "\n";
    // da_ops already carries the Tf with size 0, so a second Tf must follow it to set the size the
    // rows were measured with.
    if (lf.spec.size <= 0)
        c += lf.spec.font + " " + format_number(size) + " Tf\n";
    for (size_t i = top; i < count; ++i) {
        const double t = h - static_cast<double>(i - top) * rh;
        if (t <= 0)
            break;
        int64_t dropped = 0;
        const std::string encoded = encode_text(field.options[i], lf.codes, dropped);
        // Adds at most what is left up to INT32_MAX, so the running total stops there and cannot
        // overflow.
        dropped_total += static_cast<int32_t>(std::min<int64_t>(dropped, INT32_MAX - dropped_total));
        const double tw = size * (text_width(encoded, lf.codes) / 1000);
        // In a box 100 wide, text 30 wide starts at 68 when right aligned, 35 when centred and 2
        // otherwise.
        const double x = field.q == 2 ? (w - 2) - tw : field.q == 1 ? (w - tw) * 0.5 : 2.0;
        const double y = t - pad - asc;
        c += format_number(x) + " " + format_number(y) + " Td\n";
        c += literal_text(encoded) + " Tj\n";
        // Td is relative to the start of the current line, so the move is taken back and the next
        // row can again give its position from the box corner.
        c += format_number(-x) + " " + format_number(-y) + " Td\n";
    }
    c += "ET\nQ\nEMC\n";
    return c;
}

}  // namespace

bool add_list_appearance(pdfm::Doc& doc, pdfm::Step& step, const Field& field, const std::vector<int32_t>& selection,
                         FillResult& result, std::string& reason)
{
    ListFont lf;
    if (!list_font(doc, field, lf, reason))
        return false;

    // The values, and the keys dropped when nothing is selected.
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> removed;
    if (selection.empty()) {
        removed = {"/V", "/I"};
    } else {
        // One option is stored as a plain string, several as an array. Options 1 and 3 with export
        // values b and d give /V [ (b) (d) ] and /I [ 1 3 ]. option_values is indexed unchecked,
        // so the indices must already be in range.
        std::string v, i = "[";
        if (selection.size() == 1) {
            v = text_string(field.option_values[static_cast<size_t>(selection[0])]);
        } else {
            v = "[";
            for (int32_t k : selection)
                v += " " + text_string(field.option_values[static_cast<size_t>(k)]);
            v += " ]";
        }
        for (int32_t k : selection)
            i += " " + std::to_string(k);
        i += " ]";
        values = {{"/V", v}, {"/I", i}};
    }

    result.font_name = lf.spec.font;
    result.font_size = lf.spec.size > 0 ? lf.spec.size : 12;
    const std::string& resources = lf.resources;

    int32_t drawn = 0;
    bool merged_drawn = false;
    for (const Widget& wd : field.widgets) {
        if (!wd.has_rect)
            continue;
        QPDFObjectHandle stored = stored_widget(doc, wd);
        if (stored.isNull())
            continue;
        const double w = wd.rect[2] - wd.rect[0], h = wd.rect[3] - wd.rect[1];
        if (w <= 0 || h <= 0)
            continue;

        const std::string c = list_content(field, selection, lf, w, h, result.dropped);
        // Left open because it is closed in two ways: with /Length for the minted object, and
        // without it for live_appearance, which gets the content beside it.
        const std::string head = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 " + format_number(w) +
                                 " " + format_number(h) + " ] /Resources " + resources;
        const std::string dict = head + " /Length " + std::to_string(c.size()) + " >>";
        // Minting has to come before the /AP text below, which refers to the object by the number
        // of this row.
        const int32_t row = pdfm::Doc::mint_object(doc, dict, c, true);
        pdfm::Change show;
        show.kind = pdfm::show_minted;
        show.minted_index = row;
        step.changes.push_back(show);

        QPDFObjectHandle live = live_appearance(doc, head + " >>", c);

        std::string ap = "<<";
        QPDFObjectHandle old_ap = stored.getKey("/AP");
        // Other /AP entries are carried over, but /D and /R go with the old /N: they would still
        // show the former selection while the widget is pressed or hovered.
        if (old_ap.isDictionary())
            for (const std::string& key : old_ap.getKeys())
                if (key != "/N" && key != "/D" && key != "/R")
                    ap += " " + pdfc::format_name(key) + " " + pdfm::unparse_whole(old_ap.getKey(key));
        ap += " /N " + ref_text(doc.minted_number(row)) + " >>";
        std::vector<std::pair<std::string, std::string>> set = {{"/AP", ap}};
        std::vector<std::string> gone;
        // A merged widget is the field dictionary itself, so /V and /I go into the same override
        // as its /AP.
        if (wd.merged) {
            set.insert(set.end(), values.begin(), values.end());
            gone = removed;
        }
        step.changes.push_back(override_change(doc, wd.objgen, dict_text(stored, set, gone), live));
        ++drawn;
        merged_drawn = merged_drawn || wd.merged;
    }
    if (drawn == 0) {
        reason = "no widget of \"" + field.name + "\" has a usable /Rect";
        return false;
    }
    result.widget_count += drawn;
    // The value sits in a separate field dictionary, or the merged widget was passed over above;
    // either way /V and /I still have to be written.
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
        step.changes.push_back(
            override_change(doc, field.objgen, dict_text(fd, values, removed), QPDFObjectHandle::newNull()));
    }
    add_standard_da_font(doc, step.changes, field);
    return true;
}

// Draws field.selected without a step or a minted object. The reason and the dropped count are
// discarded, and an exception also ends as false.
bool list_value_appearance(pdfm::Doc& doc, const Field& field, double w, double h, std::string& content,
                           std::string& resources)
{
    ListFont lf;
    std::string reason;
    int32_t dropped = 0;
    try {
        if (!list_font(doc, field, lf, reason))
            return false;
        content = list_content(field, field.selected, lf, w, h, dropped);
        resources = lf.resources;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

FillResult choose_combo(pdfm::Doc& doc, std::string_view name, std::string_view value)
{
    static const FillOp op{"choose option", FieldKind::combo, " field, not a combo box", true, false};
    FillFrame frame = open_fill(doc, op, name);
    if (frame.refusal)
        return *frame.refusal;
    const Field& field = frame.field();
    // An option named by its export value, else by the text it shows.
    int32_t index = -1;
    // Export values are searched through before shown texts. With exports 1, 2 and texts 2, 3, the
    // value "2" picks index 1 by its export value, not index 0 by its text.
    for (size_t k = 0; k < field.option_values.size() && index < 0; ++k)
        if (field.option_values[k] == value)
            index = static_cast<int32_t>(k);
    for (size_t k = 0; k < field.options.size() && index < 0; ++k)
        if (field.options[k] == value)
            index = static_cast<int32_t>(k);
    if (index < 0 && !field.editable)
        return refuse("choose option: \"" + std::string(value) + "\" is not one of the options of \"" + field.name +
                      "\", and the combo box takes no typed text");
    // Typed text has no index and serves as both the stored and the shown value.
    const std::string stored = index >= 0 ? field.option_values[static_cast<size_t>(index)] : std::string(value);
    const std::string shown = index >= 0 ? field.options[static_cast<size_t>(index)] : std::string(value);
    FillResult result;
    if (field.has_value && field.value == stored) {
        result.ok = true;
        result.unchanged = 1;
        return result;
    }
    std::string reason;
    if (!check_max_len(field, stored, reason))
        return refuse("choose option: " + reason);
    pdfm::Step step;
    step.label = "Choose Option";
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> removed;
    // Typed text matches no option, so an /I left from an earlier choice has to go, or it would
    // contradict the new /V.
    if (index >= 0)
        set.emplace_back("/I", "[ " + std::to_string(index) + " ]");
    else
        removed.push_back("/I");
    try {
        if (!add_shown_value_appearance(doc, step, field, shown, text_string(stored), set, removed, result, reason))
            return refuse("choose option: " + reason);
    } catch (const std::exception& e) {
        return refuse(std::string("choose option: ") + e.what());
    }
    return commit_fill(doc, "choose option", std::move(step), std::move(result));
}

FillResult select_list(pdfm::Doc& doc, std::string_view name, std::vector<int32_t> selection)
{
    static const FillOp op{"select list option", FieldKind::list, " field, not a list box", true, false};
    FillFrame frame = open_fill(doc, op, name);
    if (frame.refusal)
        return *frame.refusal;
    const Field& field = frame.field();
    // The order matters three times: unique drops only neighbouring repeats, the comparison with
    // field.selected is element by element, and is_selected searches by halves. {3, 1, 3} becomes
    // {1, 3}.
    std::sort(selection.begin(), selection.end());
    selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    const size_t count = field.options.size();
    // Must pass before add_list_appearance, which uses these numbers as indices.
    for (int32_t k : selection)
        if (k < 0 || static_cast<size_t>(k) >= count)
            return refuse("select list option: index " + std::to_string(k) + " is out of range (the list has " +
                          std::to_string(count) + " options)");
    // Tested after the repeats are gone, so {2, 2} counts as one option and is accepted without
    // the flag.
    if (selection.size() >= 2 && !field.multi_select)
        return refuse("select list option: the field has no MultiSelect flag, so only one option can be selected");
    FillResult result;
    if (selection == field.selected) {
        result.ok = true;
        result.unchanged = 1;
        return result;
    }
    pdfm::Step step;
    step.label = "Select List Option";
    std::string reason;
    try {
        if (!add_list_appearance(doc, step, field, selection, result, reason))
            return refuse("select list option: " + reason);
    } catch (const std::exception& e) {
        return refuse(std::string("select list option: ") + e.what());
    }
    return commit_fill(doc, "select list option", std::move(step), std::move(result));
}

}  // namespace pdfform
