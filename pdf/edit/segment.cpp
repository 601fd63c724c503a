/*
 * Cuts a page's operator list into consecutive objects (paths, text, images, state runs and so on)
 * that together cover each operator exactly once. One pass walks the operators: apply_state keeps
 * the current graphics state, and emit copies that state into the new object along with its
 * operator range. Path operators are held back until a painting or foreign operator closes the
 * path, and loose state operators are gathered into runs in the same way. Text objects are
 * consumed by an inner loop that shares the state, the q/Q stack and the open marked-content list
 * with the outer one. Bounds are worked out in the space the CTM maps to.
 */
#include "pdf/edit/segment.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pdfc {

// The result applies a first and then b, since points are row vectors. Moving by (10, 0) and then
// scaling by 2 gives an x offset of 10 * 2 = 20; with the arguments swapped it would stay 10.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    return {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
            a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
            a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

void map_point(const Matrix& m, double x, double y, double& ox, double& oy)
{
    ox = m[0] * x + m[2] * y + m[4];
    oy = m[1] * x + m[3] * y + m[5];
}

// The larger singular value of the 2x2 part, so it holds for rotation and skew too. For a scale of
// 2 by 3, q = 13 and d = 6, giving sqrt(6.5 + 2.5) = 3. The inner max keeps rounding from handing
// sqrt a slightly negative number.
double max_stretch(const Matrix& m)
{
    const double q = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3];
    const double d = m[0] * m[3] - m[1] * m[2];
    return std::sqrt(std::max(q / 2 + std::sqrt(std::max(q * q / 4 - d * d, 0.0)), 0.0));
}

bool paint_fills(int32_t code)
{
    return code == op::f || code == op::F || code == op::f_star || code == op::B ||
           code == op::B_star || code == op::b || code == op::b_star;
}

bool paint_strokes(int32_t code)
{
    return code == op::S || code == op::s || code == op::B || code == op::B_star ||
           code == op::b || code == op::b_star;
}

const GStateSnapshot& default_gstate()
{
    // Built once on first use and kept until the program ends, so callers may hold the reference.
    static const GStateSnapshot state;
    return state;
}

const char* cobj_kind_name(uint32_t k)
{
    // Indexed by the kind constants, so the order here has to follow their numbering.
    static const char* const names[] = {"Path",     "Text",       "ImageXObject",
                                        "FormRef",  "InlineImage", "Shading",
                                        "ClipChange", "GStateRun", "MarkedContentBoundary"};
    return k <= kind::MarkedContentBoundary ? names[k] : "?";
}

// Lists the kinds in numeric order and leaves out those that don't occur, as in "Path=2 Text=1".
std::string kind_histogram(const Segmentation& s)
{
    if (s.objects.empty())
        return "empty";
    std::array<int, kind::MarkedContentBoundary + 1> counts{};
    for (const CObj& o : s.objects)
        if (o.kind <= kind::MarkedContentBoundary)
            ++counts[o.kind];
    std::string out;
    for (uint32_t k = 0; k < counts.size(); ++k) {
        if (counts[k] == 0)
            continue;
        if (!out.empty())
            out += ' ';
        out += cobj_kind_name(k);
        out += '=';
        out += std::to_string(counts[k]);
    }
    return out;
}

