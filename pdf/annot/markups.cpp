/*
 * Draws squares, circles, lines and freehand ink as PDF annotations, reads them back as rows, and
 * restyles them. Adding checks the page and geometry, builds a content stream in page coordinates,
 * then hands annotation and appearance text to mint_and_list. Restyling starts from the markup's
 * current text, merges the requested style over the stored one, redraws the stream and commits the
 * changes together. Both routes share the same path builders and markup_appearance, so a restyled
 * markup is drawn by the same rules as a new one. Failures come back as a refusal text, and
 * exceptions caught while authoring are turned into one too.
 */
#include "pdf/annot/markups.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/annot/body.h"
#include "pdf/annot/detail.h"
#include "pdf/annot/writers.h"

namespace pdfm {

using namespace annot_detail;

namespace {

// The quarter-circle Bezier constant.
constexpr double kKappa = 0.5522847498307936;

// Both ends count, so 0 and 1 pass while 1.01, a NaN or an infinity fails.
bool in_unit(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }
bool in_unit(const Rgb& c) { return in_unit(c[0]) && in_unit(c[1]) && in_unit(c[2]); }

// One stroke of /InkList: an array of at least four finite numbers, an even
// count.
bool read_stroke(QPDFObjectHandle array, std::vector<double>& out)
{
    return read_number_array(array, out) && out.size() >= 4 && out.size() % 2 == 0;
}

// The strokes of /InkList. With `strict`, any element that is not a stroke
// fails the whole list; otherwise such elements are passed over.
bool read_ink_list(QPDFObjectHandle list, bool strict, std::vector<std::vector<double>>& strokes)
{
    strokes.clear();
    // An empty list fails even when not strict. On a strict failure the strokes read so far stay
    // in the output, so use it only after a true result.
    if (!list.isArray() || list.getArrayNItems() < 1)
        return false;
    std::vector<double> stroke;
    // The first element decides the shape. A flat list such as [10 10 20 20] is taken as one
    // stroke, while a list that starts with an array is read element by element.
    if (!list.getArrayItem(0).isArray()) {
        if (!read_stroke(list, stroke))
            return !strict;
        strokes.push_back(std::move(stroke));
        return true;
    }
    const int n = list.getArrayNItems();
    for (int i = 0; i < n; ++i) {
        // The stroke is copied, not moved, because the same buffer is reused for the next element.
        if (read_stroke(list.getArrayItem(i), stroke))
            strokes.push_back(stroke);
        else if (strict)
            return false;
    }
    return true;
}

// The bounding box of the strokes' points grown by `margin`.
AnnotRect stroke_bounds(const std::vector<std::vector<double>>& strokes, double margin)
{
    // The bounds start inverted, so the first point replaces all four. With no points the result
    // would stay infinite, so callers must pass at least one point: add_ink insists on four
    // numbers, and a strict read_ink_list that succeeds yields at least one stroke.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const auto& s : strokes) {
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            x0 = std::min(x0, s[i]);
            x1 = std::max(x1, s[i]);
            y0 = std::min(y0, s[i + 1]);
            y1 = std::max(y1, s[i + 1]);
        }
    }
    return {x0 - margin, y0 - margin, x1 + margin, y1 + margin};
}

AnnotRect line_rect(double x1, double y1, double x2, double y2, double margin)
{
    // The ends may come in any order. A line from (110, 50) to (10, 50) with margin 4 gives [6 46
    // 114 54], so a horizontal or vertical line still gets a rectangle with area.
    return {std::min(x1, x2) - margin, std::min(y1, y2) - margin, std::max(x1, x2) + margin,
            std::max(y1, y2) + margin};
}

bool all_finite(const std::vector<double>& v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// Shared body of add_square and add_circle; the flag picks the path, the subtype, the history
// label and the refusal wording.
AnnotEditResult add_box_markup(Doc& doc, int page, const AnnotRect& rect, const Rgb& colour,
                               double width, bool circle)
{
    std::string why;
    if (!check_markup_page(doc, page, &why))
        return refuse(why);
    if (!rect_has_area(rect))
        return refuse(circle ? "pdf: circle rectangle is degenerate"
                             : "pdf: square rectangle is degenerate");
    // A negative width is drawn as 0, and the same clamped value goes into the path, the stream
    // and /BS, so the three agree.
    const double w = std::max(width, 0.0);
    const std::string path = circle ? circle_path(rect, w) : square_path(rect, w);
    // No extra keys are passed, because /Rect alone holds the geometry of a square or circle.
    return add_markup(doc, page, circle ? "/Circle" : "/Square",
                      circle ? "Draw Circle" : "Draw Square", rect, "",
                      markup_appearance(path, false, {0, 0, 0}, {}, colour, w), colour, w);
}

} // namespace

