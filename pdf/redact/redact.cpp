/*
 * Takes the text, images, forms, paths and annotations under given boxes out of a page and paints
 * the boxes over the area. The work runs in one direction: locate what the boxes touch, decide
 * what goes, rebuild the content text, check that it parses back unchanged, and commit all changes
 * as one history step. The page's text is then walked again, and a glyph still under a box undoes
 * the step. Whatever cannot be located or removed cleanly mostly leads to a refusal of the whole
 * redaction, and some kinds are instead kept and counted in the report.
 */
#include "pdf/redact/redact.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "pdf/annot/annot.h"
#include "pdf/annot/detail.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/core/page_row.h"
#include "pdf/core/unparse.h"
#include "pdf/edit/page.h"
#include "pdf/edit/resources.h"
#include "pdf/edit/segment.h"
#include "pdf/edit/verify.h"
#include "pdf/redact/show_rewrite.h"
#include "pdf/text/page_runs.h"

namespace pdfm {

namespace {

// An upright rectangle in page space. The tests below expect x0 <= x1 and y0 <= y1, which
// normalised() provides.
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Accepts two opposite corners in either order: (30, 40, 10, 20) gives 10, 20, 30, 40.
Rect normalised(double x0, double y0, double x1, double y1)
{
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The bounds overlap some box with positive width and height.
bool overlaps_any(const Rect& o, const std::vector<Rect>& boxes)
{
    // The comparisons are strict, so art that ends at x = 100 is not hit by a box that starts
    // there. meets_any differs on exactly this point.
    for (const Rect& b : boxes)
        if (o.x1 > b.x0 && o.x0 < b.x1 && o.y1 > b.y0 && o.y0 < b.y1)
            return true;
    return false;
}

// The bounds meet some box: they overlap it or touch its edge. An
// annotation that meets the redaction leaves the page whole, since what it
// shows or carries (a link's address, a note's text, a field's value) may
// be what the box covers.
bool meets_any(const Rect& o, const std::vector<Rect>& boxes)
{
    for (const Rect& b : boxes)
        if (o.x1 >= b.x0 && o.x0 <= b.x1 && o.y1 >= b.y0 && o.y0 <= b.y1)
            return true;
    return false;
}

// One single box holds the bounds (within 1e-6 on every side).
bool inside_one(const Rect& o, const std::vector<Rect>& boxes)
{
    // Bounds come out of matrix arithmetic and may stray by a rounding error. Without the
    // tolerance, an image exactly as large as the box could be refused as crossing it.
    constexpr double tol = 1e-6;
    for (const Rect& b : boxes)
        if (o.x0 >= b.x0 - tol && o.x1 <= b.x1 + tol && o.y0 >= b.y0 - tol && o.y1 <= b.y1 + tol)
            return true;
    return false;
}

// The page-space box of a glyph: along the baseline by its advance, from a
// quarter of the size below it to 0.85 of the size above.
Rect glyph_box(const pdft::Run& run, const pdft::RunGlyph& g)
{
    const double a = run.matrix[0], b = run.matrix[1], c = run.matrix[2], d = run.matrix[3];
    const double xs[2] = {0, g.advance};
    // At size 12 this reaches from 3 below the baseline to 10.2 above it.
    const double ys[2] = {-0.25 * run.size, 0.85 * run.size};
    // Starting from an inside-out rectangle lets the first corner set all four sides. All four
    // corners are needed because a rotated or mirrored matrix can make a different one the
    // smallest.
    Rect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (double x : xs)
        for (double y : ys) {
            const double px = g.x + x * a + y * c;
            const double py = g.y + x * b + y * d;
            r.x0 = std::min(r.x0, px);
            r.y0 = std::min(r.y0, py);
            r.x1 = std::max(r.x1, px);
            r.y1 = std::max(r.y1, py);
        }
    return r;
}

// The share of the glyph box the boxes cover (overlapping boxes each count);
// a box without area counts as covered when its corner lies in a box.
double coverage(const Rect& g, const std::vector<Rect>& boxes)
{
    const double area = (g.x1 - g.x0) * (g.y1 - g.y0);
    if (area > 0) {
        double sum = 0;
        for (const Rect& b : boxes) {
            // The overlap of two intervals, negative when they are apart. Both extents must be
            // positive before multiplying, since two negative ones would give a positive area.
            const double w = std::min(g.x1, b.x1) - std::max(g.x0, b.x0);
            const double h = std::min(g.y1, b.y1) - std::max(g.y0, b.y0);
            if (w > 0 && h > 0)
                sum += w * h;
        }
        // Two boxes that cover the same 30% of a glyph add up to 0.6, which passes the one-half
        // limit in GlyphCover. Overlapping boxes can therefore remove more than their union would,
        // never less.
        return sum / area;
    }
    // Reached by a glyph with no advance, for instance, whose box has no width. Edges count as
    // inside here.
    for (const Rect& b : boxes)
        if (g.x0 >= b.x0 && g.x0 <= b.x1 && g.y0 >= b.y0 && g.y0 <= b.y1)
            return 1;
    return 0;
}

// Which glyphs of a run the boxes take: the glyph boxes of glyph_box and the
// test of coverage, with what is the same for every glyph of the run worked
// out once (the box's extent across the baseline) and the glyphs that lie
// clear of all the boxes passed over without the coverage sum. A box corner
// is a sum of the origin, the advance along the baseline and the offset
// across it; rounding keeps their order, so the smallest corner is the sum
// of the smallest terms, exactly as glyph_box finds it.
class GlyphCover {
public:
    // Keeps a reference to the boxes, so the vector must outlive this object and stay unchanged:
    // all_, the union of the boxes, is worked out once here and not refreshed.
    explicit GlyphCover(const std::vector<Rect>& boxes) : boxes_(boxes)
    {
        for (const Rect& b : boxes) {
            all_.x0 = std::min(all_.x0, b.x0);
            all_.y0 = std::min(all_.y0, b.y0);
            all_.x1 = std::max(all_.x1, b.x1);
            all_.y1 = std::max(all_.y1, b.y1);
        }
    }

    // Must be called before under() for each new run. The run's address is kept for the slow path,
    // so the run has to stay in place until its last glyph is tested.
    void start_run(const pdft::Run& run)
    {
        run_ = &run;
        a_ = run.matrix[0], b_ = run.matrix[1];
        const double c = run.matrix[2], d = run.matrix[3];
        const double y0 = -0.25 * run.size, y1 = 0.85 * run.size;
        // Which of the two offsets is smaller depends on the signs in the matrix, as in mirrored
        // or rotated text, so both are ordered here once for the whole run.
        across_x0_ = std::min(y0 * c, y1 * c), across_x1_ = std::max(y0 * c, y1 * c);
        across_y0_ = std::min(y0 * d, y1 * d), across_y1_ = std::max(y0 * d, y1 * d);
        // Minimum and maximum silently drop a NaN, and the shortcut's sums need not agree with
        // glyph_box once an infinity is in them. One such term sends the whole run down the slow
        // path.
        finite_ = std::isfinite(a_) && std::isfinite(b_) && std::isfinite(across_x0_) &&
                  std::isfinite(across_x1_) && std::isfinite(across_y0_) && std::isfinite(across_y1_);
    }

    bool under(const pdft::RunGlyph& g) const
    {
        // (The sum is not finite when one of its terms is not.)
        if (!finite_ || !std::isfinite(g.x + g.y + g.advance)) [[unlikely]]
            return under_as_measured(g);
        // The baseline runs from the origin to this offset. A negative advance or a turned matrix
        // makes it point left or down, which the min and max with 0 take care of.
        const double along_x = g.advance * a_, along_y = g.advance * b_;
        Rect r;
        r.x0 = g.x + std::min(0.0, along_x) + across_x0_;
        r.x1 = g.x + std::max(0.0, along_x) + across_x1_;
        r.y0 = g.y + std::min(0.0, along_y) + across_y0_;
        r.y1 = g.y + std::max(0.0, along_y) + across_y1_;
        // Most glyphs end here. The test is strict, so a glyph that only touches the union goes on
        // to the exact test; that matters for boxes without area, which coverage() counts on an
        // edge.
        if (r.x1 < all_.x0 || r.x0 > all_.x1 || r.y1 < all_.y0 || r.y0 > all_.y1) [[likely]]
            return false;
        // Half covered is enough to be removed. The verification after the commit uses this same
        // test, so the two walks cannot disagree on the limit.
        return coverage(r, boxes_) >= 0.5;
    }

private:
    // Measures by the plain definition, so that odd numbers get the answer glyph_box and coverage
    // give. Kept out of line to leave the common path small.
    [[gnu::noinline]] bool under_as_measured(const pdft::RunGlyph& g) const
    {
        return coverage(glyph_box(*run_, g), boxes_) >= 0.5;
    }

    const std::vector<Rect>& boxes_;
    Rect all_{INFINITY, INFINITY, -INFINITY, -INFINITY};
    const pdft::Run* run_ = nullptr;
    double a_ = 1, b_ = 0, across_x0_ = 0, across_x1_ = 0, across_y0_ = 0, across_y1_ = 0;
    bool finite_ = false;
};

// Relies on the operator codes being numbered in two runs, m to h and S to n. A new code placed
// inside either run would count as a path operator and could be dropped with a path.
bool path_operator(int32_t code)
{
    return (code >= pdfc::op::m && code <= pdfc::op::h) || (code >= pdfc::op::S && code <= pdfc::op::n);
}

// PDF whitespace and delimiters are not regular characters.
bool regular(char c)
{
    switch (c) {
    case '\0': case '\t': case '\n': case '\f': case '\r': case ' ':
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
        return false;
    default:
        return true;
    }
}

// Adds a line break only where two regular characters would meet and fuse into one token: "ET" and
// "q" would read as "ETq". After "(a)" no break is needed, as a delimiter ends the token by
// itself.
void join_piece(std::string& out, std::string_view piece)
{
    if (piece.empty())
        return;
    if (!out.empty() && regular(out.back()) && regular(piece.front()))
        out += '\n';
    out += piece;
}

// False for a missing, short or non-numeric /Rect, and out is then untouched. Extra array entries
// past the fourth are ignored.
bool read_rect(QPDFObjectHandle dict, Rect& out)
{
    if (!dict.isDictionary())
        return false;
    QPDFObjectHandle a = dict.getKey("/Rect");
    if (!a.isArray() || a.getArrayNItems() < 4)
        return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle n = a.getArrayItem(i);
        if (!n.isNumber())
            return false;
        v[i] = n.getNumericValue();
        if (!std::isfinite(v[i]))
            return false;
    }
    out = normalised(v[0], v[1], v[2], v[3]);
    return true;
}

// An absent key reads as null, which is no number, so an unstated value does not count as 1.
bool near_one(QPDFObjectHandle n)
{
    return n.isNumber() && std::fabs(n.getNumericValue() - 1) <= 1e-9;
}

// All four entries must be stated. One that is missing would leave the page's last setting in
// force, and a box painted at half opacity or under a soft mask would not hide the area.
bool neutral_gstate(QPDFObjectHandle d)
{
    if (!d.isDictionary())
        return false;
    QPDFObjectHandle bm = d.getKey("/BM"), sm = d.getKey("/SMask");
    return near_one(d.getKey("/ca")) && near_one(d.getKey("/CA")) && bm.isName() && bm.getName() == "/Normal" &&
           sm.isName() && sm.getName() == "/None";
}

// Marked-content entries that carry the text a span stands for: a removed
// glyph's replacement text must not stay behind in them.
bool replacement_text_key(std::string_view key)
{
    return key == "/ActualText" || key == "/Alt" || key == "/E";
}

// The format must take exactly three long values. Text beyond the buffer is cut off.
std::string format_count_reason(const char* format, long a, long b, long c)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// Why a walk of the page's text that stopped short cannot back a redaction:
// glyphs past where it stopped would stay in the file unseen.
std::string walk_cut_short_reason(const pdft::ExtractStats& stats)
{
    if (stats.forms_over_bound)
        return "the page draws more forms than the text walk enters (" + std::to_string(stats.forms_over_bound) +
               " left unread); a redaction that cannot see every glyph is refused whole";
    return "the page's text runs past the text walk's budget of operators and glyphs; a redaction that cannot see "
           "every glyph is refused whole";
}

// The name of a dictionary entry, or "" when it is not a name.
std::string name_of(QPDFObjectHandle d, const char* key)
{
    QPDFObjectHandle v = d.isDictionary() ? d.getKey(key) : QPDFObjectHandle::newNull();
    return v.isName() ? v.getName() : std::string();
}

// What stays of a stored annotation the redaction took off its page. The
// full rebuild writes every object something still names (the structure
// tree's object reference, a field's /Kids, another annotation's /Popup),
// so the object itself is cut down to a hidden annotation of the same
// subtype without a rectangle, contents, action or appearance; a widget
// keeps only the keys that place it in the form's field tree.
std::string redacted_annotation_stub(QPDFObjectHandle d)
{
    static const char* const kept[] = {"/Type", "/Subtype", "/Parent", "/T", "/FT", "/Ff"};
    std::string s = "<<";
    if (d.isDictionary())
        for (const char* key : kept)
            if (d.hasKey(key))
                s += std::string(" ") + key + " " + unparse_whole(d.getKey(key));
    // Flag value 2 is Hidden, and the empty rectangle no longer tells where the annotation was.
    return s + " /Rect [ 0 0 0 0 ] /F 2 >>";
}

// The field entries that hold what a field shows: a field none of whose
// widgets stays on a page loses them with its last widget.
bool field_value_key(std::string_view key)
{
    return key == "/V" || key == "/DV" || key == "/RV" || key == "/I" || key == "/Opt";
}

// Override changes for the stored annotations a redaction detached: each
// becomes its stub, and the parent field of detached widgets whose every
// widget is now off its page loses its values.
void scrub_detached_annotations(Doc& doc, const std::vector<QPDFObjGen>& detached, std::vector<Change>& changes)
{
    if (detached.empty())
        return;
    std::set<QPDFObjGen> gone(detached.begin(), detached.end());
    // Annotations hidden earlier, on other pages too, count as gone. A field with widgets A and B
    // keeps its value when A is redacted and loses it when B goes later, since A is then found
    // here.
    for (const PageRow& r : doc.rows)
        gone.insert(r.hidden_annots.begin(), r.hidden_annots.end());
    std::set<QPDFObjGen> parents;
    for (const QPDFObjGen& og : detached) {
        QPDFObjectHandle d = annot_detail::current_dict(doc, false, og, std::string(), "pdfm::redact");
        // A direct /Parent has no object number to write an override for, so only indirect ones
        // are collected. The set takes each parent once, however many of its widgets go.
        if (name_of(d, "/Subtype") == "/Widget" && d.getKey("/Parent").isIndirect())
            parents.insert(d.getKey("/Parent").getObjGen());
        changes.push_back(annotation_override_change(doc, og, redacted_annotation_stub(d)));
    }
    for (const QPDFObjGen& og : parents) {
        // A parent that is itself a detached annotation has its stub already; a second override
        // built from its dictionary would bring back what the stub left out.
        if (gone.count(og))
            continue;
        QPDFObjectHandle field = annot_detail::current_dict(doc, false, og, std::string(), "pdfm::redact");
        if (!field.isDictionary())
            continue;
        QPDFObjectHandle kids = field.getKey("/Kids");
        // Without a /Kids array, or with a kid that is not an indirect object, it cannot be shown
        // that all widgets are gone, and the field keeps its values.
        bool all_gone = kids.isArray();
        bool holds_value = false;
        if (kids.isArray())
            for (QPDFObjectHandle kid : kids.getArrayAsVector())
                all_gone = all_gone && kid.isIndirect() && gone.count(kid.getObjGen());
        for (const std::string& key : field.getKeys())
            holds_value = holds_value || field_value_key(key);
        // A field without value entries is left alone, as its rewritten text would say nothing
        // new.
        if (!all_gone || !holds_value)
            continue;
        // Written anew from every key but the value ones, so the field keeps its name, type and
        // place in the tree.
        std::string text = "<<";
        for (const std::string& key : field.getKeys())
            if (!field_value_key(key))
                text += " " + pdfc::format_name(key) + " " + unparse_whole(field.getKey(key));
        changes.push_back(annotation_override_change(doc, og, text + " >>"));
    }
}

// The edits for one text-showing operator, with one entry per glyph, kept ones included. run
// points into the extracted page text and is valid only as long as that text is.
struct ShowEdit {
    const pdft::Run* run = nullptr;
    std::vector<GlyphEdit> edits;
};

}  // namespace

RedactReport redact_refusal(const std::string& reason)
{
    RedactReport r;
    r.error = "pdf: redact: " + reason;
    return r;
}

// The range is tested before the row is read. reason may be null and is written only on refusal,
// so callers can tell the two apart by the result alone.
bool redaction_page_eligible(Doc& doc, int32_t row, std::string* reason)
{
    auto say = [&](const char* text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return say("no such page");
    const PageRow& r = doc.rows[static_cast<size_t>(row)];
    if (r.deleted)
        return say("the page is deleted");
    // Such pages are told apart by a flag on the row, so they are refused even when they do have
    // content.
    if (r.added_in_session)
        return say("a blank/duplicate/imported page has no pristine content stream to redact");
    return true;
}

// The single-box form of redact(), with the same refusals and the same report.
RedactReport redact_rect(Doc& doc, int32_t row, const RedactBox& box, double r, double g, double b,
                         int64_t max_text_forms)
{
    return redact(doc, row, std::vector<RedactBox>{box}, r, g, b, max_text_forms);
}

// Changes are gathered in a list and take effect in one commit, so a refusal before it records no
// step. Every later stage works on indices into ops, which therefore must not be altered on the
// way. max_text_forms bounds the text walk before the commit and the one after it alike.
RedactReport redact(Doc& doc, int32_t row, const std::vector<RedactBox>& given, double fr, double fg, double fb,
                    int64_t max_text_forms)
{
    // 1. Eligibility, boxes, colour.
    std::string why;
    if (!redaction_page_eligible(doc, row, &why))
        return redact_refusal(why);
    if (given.empty())
        return redact_refusal("no redaction area was given");
    std::vector<Rect> boxes;
    for (const RedactBox& b : given) {
        const Rect n = normalised(b.x0, b.y0, b.x1, b.y1);
        // One bad box refuses the whole call instead of being passed over, since the caller would
        // otherwise believe its area was redacted.
        if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1) ||
            n.x1 - n.x0 == 0 || n.y1 - n.y0 == 0)
            return redact_refusal("a redaction rectangle is degenerate or not finite");
        boxes.push_back(n);
    }
    for (double c : {fr, fg, fb})
        if (!std::isfinite(c) || c < 0 || c > 1)
            return redact_refusal("the fill colour is not a DeviceRGB triple in 0..1");