namespace {

// The last k operands of an operator, when they are all numbers.
bool last_numbers(const Op& op, size_t k, double* out)
{
    const auto& v = op.operands;
    if (v.size() < k)
        return false;
    // Surplus leading operands are ignored: "9 1 0 0 rg" reads 1 0 0. On a false return out may be
    // partly filled, so callers use it only after true.
    const size_t base = v.size() - k;
    for (size_t i = 0; i < k; ++i) {
        if (!v[base + i].is_number())
            return false;
        out[i] = v[base + i].number;
    }
    return true;
}

const Operand* last_operand(const Op& op)
{
    return op.operands.empty() ? nullptr : &op.operands.back();
}

int32_t to_int(double v)
{
    // Only NaN differs from itself. It must be caught first because clamp would let it through,
    // and casting NaN or an out-of-range double to int is undefined. 2.9 becomes 2, and 1e12
    // becomes 2147483647.
    if (!(v == v))
        return 0;
    v = std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                   static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(v);
}

// Accepts a null operand and answers false for it. Overlong names are not stored, which bounds
// what every snapshot copied into an object or onto the stack can carry.
bool tracked_name(const Operand* v) { return v && v->is_name() && v->text.size() <= kMaxNameBytes; }

void set_device(ColorState& c, CsSpace space, std::initializer_list<double> comps)
{
    c.space = space;
    c.space_name.clear();
    c.pattern_name.clear();
    c.components.assign(comps);
}

// Selecting a space also resets the colour to a start value, so components of the previous space
// never survive. The device spaces start at black; a named one gets as many zeros as the context
// reports.
void set_space(ColorState& c, const std::string& name, const SegmentContext& ctx)
{
    c.space_name.clear();
    c.pattern_name.clear();
    if (name == "/DeviceGray") {
        set_device(c, CsSpace::DeviceGray, {0});
    } else if (name == "/DeviceRGB") {
        set_device(c, CsSpace::DeviceRGB, {0, 0, 0});
    } else if (name == "/DeviceCMYK") {
        set_device(c, CsSpace::DeviceCMYK, {0, 0, 0, 1});
    } else if (name == "/Pattern") {
        set_device(c, CsSpace::Pattern, {0});
    } else {
        c.space = CsSpace::Unresolved;
        c.space_name = name;
        int n = 0;
        if (ctx.colorspace) {
            CsSpace k = CsSpace::Unresolved;
            ctx.colorspace(name, &k, &n);
            const int32_t v = static_cast<int32_t>(k);
            // The number comes back from a callback, so a value outside 0 to 11 is treated as
            // unresolved. The name stays recorded either way.
            c.space = v >= 0 && v <= 11 ? k : CsSpace::Unresolved;
        }
        c.components.assign(static_cast<size_t>(std::clamp(n, 0, static_cast<int>(kMaxColorComponents))), 0.0);
    }
}

void set_components(ColorState& c, const Op& op)
{
    // Everything is checked before anything is cleared: one overlong name or too many numbers
    // leaves the old colour whole instead of half replaced.
    size_t numbers = 0;
    for (const Operand& v : op.operands) {
        numbers += v.is_number();
        if (v.is_name() && !tracked_name(&v))
            return;
    }
    if (numbers > kMaxColorComponents)
        return;
    c.components.clear();
    c.pattern_name.clear();
    // Numbers and a pattern name may stand together, as in "0.5 /P1 scn", which stores one
    // component and the name. With several names the last one wins.
    for (const Operand& v : op.operands) {
        if (v.is_number())
            c.components.push_back(v.number);
        else if (v.is_name())
            c.pattern_name = v.text;
    }
}

// Applies one operator's effect on the tracked state.
void apply_state(GStateSnapshot& st, std::vector<GStateSnapshot>& stack, const Op& op,
                 const SegmentContext& ctx)
{
    double n[6];
    switch (op.code) {
    case op::q:
        stack.push_back(st);
        break;
    case op::Q:
        // A Q without a matching q is ignored. The snapshot also holds clip_id, so restoring it
        // brings back the clip in force at the q.
        if (!stack.empty()) {
            st = std::move(stack.back());
            stack.pop_back();
        }
        break;
    case op::cm:
        // The new matrix goes on the left, so it acts on coordinates before the CTM already in
        // force.
        if (last_numbers(op, 6, n))
            st.ctm = multiply({n[0], n[1], n[2], n[3], n[4], n[5]}, st.ctm);
        break;
    case op::w:
        if (last_numbers(op, 1, n))
            st.line_width = n[0];
        break;
    case op::M:
        if (last_numbers(op, 1, n))
            st.miter_limit = n[0];
        break;
    case op::J:
        if (last_numbers(op, 1, n))
            st.line_cap = to_int(n[0]);
        break;
    case op::j:
        if (last_numbers(op, 1, n))
            st.line_join = to_int(n[0]);
        break;
    case op::d: {
        const auto& v = op.operands;
        if (v.size() >= 2 && v[v.size() - 2].is_array() && v.back().is_number()) {
            const auto& items = v[v.size() - 2].elements;
            // Only numeric entries count towards the limit. An array above it is dropped as a
            // whole, and the previous dash and phase stay.
            if (static_cast<size_t>(std::count_if(items.begin(), items.end(), [](const Operand& e) {
                    return e.is_number();
                })) > kMaxDashEntries)
                break;
            st.dash.clear();
            for (const Operand& e : items)
                if (e.is_number())
                    st.dash.push_back(e.number);
            st.dash_phase = v.back().number;
        }
        break;
    }
    case op::gs: {
        const Operand* name = last_operand(op);
        if (tracked_name(name)) {
            st.ext_gstate = name->text;
            // The callbacks get the addresses of the live values, so whatever they don't write
            // keeps its current setting.
            if (ctx.extgstate)
                ctx.extgstate(name->text, &st.fill_alpha, &st.stroke_alpha, &st.blend_mode);
            if (ctx.soft_mask)
                ctx.soft_mask(name->text, &st.soft_mask);
        }
        break;
    }
    case op::CS:
    case op::cs: {
        const Operand* name = last_operand(op);
        // Throughout these colour cases the upper-case operator sets the stroke colour and the
        // lower-case one the fill.
        if (tracked_name(name))
            set_space(op.code == op::CS ? st.stroke : st.fill, name->text, ctx);
        break;
    }
    case op::SC:
    case op::SCN:
        set_components(st.stroke, op);
        break;
    case op::sc:
    case op::scn:
        set_components(st.fill, op);
        break;
    case op::G:
    case op::g:
        if (last_numbers(op, 1, n))
            set_device(op.code == op::G ? st.stroke : st.fill, CsSpace::DeviceGray, {n[0]});
        break;
    case op::RG:
    case op::rg:
        if (last_numbers(op, 3, n))
            set_device(op.code == op::RG ? st.stroke : st.fill, CsSpace::DeviceRGB,
                       {n[0], n[1], n[2]});
        break;
    case op::K:
    case op::k:
        if (last_numbers(op, 4, n))
            set_device(op.code == op::K ? st.stroke : st.fill, CsSpace::DeviceCMYK,
                       {n[0], n[1], n[2], n[3]});
        break;
    case op::Tc:
        if (last_numbers(op, 1, n))
            st.char_spacing = n[0];
        break;
    case op::Tw:
        if (last_numbers(op, 1, n))
            st.word_spacing = n[0];
        break;
    case op::Tz:
        if (last_numbers(op, 1, n))
            st.horizontal_scale = n[0];
        break;
    case op::TL:
        if (last_numbers(op, 1, n))
            st.leading = n[0];
        break;
    // "0 -14 TD" sets a leading of 14. Only the leading is handled here; text_object makes the
    // move itself.
    case op::TD:
        // Readers take the leading from TD wherever it stands.
        if (last_numbers(op, 2, n))
            st.leading = -n[1];
        break;
    case op::Ts:
        if (last_numbers(op, 1, n))
            st.rise = n[0];
        break;
    case op::dquote: {
        // aw ac string ": the spacings stay set after the line is shown.
        const auto& v = op.operands;
        if (v.size() >= 3 && v[v.size() - 3].is_number() && v[v.size() - 2].is_number()) {
            st.word_spacing = v[v.size() - 3].number;
            st.char_spacing = v[v.size() - 2].number;
        }
        break;
    }
    case op::Tr:
        if (last_numbers(op, 1, n))
            st.render_mode = to_int(n[0]);
        break;
    case op::Tf: {
        const auto& v = op.operands;
        // Font and size change together or not at all, so a malformed Tf can't pair a new name
        // with an old size.
        if (v.size() >= 2 && tracked_name(&v[v.size() - 2]) && v.back().is_number()) {
            st.font_name = v[v.size() - 2].text;
            st.font_size = v.back().number;
        }
        break;
    }
    default:
        break;
    }
}

// A growing box. Until has is true the zeros in b are no point, which is why the first add
// overwrites them instead of taking a minimum with the origin.
struct BoxAcc {
    bool has = false;
    Bounds b{0, 0, 0, 0};