MarkupKind markup_kind_of(const std::string& subtype)
{
    // Any subtype not named here falls through to square, so test with is_drawing_markup first
    // when the annotation may be of another type.
    if (subtype == "/Ink")
        return MarkupKind::ink;
    if (subtype == "/Circle")
        return MarkupKind::circle;
    if (subtype == "/Line")
        return MarkupKind::line;
    return MarkupKind::square;
}

bool is_drawing_markup(QPDFObjectHandle object)
{
    AnnotClass cls;
    return class_of(object, cls) && cls == AnnotClass::markup;
}

MarkupRow read_markup_row(QPDFObjectHandle d)
{
    // Each entry is taken only if it has the expected type and size; otherwise the row keeps its
    // default. A malformed markup therefore still gives a row instead of failing.
    MarkupRow m;
    QPDFObjectHandle subtype = d.getKey("/Subtype");
    if (subtype.isName()) {
        m.subtype = subtype.getName();
        m.kind = markup_kind_of(m.subtype);
    }
    m.rect = rect_of(d);
    rgb_of(d.getKey("/C"), m.color);
    QPDFObjectHandle bs = d.getKey("/BS");
    if (bs.isDictionary()) {
        QPDFObjectHandle w = bs.getKey("/W");
        if (w.isNumber())
            m.width = w.getNumericValue();
        std::vector<double> dash;
        if (read_number_array(bs.getKey("/D"), dash))
            m.dash = std::move(dash);
    }
    std::vector<double> ic;
    // Only an /IC of exactly three numbers counts as a fill. An empty array or one of another
    // length leaves the row unfilled.
    if (read_number_array(d.getKey("/IC"), ic) && ic.size() == 3) {
        m.filled = true;
        m.interior = {ic[0], ic[1], ic[2]};
    }
    QPDFObjectHandle ca = d.getKey("/CA");
    if (ca.isNumber())
        m.opacity = ca.getNumericValue();
    // Read leniently and with the result ignored, so one bad stroke does not hide the good ones
    // from a listing. restyle_markup reads the same key strictly.
    read_ink_list(d.getKey("/InkList"), false, m.ink);
    std::vector<double> l;
    if (read_number_array(d.getKey("/L"), l) && l.size() == 4) {
        m.has_line = true;
        m.line = {l[0], l[1], l[2], l[3]};
    }
    return m;
}

std::vector<MarkupRow> read_markups(Doc& doc, int page)
{
    std::vector<MarkupRow> rows;
    walk_page(doc, page, bit(AnnotClass::markup), "pdfm::markup", [&](const Found& f) {
        MarkupRow m = read_markup_row(f.body);
        set_identity(m, f);
        // Only stored markups record an appearance reference here; a minted one has its appearance
        // looked up through /AP when it is restyled.
        if (!f.minted)
            m.ap_ref = appearance_ref(f.body);
        rows.push_back(std::move(m));
    });
    return rows;
}

bool check_markup_page(Doc& doc, int page, std::string* refusal)
{
    // The existence test must come first, since the next test indexes doc.rows with the page
    // number.
    if (!row_exists(doc, page)) {
        set_refusal(refusal, "pdf: markup added to a page that does not exist");
        return false;
    }
    if (doc.rows[static_cast<size_t>(page)].deleted) {
        set_refusal(refusal, "pdf: markup added to a deleted page");
        return false;
    }
    return true;
}

std::string square_path(const AnnotRect& r, double w)
{
    // The outline is inset by half the width so that the stroke, which straddles the path, stays
    // inside the rectangle. For [0 0 100 50] and width 4 the corner is (2, 2) and the size 96 by
    // 46. A width larger than the box gives size 0, never a negative one.
    return number_text(r[0] + w / 2) + " " + number_text(r[1] + w / 2) + " " +
           number_text(std::max(r[2] - r[0] - w, 0.0)) + " " +
           number_text(std::max(r[3] - r[1] - w, 0.0)) + " re\n";
}

