/*
 * Writes, lists, deletes and applies /Redact annotations on one page. Adding builds the annotation
 * and its appearance as PDF text and hands both to the annotation code; listing reads stored and
 * session annotations back into RedactMark values through one shared reader. Applying takes that
 * list first, deletes the marks, groups their boxes by fill colour and runs one redaction per
 * group. The history steps this leaves are merged into one, or all taken back when a deletion or
 * redaction fails.
 */
#include "pdf/redact/marks.h"

#include <algorithm>
#include <cmath>

#include "pdf/annot/annot.h"
#include "pdf/annot/detail.h"
#include "pdf/annot/edit.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/verify.h"

namespace pdfm {

namespace {

// Joins the numbers with single spaces and none at the ends, so callers add the separators around
// the result themselves: {1, 0, 0} gives "1 0 0".
std::string mark_numbers(std::initializer_list<double> values)
{
    std::string out;
    for (double v : values) {
        if (!out.empty())
            out += ' ';
        out += pdfc::format_number(v);
    }
    return out;
}

// "(", ")" and "\" escaped; bytes from 0x80 up become "?".
std::string overlay_literal(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += char(c);
        } else {
            // The byte is read as unsigned, so the comparison with 0x80 works whether or not plain
            // char is signed.
            out += c >= 0x80 ? '?' : char(c);
        }
    }
    return out;
}

// On a non-finite number out has been written although the result is false, so callers must go by
// the result and not by out.
bool finite_number(QPDFObjectHandle n, double& out)
{
    if (!n.isNumber())
        return false;
    out = n.getNumericValue();
    return std::isfinite(out);
}

// The boxes, fill and overlay of a /Redact dictionary; false when it names
// no usable area.
bool read_mark(QPDFObjectHandle d, RedactMark& mark)
{
    QPDFObjectHandle quads = d.getKey("/QuadPoints");
    // Eight numbers make one quadrilateral. With 20 numbers the loop takes the groups at 0 and 8
    // and leaves the last 4 alone, as 16 + 8 exceeds 20.
    if (quads.isArray() && quads.getArrayNItems() >= 8) {
        const int n = quads.getArrayNItems();
        for (int group = 0; group + 8 <= n; group += 8) {
            double v[8];
            bool good = true;
            for (int i = 0; i < 8 && good; ++i)
                good = finite_number(quads.getArrayItem(group + i), v[i]);
            // A bad number costs its own group and no other, as the next group starts at a fixed
            // offset.
            if (!good)
                continue;
            // The box is the bounds of all four corners, so the order in which a writer listed
            // them does not matter. A slanted quadrilateral grows to its upright bounds.
            RedactBox b{v[0], v[1], v[0], v[1]};
            for (int i = 0; i < 8; i += 2) {
                b.x0 = std::min(b.x0, v[i]);
                b.x1 = std::max(b.x1, v[i]);
                b.y0 = std::min(b.y0, v[i + 1]);
                b.y1 = std::max(b.y1, v[i + 1]);
            }
            if (b.x1 - b.x0 > 0 && b.y1 - b.y0 > 0)
                mark.boxes.push_back(b);
        }
    }
    // /Rect counts only when no quadrilateral gave a box. It usually spans all of them, so using
    // both would also redact the gaps between separate boxes.
    if (mark.boxes.empty()) {
        QPDFObjectHandle rect = d.getKey("/Rect");
        double v[4];
        if (!rect.isArray() || rect.getArrayNItems() < 4)
            return false;
        for (int i = 0; i < 4; ++i)
            if (!finite_number(rect.getArrayItem(i), v[i]))
                return false;
        const RedactBox b{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
        if (!(b.x1 - b.x0 > 0 && b.y1 - b.y0 > 0))
            return false;
        mark.boxes.push_back(b);
    }
    QPDFObjectHandle ic = d.getKey("/IC");
    // Only a three-number /IC is read as RGB. With another count, or an entry that is no number,
    // the fill keeps the black it was built with.
    if (ic.isArray() && ic.getArrayNItems() == 3) {
        double v[3];
        bool good = true;
        for (int i = 0; i < 3 && good; ++i) {
            QPDFObjectHandle n = ic.getArrayItem(i);
            good = n.isNumber();
            v[i] = good ? n.getNumericValue() : 0;
        }
        if (good)
            for (int i = 0; i < 3; ++i)
                mark.fill[i] = std::isnan(v[i]) ? 0 : std::clamp(v[i], 0.0, 1.0);
    }
    QPDFObjectHandle overlay = d.getKey("/OverlayText");
    if (overlay.isString())
        mark.overlayText = overlay.getStringValue();
    return true;
}

// The dictionary test comes first since the value may be anything an /Annots entry points to.
bool is_redact(QPDFObjectHandle d)
{
    if (!d.isDictionary())
        return false;
    QPDFObjectHandle subtype = d.getKey("/Subtype");
    return subtype.isName() && subtype.getName() == "/Redact";
}

}  // namespace