    void add(double x, double y)
    {
        if (!has) {
            b = {x, y, x, y};
            has = true;
            return;
        }
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
    }
    // One axis only, once the box holds a point.
    void add_x(double x)
    {
        b[0] = std::min(b[0], x);
        b[2] = std::max(b[2], x);
    }
    void add_y(double y)
    {
        b[1] = std::min(b[1], y);
        b[3] = std::max(b[3], y);
    }
    void add_mapped(const Matrix& m, double x, double y)
    {
        double ox, oy;
        map_point(m, x, y, ox, oy);
        add(ox, oy);
    }
};

// Both range tests depend on the operator codes being numbered without a break, from m to h and
// from S to n. A code inserted into either range would be taken for a path operator.
bool is_construction(int32_t code) { return code >= op::m && code <= op::h; }
bool is_painting(int32_t code) { return code >= op::S && code <= op::n; }

// Extrema of one axis of a cubic through p0..p3, added by `add`.
template <class Add>
void cubic_axis_extrema(double p0, double p1, double p2, double p3, Add add)
{
    // a, b and c are the coefficients of the curve's derivative divided by 3, so its roots are the
    // turning points. For 0, 1, 1, 0 they are 0, -2 and 1: the linear branch finds t = 0.5 and
    // adds 0.75, whereas the control points would suggest 1.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    auto at = [&](double t) {
        const double u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    auto root = [&](double t) {
        // Roots outside the open interval belong to the curve's extension; the caller adds the end
        // points itself.
        if (t > 0 && t < 1)
            add(at(t));
    };
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12)
            root(-c / b);
        return;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0)
        return;
    const double s = std::sqrt(disc);
    root((-b + s) / (2 * a));
    root((-b - s) / (2 * a));
}