std::string circle_path(const AnnotRect& r, double w)
{
    // The radii shrink by half the stroke width, as in square_path, and stop at 0. For [0 0 100
    // 50] and width 2 the centre is (50, 25), the radii are 49 and 24, and the path starts at (99,
    // 25).
    const double cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
    const double rx = std::max((r[2] - r[0]) / 2 - w / 2, 0.0);
    const double ry = std::max((r[3] - r[1]) / 2 - w / 2, 0.0);
    const double ox = rx * kKappa, oy = ry * kKappa;
    std::string out = point_text(cx + rx, cy) + "m\n";
    // Four curves, one per quadrant, run counterclockwise from the rightmost point. Each begins
    // where the last one ended, so their order and signs must change together.
    out += point_text(cx + rx, cy + oy) + point_text(cx + ox, cy + ry) + point_text(cx, cy + ry) + "c\n";
    out += point_text(cx - ox, cy + ry) + point_text(cx - rx, cy + oy) + point_text(cx - rx, cy) + "c\n";
    out += point_text(cx - rx, cy - oy) + point_text(cx - ox, cy - ry) + point_text(cx, cy - ry) + "c\n";
    out += point_text(cx + ox, cy - ry) + point_text(cx + rx, cy - oy) + point_text(cx + rx, cy) + "c\n";
    out += "h\n";
    return out;
}

std::string line_path(double x1, double y1, double x2, double y2)
{
    return number_text(x1) + " " + number_text(y1) + " m\n" +
           number_text(x2) + " " + number_text(y2) + " l\n";
}

std::string ink_path(const std::vector<std::vector<double>>& strokes)
{
    std::string out;
    for (const auto& s : strokes) {
        // A stroke without a full point adds nothing. Otherwise the first point opens a new
        // subpath with m and the rest extend it with l, so separate strokes are not joined.
        if (s.size() < 2)
            continue;
        for (size_t i = 0; i + 1 < s.size(); i += 2)
            out += number_text(s[i]) + " " + number_text(s[i + 1]) +
                   (i == 0 ? " m\n" : " l\n");
    }
    return out;
}

std::string markup_appearance(const std::string& path, bool filled, const Rgb& interior,
                              const std::vector<double>& dash, const Rgb& colour, double width)
{
    // The q and Q pair keeps colour, width and dash from leaking out of the stream. These settings
    // must come before the path, because PDF does not allow state operators between building a
    // path and painting it.
    std::string out = "q\n";
    if (filled)
        out += rgb_numbers(interior) + " rg\n";
    out += rgb_numbers(colour) + " RG\n";
    out += number_text(std::max(width, 0.0)) + " w\n";
    // With no dash array nothing is written, and the line stays solid by PDF default.
    if (!dash.empty()) {
        out += "[ ";
        for (double d : dash)
            out += number_text(d) + " ";
        out += "] 0 d\n";
    }
    // Round caps and joins reach half the width past each point, which the margins used for lines
    // and ink leave room for.
    out += "1 J\n1 j\n";
    out += path;
    // B fills and strokes while S only strokes, so the interior colour has no effect unless filled
    // is set.
    out += filled ? "B\n" : "S\n";
    out += "Q\n";
    return out;
}

std::string number_array_text(const std::vector<double>& numbers)
{
    std::string out = "[ ";
    for (double v : numbers)
        out += number_text(v) + " ";
    out += "]";
    return out;
}

void markup_dictionaries(int32_t appearance_num, const std::string& subtype, const AnnotRect& r,
                         const std::string& extra, uint64_t stream_length, std::string& annotation,
                         std::string& appearance, const Rgb& colour, double width)
{
    // /BBox repeats /Rect and there is no /Matrix, so a viewer maps the form onto the page without
    // scaling or shifting. That is why the paths can use page coordinates directly. The stream
    // length must be the byte count of the exact stream stored with this dictionary.
    appearance = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ " + rect_numbers(r) +
                 " ] /Resources << /ProcSet [ /PDF ] >> /Length " + std::to_string(stream_length) +
                 " >>";
    annotation = "<< /Type /Annot /Subtype " + subtype + " /F 4 /Rect [ " + rect_numbers(r) +
                 " ] /C [ " + rgb_numbers(colour) + " ] /BS << /W " + number_text(width) +
                 " >>";
    // The extra text goes in as it is, so it must be complete key and value pairs such as an /L or
    // /InkList entry.
    if (!extra.empty())
        annotation += " " + extra;
    annotation += " /AP << /N " + std::to_string(appearance_num) + " 0 R >> >>";
}