// Checks the page, cleans the boxes, then writes three texts: the appearance stream, its form
// dictionary and the annotation. read_mark must be able to read the result back, so the keys
// written here and read there belong together.
RedactMarkResult add_redaction_mark(Doc& doc, int32_t row, const std::vector<RedactBox>& given, double r, double g,
                                    double b, const std::string& overlay)
{
    RedactMarkResult out;
    std::string reason;
    if (!redaction_page_eligible(doc, row, &reason)) {
        out.error = reason.empty() ? "pdf: the page cannot be redacted" : reason;
        return out;
    }
    std::vector<RedactBox> boxes;
    for (const RedactBox& x : given) {
        if (!std::isfinite(x.x0) || !std::isfinite(x.y0) || !std::isfinite(x.x1) || !std::isfinite(x.y1))
            continue;
        // Corners may come in either order; from here on x0 < x1 and y0 < y1 hold, which the
        // union, the outline and the corner order of the quads rely on.
        const RedactBox n{std::min(x.x0, x.x1), std::min(x.y0, x.y1), std::max(x.x0, x.x1), std::max(x.y0, x.y1)};
        if (n.x1 - n.x0 == 0 || n.y1 - n.y0 == 0)
            continue;
        boxes.push_back(n);
    }
    if (boxes.empty()) {
        out.error = "pdf: a redaction mark needs at least one non-empty box";
        return out;
    }
    // The union of all boxes becomes both the annotation's /Rect and the form's /BBox. With the
    // two equal, the appearance is shown unscaled and can be written in page coordinates.
    RedactBox u = boxes.front();
    for (const RedactBox& x : boxes) {
        u.x0 = std::min(u.x0, x.x0);
        u.y0 = std::min(u.y0, x.y0);
        u.x1 = std::max(u.x1, x.x1);
        u.y1 = std::max(u.y1, x.y1);
    }
    const std::string bbox = mark_numbers({u.x0, u.y0, u.x1, u.y1});
    std::string content = "q\n1 0 0 RG\n1 w\n";
    std::string quads;
    for (const RedactBox& x : boxes) {
        // The rectangle is drawn half a unit inside the box so that its 1-unit line stays within
        // it: a box from 10 to 30 starts at 10.5 with width 19, and the stroke covers exactly 10
        // to 30. Boxes narrower than 1 get width 0 instead of a negative one.
        content += mark_numbers({x.x0 + 0.5, x.y0 + 0.5, std::max(x.x1 - x.x0 - 1, 0.0),
                                 std::max(x.y1 - x.y0 - 1, 0.0)}) +
                   " re\n";
        // Corners go upper left, upper right, lower left, lower right. read_mark takes bounds and
        // would accept another order.
        quads += " " + mark_numbers({x.x0, x.y1, x.x1, x.y1, x.x0, x.y0, x.x1, x.y0});
    }
    content += "S\nQ\n";
    // The annotation text names its appearance by number before the form exists. The number asked
    // for here must be the one mint_and_list gives the form, so nothing may be minted in between.
    const int32_t appearance = annot_detail::next_number(doc);
    // /F 4 is the Print flag. /C colours the mark itself, while /IC holds the fill that
    // apply_redaction_marks later paints with.
    std::string annot = "<< /Type /Annot /Subtype /Redact /F 4 /Rect [ " + bbox + " ] /C [ 1 0 0 ] /IC [ " +
                        mark_numbers({r, g, b}) + " ] /QuadPoints [" + quads + " ]";
    if (!overlay.empty())
        annot += " /OverlayText (" + overlay_literal(overlay) + ") /Repeat false";
    annot += " /AP << /N " + std::to_string(appearance) + " 0 R >> >>";
    const std::string form = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ " + bbox +
                             " ] /Resources << /ProcSet [ /PDF ] >> /Length " + std::to_string(content.size()) +
                             " >>";
    try {
        AnnotEditResult made = annot_detail::mint_and_list(doc, row, "Mark for Redaction", form, content, annot);
        out.ok = made.ok;
        out.error = made.refusal;
        out.label = made.label;
        out.objNum = made.obj_num;
    } catch (const std::exception& e) {
        // Starting over from an empty result keeps fields set before the exception out of the
        // refusal.
        out = RedactMarkResult{};
        out.error = annot_detail::failure_text(e);
    }
    return out;
}