// Bounds of the path construction in ops [first, end) under the CTM.
BoxAcc path_bounds(const std::vector<Op>& ops, int32_t first, int32_t end, const Matrix& ctm)
{
    BoxAcc box;
    bool have_current = false;
    double cx = 0, cy = 0;
    double n[6];
    for (int32_t i = first; i < end; ++i) {
        const Op& op = ops[static_cast<size_t>(i)];
        switch (op.code) {
        case op::m:
            if (last_numbers(op, 2, n)) {
                box.add_mapped(ctm, n[0], n[1]);
                cx = n[0];
                cy = n[1];
                have_current = true;
            }
            break;
        case op::l:
            if (last_numbers(op, 2, n)) {
                box.add_mapped(ctm, n[0], n[1]);
                if (have_current) {
                    cx = n[0];
                    cy = n[1];
                }
            }
            break;
        case op::c:
        case op::v:
        case op::y: {
            const size_t k = op.code == op::c ? 6 : 4;
            // A curve needs a start point, so one that comes before any m or re adds nothing.
            if (!have_current || !last_numbers(op, k, n))
                break;
            double px[4], py[4];
            px[0] = cx;
            py[0] = cy;
            if (op.code == op::c) {
                px[1] = n[0], py[1] = n[1], px[2] = n[2], py[2] = n[3], px[3] = n[4], py[3] = n[5];
            } else if (op.code == op::v) {
                // v uses the current point as its first control point, and y below uses its end
                // point as the second.
                px[1] = cx, py[1] = cy, px[2] = n[0], py[2] = n[1], px[3] = n[2], py[3] = n[3];
            } else {
                px[1] = n[0], py[1] = n[1], px[2] = n[2], py[2] = n[3], px[3] = n[2], py[3] = n[3];
            }
            // The points are mapped before the extrema are sought, because under a rotation the
            // turning points along the output axes differ from those along the path's own axes.
            double mx[4], my[4];
            for (int k2 = 0; k2 < 4; ++k2)
                map_point(ctm, px[k2], py[k2], mx[k2], my[k2]);
            // The end points go in first: add_x and add_y widen an existing box and would
            // otherwise start from the zeros.
            box.add(mx[0], my[0]);
            box.add(mx[3], my[3]);
            cubic_axis_extrema(mx[0], mx[1], mx[2], mx[3], [&](double x) { box.add_x(x); });
            cubic_axis_extrema(my[0], my[1], my[2], my[3], [&](double y) { box.add_y(y); });
            cx = px[3];
            cy = py[3];
            break;
        }
        case op::re:
            if (last_numbers(op, 4, n)) {
                // All four corners are needed, since a rotating CTM or a negative width or height
                // can make any of them the extreme one.
                box.add_mapped(ctm, n[0], n[1]);
                box.add_mapped(ctm, n[0] + n[2], n[1]);
                box.add_mapped(ctm, n[0], n[1] + n[3]);
                box.add_mapped(ctm, n[0] + n[2], n[1] + n[3]);
                cx = n[0];
                cy = n[1];
                have_current = true;
            }
            break;
        default:
            break;
        }
    }
    return box;
}

