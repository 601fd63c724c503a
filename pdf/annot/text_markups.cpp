/*
 * Text markups are read, matched against a selection, created and recoloured here, all on the
 * basis of each quadrilateral's bounding box. Adding and recolouring share the same two builders:
 * the content stream is made first, because its byte length goes into the appearance dictionary,
 * and the annotation then names that appearance by object number. Recolouring reads the
 * annotation's current state again and redraws from its own quadrilaterals. Bad input and
 * exceptions end as refusals rather than escaping to the caller.
 */
#include "pdf/annot/text_markups.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/annot/body.h"
#include "pdf/annot/detail.h"
#include "pdf/annot/writers.h"

namespace pdfm {

using namespace annot_detail;

namespace {

const char* subtype_of(TextMarkupKind kind)
{
    switch (kind) {
    case TextMarkupKind::strike_out: return "/StrikeOut";
    case TextMarkupKind::underline: return "/Underline";
    default: return "/Highlight";
    }
}

const char* label_of(TextMarkupKind kind)
{
    switch (kind) {
    case TextMarkupKind::strike_out: return "Strike Out Text";
    case TextMarkupKind::underline: return "Underline Text";
    default: return "Highlight Text";
    }
}

// Both ends are allowed; NaN and infinities are rejected.
bool in_unit(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

} // namespace

bool is_text_markup(QPDFObjectHandle object)
{
    AnnotClass cls;
    return class_of(object, cls) && cls == AnnotClass::text_markup;
}

TextMarkupRow read_text_markup_row(QPDFObjectHandle d)
{
    TextMarkupRow t;
    QPDFObjectHandle subtype = d.getKey("/Subtype");
    if (subtype.isName()) {
        t.subtype = subtype.getName();
        if (t.subtype == "/StrikeOut")
            t.kind = TextMarkupKind::strike_out;
        else if (t.subtype == "/Underline")
            t.kind = TextMarkupKind::underline;
    }
    t.rect = rect_of(d);
    rgb_of(d.getKey("/C"), t.color);
    QPDFObjectHandle q = d.getKey("/QuadPoints");
    if (q.isArray()) {
        // Skipping non-numbers can leave a count that is not a multiple of 8, so users of the list
        // must check it or stop at the last whole group.
        const int n = q.getArrayNItems();
        t.quads.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            QPDFObjectHandle v = q.getArrayItem(i);
            if (v.isNumber())
                t.quads.push_back(v.getNumericValue());
        }
    }
    return t;
}

std::vector<TextMarkupRow> read_text_markups(Doc& doc, int page)
{
    std::vector<TextMarkupRow> rows;
    walk_page(doc, page, bit(AnnotClass::text_markup), "pdfm::textmarkup", [&](const Found& f) {
        TextMarkupRow t = read_text_markup_row(f.body);
        set_identity(t, f);
        // Only stored markups report an appearance reference; for minted ones the field stays (0,
        // 0).
        if (!f.minted)
            t.ap_ref = appearance_ref(f.body);
        rows.push_back(std::move(t));
    });
    return rows;
}

// Reads exactly eight doubles, so the caller must guarantee that many from the pointer on. The
// first point seeds the box and the other three widen it, which makes the corner order irrelevant.
QuadBounds quad_bounds(const double* q)
{
    QuadBounds b{q[0], q[0], q[1], q[1]};
    for (int i = 2; i < 8; i += 2) {
        b.min_x = std::min(b.min_x, q[i]);
        b.max_x = std::max(b.max_x, q[i]);
        b.min_y = std::min(b.min_y, q[i + 1]);
        b.max_y = std::max(b.max_y, q[i + 1]);
    }
    return b;
}

std::vector<int32_t> text_markups_covering(Doc& doc, int page, TextMarkupKind kind,
                                           const std::vector<double>& quads)
{
    std::vector<int32_t> result;
    if (quads.size() < 8 || quads.size() % 8 != 0)
        return result;
    const std::vector<TextMarkupRow> rows = read_text_markups(doc, page);
    if (rows.empty())
        return result;
    // The boxes of every whole quadrilateral of the markups of the kind,
    // with their markup's number, in the reader's order.
    struct Box {
        QuadBounds b;
        int32_t number;
    };
    std::vector<Box> boxes;
    for (const TextMarkupRow& r : rows) {
        if (r.kind != kind || r.quads.size() < 8)
            continue;
        // A trailing group of fewer than eight numbers is ignored.
        for (size_t i = 0; i + 8 <= r.quads.size(); i += 8)
            boxes.push_back({quad_bounds(&r.quads[i]), r.obj_num});
    }
    for (size_t q = 0; q < quads.size(); q += 8) {
        const QuadBounds Q = quad_bounds(&quads[q]);
        const double area = (Q.max_x - Q.min_x) * (Q.max_y - Q.min_y);
        double best = 0;
        int32_t candidate = 0;
        for (const Box& m : boxes) {
            const double w = std::min(Q.max_x, m.b.max_x) - std::max(Q.min_x, m.b.min_x);
            const double h = std::min(Q.max_y, m.b.max_y) - std::max(Q.min_y, m.b.min_y);
            // The share is measured against the query's area, not the markup's. A query 100 by 10
            // overlapped over 60 by 10 scores 600 / 1000 = 0.6 and passes. The area test avoids
            // dividing by zero; a query without area scores 0 and so counts as uncovered.
            const double ratio = (w > 0 && h > 0 && area > 0) ? w * h / area : 0;
            // The strict comparison keeps the first box met when two score the same.
            if (ratio > best) {
                best = ratio;
                candidate = m.number;
            }
        }
        // One uncovered quadrilateral empties the whole answer, dropping numbers already
        // collected. Number 0 means no overlap was found, or that the best match is a direct
        // entry, which has no object number to return.
        if (candidate == 0 || best < 0.5)
            return {};
        // Several query quadrilaterals may choose the same markup; its number is listed once.
        if (std::find(result.begin(), result.end(), candidate) == result.end())
            result.push_back(candidate);
    }
    return result;
}

std::string text_markup_appearance(TextMarkupKind kind, const std::vector<double>& quads,
                                   const Rgb& colour)
{
    const std::string C = rgb_numbers(colour) + " ";
    std::string out = "q\n";
    if (kind == TextMarkupKind::highlight) {
        out += "/GS0 gs\n" + C + "rg\n";
        // All rectangles go into one path filled once. They wind the same way, so where
        // quadrilaterals overlap the Multiply blend darkens the page once rather than twice.
        for (size_t i = 0; i + 8 <= quads.size(); i += 8) {
            const QuadBounds b = quad_bounds(&quads[i]);
            out += number_text(b.min_x) + " " + number_text(b.min_y) + " " +
                   number_text(b.max_x - b.min_x) + " " +
                   number_text(b.max_y - b.min_y) + " re\n";
        }
        out += "f\n";
    } else {
        out += C + "RG\n1 J\n";
        // For a box from y 100 to 120, an underline lies at 100 + 0.13 * 20 = 102.6 and a
        // strike-out at 109.
        const double at = kind == TextMarkupKind::strike_out ? 0.45 : 0.13;
        for (size_t i = 0; i + 8 <= quads.size(); i += 8) {
            const QuadBounds b = quad_bounds(&quads[i]);
            const double h = b.max_y - b.min_y;
            const double y = b.min_y + at * h;
            // The line width follows the height: 20 points give 1.1, while heights below about
            // 10.9 are held at 0.6 so that the line stays visible.
            out += number_text(std::max(0.055 * h, 0.6)) + " w\n";
            out += number_text(b.min_x) + " " + number_text(y) + " m\n";
            out += number_text(b.max_x) + " " + number_text(y) + " l\nS\n";
        }
    }
    out += "Q\n";
    return out;
}

// Writes both dictionaries as text into the two output strings, replacing what they held. The
// stream length must be the exact byte count of the content that will be stored with the
// appearance.
void text_markup_dictionaries(int32_t appearance_num, TextMarkupKind kind, const AnnotRect& r,
                              const std::vector<double>& quads, uint64_t stream_length,
                              std::string& annotation, std::string& appearance, const Rgb& colour)
{
    appearance = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ " + rect_numbers(r) + " ]";
    // The name GS0 must match the one the highlight content selects; without this resource the
    // Multiply mode would not apply. The line kinds use no graphics state.
    appearance += kind == TextMarkupKind::highlight
                      ? " /Resources << /ProcSet [ /PDF ] /ExtGState << /GS0 << /Type /ExtGState "
                        "/BM /Multiply >> >> >>"
                      : " /Resources << /ProcSet [ /PDF ] >>";
    appearance += " /Length " + std::to_string(stream_length) + " >>";
    std::string quad_text = "[ ";
    for (double v : quads)
        quad_text += number_text(v) + " ";
    quad_text += "]";
    annotation = std::string("<< /Type /Annot /Subtype ") + subtype_of(kind) + " /F 4 /Rect [ " +
                 rect_numbers(r) + " ] /C [ " + rgb_numbers(colour) + " ] /QuadPoints " +
                 quad_text + " /AP << /N " + std::to_string(appearance_num) + " 0 R >> >>";
}