std::vector<RedactMark> list_redaction_marks(Doc& doc, int32_t row)
{
    std::vector<RedactMark> marks;
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size() || doc.rows[static_cast<size_t>(row)].deleted)
        return marks;
    PageRow& page = doc.rows[static_cast<size_t>(row)];
    try {
        QPDFObjectHandle annots = page.page.isDictionary() ? page.page.getKey("/Annots") : QPDFObjectHandle::newNull();
        if (annots.isArray()) {
            for (QPDFObjectHandle a : annots.getArrayAsVector()) {
                // A mark is later deleted by its object number, which a direct entry does not
                // have.
                if (!a.isIndirect())
                    continue;
                const QPDFObjGen og = a.getObjGen();
                // Annotations deleted in this session stay in the stored /Annots array and are
                // known only by this list, so without the test a removed mark would come back.
                if (std::find(page.hidden_annots.begin(), page.hidden_annots.end(), og) != page.hidden_annots.end())
                    continue;
                QPDFObjectHandle d = annot_detail::current_dict(doc, false, og, std::string(), "pdfm::redactmark");
                RedactMark m;
                if (!is_redact(d) || !read_mark(d, m))
                    continue;
                m.objNum = og.getObj();
                m.objId[0] = og.getObj();
                m.objId[1] = og.getGen();
                marks.push_back(std::move(m));
            }
        }
    } catch (const std::exception&) {
        // An unreadable /Annots lists no stored mark.
    }
    for (int32_t index : page.session_annots) {
        if (!annot_detail::live_row(doc, index))
            continue;
        // The try sits inside the loop here, so a session text that cannot be parsed costs one
        // mark and the following ones are still listed.
        try {
            QPDFObjectHandle d = annot_detail::parse_session(doc, doc.minted[static_cast<size_t>(index)].text,
                                                             "pdfm::redactmark");
            RedactMark m;
            if (!is_redact(d) || !read_mark(d, m))
                continue;
            m.session = true;
            m.objNum = doc.minted_number(index);
            m.mintedRow = index;
            marks.push_back(std::move(m));
        } catch (const std::exception&) {
        }
    }
    return marks;
}

// Rebuilds just enough of an annotation row for the general delete. A session mark is identified
// by its minted row, a stored one by number and generation, so the mark must come from
// list_redaction_marks for the same page.
bool remove_redaction_mark(Doc& doc, int32_t row, const RedactMark& mark, std::string* error)
{
    AnnotRow a;
    a.cls = AnnotClass::markup;
    a.subtype = "/Redact";
    a.minted = mark.session;
    a.obj_num = mark.objNum;
    a.minted_index = mark.mintedRow;
    a.annot_ref = mark.session ? QPDFObjGen() : QPDFObjGen(mark.objId[0], mark.objId[1]);
    return delete_annotation(doc, row, a, error);
}