// Holds the state of one pass over one list. Invariant: an open path (pending_) and an open state
// run (run_start_) never exist together, because begin_path flushes the run and run ends the path
// before it starts a new run.
class Segmenter {
public:
    Segmenter(const ContentList& list, const SegmentContext& ctx)
        : ops_(list.ops), ctx_(ctx), st_(ctx.initial_state)
    {
    }

    Segmentation run()
    {
        const int32_t count = static_cast<int32_t>(ops_.size());
        out_.op_count = count;
        // Content rarely has more than one object for every two operators;
        // growing past that is the exception.
        out_.objects.reserve(ops_.size() / 2 + 8);
        for (int32_t i = 0; i < count; ++i) {
            const Op& op = ops_[static_cast<size_t>(i)];
            if (op.code == op::unknown)
                ++out_.unknown_ops;
            if (is_construction(op.code) || op.code == op::W || op.code == op::W_star) {
                begin_path(i);
                if (op.code == op::W)
                    clip_w_ = true;
                else if (op.code == op::W_star)
                    clip_wstar_ = true;
                continue;
            }
            if (is_painting(op.code)) {
                // A painting operator with no open path starts one here, so it still becomes an
                // object of its own, without bounds.
                begin_path(i);
                paint_path(i);
                continue;
            }
            // Any other operator cuts an open path short. "0 0 m 9 0 l 2 w S" gives an unpainted
            // Path for the first two operators, a state run for w and a Path holding only S.
            if (pending_ >= 0)
                end_open_path(i);
            switch (op.code) {
            case op::BT:
                // text_object answers the index after the text object; the loop's own increment
                // makes up for the 1 taken off.
                i = text_object(i) - 1;
                break;
            case op::Do:
                do_object(i);
                break;
            case op::BI:
                flush_run(i);
                {
                    CObj& o = emit(kind::InlineImage, i, i + 1);
                    set_unit_square(o);
                }
                break;
            case op::sh: {
                flush_run(i);
                CObj& o = emit(kind::Shading, i, i + 1);
                const Operand* name = last_operand(op);
                if (name && name->is_name())
                    o.name = name->text;
                break;
            }
            case op::MP:
            case op::DP:
            case op::BMC:
            case op::BDC:
            case op::EMC: {
                // Flushing comes before emit here and in the other cases, so that objects stay in
                // operator order.
                flush_run(i);
                marked_content(op, i);
                CObj& o = emit(kind::MarkedContentBoundary, i, i + 1);
                if (!op.operands.empty() && op.operands.front().is_name())
                    o.name = op.operands.front().text;
                break;
            }
            default:
                // Everything else, q, Q and cm included, joins the current run. The run is emitted
                // when it ends, so its object carries the state after its last operator.
                if (run_start_ < 0)
                    run_start_ = i;
                apply_state(st_, stack_, op, ctx_);
                break;
            }
        }
        if (pending_ >= 0)
            end_open_path(count);
        flush_run(count);
        // A sequence still open at the end has no EMC, and its span keeps the end it was created
        // with.
        if (!open_.empty())
            out_.mc_balanced = false;
        // Moves the result out and leaves the segmenter spent, so run is called once per instance.
        return std::move(out_);
    }

private:
    // The key is the prefix, a slash and the object's index, so it depends on position: one more
    // object earlier in the list changes the keys after it. The returned reference is good only
    // until the next emit, which may reallocate the vector.
    CObj& emit(uint32_t k, int32_t first, int32_t end)
    {
        std::string key = ctx_.prefix;
        key += '/';
        key += std::to_string(out_.objects.size());
        // The state is copied straight in (no default state built first).
        out_.objects.emplace_back(k, first, end, st_, std::move(key));
        return out_.objects.back();
    }

    void flush_run(int32_t i)
    {
        if (run_start_ < 0)
            return;
        emit(kind::GStateRun, run_start_, i);
        run_start_ = -1;
    }

    void begin_path(int32_t i)
    {
        if (pending_ >= 0)
            return;
        flush_run(i);
        pending_ = i;
    }

    void set_bounds(CObj& o, const BoxAcc& box)
    {
        o.has_bounds = box.has;
        if (box.has)
            o.bounds = box.b;
    }