AnnotEditResult add_text_markup(Doc& doc, int page, TextMarkupKind kind,
                                const std::vector<double>& quads, const Rgb& colour)
{
    if (!row_exists(doc, page))
        return refuse("pdf: text markup added to a page that does not exist");
    const PageRow& row = doc.rows[static_cast<size_t>(page)];
    if (row.deleted)
        return refuse("pdf: text markup added to a deleted page");
    if (row.added_in_session)
        return refuse("pdf: text markup on session-added pages is not yet supported (save first, "
                      "then reopen)");
    if (quads.empty() || quads.size() % 8 != 0)
        return refuse("pdf: text markup needs a whole number of quads (8 numbers each)");
    const double inf = std::numeric_limits<double>::infinity();
    // The union starts inside out, so the first quadrilateral's box replaces every bound.
    AnnotRect u{inf, inf, -inf, -inf};
    for (size_t i = 0; i < quads.size(); i += 8) {
        const QuadBounds b = quad_bounds(&quads[i]);
        // Finiteness is tested on the raw numbers, because the min and max comparisons can
        // silently pass over a NaN and leave a box that looks normal.
        const bool finite = std::all_of(quads.begin() + static_cast<std::ptrdiff_t>(i),
                                        quads.begin() + static_cast<std::ptrdiff_t>(i + 8),
                                        [](double v) { return std::isfinite(v); });
        if (!finite || !rect_has_area({b.min_x, b.min_y, b.max_x, b.max_y}))
            return refuse("pdf: a text-markup quad is degenerate");
        u = {std::min(u[0], b.min_x), std::min(u[1], b.min_y), std::max(u[2], b.max_x),
             std::max(u[3], b.max_y)};
    }
    try {
        // The one-point margin leaves room for line thickness and caps around the union: x from 10
        // to 110 becomes 9 to 111.
        const AnnotRect rect{u[0] - 1, u[1] - 1, u[2] + 1, u[3] + 1};
        std::string stream = text_markup_appearance(kind, quads, colour);
        std::string annotation, appearance;
        // The annotation text names the appearance by the number the next minted object will get,
        // so nothing else may be minted between this call and the minting below.
        text_markup_dictionaries(next_number(doc), kind, rect, quads, stream.size(), annotation,
                                 appearance, colour);
        return mint_and_list(doc, page, label_of(kind), std::move(appearance), std::move(stream),
                             std::move(annotation));
    } catch (const std::exception& e) {
        return refuse(failure_text(e));
    }
}