RedactReport apply_redaction_marks(Doc& doc, int32_t row)
{
    RedactReport failed;
    std::string reason;
    if (!redaction_page_eligible(doc, row, &reason)) {
        failed.error = reason.empty() ? "pdf: the page cannot be redacted" : reason;
        return failed;
    }
    // The list holds copies of the boxes and fills, so it stays usable after the annotations it
    // came from are gone.
    const std::vector<RedactMark> marks = list_redaction_marks(doc, row);
    if (marks.empty()) {
        failed.error = "pdf: the page has no redaction marks to apply";
        return failed;
    }
    // The user's redo steps wait aside while this call records its own, so
    // that a rollback can give them back.
    History& history = Doc::history(doc);
    pdfw::RedoTail tail = pdfw::detach_redo_tail(history);
    const int32_t base = history.step_count();
    // Takes back the steps above base and then returns the redo steps. It moves tail away, so it
    // may run once per call; each use is followed by a return.
    auto roll_back = [&] {
        pdfw::remove_steps_after(doc, history, base);
        pdfw::restore_redo_tail(history, std::move(tail));
    };

    // The marks go before the redaction does. redact() detaches annotations that meet its boxes,
    // so marks still in place would be taken and counted among the page's removed annotations.
    for (const RedactMark& m : marks) {
        std::string error;
        if (!remove_redaction_mark(doc, row, m, &error)) {
            roll_back();
            failed.error = error.empty() ? "pdf: a redaction mark could not be removed" : error;
            return failed;
        }
    }
    struct Group {
        double fill[3];
        std::vector<RedactBox> boxes;
    };
    std::vector<Group> groups;
    for (const RedactMark& m : marks) {
        // The tolerance puts colours that differ by rounding into one redaction: 0.5 and 0.5000001
        // share a group, 0.5 and 0.51 do not.
        auto same = [&](const Group& g) {
            return std::fabs(g.fill[0] - m.fill[0]) < 1e-6 && std::fabs(g.fill[1] - m.fill[1]) < 1e-6 &&
                   std::fabs(g.fill[2] - m.fill[2]) < 1e-6;
        };
        auto it = std::find_if(groups.begin(), groups.end(), same);
        if (it == groups.end()) {
            groups.push_back(Group{{m.fill[0], m.fill[1], m.fill[2]}, {}});
            // push_back may move the vector's storage, so the iterator is taken anew.
            it = groups.end() - 1;
        }
        it->boxes.insert(it->boxes.end(), m.boxes.begin(), m.boxes.end());
    }

    RedactReport sum;
    for (const Group& g : groups) {
        const RedactReport r = redact(doc, row, g.boxes, g.fill[0], g.fill[1], g.fill[2]);
        if (!r.ok) {
            roll_back();
            // Counts from groups that had already succeeded are left out of the report, since the
            // rollback undid their work.
            RedactReport out;
            out.label = "Apply Redactions";
            out.error = r.error;
            return out;
        }
        sum.boxes += r.boxes;
        sum.glyphs += r.glyphs;
        sum.showsRewritten += r.showsRewritten;
        sum.showsRemoved += r.showsRemoved;
        sum.paths += r.paths;
        sum.pathsKept += r.pathsKept;
        sum.images += r.images;
        sum.inlineImages += r.inlineImages;
        sum.forms += r.forms;
        sum.shadingsKept += r.shadingsKept;
        sum.annotations += r.annotations;
        sum.annotationsKept += r.annotationsKept;
        // Each redaction brings its own notes and some are the same each time, so a note is kept
        // once.
        for (const std::string& note : r.notes)
            if (std::find(sum.notes.begin(), sum.notes.end(), note) == sum.notes.end())
                sum.notes.push_back(note);
    }
    // Three marks in two colours leave 3 deletions and 2 redactions above base; the five steps
    // become one, and a single undo takes back all of them.
    history.merge_top(history.step_count() - base, "Apply Redactions");
    sum.ok = true;
    sum.label = "Apply Redactions";
    return sum;
}

}  // namespace pdfm