    void paint_path(int32_t i)
    {
        const int32_t code = ops_[static_cast<size_t>(i)].code;
        const bool clip = clip_w_ || clip_wstar_;
        const bool even_odd = clip_wstar_;
        // Only a clip ended by n becomes a ClipChange. A path that clips and also paints stays a
        // Path with clips set.
        CObj& o = emit(clip && code == op::n ? kind::ClipChange : kind::Path, pending_, i + 1);
        o.paint_op = code;
        o.clips = clip;
        o.clip_even_odd = even_odd;
        o.bounds_exact = true;
        // One CTM serves for the whole path, because a cm between its operators would have ended
        // it.
        BoxAcc box = path_bounds(ops_, pending_, i + 1, st_.ctm);
        set_bounds(o, box);
        if (o.has_bounds && paint_strokes(code)) {
            // Half the line lies outside the outline. A width of 2 under a scale of 3 grows each
            // side by 2 * 0.5 * 3 = 3.
            const double grow = st_.line_width * 0.5 * max_stretch(st_.ctm);
            o.bounds[0] -= grow;
            o.bounds[1] -= grow;
            o.bounds[2] += grow;
            o.bounds[3] += grow;
        }
        // The new clip is set after emit, so this object still carries the clip it was painted
        // under and only later ones see the new id. Ids are the index in clips plus 1, and parent
        // links back to the clip in force before.
        if (clip) {
            ClipEntry c;
            c.id = static_cast<int32_t>(out_.clips.size()) + 1;
            c.parent = st_.clip_id;
            c.object = static_cast<int32_t>(out_.objects.size()) - 1;
            c.even_odd = even_odd;
            out_.clips.push_back(c);
            st_.clip_id = c.id;
        }
        pending_ = -1;
        clip_w_ = clip_wstar_ = false;
    }

    // A path without a painting operator, ended by operator i.
    void end_open_path(int32_t i)
    {
        CObj& o = emit(kind::Path, pending_, i);
        o.paint_op = op::n;
        o.bounds_exact = true;
        set_bounds(o, path_bounds(ops_, pending_, i, st_.ctm));
        pending_ = -1;
        // A W or W* seen in an unpainted path is dropped with it and adds no clip entry.
        clip_w_ = clip_wstar_ = false;
    }

    void set_unit_square(CObj& o)
    {
        // An image fills the unit square of its user space, so the CTM alone places it. With 100 0
        // 0 50 20 30 cm from an identity CTM the box is 20, 30 to 120, 80.
        BoxAcc box;
        box.add_mapped(st_.ctm, 0, 0);
        box.add_mapped(st_.ctm, 1, 0);
        box.add_mapped(st_.ctm, 0, 1);
        box.add_mapped(st_.ctm, 1, 1);
        set_bounds(o, box);
        o.bounds_exact = true;
    }

    void do_object(int32_t i)
    {
        flush_run(i);
        const Operand* name_op = last_operand(ops_[static_cast<size_t>(i)]);
        std::string name = name_op && name_op->is_name() ? name_op->text : std::string();
        XObjInfo info;
        if (ctx_.xobject && !name.empty())
            info = ctx_.xobject(name);
        // Kind 0 is handled as an image and 1 as a form. Any other value still yields a FormRef,
        // but without bounds, and is counted as unresolved.
        if (info.kind == 0) {
            CObj& o = emit(kind::ImageXObject, i, i + 1);
            o.name = name;
            set_unit_square(o);
            return;
        }
        CObj& o = emit(kind::FormRef, i, i + 1);
        o.name = name;
        if (info.kind == 1) {
            if (info.has_bbox) {
                // The form's own matrix acts first and then the CTM at the Do operator.
                const Matrix m = multiply(info.matrix, st_.ctm);
                BoxAcc box;
                box.add_mapped(m, info.bbox[0], info.bbox[1]);
                box.add_mapped(m, info.bbox[2], info.bbox[1]);
                box.add_mapped(m, info.bbox[0], info.bbox[3]);
                box.add_mapped(m, info.bbox[2], info.bbox[3]);
                set_bounds(o, box);
                o.bounds_exact = true;
            }
            return;
        }
        ++out_.unresolved_xobjects;
    }