AnnotEditResult add_markup(Doc& doc, int page, const std::string& subtype, const std::string& label,
                           const AnnotRect& rect, const std::string& extra,
                           std::string appearance_stream, const Rgb& colour, double width)
{
    try {
        std::string annotation, appearance;
        // /AP is written with the next free object number before the appearance exists, so nothing
        // else may be minted between this call and mint_and_list. The stream size is also read
        // here, before the stream is moved away.
        markup_dictionaries(next_number(doc), subtype, rect, extra, appearance_stream.size(),
                            annotation, appearance, colour, width);
        return mint_and_list(doc, page, label, std::move(appearance), std::move(appearance_stream),
                             std::move(annotation));
    } catch (const std::exception& e) {
        return refuse(failure_text(e));
    }
}

AnnotEditResult add_square(Doc& doc, int page, const AnnotRect& rect, const Rgb& colour,
                           double width)
{
    return add_box_markup(doc, page, rect, colour, width, false);
}

AnnotEditResult add_circle(Doc& doc, int page, const AnnotRect& rect, const Rgb& colour,
                           double width)
{
    return add_box_markup(doc, page, rect, colour, width, true);
}

AnnotEditResult add_line(Doc& doc, int page, double x1, double y1, double x2, double y2,
                         const Rgb& colour, double width)
{
    std::string why;
    if (!check_markup_page(doc, page, &why))
        return refuse(why);
    if (!all_finite({x1, y1, x2, y2}))
        return refuse("pdf: markup geometry is not finite");
    // Only exactly equal ends are refused; a very short line is still accepted.
    if (x1 == x2 && y1 == y2)
        return refuse("pdf: line has zero length");
    const double w = std::max(width, 0.0);
    // The margin is at least 1 point, so a hairline of width 0 still gets a rectangle with some
    // area around it.
    const double m = std::max(w, 1.0);
    return add_markup(doc, page, "/Line", "Draw Line", line_rect(x1, y1, x2, y2, m),
                      "/L " + number_array_text({x1, y1, x2, y2}),
                      markup_appearance(line_path(x1, y1, x2, y2), false, {0, 0, 0}, {}, colour, w),
                      colour, w);
}

AnnotEditResult add_ink(Doc& doc, int page, const std::vector<double>& points, const Rgb& colour,
                        double width)
{
    std::string why;
    if (!check_markup_page(doc, page, &why))
        return refuse(why);
    if (!all_finite(points))
        return refuse("pdf: markup geometry is not finite");
    // An empty list passes the finite test above and is stopped here.
    if (points.size() < 4)
        return refuse("pdf: ink stroke needs at least two points");
    const double w = std::max(width, 0.0);
    const double m = std::max(w, 1.0);
    std::vector<std::vector<double>> strokes{points};
    // A trailing x without its y is dropped: five numbers become two points. As at least four were
    // required, two points always remain.
    if (strokes[0].size() % 2)
        strokes[0].pop_back();
    // /InkList is an array of strokes, hence the second pair of brackets around the single stroke.
    return add_markup(doc, page, "/Ink", "Draw Freehand", stroke_bounds(strokes, m),
                      "/InkList [ " + number_array_text(strokes[0]) + " ]",
                      markup_appearance(ink_path(strokes), false, {0, 0, 0}, {}, colour, w), colour, w);
}

