/*
 * Interprets PDF content streams and draws them on a canvas. prepare_page loads a page's
 * operators, resources and starting matrix and has to succeed before run_page, which sets up the
 * clip and feeds the operators one by one through run_op_range to execute. There they change the
 * graphics state, build the current path or go on to the drawing helpers, with resource names
 * looked up through a chain of scopes. Saved graphics states and canvas saves are kept in step, so
 * q, Q and nested streams have to go through push_state and pop_state. An operator that fails
 * throws, is counted, and the stream goes on until its budget or error limit is reached. The
 * functions at the end work out which optional content is hidden.
 */
#include "pdf/render/interp.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "gfx/path_effects.h"
#include "gfx/stroke.h"
#include "pdf/core/qpdf.h"
#include "pdf/render/pattern.h"

namespace pdfi::detail {

namespace {

using pdfc::Operand;
namespace op = pdfc::op;

// The last `n` operands of an operator (extra leading ones are ignored, as
// readers do); throws when there are fewer.
const Operand* last_operands(const pdfc::Op& o, size_t n)
{
    if (o.operands.size() < n)
        throw std::runtime_error("too few operands");
    // Points into the operator's own storage, so the result is valid as long as the operator is.
    // Six operands with n = 4 give a pointer to the third.
    return o.operands.data() + (o.operands.size() - n);
}

double num(const Operand& a)
{
    // OperatorSkipped is counted by run_op_range as malformed but does not bring the stream nearer
    // to being stopped, unlike the runtime_error for missing operands.
    if (a.kind != Operand::Number)
        throw OperatorSkipped("operand is not a number");
    return a.number;
}

// Reads the last n operands into out, which must have room for them. A wrong operand throws part
// way and may leave out half written, so execute reads into a local array and changes the state
// afterwards.
void nums(const pdfc::Op& o, double* out, size_t n)
{
    const Operand* a = last_operands(o, n);
    for (size_t i = 0; i < n; ++i)
        out[i] = num(a[i]);
}

// An operand naming one of the values 0..hi (truncated, as a number read
// as an integer is), or 0 for any other number: converting a number beyond
// the integers (J, j or Tr of 10000000000) is undefined.
int operand_in_range(double v, int hi)
{
    // The range is tested before the cast. With hi = 2, 2.7 gives 2, -0.5 gives 0, 3 gives 0, and
    // NaN fails the comparison and gives 0 as well.
    return v > -1 && v < hi + 1 ? static_cast<int>(v) : 0;
}

// Returns a reference into the operator, with the leading slash still on the name, as the
// comparisons in execute expect.
const std::string& name_operand(const pdfc::Op& o)
{
    const Operand* a = last_operands(o, 1);
    if (a->kind != Operand::Name)
        throw OperatorSkipped("operand is not a name");
    return a->text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers shared by the render files
// ---------------------------------------------------------------------------

const char* res_key(Res category)
{
    // Indexed by the value of Res, so the order must follow that enumeration; ResScope::maps is
    // indexed in the same way.
    static const char* const keys[kResCategories] = {"/XObject",    "/Font",    "/ExtGState", "/ColorSpace",
                                                      "/Shading",    "/Pattern", "/Properties"};
    return keys[static_cast<int>(category)];
}

// Tries the name as written first, so the respelling below affects just those names that would
// otherwise not be found.
QPDFObjectHandle ResScope::lookup(Res category, const std::string& name) const
{
    QPDFObjectHandle found = lookup_exact(category, name);
    // The explicit length of 2 keeps the null byte in the search set; built from the bare literal,
    // the string would end before it.
    if (found.isNull() && name.find_first_of(std::string("#\0", 2)) != std::string::npos) {
        // A stray "#" in a damaged name: the content and the resource
        // dictionary may spell it differently (a null byte for qpdf).
        std::string other = name;
        // Swaps both characters in one pass, so it works in either direction: a "#" becomes a null
        // byte and a null byte becomes a "#".
        for (char& ch : other)
            ch = ch == '#' ? '\0' : ch == '\0' ? '#' : ch;
        found = lookup_exact(category, other);
    }
    return found;
}

// Walks from the innermost scope outwards through parent, and the first match wins, so a form that
// does not name a font itself can still find it in the scope around it. A page scope is searched
// in its name tables, another scope in its dictionaries. The result is a null object when no scope
// knows the name.
QPDFObjectHandle ResScope::lookup_exact(Res category, const std::string& name) const
{
    for (const ResScope* s = this; s; s = s->parent) {
        if (s->page) {
            const pdfm::NameTable* table = nullptr;
            switch (category) {
            case Res::XObject: table = &s->page->xobject; break;
            case Res::Font: table = &s->page->font; break;
            case Res::ExtGState: table = &s->page->extgstate; break;
            case Res::ColorSpace: table = &s->page->colorspace; break;
            case Res::Shading: table = &s->page->shading; break;
            case Res::Pattern: table = &s->page->pattern; break;
            case Res::Properties: table = &s->page->properties; break;
            }
            auto it = table->find(name);
            // An entry in a page table ends the search whatever object it holds, while a null
            // value in a dictionary below counts as missing and the search goes on.
            if (it != table->end())
                return it->second.object;
            continue;
        }
        QPDFObjectHandle map = s->maps[static_cast<int>(category)];
        if (map.isDictionary() && map.hasKey(name)) {
            QPDFObjectHandle v = map.getKey(name);
            if (!v.isNull())
                return v;
        }
    }
    return QPDFObjectHandle::newNull();
}

// Fills in the categories that are dictionaries and leaves the rest of the scope alone; the caller
// sets parent. lookup_exact tests for a dictionary itself, so a category left unset is simply
// passed over.
void make_res_scope(QPDFObjectHandle resources, ResScope& scope)
{
    if (!resources.isDictionary())
        return;
    for (int i = 0; i < kResCategories; ++i) {
        QPDFObjectHandle m = resources.getKey(res_key(static_cast<Res>(i)));
        if (m.isDictionary())
            scope.maps[i] = m;
    }
}

// The scope holds a pointer to row.names, so the row must stay in place for as long as the scope
// is used.
ResScope page_scope(const pdfm::PageRow& row)
{
    ResScope s;
    s.page = &row.names;
    return s;
}

gfx::Matrix pdf_matrix(double a, double b, double c, double d, double e, double f)
{
    return gfx::Matrix{a, b, c, d, e, f};
}

gfx::Matrix concat_matrices(const gfx::Matrix& a, const gfx::Matrix& b) { return a * b; }

// Entries that are not numbers are dropped, so positions can shift: [1 /X 3] gives 1 and 3. What
// is not an array gives an empty result.
std::vector<double> array_numbers(QPDFObjectHandle array)
{
    std::vector<double> out;
    if (!array.isArray())
        return out;
    const int n = array.getArrayNItems();
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double v;
        if (number_of(array.getArrayItem(i), v))
            out.push_back(v);
    }
    return out;
}

// NaN fails the first comparison and becomes 0, and 1.5 becomes 1.
double clamp_unit(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// Writes out after all six entries have proved to be numbers, so a default the caller put there
// survives a bad array.
bool read_matrix(QPDFObjectHandle array, gfx::Matrix& out)
{
    if (!array.isArray() || array.getArrayNItems() != 6)
        return false;
    double v[6];
    for (int i = 0; i < 6; ++i)
        if (!number_of(array.getArrayItem(i), v[i]))
            return false;
    out = pdf_matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
    return true;
}

RenderCache& render_cache(Interp& interp) { return *interp.cache; }

// ---------------------------------------------------------------------------
// Construction and page set-up
// ---------------------------------------------------------------------------

Interp::Interp(pdfm::Doc& d, gfx::Canvas* c, const RenderOptions& o) : doc(d), canvas(c), options(o)
{
    qpdf = doc.qpdf.get();
    scale_range = options.scale_range;
    // With a plate chosen the interpreter owns a cache of its own, so what it caches is not mixed
    // with the document's; otherwise it uses the document's cache, which it does not own.
    if (options.plate >= 0) {
        own_cache = std::make_unique<RenderCache>(doc.render_cache_budget);
        cache = own_cache.get();
    } else {
        cache = &document_render_cache(doc);
    }
    if (canvas)
        base = canvas->getTotalMatrix();
}

Interp::~Interp() = default;

namespace {

// Joins the data of the page's content streams that can be decoded and parses it as one list. An
// error ends or skips the reading but not the function, so the result is a list in every case,
// perhaps an empty one.
std::shared_ptr<pdfc::ContentList> lenient_page_content(const pdfm::PageRow& row)
{
    std::string joined;
    try {
        QPDFObjectHandle page = row.page;
        QPDFObjectHandle contents = page.isDictionary() ? page.getKey("/Contents") : QPDFObjectHandle::newNull();
        std::vector<QPDFObjectHandle> streams;
        if (contents.isStream())
            streams.push_back(contents);
        else if (contents.isArray())
            for (int i = 0, n = contents.getArrayNItems(); i < n && i < 10000; ++i)
                streams.push_back(contents.getArrayItem(i));
        for (QPDFObjectHandle& s : streams) {
            if (!s.isStream())
                continue;
            // Caught per stream, so one damaged stream loses its own data and those after it are
            // still read.
            try {
                DecodedStream d = decode_stream_data(s, uint64_t(256) << 20);
                if (!d.unsupported)
                    joined += d.data;
            } catch (const std::exception&) {
            }
            // Keeps the last token of one stream apart from the first of the next: "1 0" followed
            // by "0 rg" would otherwise read as "1 00 rg".
            joined += '\n';
        }
    } catch (const std::exception&) {
    }
    auto buffer = std::make_shared<const std::string>(std::move(joined));
    return std::make_shared<pdfc::ContentList>(pdfc::parse_bytes(buffer));
}

}  // namespace

// Gives 1 for a unit that is missing, not a number, zero, negative or above kMaxUserUnit, and also
// when reading the page throws.
double page_user_unit(const pdfm::PageRow& row)
{
    try {
        double unit = 1;
        QPDFObjectHandle page = row.page;
        if (page.isDictionary() && number_of(page.getKey("/UserUnit"), unit) && unit > 0 &&
            unit <= kMaxUserUnit)
            return unit;
    } catch (const std::exception&) {
    }
    return 1;
}

// Loads page r and puts the interpreter in its starting state. For a closed document or a page out
// of range it returns false before anything is changed. Drawing is left to run_page or run_ops.
bool Interp::prepare_page(int r)
{
    if (!doc.is_open() || r < 0 || static_cast<size_t>(r) >= doc.rows.size())
        return false;
    std::string error;
    if (!pdfm::parse_page(doc, r, error)) {
        // Content the document core refuses to edit (it does not tokenise to
        // its end, or a stream is damaged) still draws as far as it reads.
        page_content = lenient_page_content(doc.rows[static_cast<size_t>(r)]);
        stats.malformed_ops++;
    } else {
        page_content = doc.rows[static_cast<size_t>(r)].content;
    }
    row = r;
    const pdfm::PageRow& pr = doc.rows[static_cast<size_t>(r)];
    scope_of_page = page_scope(pr);
    // A scale that is zero, negative or not finite falls back to 1.
    const float s = options.scale > 0 && std::isfinite(options.scale) ? options.scale : 1.0f;
    if (canvas)
        base = canvas->getTotalMatrix() * gfx::Matrix::Scale(s, s);
    // Display space is in points whatever the page's user space unit: the
    // unit scales the page and everything on it.
    const double unit = apply_user_unit ? page_user_unit(pr) : 1.0;
    auto m = pdfm::display_matrix(pr);
    // The unit is applied after the display matrix, so it enlarges the page as a whole, its
    // offsets included.
    initial_ctm = gfx::Matrix::Scale(unit, unit) * pdf_matrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    double w = 0, h = 0;
    pdfm::display_size(pr, &w, &h);
    // The box has to grow with the matrix or the clip in run_page would cut the page off: a
    // display size of 612 by 792 with a unit of 2 gives 1224 by 1584.
    page_box = gfx::Rect::WH(w * unit, h * unit);
    // Comes after initial_ctm is set, since the reset copies it into the graphics state and the
    // pattern base.
    reset_state();
    return true;
}

// Forgets the saved states without restoring the canvas, so canvas saves that belong to them have
// to be undone by the caller, as run_page does with page_save_count.
void Interp::reset_state()
{
    gs = GraphicsState();
    gs.ctm = initial_ctm;
    pattern_base = initial_ctm;
    gs_stack.clear();
    skipped_q = 0;
    path.reset();
    path_open = false;
    pending_clip = 0;
    in_text = false;
    text_clip.reset();
    text_clip_pending = false;
}

// Of an array of modes the first entry decides, so [/Multiply /Normal] gives true. "/Compatible"
// counts as normal, and a missing /BM gives false.
bool gs_sets_blend_mode(QPDFObjectHandle gs)
{
    if (!gs.isDictionary())
        return false;
    QPDFObjectHandle bm = gs.getKey("/BM");
    if (bm.isArray() && bm.getArrayNItems() > 0)
        bm = bm.getArrayItem(0);
    return bm.isName() && bm.getName() != "/Normal" && bm.getName() != "/Compatible";
}

namespace {

// The page blends with what is beneath it: a transparency group, or a
// graphics state of its resources with a blend mode other than normal.
bool page_blends(const pdfm::PageRow& row)
{
    try {
        QPDFObjectHandle page = row.page;
        QPDFObjectHandle group = page.isDictionary() ? page.getKey("/Group") : QPDFObjectHandle::newNull();
        if (group.isDictionary() && group.getKey("/S").isName() && group.getKey("/S").getName() == "/Transparency")
            return true;
        // Looks at the graphics states the page's resources offer, whether or not its content uses
        // them. If reading one throws, the page counts as not blending and is drawn straight onto
        // the canvas.
        for (const auto& [name, entry] : row.names.extgstate)
            if (gs_sets_blend_mode(entry.object))
                return true;
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace

// Draws the prepared page: its content first, then the annotations, each between a canvas save and
// a restore to the same count. Annotations therefore start from a clean matrix and clip, however
// the content left the canvas.
void Interp::run_page()
{
    if (!canvas || row < 0)
        return;
    page_save_count = canvas->save();
    canvas->setMatrix(base);
    canvas->clipRect(page_box, true);
    // A page that blends is drawn as a group of its own, composited over
    // what the canvas holds (the paper), as readers show it: blend modes
    // then act on the page's own content, not on the paper.
    if (!no_draw && page_blends(doc.rows[static_cast<size_t>(row)]))
        canvas->saveLayer(&page_box, nullptr);
    run_content(*page_content, scope_of_page, 0);
    // Comes before the restore, as in pop_state, because restoreToCount takes away whatever was
    // saved since page_save_count, layers included.
    pop_soft_masks(0);
    // Also undoes the saves of q operators that the page left open; run_content does not pop them
    // at depth 0.
    canvas->restoreToCount(page_save_count);
    canvas->setMatrix(base);
    if (options.draw_annotations && !no_draw) {
        const int saved = canvas->save();
        canvas->clipRect(page_box, true);
        try {
            draw_annotations();
        } catch (const std::exception&) {
            stats.malformed_ops++;
        }
        canvas->restoreToCount(saved);
        canvas->setMatrix(base);
    }
}

// Runs the operators from first up to, but not including, end. The stream is not stopped for
// errors here, and states stay open between calls, so a q in one range can be matched by a Q in a
// later one.
void Interp::run_ops(const pdfc::ContentList& list, const ResScope& scope, int first, int end)
{
    run_op_range(list, scope, 0, first, end, false);
}

void Interp::run_content(const pdfc::ContentList& list, const ResScope& scope, int depth)
{
    if (depth == 0) {
        run_op_range(list, scope, depth, 0, static_cast<int>(list.ops.size()), true);
        return;
    }
    // A nested stream (a form, a glyph procedure, a pattern cell) restores
    // only what it saved, and what it leaves saved is restored as it ends:
    // its caller goes on in the state it was in (a glyph procedure's extra Q
    // used to take the caller's font away from the glyphs after it).
    const size_t saved_floor = state_floor;
    const int saved_skipped_floor = skipped_floor;
    // With 3 states saved when a form begins, the floor is 3. Two q and one Q leave 4, and the
    // loop below pops back to 3; a further Q at 3 is ignored by execute.
    state_floor = gs_stack.size();
    skipped_floor = skipped_q;
    run_op_range(list, scope, depth, 0, static_cast<int>(list.ops.size()), true);
    while (skipped_q > skipped_floor || gs_stack.size() > state_floor)
        pop_state();
    // The floors of the calling stream come back after the clean-up, which needs this stream's
    // own.
    state_floor = saved_floor;
    skipped_floor = saved_skipped_floor;
}

// Executes the operators first to end, with both limits brought into the list. Damaged ranges are
// jumped, the operator budget is checked before an operator runs, and errors are turned into
// counts, so one bad operator does not end the page.
void Interp::run_op_range(const pdfc::ContentList& list, const ResScope& scope, int depth, int first, int end,
                          bool stop_when_broken)
{
    const int n = static_cast<int>(list.ops.size());
    first = std::max(first, 0);
    end = std::min(end, n);
    size_t damaged = 0;
    int malformed = 0;
    for (int i = first; i < end; ++i) {
        // The index moves forward only, so list.damaged has to be in order of position.
        while (damaged < list.damaged.size() && list.damaged[damaged].end <= i)
            ++damaged;
        if (damaged < list.damaged.size() && list.damaged[damaged].first <= i) {
            // The range's end is exclusive and the loop adds one: for a range from 5 to 9, i
            // becomes 8 here and operator 9 is next.
            i = list.damaged[damaged].end - 1;
            continue;
        }
        if (!take_ops()) {
            // take_ops has already counted the refused operator, so the rest is added here:
            // stopping at i = 90 with end = 100 adds 9, which makes 10 in all.
            stats.ops_over_budget += static_cast<uint64_t>(end - i - 1);
            return;
        }
        stats.ops_executed++;
        try {
            execute(list.ops[static_cast<size_t>(i)], scope, depth);
        } catch (const OperatorSkipped&) {
            stats.malformed_ops++;
        } catch (const std::exception&) {
            stats.malformed_ops++;
            // A stream this broken is read as noise from here on: stop it.
            if (stop_when_broken && ++malformed > kMaxMalformedPerStream) {
                stats.ops_skipped_damaged += static_cast<uint64_t>(end - i - 1);
                return;
            }
        }
    }
}

// Tests the budget without charging it; run_op_range adds to ops_executed afterwards. Nested
// streams use the same count, so a form's operators draw on the page's budget. With a budget of
// 100, the hundredth operator runs and the next is refused.
bool Interp::take_ops(uint64_t n)
{
    if (stats.ops_executed + n > budgets.ops) {
        stats.ops_over_budget++;
        return false;
    }
    return true;
}

// Charges the bytes as it grants them. A refused request leaves the total alone, so a smaller
// image can still fit: with 80 of 100 used, 30 is refused and 20 is then granted.
bool Interp::take_image_bytes(uint64_t n)
{
    if (image_bytes + n > budgets.image_bytes) {
        stats.images_over_budget++;
        return false;
    }
    image_bytes += n;
    return true;
}

// ---------------------------------------------------------------------------
// Graphics state
// ---------------------------------------------------------------------------

void Interp::push_state()
{
    // Past the depth limit a q is merely counted, so that its Q takes back the count and not a
    // state some outer q saved.
    if (gs_stack.size() >= static_cast<size_t>(kMaxStateDepth)) {
        ++skipped_q;
        stats.nesting_limited++;
        return;
    }
    SavedState s;
    s.gs = gs;
    // Keeps the count that save returns, which pop_state hands to restoreToCount; this also undoes
    // saves made later within the level.
    s.save_count = canvas ? canvas->save() : 0;
    gs_stack.push_back(std::move(s));
    // The new level has not clipped yet. end_path and ET set the flag, and pop_state brings back
    // the outer level's value with the rest of gs.
    gs.clipped = false;
}

// Undoes the latest push_state. The order matters: soft masks of this level are finished while its
// canvas saves still exist, then canvas and state go back together, and soft masks are resumed
// when gs is the outer state again.
void Interp::pop_state()
{
    // Refused pushes are the most recent ones, so they are taken back first.
    if (skipped_q > 0) {
        --skipped_q;
        return;
    }
    if (gs_stack.empty())
        return;
    pop_soft_masks(static_cast<int>(gs_stack.size()));
    SavedState& s = gs_stack.back();
    if (canvas) {
        canvas->restoreToCount(s.save_count);
        forget_clips_above(s.save_count);
    }
    gs = std::move(s.gs);
    gs_stack.pop_back();
    resume_soft_masks();
}

// Sets the whole matrix instead of adding to the current one, so what the canvas held before does
// not matter.
void Interp::apply_matrix(const gfx::Matrix& m)
{
    if (canvas)
        canvas->setMatrix(base * m);
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

gfx::Paint Interp::fill_paint(const PaintState& paint, double alpha)
{
    gfx::Paint p;
    gfx::Color4f c = paint.rgb;
    c.a = static_cast<float>(clamp_unit(alpha));
    p.setColor4f(c);
    p.setAntiAlias(true);
    p.setBlendMode(paint_blend());
    return p;
}

// Expects a paint whose colour is already set, since for thin lines it scales the alpha it finds
// there.
void Interp::stroke_style(gfx::Paint& p, const gfx::Matrix& ctm) const
{
    p.setStyle(gfx::PaintStyle::Stroke);
    // The square root of the area scale gives a mean scale for lengths: a matrix that stretches x
    // by 4 and y by 1 counts as 2.
    const double device_scale = std::sqrt(std::fabs((recording_to_device * base * ctm).determinant()));
    const double w = gs.line_width;
    // Lines thinner than a device pixel (width 0 among them) are drawn one
    // pixel wide, as readers do, with the ink of their width: the pixel
    // takes the share of it the line covers, a fifth at least so that the
    // finest lines still show. Width 0, the finest line there is, covers it.
    if (!(w * device_scale >= 1.0) || !std::isfinite(w)) {
        p.setStrokeWidth(0);
        if (std::isfinite(w) && w > 0)
            p.setAlphaf(p.alphaf() * std::max(w * device_scale, 0.2));
    } else
        p.setStrokeWidth(w);
    p.setStrokeCap(gs.line_cap == 1 ? gfx::StrokeCap::Round
                   : gs.line_cap == 2 ? gfx::StrokeCap::Square
                                      : gfx::StrokeCap::Butt);
    p.setStrokeJoin(gs.line_join == 1 ? gfx::StrokeJoin::Round
                    : gs.line_join == 2 ? gfx::StrokeJoin::Bevel
                                        : gfx::StrokeJoin::Miter);
    // A limit below 1 or not finite gives way to 10, the PDF default; the M operator stores its
    // number unchecked.
    p.setStrokeMiter(gs.miter_limit >= 1 && std::isfinite(gs.miter_limit) ? gs.miter_limit : 10);
}

// Returns the path cut into dashes, or the path itself wherever the dash pattern cannot be used:
// when it is empty, has a negative or non-finite length, or adds up to zero. The line is then
// drawn solid instead of vanishing.
gfx::Path Interp::dashed(const gfx::Path& p) const
{
    if (gs.dash.empty())
        return p;
    std::vector<double> intervals;
    double total = 0;
    for (double d : gs.dash) {
        if (!(d >= 0) || !std::isfinite(d))
            return p;
        intervals.push_back(d);
        total += d;
    }
    // Also keeps the division by total below away from zero.
    if (!(total > 0))
        return p;
    if (intervals.size() % 2)
        intervals.insert(intervals.end(), intervals.begin(), intervals.end());
    // Very fine dashes on long paths would make millions of segments: draw
    // them solid (they look solid at that density anyway).
    const double len_estimate = p.bounds().width() + p.bounds().height();
    if (len_estimate / total * static_cast<double>(p.countVerbs()) > 2e6)
        return p;
    auto effect = gfx::makeDashPathEffect(intervals, gs.dash_phase);
    if (!effect)
        return p;
    gfx::Path out;
    if (!effect->filterPath(p, &out))
        return p;
    return out;
}

// Fills region, given in the space that ctm maps from, with a plain colour or a pattern. The fill
// rule must already be set on region.
void Interp::fill_region(const gfx::Path& region, const PaintState& paint, double alpha, const gfx::Matrix& ctm)
{
    if (!canvas)
        return;
    if (!paint.pattern) {
        apply_matrix(ctm);
        canvas->drawPath(region, fill_paint(paint, alpha));
        return;
    }
    paint_with_pattern(*this, region, paint, alpha, ctm, /*stroke=*/nullptr);
}

namespace {

// The path without its subpaths whose points all lie at one place: stroked
// with projecting square caps such a subpath paints nothing (only round caps
// give it a dot). A path with conics is kept as it is.
gfx::Path without_point_subpaths(const gfx::Path& p)
{
    const std::vector<gfx::Verb>& verbs = p.verbs();
    const std::vector<gfx::Point>& pts = p.points();
    // The verbs and points of one subpath, as half-open ranges into the path's two lists.
    struct Span {
        size_t verb0, verb1, pt0, pt1;
    };
    std::vector<Span> spans;
    size_t pi = 0;
    for (size_t vi = 0; vi < verbs.size(); ++vi) {
        if (verbs[vi] == gfx::Verb::Conic)
            return p;
        // The second test gives a path that does not begin with a Move a span as well, so
        // spans.back() below is valid.
        if (verbs[vi] == gfx::Verb::Move || spans.empty())
            spans.push_back({vi, vi, pi, pi});
        pi += static_cast<size_t>(gfx::pointsForVerb(verbs[vi]));
        spans.back().verb1 = vi + 1;
        spans.back().pt1 = pi;
    }
    // If the verbs do not account for exactly the points there are, the ranges cannot be relied on
    // and the path is left as it is.
    if (pi != pts.size())
        return p;
    auto single_point = [&](const Span& sp) {
        // Compares with the subpath's first point. A lone Move has nothing to compare and so
        // counts as a single point.
        for (size_t i = sp.pt0 + 1; i < sp.pt1; ++i)
            if (!(pts[i] == pts[sp.pt0]))
                return false;
        return true;
    };
    bool any = false;
    for (const Span& sp : spans)
        any = any || single_point(sp);
    if (!any)
        return p;
    gfx::Path out;
    out.setFillType(p.fillType());
    for (const Span& sp : spans) {
        if (single_point(sp))
            continue;
        // Walks through the points alongside the verbs, moving on by as many as the verb uses.
        size_t at = sp.pt0;
        for (size_t vi = sp.verb0; vi < sp.verb1; ++vi) {
            switch (verbs[vi]) {
            case gfx::Verb::Move: out.moveTo(pts[at]); break;
            case gfx::Verb::Line: out.lineTo(pts[at]); break;
            case gfx::Verb::Quad: out.quadTo(pts[at], pts[at + 1]); break;
            case gfx::Verb::Cubic: out.cubicTo(pts[at], pts[at + 1], pts[at + 2]); break;
            case gfx::Verb::Close: out.close(); break;
            // Cannot occur, since the first loop returns on a conic.
            case gfx::Verb::Conic: break;
            }
            at += static_cast<size_t>(gfx::pointsForVerb(verbs[vi]));
        }
    }
    return out;
}

}  // namespace

// Paints p, given in user space, by the current fill and stroke settings, without changing the
// current path; end_path does that afterwards. Collecting outlines is tested first, so outlines
// are gathered even under no_draw or in hidden content.
void Interp::paint_path(const gfx::Path& p, bool fill, bool evenodd, bool stroke)
{
    if (outline) {
        // Outlines of paths: the filled area, or the stroke's outline.
        if (fill) {
            gfx::Path f = p;
            f.setFillType(evenodd ? gfx::FillType::EvenOdd : gfx::FillType::Winding);
            outline->path.addPath(f, gs.ctm);
        }
        if (stroke) {
            gfx::Paint sp;
            stroke_style(sp, gs.ctm);
            gfx::StrokeStyle st = sp.strokeStyle();
            // stroke_style gives thin lines the width 0, meaning one pixel; an outline needs some
            // real width to have an area.
            if (st.width == 0)
                st.width = 1e-3;
            gfx::Path o;
            if (gfx::strokeToPath(dashed(p), st, &o, 1.0))
                outline->path.addPath(o, gs.ctm);
        }
        return;
    }
    if (no_draw || oc_hidden > 0 || !canvas)
        return;
    // Settled before the layer below is considered, so the layer is made just when both parts
    // really paint.
    const bool fills = fill && !paint_draws_nothing(gs.fill, gs.fill_alpha);
    const bool strokes = stroke && !paint_draws_nothing(gs.stroke, gs.stroke_alpha);
    // A path both filled and stroked is one object: where the stroke lies
    // it replaces the fill instead of going over it, which shows when either
    // is translucent. The two are drawn onto a layer of their own, the
    // stroke with the source blend, as objects of a knockout group are; the
    // layer goes over the page in the blend mode.
    int one_object_at = -1;
    gfx::Canvas* const saved_knockout_canvas = knockout_canvas;
    const int saved_knockout_count = knockout_count;
    const bool saved_knockout_blends = knockout_blends;
    // With both opacities at 0.999 or more the stroke hides the fill beneath it anyway, so the
    // layer is spared.
    if (fills && strokes && (gs.fill_alpha < 0.999 || gs.stroke_alpha < 0.999) && !knockout_now() &&
        !gs.fill.pattern && !gs.stroke.pattern && options.plate < 0) {
        // How far a stroke can reach beyond the path: half the width times the miter limit. Width
        // 4 with limit 10 gives 20. The limit counts as at least 2, which leaves room for the
        // corners of square caps.
        const double reach = std::max(gs.line_width, 0.0) * std::max(gs.miter_limit, 2.0) / 2;
        const gfx::Rect box = (base * gs.ctm).mapRect(p.bounds().outset(reach, reach)).outset(2, 2);
        gfx::Paint lp;
        lp.setBlendMode(gs.blend);
        // The box has already been mapped by base and ctm, so the layer is opened under the
        // identity matrix; apply_matrix sets the drawing matrix again before the path is drawn.
        canvas->setMatrix(gfx::Matrix());
        one_object_at = canvas->saveLayer(&box, &lp);
        layers.push_back(canvas->getSaveCount());
        knockout_canvas = canvas;
        knockout_count = canvas->getSaveCount();
        knockout_blends = false;
    }
    if (fills) {
        gfx::Path f = p;
        f.setFillType(evenodd ? gfx::FillType::EvenOdd : gfx::FillType::Winding);
        fill_region(f, gs.fill, gs.fill_alpha, gs.ctm);
    }
    if (strokes) {
        // Point subpaths are taken out before dashing and for square caps alone; with other caps
        // the path goes on unchanged.
        gfx::Path d = dashed(gs.line_cap == 2 ? without_point_subpaths(p) : p);
        if (gs.stroke.pattern) {
            paint_with_pattern(*this, d, gs.stroke, gs.stroke_alpha, gs.ctm, &gs);
        } else {
            apply_matrix(gs.ctm);
            gfx::Paint sp = fill_paint(gs.stroke, gs.stroke_alpha);
            stroke_style(sp, gs.ctm);
            canvas->drawPath(d, sp);
        }
    }
    // Closes the layer, which puts it over the page, and returns the knockout fields to their
    // former values, as this may run inside a group that set them.
    if (one_object_at >= 0) {
        layers.pop_back();
        canvas->restoreToCount(one_object_at);
        knockout_canvas = saved_knockout_canvas;
        knockout_count = saved_knockout_count;
        knockout_blends = saved_knockout_blends;
    }
}

// Ends the current path, after painting if there was any. A clip asked for by W (1, nonzero) or W*
// (2, even-odd) takes effect here and not at the operator itself, so the path is still painted
// under the old clip. The path is cleared in every case.
void Interp::end_path()
{
    if (pending_clip && canvas) {
        gfx::Path c = path;
        c.setFillType(pending_clip == 2 ? gfx::FillType::EvenOdd : gfx::FillType::Winding);
        apply_matrix(gs.ctm);
        clip_path(c, true);
        gs.clipped = true;
        ++clip_serial;
    }
    pending_clip = 0;
    path.reset();
    path_open = false;
}

// ---------------------------------------------------------------------------
// Optional content
// ---------------------------------------------------------------------------

void Interp::read_ocgs()
{
    // Set before reading, so an empty result is not read again for every test.
    ocgs_read = true;
    if (qpdf)
        hidden_ocgs = hidden_optional_content_groups(*qpdf);
}

// Anything but a dictionary counts as visible. The list of hidden groups is read at the first
// question about a dictionary.
bool Interp::oc_hidden_by(QPDFObjectHandle oc, int depth)
{
    if (!oc.isDictionary())
        return false;
    if (!ocgs_read)
        read_ocgs();
    return optional_content_hidden(oc, hidden_ocgs, depth);
}

// ---------------------------------------------------------------------------
// The operator switch
// ---------------------------------------------------------------------------

void Interp::do_xobject(const std::string& name, const ResScope& scope, int depth)
{
    QPDFObjectHandle x = scope.lookup(Res::XObject, name);
    if (!x.isStream())
        throw OperatorSkipped("unknown XObject");
    QPDFObjectHandle dict = x.getDict();
    QPDFObjectHandle oc = dict.getKey("/OC");
    if (oc.isDictionary() && oc_hidden_by(oc)) {
        stats.oc_content_hidden++;
        return;
    }
    QPDFObjectHandle sub = dict.getKey("/Subtype");
    if (!sub.isName())
        throw OperatorSkipped("XObject without /Subtype");
    const std::string& s = sub.getName();
    if (s == "/Form") {
        draw_form(x, scope, depth);
    } else if (s == "/Image") {
        // An image is dropped here inside hidden marked content, whereas a form is still handed to
        // draw_form; paint_path makes its own test for hidden content.
        if (oc_hidden > 0)
            return;
        draw_image_xobject(x, scope);
    }
}

// Names the operators execute may send through paint_over_knockout_backdrop, which runs them three
// times. An operator added here has to give the same result when run again from the state that
// method puts back.
bool Interp::paints_one_object(const pdfc::Op& o, const ResScope& scope) const
{
    switch (o.code) {
    case op::S:
    case op::s:
    case op::f:
    case op::F:
    case op::f_star:
    case op::B:
    case op::B_star:
    case op::b:
    case op::b_star:
    case op::Tj:
    case op::TJ:
    case op::quote:
    case op::dquote:
    case op::sh:
    case op::BI:
        return true;
    case op::Do: {
        // An image; a form's objects are painted one by one, a group is one
        // object of its own (draw_form).
        if (o.operands.empty() || !o.operands.back().is_name())
            return false;
        QPDFObjectHandle x = scope.lookup(Res::XObject, o.operands.back().text);
        return x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Image");
    }
    default:
        return false;
    }
}

// An object of a knockout group that is not isolated, painted in a blend
// mode, blends with the group's backdrop (what lies under the group's layer)
// and replaces what the earlier objects of the group left under its shape.
// Three passes of the same operator: at full opacity out of the group's
// layer (destination-out); onto a layer that begins as a copy of the
// backdrop (SaveLayerRec::initWithBackdrop), in its blend mode and opacity,
// that layer then cut to the object's shape (destination-in, the object at
// full opacity again) and added to the group's layer. Where the object
// covers a pixel whole, the group's layer holds the backdrop blended with it,
// which goes over that backdrop as itself.
void Interp::paint_over_knockout_backdrop(const pdfc::Op& o, const ResScope& scope, int depth)
{
    // Copies of what a painting operator may use up or move on, so that each pass can begin alike.
    const GraphicsState state = gs;
    const gfx::Path start_path = path, start_text_clip = text_clip;
    const bool start_open = path_open, start_text_clip_pending = text_clip_pending;
    const int clip = pending_clip;
    const gfx::Matrix start_tm = tm, start_tlm = tlm;
    // Each pass starts from the state before the operator; the clip it may
    // set is set once, over the group's layer, after them.
    auto from_the_start = [&](bool full_opacity) {
        gs = state;
        // The normal blend mode set here also keeps execute from entering this method again during
        // the full-opacity passes.
        if (full_opacity) {
            gs.fill_alpha = gs.stroke_alpha = 1;
            gs.blend = gfx::BlendMode::SrcOver;
        }
        path = start_path;
        path_open = start_open;
        pending_clip = 0;
        tm = start_tm;
        tlm = start_tlm;
        text_clip = start_text_clip;
        text_clip_pending = start_text_clip_pending;
    };
    auto layer = [&](gfx::BlendMode mode, bool backdrop) {
        gfx::Paint p;
        p.setBlendMode(mode);
        gfx::SaveLayerRec rec;
        rec.paint = &p;
        rec.initWithBackdrop = backdrop;
        canvas->saveLayer(rec);
        layers.push_back(canvas->getSaveCount());
    };
    const int at = canvas->getSaveCount();
    from_the_start(true);
    layer(gfx::BlendMode::DstOut, false);
    execute(o, scope, depth);
    layers.pop_back();
    canvas->restoreToCount(at);
    forget_clips_above(at);

    from_the_start(false);
    layer(gfx::BlendMode::Plus, true);
    execute(o, scope, depth);
    // This layer lies inside the backdrop layer, so it cuts what the second pass drew. Both then
    // close together, with two entries taken off layers and one restore.
    from_the_start(true);
    layer(gfx::BlendMode::DstIn, false);
    execute(o, scope, depth);
    layers.pop_back();
    layers.pop_back();
    canvas->restoreToCount(at);
    forget_clips_above(at);
    // The state as painting the object once leaves it.
    gs.fill_alpha = state.fill_alpha;
    gs.stroke_alpha = state.stroke_alpha;
    gs.blend = state.blend;
    // The passes cleared the path, so the copy is clipped with, now that their layers are closed
    // and can no longer take the clip away with them.
    if (clip) {
        path = start_path;
        pending_clip = clip;
        end_path();
    }
}

// Carries out one operator. Bad operands, unknown names and the like are reported by throwing, and
// run_op_range decides what follows. scope resolves resource names, and depth is handed on to
// whatever may run a nested stream.
void Interp::execute(const pdfc::Op& o, const ResScope& scope, int depth)
{
    if (knockout_blends && gs.blend != gfx::BlendMode::SrcOver && knockout_now() && !no_draw && !outline &&
        options.plate < 0 && oc_hidden == 0 && paints_one_object(o, scope)) {
        paint_over_knockout_backdrop(o, scope, depth);
        return;
    }
    double v[6];
    switch (o.code) {
    // ---- path construction ----
    case op::m:
        nums(o, v, 2);
        path.moveTo(v[0], v[1]);
        path_open = true;
        break;
    case op::l:
        nums(o, v, 2);
        // Without a current point the line only starts a subpath: "10 20 l" at the beginning of a
        // path moves to 10 20 and draws nothing.
        if (!path_open) {
            path.moveTo(v[0], v[1]);
            path_open = true;
        } else {
            path.lineTo(v[0], v[1]);
        }
        break;
    case op::c:
        nums(o, v, 6);
        // Without a current point the curve starts at its own first control point.
        if (!path_open) {
            path.moveTo(v[0], v[1]);
            path_open = true;
        }
        path.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
    case op::v: {
        nums(o, v, 4);
        gfx::Point cur;
        // The first control point is the current point, which is asked of the path itself. An
        // empty path has none, and then the operator merely moves to the curve's end.
        if (!path.lastPoint(&cur)) {
            path.moveTo(v[2], v[3]);
            path_open = true;
            break;
        }
        path.cubicTo(cur.x, cur.y, v[0], v[1], v[2], v[3]);
        break;
    }
    case op::y:
        nums(o, v, 4);
        if (!path_open) {
            path.moveTo(v[0], v[1]);
            path_open = true;
        }
        // The second control point and the end point are the same.
        path.cubicTo(v[0], v[1], v[2], v[3], v[2], v[3]);
        break;
    case op::re:
        nums(o, v, 4);
        path.moveTo(v[0], v[1]);
        // The far corners are found by adding, so a negative width or height works too: 10 20 30
        // 40 gives the corners 10 20, 40 20, 40 60 and 10 60.
        path.lineTo(v[0] + v[2], v[1]);
        path.lineTo(v[0] + v[2], v[1] + v[3]);
        path.lineTo(v[0], v[1] + v[3]);
        path.close();
        path_open = true;
        break;
    case op::h:
        // path_open stays set after closing, so a following l goes on from there as a line and is
        // not turned into a move.
        if (path_open)
            path.close();
        break;

    // ---- path painting ----
    case op::S:
    case op::s:
    case op::f:
    case op::F:
    case op::f_star:
    case op::B:
    case op::B_star:
    case op::b:
    case op::b_star: {
        // close first, fill, even-odd, stroke
        const bool close = o.code == op::s || o.code == op::b || o.code == op::b_star;
        const bool fill = o.code != op::S && o.code != op::s;
        const bool even_odd = o.code == op::f_star || o.code == op::B_star || o.code == op::b_star;
        const bool stroke = o.code != op::f && o.code != op::F && o.code != op::f_star;
        if (close && path_open)
            path.close();
        paint_path(path, fill, even_odd, stroke);
        end_path();
        break;
    }
    case op::n:
        end_path();
        break;
    case op::W:
        pending_clip = 1;
        break;
    case op::W_star:
        pending_clip = 2;
        break;

    // ---- graphics state ----
    case op::q:
        push_state();
        break;
    case op::Q:
        // Ignores a Q that would go below what the current stream has saved itself.
        if (skipped_q > skipped_floor || gs_stack.size() > state_floor)
            pop_state();
        break;
    case op::cm: {
        nums(o, v, 6);
        gfx::Matrix m = pdf_matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
        // Tested before the state is touched, so the old matrix stays in force. Being a
        // runtime_error, it counts towards stopping the stream.
        if (!m.isFinite())
            throw std::runtime_error("cm: matrix not finite");
        // The new matrix acts first and the old one after it: scaling by 2 and then moving by 10
        // shifts the origin by 20 in the outer space.
        gs.ctm = gs.ctm * m;
        break;
    }
    case op::w:
        nums(o, v, 1);
        gs.line_width = std::fabs(v[0]);
        break;
    case op::J:
        nums(o, v, 1);
        gs.line_cap = operand_in_range(v[0], 2);
        break;
    case op::j:
        nums(o, v, 1);
        gs.line_join = operand_in_range(v[0], 2);
        break;
    case op::M:
        nums(o, v, 1);
        gs.miter_limit = v[0];
        break;
    case op::d: {
        const Operand* a = last_operands(o, 2);
        if (!a[0].is_array())
            throw OperatorSkipped("d: dash array is not an array");
        gs.dash.clear();
        for (const Operand& e : a[0].elements)
            gs.dash.push_back(num(e));
        gs.dash_phase = num(a[1]);
        break;
    }
    case op::ri:
    case op::i:
        break;
    case op::gs:
        apply_ext_gstate(name_operand(o), scope);
        break;

    // ---- colour ----
    case op::CS:
    case op::cs: {
        // Set by d1 for glyphs that take the text's colour; colour operators are then ignored
        // before their operands are looked at.
        if (color_locked)
            break;
        PaintState& p = o.code == op::CS ? gs.stroke : gs.fill;
        const std::string& n = name_operand(o);
        ColorSpaceRef space;
        // Device names and their short forms are settled before the resources are asked, so a
        // resource of the same name does not replace them.
        if (n == "/DeviceGray" || n == "/G")
            space = device_space(pdfc::CsSpace::DeviceGray);
        else if (n == "/DeviceRGB" || n == "/RGB")
            space = device_space(pdfc::CsSpace::DeviceRGB);
        else if (n == "/DeviceCMYK" || n == "/CMYK")
            space = device_space(pdfc::CsSpace::DeviceCMYK);
        else if (n == "/Pattern")
            space = device_space(pdfc::CsSpace::Pattern);
        else
            space = color_space(scope.lookup(Res::ColorSpace, n), &scope);
        // Thrown before p is changed, so the former space and colour stay.
        if (!space)
            throw OperatorSkipped("unknown colour space");
        set_color_space(p, space);
        break;
    }
    case op::SC:
    case op::SCN:
    case op::sc:
    case op::scn:
        if (color_locked)
            break;
        // The operands go on unread, because how many there are depends on the colour space and
        // the last may be a pattern's name.
        set_color(o.code == op::SC || o.code == op::SCN ? gs.stroke : gs.fill, o.operands, scope);
        break;
    case op::G:
    case op::g:
    case op::RG:
    case op::rg:
    case op::K:
    case op::k: {
        if (color_locked)
            break;
        const bool stroke = o.code == op::G || o.code == op::RG || o.code == op::K;
        const pdfc::CsSpace family = (o.code == op::G || o.code == op::g) ? pdfc::CsSpace::DeviceGray
                                     : (o.code == op::RG || o.code == op::rg) ? pdfc::CsSpace::DeviceRGB
                                                                              : pdfc::CsSpace::DeviceCMYK;
        const size_t n = family == pdfc::CsSpace::DeviceGray ? 1 : family == pdfc::CsSpace::DeviceRGB ? 3 : 4;
        nums(o, v, n);
        PaintState& p = stroke ? gs.stroke : gs.fill;
        // Skipped when the space already fits, which saves work in long runs of rg or g. A pattern
        // forces it, since fill_region looks at the pattern before the colour.
        if (!p.space || p.space->family != family || p.pattern)
            set_color_space(p, device_space(family));
        for (size_t i = 0; i < n; ++i)
            p.comps[i] = static_cast<float>(v[i]);
        p.ncomps = static_cast<int>(n);
        // Converted once here, so fill_paint can use the result directly.
        p.rgb = to_rgb(p.space.get(), p.comps.data());
        break;
    }

    // ---- text ----
    case op::BT:
        in_text = true;
        tm = tlm = gfx::Matrix();
        text_clip.reset();
        text_clip_pending = false;
        break;
    case op::ET:
        in_text = false;
        if (text_clip_pending) {
            if (canvas && !outline) {
                // The clip was gathered in page space, with the text's matrices already applied,
                // so base alone is set.
                canvas->setMatrix(base);
                gfx::Path c = text_clip;
                // Under the nonzero rule, overlapping glyphs do not cut holes in each other as
                // they would with even-odd.
                c.setFillType(gfx::FillType::Winding);
                clip_path(c, true);
                gs.clipped = true;
                ++clip_serial;
            }
            text_clip.reset();
            text_clip_pending = false;
        }
        break;
    case op::Tc:
        nums(o, v, 1);
        gs.char_spacing = v[0];
        break;
    case op::Tw:
        nums(o, v, 1);
        gs.word_spacing = v[0];
        break;
    case op::Tz:
        nums(o, v, 1);
        // Kept as the percentage the operator gives, where 100 is the normal width.
        gs.hscale = v[0];
        break;
    case op::TL:
        nums(o, v, 1);
        gs.leading = v[0];
        break;
    case op::Tf: {
        const Operand* a = last_operands(o, 2);
        gs.font_size = num(a[1]);
        if (a[0].kind != Operand::Name)
            throw OperatorSkipped("Tf: font is not a name");
        QPDFObjectHandle f = scope.lookup(Res::Font, a[0].text);
        gs.font_dict = f;
        gs.font = font_for(f);
        // An unknown font is counted, but the operator still takes effect: size and font are both
        // replaced.
        if (!f.isDictionary())
            stats.malformed_ops++;
        break;
    }
    case op::Tr:
        nums(o, v, 1);
        gs.render_mode = operand_in_range(v[0], 7);
        break;
    case op::Ts:
        nums(o, v, 1);
        gs.rise = v[0];
        break;
    case op::Td:
        nums(o, v, 2);
        // Moves from the start of the line, not from where the last text ended, and in the line's
        // own units: under a matrix that scales by 12, "0 -1 Td" goes down by 12.
        tlm = tlm * gfx::Matrix::Translate(v[0], v[1]);
        tm = tlm;
        break;
    case op::TD:
        nums(o, v, 2);
        // Leading is measured downwards, so the sign turns: "0 -14 TD" sets 14, and a later T*
        // goes down by another 14.
        gs.leading = -v[1];
        tlm = tlm * gfx::Matrix::Translate(v[0], v[1]);
        tm = tlm;
        break;
    case op::Tm:
        nums(o, v, 6);
        tlm = tm = pdf_matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
    case op::T_star:
        tlm = tlm * gfx::Matrix::Translate(0, -gs.leading);
        tm = tlm;
        break;
    case op::Tj:
    case op::TJ:
        show_text(*last_operands(o, 1), scope, depth);
        break;
    case op::quote:
        tlm = tlm * gfx::Matrix::Translate(0, -gs.leading);
        tm = tlm;
        show_text(*last_operands(o, 1), scope, depth);
        break;
    case op::dquote: {
        const Operand* a = last_operands(o, 3);
        // The order is word spacing, character spacing, string. Both spacings stay set for the
        // text that follows.
        gs.word_spacing = num(a[0]);
        gs.char_spacing = num(a[1]);
        tlm = tlm * gfx::Matrix::Translate(0, -gs.leading);
        tm = tlm;
        show_text(a[2], scope, depth);
        break;
    }

    // ---- XObjects, shadings, images ----
    case op::Do:
        do_xobject(name_operand(o), scope, depth);
        break;
    case op::sh:
        if (oc_hidden > 0 || no_draw)
            break;
        shade(name_operand(o), scope);
        break;
    case op::BI:
        if (oc_hidden > 0)
            break;
        draw_inline_image(o, scope);
        break;

    // ---- marked content ----
    case op::BMC:
    case op::MP:
    case op::DP:
        // Just BMC opens a section that an EMC will close; MP and DP mark a point and must leave
        // the stack alone.
        if (o.code == op::BMC)
            marked_content.push_back(false);
        break;
    case op::BDC: {
        bool hidden = false;
        if (o.operands.size() >= 2) {
            const Operand& tag = o.operands[o.operands.size() - 2];
            const Operand& props = o.operands.back();
            // The properties have to be a name found in the resources; a dictionary written in
            // place leaves the section visible.
            if (tag.kind == Operand::Name && tag.text == "/OC" && props.kind == Operand::Name) {
                QPDFObjectHandle p = scope.lookup(Res::Properties, props.text);
                hidden = oc_hidden_by(p);
            }
        }
        // Visible sections are pushed as well, so that an EMC closes the right one. oc_hidden
        // counts the hidden ones: with two nested, the inner EMC brings it to 1 and the content
        // stays hidden.
        marked_content.push_back(hidden);
        if (hidden) {
            ++oc_hidden;
            stats.oc_content_hidden++;
        }
        break;
    }
    case op::EMC:
        // An EMC without an open section is ignored.
        if (!marked_content.empty()) {
            if (marked_content.back())
                --oc_hidden;
            marked_content.pop_back();
        }
        break;

    // ---- compatibility sections ----
    case op::BX:
        ++compat_depth;
        break;
    case op::EX:
        if (compat_depth > 0)
            --compat_depth;
        break;
    case op::unknown:
        // Between BX and EX unknown operators pass in silence; elsewhere they count towards
        // stopping the stream.
        if (compat_depth == 0)
            throw std::runtime_error("unknown operator");
        break;

    // ---- Type 3 glyph metrics ----
    case op::d0:
        break;
    case op::d1:
        // Outside a glyph procedure d1 has no effect. Inside one, the colour operators above are
        // ignored as long as color_locked is set.
        if (in_glyph_proc) {
            color_locked = true;
            type3_uncolored = true;
            gs.fill.pattern_base = glyph_fill_base;
            gs.stroke.pattern_base = glyph_stroke_base;
            // A glyph without colours of its own is painted in the text's
            // colour: shown by filling, what its procedure strokes takes the
            // fill colour and opacity too.
            if (gs.render_mode == 0 || gs.render_mode == 4) {
                gs.stroke = gs.fill;
                gs.stroke_alpha = gs.fill_alpha;
            }
        }
        break;

    default:
        break;
    }
}

}  // namespace pdfi::detail

namespace pdfi {

// Lists the groups that are off in the document's default configuration, sorted by object id.
// Without /OCProperties or /D nothing is hidden, and an error while reading is not passed on.
std::vector<QPDFObjGen> hidden_optional_content_groups(QPDF& qpdf)
{
    std::vector<QPDFObjGen> hidden_ocgs;
    try {
        QPDFObjectHandle props = qpdf.getRoot().getKey("/OCProperties");
        if (!props.isDictionary())
            return hidden_ocgs;
        QPDFObjectHandle d = props.getKey("/D");
        if (!d.isDictionary())
            return hidden_ocgs;
        const bool base_off = d.getKey("/BaseState").isName() && d.getKey("/BaseState").getName() == "/OFF";
        std::vector<QPDFObjGen> on, off;
        auto collect = [](QPDFObjectHandle a, std::vector<QPDFObjGen>& into) {
            if (!a.isArray())
                return;
            for (int i = 0, n = a.getArrayNItems(); i < n && i < 100000; ++i) {
                QPDFObjectHandle g = a.getArrayItem(i);
                // Groups are told apart by object id, so a direct object, which has none of its
                // own, cannot be listed.
                if (g.isIndirect())
                    into.push_back(g.getObjGen());
            }
        };
        collect(d.getKey("/OFF"), off);
        collect(d.getKey("/ON"), on);
        if (base_off) {
            // Every group not listed ON is hidden.
            QPDFObjectHandle all = props.getKey("/OCGs");
            std::vector<QPDFObjGen> groups;
            collect(all, groups);
            // With groups 1, 2 and 3 and just 2 listed ON, groups 1 and 3 are hidden.
            for (const QPDFObjGen& g : groups)
                if (std::find(on.begin(), on.end(), g) == on.end())
                    hidden_ocgs.push_back(g);
        } else {
            hidden_ocgs = std::move(off);
        }
        // optional_content_hidden looks groups up with binary_search, which needs this order.
        std::sort(hidden_ocgs.begin(), hidden_ocgs.end());
    } catch (const std::exception&) {
    }
    return hidden_ocgs;
}

// Tells whether content marked with oc, a group or a membership dictionary, is hidden. hidden_ocgs
// must be sorted. In doubt the content is shown: too great a depth or a value that is not a
// dictionary gives false.
bool optional_content_hidden(QPDFObjectHandle oc, const std::vector<QPDFObjGen>& hidden_ocgs, int depth)
{
    if (depth > 16 || !oc.isDictionary())
        return false;
    QPDFObjectHandle type = oc.getKey("/Type");
    auto group_hidden = [&](QPDFObjectHandle g) {
        return g.isIndirect() && std::binary_search(hidden_ocgs.begin(), hidden_ocgs.end(), g.getObjGen());
    };
    if (type.isName() && type.getName() == "/OCMD") {
        QPDFObjectHandle ve = oc.getKey("/VE");
        // An expression takes precedence; /OCGs and /P are then not looked at.
        if (ve.isArray()) {
            // Visibility expression: [/And|/Or|/Not operands...].
            std::function<bool(QPDFObjectHandle, int)> visible = [&](QPDFObjectHandle e, int d) -> bool {
                // Ends an expression that contains itself. Here, as with malformed parts below,
                // the part counts as visible.
                if (d > 32)
                    return true;
                if (e.isDictionary())
                    return !group_hidden(e);
                if (!e.isArray() || e.getArrayNItems() < 1 || !e.getArrayItem(0).isName())
                    return true;
                const std::string opname = e.getArrayItem(0).getName();
                const int n = e.getArrayNItems();
                // Uses the first operand and ignores further ones; without an operand the result
                // is visible.
                if (opname == "/Not")
                    return n < 2 ? true : !visible(e.getArrayItem(1), d + 1);
                bool is_and = opname == "/And";
                // The starting value is the neutral one, so an /And without operands is true and
                // an /Or without operands false. An operator name not known here is treated as
                // /Or.
                bool acc = is_and;
                for (int i = 1; i < n; ++i) {
                    const bool v = visible(e.getArrayItem(i), d + 1);
                    acc = is_and ? (acc && v) : (acc || v);
                }
                return acc;
            };
            return !visible(ve, 0);
        }
        QPDFObjectHandle groups = oc.getKey("/OCGs");
        std::vector<QPDFObjectHandle> list;
        if (groups.isArray()) {
            for (int i = 0, n = groups.getArrayNItems(); i < n && i < 4096; ++i)
                list.push_back(groups.getArrayItem(i));
        } else if (groups.isDictionary()) {
            list.push_back(groups);
        }
        // A membership dictionary that names no groups hides nothing.
        if (list.empty())
            return false;
        std::string policy = "/AnyOn";
        if (oc.getKey("/P").isName())
            policy = oc.getKey("/P").getName();
        int on = 0, off = 0;
        for (auto& g : list)
            (group_hidden(g) ? off : on)++;
        // The result says hidden, so the tests are the opposite of the policy's name. With two
        // groups on and one off, AllOn and AllOff hide the content, while AnyOn and AnyOff show
        // it.
        if (policy == "/AllOn")
            return off > 0;
        if (policy == "/AnyOff")
            return off == 0;
        if (policy == "/AllOff")
            return on > 0;
        // Policy names not handled above also end here.
        return on == 0;  // AnyOn
    }
    return group_hidden(oc);
}

}  // namespace pdfi