    // Spans are recorded in operator indices. open_ holds positions in out_.spans, not pointers,
    // as that vector may move while it grows. Both loops share the list, so a sequence opened
    // inside a text object may be closed outside it.
    void marked_content(const Op& op, int32_t i)
    {
        if (op.code == op::BMC || op.code == op::BDC) {
            McSpan s;
            s.begin = i;
            s.depth = static_cast<int32_t>(open_.size());
            open_.push_back(static_cast<int32_t>(out_.spans.size()));
            out_.spans.push_back(s);
        } else if (op.code == op::EMC) {
            if (open_.empty()) {
                out_.mc_balanced = false;
            } else {
                out_.spans[static_cast<size_t>(open_.back())].end = i;
                open_.pop_back();
            }
        }
    }

    // T*, and the line move of ' and ": down by the leading.
    void next_line(Matrix& tm, Matrix& tlm) const
    {
        // Starts from the line matrix, not the text matrix, so the move is measured from the start
        // of the line.
        tlm = multiply({1, 0, 0, 1, 0, -st_.leading}, tlm);
        tm = tlm;
    }

    // The text object starting at BT operator i; answers its end.
    int32_t text_object(int32_t i)
    {
        flush_run(i);
        const int32_t count = static_cast<int32_t>(ops_.size());
        // Both matrices start afresh at each BT, whereas font, spacing and leading live in st_ and
        // carry over from one text object to the next.
        Matrix tm = kIdentity, tlm = kIdentity;
        BoxAcc box;
        double pad = -1;
        int32_t j = i + 1;
        for (; j < count; ++j) {
            const Op& op = ops_[static_cast<size_t>(j)];
            if (op.code == op::unknown)
                ++out_.unknown_ops;
            if (op.code == op::ET)
                break;
            // Must run before the switch: the line moves and the show operators below read the
            // leading, rise and font size from st_.
            apply_state(st_, stack_, op, ctx_);
            double n[6];
            switch (op.code) {
            case op::Tm:
                if (last_numbers(op, 6, n))
                    tm = tlm = {n[0], n[1], n[2], n[3], n[4], n[5]};
                break;
            case op::Td:
            case op::TD:
                if (last_numbers(op, 2, n)) {
                    tlm = multiply({1, 0, 0, 1, n[0], n[1]}, tlm);
                    tm = tlm;
                }
                break;
            case op::T_star:
                next_line(tm, tlm);
                break;
            case op::Tj:
            case op::TJ:
            case op::quote:
            case op::dquote: {
                if (op.code == op::quote || op.code == op::dquote)
                    next_line(tm, tlm);
                // Only the origin of each show operator is taken. Glyph widths are not measured
                // and tm does not advance, so the box is an estimate and bounds_exact is not set
                // for text.
                box.add_mapped(multiply(tm, st_.ctm), 0, st_.rise);
                const double size = std::fabs(st_.font_size);
                // The margin is about one font size on the page: size 12 with an unscaled text
                // matrix and a CTM scale of 2 gives 24. Text turned by 90 degrees has zeros in
                // tm[0] and tm[3], so the plain font size is used instead.
                double cand = max_stretch(st_.ctm) * size * std::max(std::fabs(tm[0]), std::fabs(tm[3]));
                if (!(cand > 0))
                    cand = size;
                pad = std::max(pad, cand);
                break;
            }
            case op::BMC:
            case op::BDC:
            case op::EMC:
                marked_content(op, j);
                break;
            default:
                break;
            }
        }
        // The range includes the ET; without one the text object runs to the end of the list.
        const int32_t end = j < count ? j + 1 : count;
        CObj& o = emit(kind::Text, i, end);
        if (box.has) {
            // One margin, the largest found and at least 1, is used on all sides.
            const double g = std::max(pad, 1.0);
            o.bounds = {box.b[0] - g, box.b[1] - g, box.b[2] + g, box.b[3] + g};
            o.has_bounds = true;
        }
        return end;
    }

    // The list and the context are held by reference and must outlive the segmenter; the initial
    // state is copied.
    const std::vector<Op>& ops_;
    const SegmentContext& ctx_;
    GStateSnapshot st_;
    std::vector<GStateSnapshot> stack_;
    int32_t pending_ = -1;
    bool clip_w_ = false;
    bool clip_wstar_ = false;
    int32_t run_start_ = -1;
    std::vector<int32_t> open_;
    Segmentation out_;
};

}  // namespace

Segmentation segment(const ContentList& list, const SegmentContext& context)
{
    return Segmenter(list, context).run();
}

}  // namespace pdfc