    try {
        // 4. Content.
        std::string parse_error;
        if (!parse_page(doc, row, &parse_error))
            return redact_refusal("content parse failed: " + parse_error);
        PageRow& page = doc.rows[static_cast<size_t>(row)];
        // A counted reference of its own: ops stays valid even when the page's content is
        // exchanged.
        const std::shared_ptr<pdfc::ContentList> content = page.content;
        const std::vector<pdfc::Op>& ops = content->ops;

        // 5. The state the painting starts from.
        {
            // Follows just the matrix and whether a clip is set. The painting is appended after
            // the last operator, so whatever the stream leaves open at its end applies to it,
            // unbalanced q operators included.
            struct State {
                pdfc::Matrix m;
                bool clip;
            };
            State st{pdfc::kIdentity, false};
            std::vector<State> stack;
            bool pending_clip = false;
            for (const pdfc::Op& op : ops) {
                switch (op.code) {
                case pdfc::op::q:
                    // Matrix and clip are saved together, so a clip set between q and Q is gone
                    // again after the Q.
                    stack.push_back(st);
                    break;
                case pdfc::op::Q:
                    // A surplus Q is ignored, leaving the state as it is.
                    if (!stack.empty()) {
                        st = stack.back();
                        stack.pop_back();
                    }
                    break;
                case pdfc::op::cm: {
                    const size_t n = op.operands.size();
                    // Only the last six operands count, so surplus ones before them do no harm.
                    // With fewer, or with one that is not a finite number, the operator is passed
                    // over.
                    if (n < 6)
                        break;
                    pdfc::Matrix m{};
                    bool good = true;
                    for (size_t i = 0; i < 6; ++i) {
                        const pdfc::Operand& o = op.operands[n - 6 + i];
                        good = good && o.is_number() && std::isfinite(o.number);
                        m[i] = o.number;
                    }
                    if (good)
                        st.m = pdfc::multiply(m, st.m);
                    break;
                }
                case pdfc::op::W:
                case pdfc::op::W_star:
                    // W only announces a clip; it takes effect at the next path-painting operator,
                    // which is why it waits in pending_clip.
                    pending_clip = true;
                    break;
                default:
                    if (op.code >= pdfc::op::S && op.code <= pdfc::op::n && pending_clip) {
                        st.clip = true;
                        pending_clip = false;
                    }
                }
            }
            if (st.clip)
                return redact_refusal("the page's content stream ends with a clipping path still in force, so the "
                                      "redaction box could not be guaranteed to paint over the area");
            const pdfc::Matrix& m = st.m;
            const double det = m[0] * m[3] - m[1] * m[2];
            if (!std::isfinite(det) || std::fabs(det) < 1e-12)
                return redact_refusal("the graphics state left at the end of the page has a singular matrix");
            // (+ 0.0 turns a negative zero into the "0" the painting writes.)
            const pdfc::Matrix inv{m[3] / det + 0.0, -m[1] / det + 0.0, -m[2] / det + 0.0, m[0] / det + 0.0,
                                   (m[2] * m[5] - m[3] * m[4]) / det + 0.0, (m[1] * m[4] - m[0] * m[5]) / det + 0.0};
            // 6. Text that cannot be located.
            pdft::PageText text = pdft::extract_page_runs(doc, row, nullptr, false, max_text_forms);
            // One such show or font anywhere on the page is enough, since its glyphs have no known
            // position and could lie under a box.
            if (text.stats.type3_shows || text.stats.vertical_shows || text.stats.fonts_undecodable)
                return redact_refusal(format_count_reason(
                    "the page draws text this model cannot locate (%ld Type3 show(s), %ld vertical show(s), %ld "
                    "undecodable font(s)); a redaction that cannot see every glyph is refused whole",
                    long(text.stats.type3_shows), long(text.stats.vertical_shows),
                    long(text.stats.fonts_undecodable)));
            if (text.stats.forms_over_bound || text.stats.budget_spent)
                return redact_refusal(walk_cut_short_reason(text.stats));

            // 7. Glyphs.
            GlyphCover cover(boxes);
            // Keyed by operator index, which is how the rebuild loop finds the edits again.
            std::map<int32_t, ShowEdit> shows;
            for (const pdft::TextObject& group : text.objects) {
                for (const pdft::Run& run : group.runs) {
                    if (run.glyphs.empty())
                        continue;
                    if (!run.matrix_set)
                        return redact_refusal("a text run carries no matrix, so its glyphs cannot be located");
                    // The whole run is tested before any refusal below, so text the boxes do not
                    // touch may be in a form, clip or lack a font without stopping the redaction.
                    std::vector<bool> under(run.glyphs.size());
                    bool any = false;
                    cover.start_run(run);
                    for (size_t i = 0; i < run.glyphs.size(); ++i) {
                        under[i] = cover.under(run.glyphs[i]);
                        any = any || under[i];
                    }
                    if (!any)
                        continue;
                    // A negative operator index means there is no operator of this page that could
                    // be rewritten.
                    if (group.in_form || run.op < 0)
                        return redact_refusal("text inside a Form XObject falls in the redaction area; a form is "
                                              "shared art and rewriting it here would change pages this redaction "
                                              "did not name");
                    if (run.render_mode >= 4)
                        return redact_refusal("text in the redaction area is drawn in a CLIPPING text rendering "
                                              "mode (Tr 4..7); removing those glyphs would change the clip of "
                                              "everything after them");
                    if (!run.font)
                        return redact_refusal("a text operator in the redaction area names a font the model could "
                                              "not read");
                    const bool composite = run.font->kind == pdft::FontKind::type0;
                    ShowEdit& show = shows[run.op];
                    show.run = &run;
                    show.edits.clear();
                    // Kept glyphs are recorded too, because rewrite_show gets the whole run and
                    // must know which bytes to keep and how far each removed glyph would have
                    // moved the line.
                    for (size_t i = 0; i < run.glyphs.size(); ++i) {
                        const pdft::RunGlyph& g = run.glyphs[i];
                        GlyphEdit e;
                        e.element = static_cast<uint32_t>(g.element);
                        e.byte_offset = g.byte_offset;
                        // The default length serves the last glyph of a string; for the others the
                        // distance to the next glyph's offset is exact. Offsets 0, 1 and 3 in one
                        // element give 1 and 2 bytes, and the third gets the default.
                        e.byte_count = composite ? 2 : 1;
                        if (i + 1 < run.glyphs.size() && run.glyphs[i + 1].element == g.element &&
                            run.glyphs[i + 1].byte_offset > g.byte_offset)
                            e.byte_count = run.glyphs[i + 1].byte_offset - g.byte_offset;
                        e.advance = g.advance;
                        e.remove = under[i];
                        // Written as a negated >= so that a NaN width fails as well as a negative
                        // one. The code is tested before it is used as an index into the widths.
                        if (e.remove && !composite &&
                            (g.code < 0 || g.code > 255 || !(run.font->widths[static_cast<size_t>(g.code)] >= 0)))
                            return redact_refusal("the file states no width for a glyph in the redaction area, so "
                                                  "the advance of the rest of the line could not be preserved");
                        show.edits.push_back(e);
                    }
                }
            }

            // 8. Content objects.
            RedactReport report;
            const pdfc::Segmentation seg = pdfw::segment_page(doc, row);
            // Operators are only flagged here and left out during the rebuild, so the indices in
            // shows, spans and objects keep matching ops.
            std::vector<bool> dropped(ops.size(), false);
            for (const pdfc::CObj& o : seg.objects) {
                if (!o.has_bounds)
                    continue;
                const Rect ob = normalised(o.bounds[0], o.bounds[1], o.bounds[2], o.bounds[3]);
                const bool hits = overlaps_any(ob, boxes);
                switch (o.kind) {
                case pdfc::kind::ImageXObject:
                case pdfc::kind::FormRef:
                case pdfc::kind::InlineImage: {
                    const char* noun = o.kind == pdfc::kind::ImageXObject ? "an image"
                                       : o.kind == pdfc::kind::FormRef    ? "a form XObject"
                                                                          : "an inline image";
                    if (!hits)
                        break;
                    // With inexact bounds neither "fully inside" nor "partly inside" can be
                    // decided, so the object is refused once its estimate overlaps a box.
                    if (!o.bounds_exact)
                        return redact_refusal(std::string(noun) +
                                              " overlaps the redaction area and the file does not state its extent "
                                              "exactly");
                    // The object has to fit into a single box. One covered only by two boxes side
                    // by side is refused too, although no part of it would show.
                    if (!inside_one(ob, boxes))
                        return redact_refusal(std::string(noun) + " crosses the redaction area; redacting part of " +
                                              (o.kind == pdfc::kind::FormRef ? "a shared form" : "an image") +
                                              " is not supported yet");
                    bool any = false;
                    // Only the drawing operators go. Others in the object's range, such as q, cm
                    // or Q, stay so that the graphics state around the object remains balanced.
                    for (int32_t i = o.first; i < o.end && i < static_cast<int32_t>(ops.size()); ++i) {
                        const int32_t c = ops[static_cast<size_t>(i)].code;
                        if (c == pdfc::op::Do || c == pdfc::op::BI || c == pdfc::op::ID || c == pdfc::op::EI) {
                            dropped[static_cast<size_t>(i)] = true;
                            any = true;
                        }
                    }
                    if (any)
                        ++(o.kind == pdfc::kind::ImageXObject ? report.images
                           : o.kind == pdfc::kind::FormRef    ? report.forms
                                                              : report.inlineImages);
                    break;
                }
                case pdfc::kind::Shading:
                    // Shadings stay in the content and are hidden by the painting alone, so they
                    // are counted to let the caller know.
                    if (hits)
                        ++report.shadingsKept;
                    break;
                case pdfc::kind::Path: {
                    if (!o.bounds_exact || !hits)
                        break;
                    bool plain = true;
                    // Looks for operators in the path's range that do more than build or paint it.
                    // A colour or matrix change dropped with the path would alter everything after
                    // it.
                    for (int32_t i = o.first; i < o.end && i < static_cast<int32_t>(ops.size()); ++i)
                        plain = plain && path_operator(ops[static_cast<size_t>(i)].code);
                    // A path that sets a clip must stay for the sake of what follows it, and one
                    // that crosses the box still has parts to show. Both are painted over instead.
                    if (o.clips || !inside_one(ob, boxes) || !plain) {
                        ++report.pathsKept;
                        break;
                    }
                    for (int32_t i = o.first; i < o.end && i < static_cast<int32_t>(ops.size()); ++i)
                        dropped[static_cast<size_t>(i)] = true;
                    ++report.paths;
                    break;
                }
                default:
                    break;
                }
            }
            // A shading without bounds stays under the box as well.
            for (const pdfc::CObj& o : seg.objects)
                if (o.kind == pdfc::kind::Shading && !o.has_bounds)
                    ++report.shadingsKept;

            // Marked content around what goes: its replacement text would
            // keep the removed words in the file.
            std::map<int32_t, std::string> marked;
            {
                // The positions of all operators that lose something: each show with a removed
                // glyph once, then the dropped ones.
                std::vector<int32_t> removed_at;
                for (const auto& [index, show] : shows)
                    for (const GlyphEdit& e : show.edits)
                        if (e.remove) {
                            removed_at.push_back(index);
                            break;
                        }
                for (size_t i = 0; i < dropped.size(); ++i)
                    if (dropped[i])
                        removed_at.push_back(static_cast<int32_t>(i));
                for (const pdfc::McSpan& span : seg.spans) {
                    const size_t at = static_cast<size_t>(span.begin);
                    // A negative begin turns into a huge index in the cast and is passed over here
                    // too. Spans opened without a property list carry no replacement text in the
                    // stream.
                    if (at >= ops.size() || ops[at].code != pdfc::op::BDC || ops[at].operands.size() < 2)
                        continue;
                    // A span that is never closed runs to the end of the content.
                    const int32_t end = span.end < 0 ? static_cast<int32_t>(ops.size()) : span.end;
                    const bool around = std::any_of(removed_at.begin(), removed_at.end(),
                                                    [&](int32_t i) { return i > span.begin && i < end; });
                    if (!around)
                        continue;
                    const pdfc::Op& bdc = ops[at];
                    const pdfc::Operand& props = bdc.operands.back();
                    // The property list stands in the page's resources under this name. A name
                    // that leads to no dictionary has no text to strip.
                    if (props.is_name()) {
                        auto it = page.names.properties.find(props.text);
                        if (it == page.names.properties.end() || !it->second.object.isDictionary())
                            continue;
                        for (const std::string& key : it->second.object.getKeys())
                            if (replacement_text_key(key))
                                return redact_refusal("marked content around the redaction area takes its "
                                                      "replacement text from the shared /Properties resource " +
                                                      props.text + ", which a redaction of one page cannot change");
                        continue;
                    }
                    if (props.kind != pdfc::Operand::Dictionary)
                        continue;
                    bool strip = false;
                    // Keys and values alternate, so the loop steps by two, and k + 1 keeps a key
                    // without a value from being read past the end.
                    for (size_t k = 0; k + 1 < props.elements.size(); k += 2)
                        strip = strip || replacement_text_key(props.elements[k].text);
                    if (!strip)
                        continue;
                    // The operands before the dictionary are copied as written and the dictionary
                    // is put together again without the text keys: "/Span << /ActualText (Hi)
                    // /MCID 3 >> BDC" becomes "/Span << /MCID 3 >> BDC". The /MCID must survive,
                    // as the structure tree finds the content by it.
                    std::string piece;
                    for (size_t k = 0; k + 1 < bdc.operands.size(); ++k)
                        piece += std::string(bdc.operands[k].source()) + " ";
                    piece += "<<";
                    for (size_t k = 0; k + 1 < props.elements.size(); k += 2) {
                        if (replacement_text_key(props.elements[k].text))
                            continue;
                        piece += " " + pdfc::format_name(props.elements[k].text) + " " +
                                 std::string(props.elements[k + 1].source());
                    }
                    piece += " >> BDC\n";
                    // Nested spans are looked at one by one, so an outer and an inner one around
                    // the same glyph are both rewritten.
                    marked[span.begin] = piece;
                }
            }

            // 9. Annotations.
            std::vector<QPDFObjGen> detach;
            std::vector<int32_t> session_off;
            {
                // Covers annotations hidden before and those chosen in this call, so a popup taken
                // along with its note is not detached a second time when the loop reaches it.
                auto hidden = [&](QPDFObjGen og) {
                    return std::find(page.hidden_annots.begin(), page.hidden_annots.end(), og) !=
                               page.hidden_annots.end() ||
                           std::find(detach.begin(), detach.end(), og) != detach.end();
                };
                QPDFObjectHandle annots = page.page.isDictionary() ? page.page.getKey("/Annots")
                                                                   : QPDFObjectHandle::newNull();
                // Collected before the main loop because a popup may stand behind its note in the
                // array. One that is not listed on this page is left to the page it belongs to.
                std::set<QPDFObjGen> listed;
                if (annots.isArray())
                    for (QPDFObjectHandle a : annots.getArrayAsVector())
                        if (a.isIndirect())
                            listed.insert(a.getObjGen());
                if (annots.isArray()) {
                    for (QPDFObjectHandle a : annots.getArrayAsVector()) {
                        if (!a.isIndirect())
                            continue;
                        const QPDFObjGen og = a.getObjGen();
                        if (hidden(og))
                            continue;
                        QPDFObjectHandle d = annot_detail::current_dict(doc, false, og, std::string(), "pdfm::redact");
                        Rect r;
                        if (!read_rect(d, r) || !meets_any(r, boxes))
                            continue;
                        detach.push_back(og);
                        // Its popup goes with it: a note's text must not stay
                        // on the page in the popup that shows it.
                        QPDFObjectHandle popup = d.getKey("/Popup");
                        if (popup.isIndirect() && listed.count(popup.getObjGen()) && !hidden(popup.getObjGen()))
                            detach.push_back(popup.getObjGen());
                        // Counts the annotation that met the box; a popup that goes along with it
                        // is not counted.
                        ++report.annotations;
                    }
                }
                for (int32_t m : page.session_annots) {
                    if (m < 0 || static_cast<size_t>(m) >= doc.minted.size() || !doc.minted[static_cast<size_t>(m)].live)
                        continue;
                    // An annotation listed twice is switched off and counted once.
                    if (std::find(session_off.begin(), session_off.end(), m) != session_off.end())
                        continue;
                    QPDFObjectHandle d = annot_detail::parse_session(doc, doc.minted[static_cast<size_t>(m)].text, "pdfm::redact");
                    Rect r;
                    if (!read_rect(d, r) || !meets_any(r, boxes))
                        continue;
                    session_off.push_back(m);
                    ++report.annotations;
                }
            }

            // 10. The new operator list.
            std::string out;
            std::set<std::string> stopped;  // XObject names whose Do went
            for (size_t i = 0; i < ops.size(); ++i) {
                const pdfc::Op& op = ops[i];
                if (dropped[i]) {
                    // Remembered so that step 14 can ask whether the page still draws the object
                    // under this name.
                    if (op.code == pdfc::op::Do && !op.operands.empty() && op.operands.back().is_name())
                        stopped.insert(op.operands.back().text);
                    continue;
                }
                auto mk = marked.find(static_cast<int32_t>(i));
                if (mk != marked.end()) {
                    join_piece(out, mk->second);
                    continue;
                }
                auto it = shows.find(static_cast<int32_t>(i));
                if (it != shows.end()) {
                    int32_t removed = 0;
                    for (const GlyphEdit& e : it->second.edits)
                        removed += e.remove ? 1 : 0;
                    if (removed > 0) {
                        bool ok = true;
                        std::string error;
                        const std::string piece = rewrite_show(op, *it->second.run, it->second.edits, ok, error);
                        if (!ok)
                            return redact_refusal(error);
                        report.glyphs += removed;
                        // An empty piece means that nothing of the show was worth keeping. The
                        // sign tells a removed operator from a rewritten one.
                        ++(piece.empty() ? report.showsRemoved : report.showsRewritten);
                        join_piece(out, piece);
                        continue;
                    }
                }
                join_piece(out, op.span());
            }
            // The glyphs of the first walk are done with: freed here, the
            // verification walk after the step takes their memory again.
            shows.clear();
            text = pdft::PageText();

            // 11. A neutral graphics state for the painting.
            std::vector<Change> changes;
            std::string gs_name;
            // An existing neutral state is reused, which spares a new object and a new resource
            // name, also when the same page is redacted again.
            for (const auto& [name, entry] : page.names.extgstate) {
                if (neutral_gstate(entry.object)) {
                    gs_name = name;
                    break;
                }
            }
            if (gs_name.empty()) {
                const std::string body = "<< /Type /ExtGState /ca 1 /CA 1 /BM /Normal /SMask /None >>";
                // The object is minted inactive and switched on by a change in the step below, so
                // it goes live with the commit.
                const int32_t minted = Doc::mint_object(doc, body, "", false);
                QPDFObjectHandle parsed;
                std::string error;
                if (!pdfw::parse_authored_object(doc, body, parsed, error))
                    return redact_refusal("session ExtGState object failed: " + error);
                gs_name = "/VX_RDG_x";
                // Takes the first free name: /VX_RDG, or /VX_RDG1 when that is in use, and so on.
                // Overwriting a name in use would change how the page's own content is drawn.
                for (int n = 0; n <= 99999; ++n) {
                    const std::string candidate = n == 0 ? "/VX_RDG" : "/VX_RDG" + std::to_string(n);
                    if (!page.names.extgstate.count(candidate)) {
                        gs_name = candidate;
                        break;
                    }
                }
                changes.push_back(pdfw::activate_minted_change(minted));
                changes.push_back(
                    pdfw::add_resource_change(doc, row, res_extgstate, gs_name, parsed, QPDFObjGen(), true, minted));
            }

            // 12. The painting.
            std::string paint = "q\n" + pdfc::format_name(gs_name) + " gs\n";
            // A page that ends with the default matrix, as most do, needs no cm at all.
            bool identity = true;
            for (size_t i = 0; i < 6; ++i)
                identity = identity && std::fabs(inv[i] - pdfc::kIdentity[i]) < 1e-12;
            if (!identity) {
                for (size_t i = 0; i < 6; ++i)
                    paint += pdfc::format_number(inv[i]) + (i < 5 ? " " : " cm\n");
            }
            paint += pdfc::format_number(fr) + " " + pdfc::format_number(fg) + " " + pdfc::format_number(fb) + " rg\n";
            // All rectangles share one fill. Their widths and heights are positive, so they run in
            // the same direction, and under the nonzero rule of "f" an area covered twice is still
            // filled.
            for (const Rect& b : boxes)
                paint += pdfc::format_number(b.x0) + " " + pdfc::format_number(b.y0) + " " +
                         pdfc::format_number(b.x1 - b.x0) + " " + pdfc::format_number(b.y1 - b.y0) + " re\n";
            paint += "f\nQ\n";
            // A comment on the stream's last line runs to the end of the
            // line: without a line break the painting would be part of it.
            const size_t line = out.find_last_of("\r\n");
            if (out.find('%', line == std::string::npos ? 0 : line + 1) != std::string::npos)
                out += '\n';
            join_piece(out, paint);
            // Goes last, as it did before: these are the bytes the parser left over after the
            // final operator.
            out += content->trailing;

            // 13. The new text must read back as itself.
            auto fresh = std::make_shared<const std::string>(out);
            // Parsing what was just written shows whether two pieces fused or a string was left
            // open. The parsed operators are also the ones the step stores, so the page's operator
            // list and its text agree.
            pdfc::ContentList again = pdfc::parse_bytes(fresh);
            if (pdfc::join_spans(again) != out)
                return redact_refusal("the rebuilt content does not round-trip");
            // A file may have had bad tokens from the start, so only an increase counts.
            if (again.bad_tokens > content->bad_tokens)
                return redact_refusal("the rebuilt content introduced bad tokens");
            if (again.trailing != content->trailing)
                return redact_refusal("the rebuilt content re-read the stream's trailing bytes");

            // 14. The step.
            Change replace;
            // Replaces the complete operator list from index 0. The old operators and the old
            // edited flag travel along, as undo needs them to restore the page.
            replace.kind = content_replace;
            replace.content_page = row;
            replace.content_first = 0;
            replace.content_removed = ops;
            // Moves the operators out of again, so the checks on it had to come before.
            replace.content_added = std::move(again.ops);
            replace.content_edited_before = page.content_edited;
            changes.push_back(std::move(replace));
            // The names the page no longer draws leave its resources, so
            // that the rebuild does not keep their objects' bytes. A form
            // without resources of its own borrows the page's: then none go.
            {
                // Names drawn by the operators that stay. An image drawn twice, once under a box
                // and once elsewhere, is in both sets and keeps its resource entry.
                std::set<std::string> still;
                bool borrowing = false;
                for (size_t i = 0; i < ops.size(); ++i) {
                    const pdfc::Op& op = ops[i];
                    if (dropped[i] || op.code != pdfc::op::Do || op.operands.empty() || !op.operands.back().is_name())
                        continue;
                    still.insert(op.operands.back().text);
                    auto it = page.names.xobject.find(op.operands.back().text);
                    // A form without /Resources looks names up in the page's, and its content is
                    // not searched here. Any name might be in use by it, so one such form keeps
                    // all entries.
                    if (it != page.names.xobject.end() && it->second.object.isStream()) {
                        QPDFObjectHandle dict = it->second.object.getDict();
                        QPDFObjectHandle subtype = dict.getKey("/Subtype");
                        if (subtype.isName() && subtype.getName() == "/Form" && !dict.hasKey("/Resources"))
                            borrowing = true;
                    }
                }
                if (!borrowing)
                    for (const std::string& name : stopped) {
                        if (still.count(name) || !page.names.xobject.count(name))
                            continue;
                        Change c = pdfw::add_resource_change(doc, row, res_xobject, name, QPDFObjectHandle(),
                                                             QPDFObjGen(), false, -1);
                        // Turns the change from adding a name into taking it away, so it travels
                        // in the same step as the content.
                        c.res_remove = true;
                        changes.push_back(std::move(c));
                    }
            }
            for (const QPDFObjGen& og : detach)
                changes.push_back(annot_detail::hide_stored_change(row, og));
            // Hiding takes the annotations off the page; this also replaces their stored
            // dictionaries, which other objects may still refer to. It needs the complete detach
            // list to tell which fields lost their last widget.
            scrub_detached_annotations(doc, detach, changes);
            if (!session_off.empty()) {
                std::string refusal;
                // Gets the same change list, so session annotations go in the same step as
                // everything else.
                if (!switch_off_session_annotations(doc, row, session_off, &changes, &refusal))
                    return redact_refusal(refusal);
            }

            History& history = Doc::history(doc);
            // The redo steps are set aside before the commit. The failure paths below hand them
            // back; on success they are let go, as after any new edit.
            pdfw::RedoTail tail = pdfw::detach_redo_tail(history);
            try {
                history.commit(doc, Step{"Redact", std::move(changes)});
            } catch (const std::exception& e) {
                pdfw::restore_redo_tail(history, std::move(tail));
                return redact_refusal(std::string("the step could not be recorded: ") + e.what());
            }

            // 15. Nothing may remain under the boxes.
            const pdft::PageText after = pdft::extract_page_runs(doc, row, nullptr, false, max_text_forms);
            // A walk that stopped early proves nothing about the glyphs it did not reach, so it
            // counts as a failure even when none was found.
            if (after.stats.forms_over_bound || after.stats.budget_spent) {
                history.undo(doc);
                history.drop_redo();
                pdfw::restore_redo_tail(history, std::move(tail));
                return redact_refusal("verification failed: " + walk_cut_short_reason(after.stats));
            }
            int32_t left = 0;
            for (const pdft::TextObject& group : after.objects)
                for (const pdft::Run& run : group.runs) {
                    if (!run.matrix_set)
                        continue;
                    cover.start_run(run);
                    for (const pdft::RunGlyph& g : run.glyphs)
                        left += cover.under(g) ? 1 : 0;
                }
            if (left > 0) {
                // The order is fixed: undo turns the failed step into a redo step, drop_redo
                // discards it so that it cannot be brought back, and only then is there room for
                // the user's own redo steps.
                history.undo(doc);
                history.drop_redo();
                pdfw::restore_redo_tail(history, std::move(tail));
                char buf[128];
                std::snprintf(buf, sizeof buf,
                              "verification failed: %d glyph(s) still fall inside the redaction area after the "
                              "rewrite",
                              int(left));
                return redact_refusal(buf);
            }

            // 16. Success.
            doc.redacted = true;
            // What was only painted over is still in the file, and these notes are where the
            // caller learns of it.
            if (report.pathsKept)
                report.notes.push_back("vector art crossing the redaction box was kept (covered by the box, not "
                                       "removed)");
            if (report.shadingsKept)
                report.notes.push_back("a shading under the redaction box was kept (covered by the box, not "
                                       "removed)");
            if (report.annotationsKept)
                report.notes.push_back("an annotation crossing the redaction box was kept");
            // Added on every success, so notes is not empty even when nothing was kept.
            report.notes.push_back("document metadata (/Info, XMP) and file attachments are not touched by this "
                                   "redaction");
            report.ok = true;
            report.label = "Redact";
            report.boxes = static_cast<int32_t>(boxes.size());
            return report;
        }
    } catch (const std::exception& e) {
        // Catches what reading, parsing or verifying the page throws and turns it into an ordinary
        // refusal. A failing commit has its own handler above, which also has to return the redo
        // steps.
        return redact_refusal(std::string("the page could not be read: ") + e.what());
    }
}

// One line of text from a report. A refusal gives just its reason; a success gives the removal
// counts, zeros included, and adds the kept kinds only when there are some, as in "; 2 path(s)
// crossing the box kept".
std::string redact_summary(const RedactReport& r)
{
    if (!r.ok)
        return r.error;
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "%d box(es): %d glyph(s) removed (%d op(s) rewritten, %d dropped), %d path(s), %d image(s), %d "
                  "inline image(s), %d form(s), %d annotation(s) removed",
                  r.boxes, r.glyphs, r.showsRewritten, r.showsRemoved, r.paths, r.images, r.inlineImages, r.forms,
                  r.annotations);
    std::string s = buf;
    if (r.pathsKept)
        s += "; " + std::to_string(r.pathsKept) + " path(s) crossing the box kept";
    if (r.annotationsKept)
        s += "; " + std::to_string(r.annotationsKept) + " annotation(s) crossing the box kept";
    if (r.shadingsKept)
        s += "; " + std::to_string(r.shadingsKept) + " shading(s) kept";
    return s;
}

}  // namespace pdfm