// Validates the request, finds the markup's current text, merges the style, redraws the
// appearance, then edits the text key by key and commits. Style fields not marked as given keep
// their current value. A minted markup has its own two objects rewritten, while a stored one gets
// an override and a newly minted appearance.
bool restyle_markup(Doc& doc, int page, const MarkupRow& row, const MarkupStyle& style,
                    std::string* refusal)
{
    auto no = [&](const char* why) {
        set_refusal(refusal, why);
        return false;
    };
    if (!row_exists(doc, page))
        return no("pdf: markup restyled on a page that does not exist");
    const PageRow& page_row = doc.rows[static_cast<size_t>(page)];
    if (page_row.deleted)
        return no("pdf: markup restyled on a deleted page");
    if (style.color_given && !in_unit(style.color))
        return no("pdf: markup stroke colour is not three numbers in 0..1");
    // With interior_none the colour is not checked, since the fill is being removed and the colour
    // will not be written.
    if (style.interior_given && !style.interior_none && !in_unit(style.interior))
        return no("pdf: markup interior colour is not three numbers in 0..1");
    if (style.width_given && (!std::isfinite(style.width) || style.width < 0))
        return no("pdf: markup border width is negative or not a number");
    if (style.opacity_given && !in_unit(style.opacity))
        return no("pdf: markup opacity is outside 0..1");
    // An empty dash is allowed and means a solid line. A pattern such as 0 4 passes because one
    // entry is positive; PDF does not permit a pattern of zeros alone.
    if (style.dash_given && !style.dash.empty()) {
        for (double d : style.dash)
            if (!std::isfinite(d) || d < 0)
                return no("pdf: markup dash pattern has a negative or non-numeric entry");
        if (std::none_of(style.dash.begin(), style.dash.end(), [](double d) { return d > 0; }))
            return no("pdf: markup dash pattern is all zeros");
    }
    try {
        // The markup's current text.
        static constexpr LookupTexts kLookup{
            "pdf: the session markup was not found on this page",
            "pdf: the markup was not found on this page", "pdf: the markup was deleted from this page",
            "pdf: the markup body could not be read", "pdf: the markup has no identity in the file"};
        std::string text;
        int32_t annot_index = -1;
        // A non-null result is the refusal reason. On success the text and index describe the
        // markup as it is now, including earlier edits, so restyles build on each other.
        if (const char* why =
                current_text(doc, page, row.minted, row.obj_num, row.annot_ref, kLookup, text, annot_index))
            return no(why);

        QPDFObjectHandle d = current_dict(doc, row.minted, row.annot_ref, text, "pdfm::markup");
        if (!d.isDictionary())
            return no("pdf: the markup body could not be read");
        if (!is_drawing_markup(d))
            return no("pdf: this annotation is not a drawing markup (/Square /Circle /Line /Ink)");
        const MarkupKind kind = markup_kind_of(d.getKey("/Subtype").getName());

        int32_t stream_index = -1;
        // Only a minted markup needs its appearance found, because that stream is rewritten in
        // place. The index stays -1 for a stored one and must not be used there.
        if (row.minted) {
            QPDFObjectHandle ap = d.getKey("/AP");
            QPDFObjectHandle n = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
            if (!n.isIndirect())
                return no("pdf: the session markup does not name its appearance, so it cannot be "
                          "restyled");
            // live_row has to pass before the index is used on doc.minted.
            stream_index = doc.minted_index_of(n.getObjectID());
            if (!live_row(doc, stream_index) ||
                !doc.minted[static_cast<size_t>(stream_index)].is_stream)
                return no("pdf: the session markup's appearance stream is missing");
        }

        // The effective style.
        const MarkupRow current = read_markup_row(d);
        const Rgb colour = style.color_given ? style.color : current.color;
        bool filled = current.filled;
        Rgb interior = current.interior;
        // A given interior decides the fill either way: a colour turns it on, interior_none turns
        // it off. If it is not given, the current fill stays.
        if (style.interior_given) {
            filled = !style.interior_none;
            interior = style.interior;
        }
        const double width = style.width_given ? style.width : current.width;
        const double opacity = style.opacity_given ? style.opacity : current.opacity;
        const std::vector<double>& dash = style.dash_given ? style.dash : current.dash;
        if (filled && kind != MarkupKind::square && kind != MarkupKind::circle)
            return no("pdf: an interior colour only has a meaning on a square or a circle markup");

        std::vector<double> rect_numbers_read;
        // A rectangle is required for every kind: squares and circles are drawn from it, and the
        // others compare their new bounds with it.
        if (!read_number_array(d.getKey("/Rect"), rect_numbers_read) || rect_numbers_read.size() != 4)
            return no("pdf: the markup's /Rect is missing or malformed");
        const AnnotRect read{rect_numbers_read[0], rect_numbers_read[1], rect_numbers_read[2],
                             rect_numbers_read[3]};
        const double w = std::max(width, 0.0);
        const double m = std::max(w, 1.0);

        // Squares and circles keep this rectangle, since a wider stroke grows inward. Lines and
        // ink recompute it, because their points stay fixed and the stroke grows outward: going
        // from width 2 to 6 moves each side out by 4.
        AnnotRect R = read;
        std::string path;
        switch (kind) {
        case MarkupKind::square:
            path = square_path(R, w);
            break;
        case MarkupKind::circle:
            path = circle_path(R, w);
            break;
        case MarkupKind::line: {
            std::vector<double> l;
            if (!read_number_array(d.getKey("/L"), l) || l.size() != 4)
                return no("pdf: the line markup's /L is missing or malformed");
            path = line_path(l[0], l[1], l[2], l[3]);
            R = line_rect(l[0], l[1], l[2], l[3], m);
            break;
        }
        case MarkupKind::ink: {
            std::vector<std::vector<double>> strokes;
            // Strict, because the whole drawing is redrawn from this list and a skipped stroke
            // would vanish from the page.
            if (!read_ink_list(d.getKey("/InkList"), true, strokes))
                return no("pdf: the ink markup's /InkList is missing or malformed");
            path = ink_path(strokes);
            R = stroke_bounds(strokes, m);
            break;
        }
        }
        const bool rect_changed = R != read;
        std::string stream = markup_appearance(path, filled, interior, dash, colour, w);

        // The dictionary, key by key.
        const char* body_fail = "pdf: the session markup body could not be re-authored";
        // Each edit reads out and writes next, and the swap makes the result the input of the
        // following edit. Keys that are not touched keep their text, and a refusal part way leaves
        // the document as it was.
        std::string out = text, next;
        std::string bs = "<< /W " + number_text(w);
        if (!dash.empty())
            bs += " /D " + number_array_text(dash);
        bs += " >>";
        if (!set_dict_key(out, "/C", real_array_text({colour[0], colour[1], colour[2]}), next))
            return no(body_fail);
        out.swap(next);
        if (!set_dict_key(out, "/BS", bs, next))
            return no(body_fail);
        out.swap(next);
        // An unfilled markup must lose /IC, or the next read would report it as filled again.
        if (!(filled ? set_dict_key(out, "/IC",
                                    real_array_text({interior[0], interior[1], interior[2]}), next)
                     : remove_dict_key(out, "/IC", next)))
            return no(body_fail);
        out.swap(next);
        // Full opacity is the PDF default, so /CA is removed at 1 and written only below it.
        if (!(opacity < 1 ? set_dict_key(out, "/CA", six_decimals(opacity), next)
                          : remove_dict_key(out, "/CA", next)))
            return no(body_fail);
        out.swap(next);
        if (rect_changed) {
            if (!set_dict_key(out, "/Rect", real_array_text({R[0], R[1], R[2], R[3]}), next))
                return no(body_fail);
            out.swap(next);
        }

        std::vector<Change> changes;
        if (row.minted) {
            // This is a copy, so the minted row itself is not altered before the commit.
            std::string ap = doc.minted[static_cast<size_t>(stream_index)].text;
            const char* ap_fail = "pdf: the session markup's appearance dict could not be re-authored";
            // The redrawn stream usually has a different size, so /Length is updated while the
            // stream is still here to measure; it is moved into the change below.
            if (!set_dict_key(ap, "/Length", std::to_string(stream.size()), next))
                return no(ap_fail);
            ap.swap(next);
            // /BBox must follow /Rect, or a viewer would scale the drawing to fit the new
            // rectangle.
            if (rect_changed) {
                if (!set_dict_key(ap, "/BBox", real_array_text({R[0], R[1], R[2], R[3]}), next))
                    return no(ap_fail);
                ap.swap(next);
            }
            changes.push_back(dictionary_change(doc, annot_index, std::move(out)));
            changes.push_back(stream_change(doc, stream_index, std::move(ap), std::move(stream)));
        } else {
            const int32_t n = next_number(doc);
            std::string unused, ap;
            // Only the appearance dictionary is kept. The annotation text, the one place the
            // subtype is used, is thrown away because the stored markup's own text has already
            // been edited above.
            markup_dictionaries(n, row.subtype.empty() ? "/Square" : row.subtype, R, "",
                                stream.size(), unused, ap, colour, w);
            // The whole /AP value is replaced, so the new normal appearance is the only one left.
            // This comes before the mint so that a refusal here leaves no unused object behind.
            if (!set_dict_key(out, "/AP", "<< /N " + std::to_string(n) + " 0 R >>", next))
                return no("pdf: the markup body could not be re-authored");
            // The object minted here must receive the number already written into /AP, so nothing
            // may be minted since next_number was called.
            const int32_t minted = Doc::mint_object(doc, std::move(ap), std::move(stream), true);
            changes.push_back(show_change(minted));
            // The final text is in next, as no swap follows the /AP edit; out still lacks the new
            // reference.
            changes.push_back(annotation_override_change(doc, row.annot_ref, std::move(next)));
        }
        // All changes go in one commit, so the annotation and its appearance are recorded under a
        // single label.
        return commit_quiet(doc, "Restyle Markup", std::move(changes), refusal);
    } catch (const std::exception& e) {
        set_refusal(refusal, failure_text(e));
        return false;
    }
}

} // namespace pdfm