bool recolour_text_markup(Doc& doc, int page, const TextMarkupRow& row, const Rgb& colour,
                          std::string* refusal)
{
    // Records the reason and yields false, so that each check below can refuse in a single return.
    auto no = [&](const char* why) {
        set_refusal(refusal, why);
        return false;
    };
    if (!row_exists(doc, page))
        return no("pdf: text markup recoloured on a page that does not exist");
    if (doc.rows[static_cast<size_t>(page)].deleted)
        return no("pdf: text markup recoloured on a deleted page");
    if (!in_unit(colour[0]) || !in_unit(colour[1]) || !in_unit(colour[2]))
        return no("pdf: text-markup colour is not three numbers in 0..1");
    try {
        static constexpr LookupTexts kLookup{
            "pdf: the session text markup was not found on this page",
            "pdf: the text markup was not found on this page",
            "pdf: the text markup was deleted from this page",
            "pdf: the text markup body could not be read",
            "pdf: the text markup has no identity in the file"};
        std::string text;
        int32_t annot_index = -1;
        // The row passed in serves only to identify the markup. Kind, quadrilaterals and rectangle
        // come from the text fetched here, so a row read before other edits does not bring back
        // old geometry.
        if (const char* why = current_text(doc, page, row.minted, row.obj_num, row.annot_ref,
                                           kLookup, text, annot_index))
            return no(why);
        QPDFObjectHandle d = current_dict(doc, row.minted, row.annot_ref, text, "pdfm::textmarkup");
        if (!d.isDictionary())
            return no("pdf: the text markup body could not be read");
        if (!is_text_markup(d))
            return no("pdf: this annotation is not a text markup (/Highlight /StrikeOut /Underline)");
        const TextMarkupRow current = read_text_markup_row(d);
        // Drawing would ignore a partial last group, but recolouring refuses it instead of
        // redrawing only part of the list.
        if (current.quads.size() < 8 || current.quads.size() % 8 != 0)
            return no("pdf: the text markup has no usable /QuadPoints to redraw");
        std::vector<double> r;
        // The rectangle is checked for both kinds of markup, although only the stored branch uses
        // it, as the new appearance's /BBox.
        if (!read_number_array(d.getKey("/Rect"), r) || r.size() != 4)
            return no("pdf: the text markup's /Rect is missing or malformed");
        std::string stream = text_markup_appearance(current.kind, current.quads, colour);
        std::string out;
        // Only /C is replaced in the existing text, so the annotation's other entries are carried
        // over.
        if (!set_dict_key(text, "/C", real_array_text({colour[0], colour[1], colour[2]}), out))
            return no("pdf: the text markup body could not be re-authored");

        std::vector<Change> changes;
        // A session markup keeps its object numbers, so /AP stays valid and only the two texts and
        // the stream bytes change.
        if (row.minted) {
            QPDFObjectHandle ap = d.getKey("/AP");
            QPDFObjectHandle n = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
            if (!n.isIndirect())
                return no("pdf: the session text markup does not name its appearance, so it cannot "
                          "be recoloured");
            const int32_t stream_index = doc.minted_index_of(n.getObjectID());
            // The row must be live and a stream before its text is used; this also covers a
            // reference that matches no minted object.
            if (!live_row(doc, stream_index) ||
                !doc.minted[static_cast<size_t>(stream_index)].is_stream)
                return no("pdf: the session text markup's appearance stream is missing");
            std::string ap_dict;
            // The new colour may print with a different number of digits, which changes the
            // stream's size, so /Length has to be rewritten with it.
            if (!set_dict_key(doc.minted[static_cast<size_t>(stream_index)].text, "/Length",
                              std::to_string(stream.size()), ap_dict))
                return no("pdf: the session text markup's appearance dict could not be re-authored");
            changes.push_back(dictionary_change(doc, annot_index, std::move(out)));
            changes.push_back(stream_change(doc, stream_index, std::move(ap_dict), std::move(stream)));
        } else {
            // A stored markup gets a fresh appearance object. Its number is read ahead so that /AP
            // can name it, and it holds only if the mint below is the next one.
            const int32_t number = next_number(doc);
            std::string unused, ap_dict, with_ap;
            // Only the appearance text is wanted here. The quadrilaterals affect just the
            // annotation text, which is discarded, so an empty list is enough.
            text_markup_dictionaries(number, current.kind, {r[0], r[1], r[2], r[3]}, {},
                                     stream.size(), unused, ap_dict, colour);
            if (!set_dict_key(out, "/AP", "<< /N " + std::to_string(number) + " 0 R >>", with_ap))
                return no("pdf: the text markup body could not be re-authored");
            // Minting comes after this branch's last refusal, so a failed text edit leaves no
            // stray object behind.
            const int32_t minted = Doc::mint_object(doc, std::move(ap_dict), std::move(stream), true);
            changes.push_back(show_change(minted));
            changes.push_back(annotation_override_change(doc, row.annot_ref, std::move(with_ap)));
        }
        // The changes are committed together, so the new colour entry and the redrawn appearance
        // form one step.
        return commit_quiet(doc, "Recolour Text Markup", std::move(changes), refusal);
    } catch (const std::exception& e) {
        set_refusal(refusal, failure_text(e));
        return false;
    }
}

} // namespace pdfm
