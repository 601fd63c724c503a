/*
 * Turns PDF pages into SVG text, one group per page. A page is parsed and cut into objects, its
 * text is captured and its form uses are counted; then the objects are written in paint order as
 * live paths, live text or glyph outlines, or as links to pictures ("baked") where SVG cannot
 * express them. Clip definitions collect in defs_ beside the page text, and page_text hands both
 * out before end_page clears the state of the page. The counts and text records must exist before
 * export_objects runs, because it decides from them. A page that fails midway is cut back to its
 * white rectangle, with a picture of the whole page where its text grew too large.
 */
#include "pdf/project/projector.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "pdf/colour/display_converter.h"
#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/project/display.h"
#include "pdf/project/font_census.h"
#include "pdf/project/links.h"
#include "pdf/project/svg_text.h"
#include "pdf/render/render.h"

namespace pdfp {

namespace {

// Thrown inside a page projection whose text passes kMaxPageTextBytes.
struct PageTooLarge {};

// Form uses counted per page, at most: a hostile page cannot make the count
// run long (the forms beyond it are simply not counted).
constexpr int64_t kMaxFormVisits = 1 << 20;
// Content at depths 0 to 8 is counted, the page itself being depth 0; forms nested deeper are left
// out of the counts.
constexpr int kMaxFormCountDepth = 8;

// Ranges are half open, and the early break relies on them being sorted by their first index: once
// a range starts behind the index, no later one can hold it.
bool in_damaged(const pdfc::ContentList& content, int32_t index)
{
    for (const pdfc::DamagedRange& r : content.damaged) {
        if (r.first > index)
            break;
        if (index < r.end)
            return true;
    }
    return false;
}

// The word goes into the node id of a baked object, as in "pdfaux:image:p0/3". It is separate from
// the name that cobj_kind_name gives for data-pdf-kind.
const char* kind_word(uint32_t kind)
{
    switch (kind) {
    case pdfc::kind::Path:
        return "path";
    case pdfc::kind::Text:
        return "text";
    case pdfc::kind::ImageXObject:
        return "image";
    case pdfc::kind::FormRef:
        return "form";
    case pdfc::kind::InlineImage:
        return "inlineimage";
    case pdfc::kind::Shading:
        return "shading";
    default:
        return "object";
    }
}

// Makes a key fit for an id that is referred to by url(#...): "p0/7" becomes "p0_7", and the clip
// made from it "pdfclip_p0_7".
std::string clip_id_fragment(const std::string& key)
{
    std::string s = key;
    std::replace(s.begin(), s.end(), '/', '_');
    return s;
}

// The number after the first "/" of a key; -1 without one.
int32_t key_index(const std::string& key)
{
    // Meant for page-level keys: "p3/12" gives 12. A key inside a form has a form part after the
    // first slash, as in "p0/f12_0/3", and reads as 0; write_baked asks for the index only when it
    // is given the page's segmentation.
    const size_t slash = key.find('/');
    if (slash == std::string::npos)
        return -1;
    int64_t n = 0;
    for (size_t i = slash + 1; i < key.size() && key[i] >= '0' && key[i] <= '9' && n < (1 << 30); ++i)
        n = n * 10 + (key[i] - '0');
    return static_cast<int32_t>(n);
}

// The XObject name a FormRef draws: the last operand of its Do, when a name.
const pdfc::Operand* form_name(const pdfc::ContentList& content, const pdfc::CObj& o)
{
    // The object's first operator is taken as its Do. An index outside the list or a Do without
    // operands gives null, which form_inlinable treats as not inlinable and export_objects as an
    // unresolved form.
    if (o.first < 0 || static_cast<size_t>(o.first) >= content.ops.size())
        return nullptr;
    const pdfc::Op& op = content.ops[static_cast<size_t>(o.first)];
    if (op.operands.empty())
        return nullptr;
    return &op.operands.back();
}

bool is_pattern(const pdfc::ColorState& c) { return c.space == pdfc::CsSpace::Pattern; }

// Whether the fill (colour, colour space or graphics state) changes after the
// first text shown in [first, end): the object's final state then does not
// say how all of its glyphs are filled.
bool fill_changes_within_text(const pdfc::ContentList& content, int32_t first, int32_t end)
{
    // A change before the first shown text is harmless, since the final state then still holds for
    // the glyphs: "rg Tj" is false, "Tj rg Tj" is true. A change after the last shown text also
    // counts, which costs a baked object but no wrong colour. The gs operator is included because
    // it can change the fill opacity.
    bool shown = false;
    end = std::min<int32_t>(end, static_cast<int32_t>(content.ops.size()));
    for (int32_t i = std::max(first, 0); i < end; ++i) {
        switch (content.ops[static_cast<size_t>(i)].code) {
        case pdfc::op::Tj:
        case pdfc::op::TJ:
        case pdfc::op::quote:
        case pdfc::op::dquote:
            shown = true;
            break;
        case pdfc::op::g:
        case pdfc::op::rg:
        case pdfc::op::k:
        case pdfc::op::cs:
        case pdfc::op::sc:
        case pdfc::op::scn:
        case pdfc::op::gs:
            if (shown)
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

std::string hex_of_packed(uint32_t packed)
{
    // Red sits in the lowest byte, so 0x0000ff is pure red.
    return hex_color((packed & 255) / 255.0, ((packed >> 8) & 255) / 255.0, ((packed >> 16) & 255) / 255.0);
}

std::string cmyk_color(double c, double m, double y, double k)
{
    // CMYK goes through the colour converter of the projection instead of a plain formula;
    // paint_color uses this both for DeviceCMYK and for ICC colours with four components.
    colr::ColorSpec spec;
    spec.kind = colr::ColorKind::DeviceCMYK;
    spec.components = {c, m, y, k};
    return hex_of_packed(colr::projection_converter().to_display_rgb(spec, 0));
}

std::string blend_style(const pdfc::GStateSnapshot& st)
{
    // Normal and Compatible need no style, as that is how SVG paints by default. A mode for which
    // css_blend_mode has no name is left out too, so the object is then painted normally.
    if (st.blend_mode == "/Normal" || st.blend_mode == "/Compatible")
        return {};
    const std::string css = css_blend_mode(st.blend_mode);
    return css.empty() ? std::string() : "mix-blend-mode:" + css;
}

void quad_as_cubic(std::string& out, gfx::Point p0, gfx::Point p1, gfx::Point p2)
{
    // Raises the degree without changing the curve: the cubic's control points lie two thirds of
    // the way from each end to p1. For (0,0), (3,3), (6,0) they are (2,2) and (4,2). The sums run
    // in double and are narrowed to float last.
    const float v[6] = {static_cast<float>(p0.x + 2.0 / 3.0 * (p1.x - p0.x)),
                        static_cast<float>(p0.y + 2.0 / 3.0 * (p1.y - p0.y)),
                        static_cast<float>(p2.x + 2.0 / 3.0 * (p1.x - p2.x)),
                        static_cast<float>(p2.y + 2.0 / 3.0 * (p1.y - p2.y)),
                        static_cast<float>(p2.x),
                        static_cast<float>(p2.y)};
    append_outline_cubic(out, v);
}

void outline_point(std::string& out, const char* command, gfx::Point p)
{
    // The blank goes before the command, so the path data does not begin with one.
    if (!out.empty())
        out += ' ';
    out += command;
    out += ' ';
    append_outline_number(out, static_cast<float>(p.x));
    out += ' ';
    append_outline_number(out, static_cast<float>(p.y));
}

}  // namespace

std::vector<TextGroup> page_text_groups(pdfm::Doc&, int32_t, const pdfc::Segmentation&) { return {}; }

std::string outline_path_data(const gfx::Path& path)
{
    std::string d;
    // An estimate of 24 bytes a point that saves regrowth on long outlines; the string still grows
    // when it is too small.
    d.reserve(static_cast<size_t>(path.countPoints()) * 24 + 16);
    gfx::Path::Iter it(path);
    gfx::Verb verb;
    gfx::Point pts[4];
    double w = 1;
    // For lines and curves pts[0] is the point the segment starts from, so their own points begin
    // at pts[1]. For a move pts[0] is the target.
    while (it.next(&verb, pts, &w)) {
        switch (verb) {
        case gfx::Verb::Move:
            outline_point(d, "M", pts[0]);
            break;
        case gfx::Verb::Line:
            outline_point(d, "L", pts[1]);
            break;
        case gfx::Verb::Quad:
            quad_as_cubic(d, pts[0], pts[1], pts[2]);
            break;
        case gfx::Verb::Conic: {
            // Halved at t = 1/2 into two conics whose control points serve as
            // quadratics.
            const double s = 1 / (1 + w);
            // With weight 1 the conic is a plain quadratic, s is 0.5, and a and b are the
            // midpoints of its two sides, so the split is exact. For other weights the two
            // quadratics approximate the arc, and they still meet at mid.
            const gfx::Point a{(pts[0].x + w * pts[1].x) * s, (pts[0].y + w * pts[1].y) * s};
            const gfx::Point b{(w * pts[1].x + pts[2].x) * s, (w * pts[1].y + pts[2].y) * s};
            const gfx::Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            quad_as_cubic(d, pts[0], a, mid);
            quad_as_cubic(d, mid, b, pts[2]);
            break;
        }
        case gfx::Verb::Cubic: {
            const float v[6] = {static_cast<float>(pts[1].x), static_cast<float>(pts[1].y),
                                static_cast<float>(pts[2].x), static_cast<float>(pts[2].y),
                                static_cast<float>(pts[3].x), static_cast<float>(pts[3].y)};
            append_outline_cubic(d, v);
            break;
        }
        case gfx::Verb::Close:
            if (!d.empty())
                d += ' ';
            d += 'Z';
            break;
        }
    }
    return d;
}

std::string page_group_start(int32_t page_id, double x, double y, const pdfc::Matrix& display)
{
    // Writes the opening tag alone; project_page closes it. The translation puts the page at its
    // place in the layout, so what is inside uses coordinates relative to the page. The six
    // numbers of data-pdf-pagem are the matrix from PDF user space to those coordinates.
    std::string s = "  <g";
    put_attr(s, "class", "vxm-pdf-page");
    put_attr(s, "data-pdf-page", "p" + std::to_string(page_id));
    put_attr(s, "transform", "translate(" + fmt_num(x) + ", " + fmt_num(y) + ")");
    std::string m;
    for (size_t i = 0; i < 6; ++i) {
        if (i)
            m += ' ';
        m += fmt_num(display[i]);
    }
    put_attr(s, "data-pdf-pagem", m);
    s += ">\n";
    return s;
}

Projector::Projector(pdfm::Doc& doc, int object_token, int32_t layout_mode, int64_t grid_columns, int page_token)
    : doc_(doc), token_(object_token), page_token_(page_token), layout_mode_(layout_mode),
      grid_columns_(grid_columns)
{
}

void Projector::begin_page(const PageBand& band)
{
    // The band's size is a fallback: when the page has a row, the row's display size replaces it.
    // render_object_image measures the page the same way, so the rectangles written here match the
    // pictures drawn for them later.
    page_id_ = band.page_id;
    page_name_ = "p" + std::to_string(band.page_id);
    width_ = band.page.width;
    height_ = band.page.height;
    if (band.page_id >= 0 && static_cast<size_t>(band.page_id) < doc_.rows.size())
        pdfm::display_size(doc_.rows[static_cast<size_t>(band.page_id)], &width_, &height_);
    display_ = pdfm::page_display_matrix(doc_, band.page_id);
    open_clips_.clear();
    // The baked list is cleared here and not in end_page, so it can still be read after a page is
    // done, until the next one begins.
    baked_.clear();
}

void Projector::end_page()
{
    // Drops what belongs to one page, decoded forms included. The colour cache and the hidden
    // groups are not touched and serve the next page too. Run it only after defs_ has been copied
    // out, as page_text does.
    defs_.clear();
    defined_.clear();
    forms_.clear();
    records_.clear();
    open_clips_.clear();
    scope_.reset();
}

void Projector::check_size(const std::string& out) const
{
    // Counts from page_start_, so text of earlier pages in the same string does not count against
    // this one. The test runs between objects, so a page can pass the limit by the text of one
    // object before it is stopped.
    if (out.size() - page_start_ + defs_.size() > kMaxPageTextBytes)
        throw PageTooLarge{};
}

void Projector::project_page(const PageBand& band, std::string& out, bool full)
{
    // Writes the page group and its white rectangle whatever happens, then the content when `full`
    // is set. Content that does not parse, or grows too large, is replaced by a picture of the
    // page; another standard exception leaves the bare rectangle. The closing tag is written on
    // these paths too, so the text stays well formed.
    begin_page(band);
    page_start_ = out.size();
    out += page_group_start(band.page_id, band.page.x, band.page.y, display_);
    out += "    <rect";
    put_attr(out, "x", "0");
    put_attr(out, "y", "0");
    put_attr(out, "width", fmt_num(band.page.width));
    put_attr(out, "height", fmt_num(band.page.height));
    put_attr(out, "fill", "#ffffff");
    put_attr(out, "stroke", "none");
    put_attr(out, "data-vxm-locked", "true");
    out += "/>\n";
    // The point to fall back to: cutting here keeps the group's opening tag and the rectangle.
    const size_t after_rect = out.size();
    if (full && !pdfm::parse_page(doc_, band.page_id)) {
        // What reads of a page whose content does not parse is what the
        // renderer draws of it.
        write_page_picture(band, out);
    } else if (full) {
        // Keeps the content alive whatever a trim does to the row meanwhile.
        const std::shared_ptr<pdfc::ContentList> content = doc_.rows[static_cast<size_t>(band.page_id)].content;
        // Undoes a half-written page. The open clips are forgotten without writing closing tags,
        // because the cut removed their opening tags as well. The definitions go too, since the
        // objects that referred to them are gone.
        auto drop = [&] {
            out.resize(after_rect);
            defs_.clear();
            defined_.clear();
            records_.clear();
            open_clips_.clear();
            baked_.clear();
        };
        try {
            std::shared_ptr<const ResScope> scope = page_scope(doc_.rows[static_cast<size_t>(band.page_id)]);
            // Must be set before prepare_live_text, because paint_color looks up named colour
            // spaces in scope_.
            scope_ = scope;
            const pdfc::Segmentation seg = pdfc::segment(*content, make_ctx(page_name_, scope, nullptr));
            records_.clear();
            outline_budget_hit_ = false;
            // The records have to be complete before export_objects, which leaves out a page-level
            // text object that has no record. Pages without text skip the cost of opening a
            // replayer.
            if (count_objects_of_kind(seg, pdfc::kind::Text) > 0)
                prepare_live_text(*content, seg);
            // The whole page is counted before anything is written: at the first use of a form the
            // exporter must already know whether a second one follows.
            FormUseCounts counts;
            std::set<QPDFObjGen> active;
            count_form_uses(*content, scope, counts, active, 0);
            active.clear();
            export_objects(*content, seg, scope, counts, {}, 0, active, out);
            // Closes the clip groups left open by the last object. Without this the annotations
            // would be clipped by it and the tags would not balance.
            sync_clip_groups({}, out);
            // Annotations come last because they lie on top of the page content.
            bake_annotations(out);
        } catch (const PageTooLarge&) {
            drop();
            write_page_picture(band, out);
        } catch (const std::exception&) {
            // A page that cannot be projected stays a placeholder.
            drop();
        }
    }
    out += "  </g>\n";
    scope_.reset();
}

void Projector::write_page_picture(const PageBand& band, std::string& out)
{
    // Without a page token there is no page source to link to, so the page shows only its white
    // rectangle.
    if (page_token_ <= 0)
        return;
    out += "    <g";
    put_attr(out, "class", "vxm-pdf-baked");
    put_attr(out, "data-pdf-kind", "Page");
    put_attr(out, "data-vxm-nid", "pdfaux:page:" + page_name_);
    put_attr(out, "data-vxm-locked", "true");
    out += ">\n      <image";
    // The link is turned into a picture by resolve_page_url when the page is drawn. The picture is
    // stretched over the whole band, so its own pixel size does not matter here.
    put_attr(out, "data-idml-link", page_url(page_token_, band.page_id));
    put_attr(out, "x", "0");
    put_attr(out, "y", "0");
    put_attr(out, "width", fmt_num(band.page.width));
    put_attr(out, "height", fmt_num(band.page.height));
    put_attr(out, "preserveAspectRatio", "none");
    out += "/>\n    </g>\n";
}

void Projector::page_text(const PageBand& band, bool full, std::string& text, std::string& definitions)
{
    // `text` is emptied first because project_page appends. The definitions are copied before
    // end_page clears them; swapping the two lines would hand out an empty string.
    text.clear();
    project_page(band, text, full);
    definitions = defs_;
    end_page();
}

pdfc::SegmentContext Projector::make_ctx(const std::string& name, const std::shared_ptr<const ResScope>& scope,
                                         const pdfc::GStateSnapshot* state)
{
    return make_scope_context(doc_, name, scope, state);
}

std::shared_ptr<const pdfc::ContentList> Projector::form_content(QPDFObjectHandle stream)
{
    // Failures are cached as well, so a form that cannot be decoded is tried once per page and not
    // at each use. A direct stream has no object number and would share the key (0, 0) with
    // others, so it is not stored and is decoded at each call.
    const QPDFObjGen key = stream.isIndirect() ? stream.getObjGen() : QPDFObjGen(0, 0);
    auto it = forms_.find(key);
    if (it != forms_.end())
        return it->second;
    std::shared_ptr<const pdfc::ContentList> parsed;
    try {
        auto bytes = std::make_shared<const std::string>(
            pdfm::decode_stream_bounded(stream, qpdf_dl_generalized, doc_.limits.max_decoded_stream));
        auto list = std::make_shared<pdfc::ContentList>(pdfc::parse_bytes(bytes));
        // A list that parsed with an error counts as no content, the same as a stream that could
        // not be decoded: callers see null in both cases.
        if (!list->error)
            parsed = std::move(list);
    } catch (const std::exception&) {
    }
    if (key.getObj() != 0)
        forms_[key] = parsed;
    return parsed;
}

void Projector::count_form_uses(const pdfc::ContentList& content, const std::shared_ptr<const ResScope>& scope,
                                FormUseCounts& counts, std::set<QPDFObjGen>& active, int depth)
{
    if (depth > kMaxFormCountDepth)
        return;
    // Starts from the uses already counted by the calling levels, so entering a nested form does
    // not start the limit afresh.
    int64_t visits = 0;
    for (const auto& [id, n] : counts)
        visits += n;
    for (const pdfc::Op& op : content.ops) {
        if (op.code != pdfc::op::Do || op.operands.empty() || !op.operands.back().is_name())
            continue;
        if (++visits > kMaxFormVisits)
            return;
        const pdfm::NameEntry* e = scope_lookup(scope.get(), &pdfm::PageNameTables::xobject, op.operands.back().text);
        if (!e)
            continue;
        QPDFObjectHandle x = e->object;
        try {
            if (!x.isStream())
                continue;
            QPDFObjectHandle subtype = x.getDict().getKey("/Subtype");
            if (!subtype.isName() || subtype.getName() != "/Form")
                continue;
        } catch (const std::exception&) {
            continue;
        }
        // Direct streams share the id (0, 0). Two different ones therefore count as one form used
        // twice, and both are baked.
        const QPDFObjGen id = x.isIndirect() ? x.getObjGen() : QPDFObjGen(0, 0);
        // A form met again is counted, not entered again: met twice it is
        // drawn as a picture whatever it holds, so its content needs no
        // second count (and a hostile page cannot multiply the walk).
        if (++counts[id] > 1 || active.count(id))
            continue;
        std::shared_ptr<const pdfc::ContentList> inner = form_content(x);
        if (!inner)
            continue;
        auto fscope = std::make_shared<ResScope>();
        fscope->parent = scope;
        try {
            // Resources that cannot be read do not end the count: the form's content is still
            // walked with what the scope holds.
            load_scope_resources(x.getDict().getKey("/Resources"), *fscope);
        } catch (const std::exception&) {
        }
        // `active` holds the forms on the path from the page to here, so a form is taken out again
        // once its content is done.
        active.insert(id);
        count_form_uses(*inner, fscope, counts, active, depth + 1);
        active.erase(id);
    }
}

std::vector<std::string> Projector::clip_ids_for(const pdfc::Segmentation& seg, const pdfc::ContentList& content,
                                                 int32_t clip_ref, bool* unexpressed)
{
    // Walks from the innermost clip to the outermost and returns the ids outermost first, the
    // order in which sync_clip_groups nests them. clip_ref counts from 1, and 0 means no clip: for
    // clip 3 with parent 1 the walk visits 3 then 1, and the result names 1 then 3.
    if (unexpressed)
        *unexpressed = false;
    std::vector<std::string> ids;
    int32_t r = clip_ref;
    // The step count ends the walk even if the parent links form a loop.
    for (size_t steps = 0; r > 0 && static_cast<size_t>(r) <= seg.clips.size() && steps <= seg.clips.size();
         ++steps) {
        const pdfc::ClipEntry& rec = seg.clips[static_cast<size_t>(r - 1)];
        if (rec.object < 0 || static_cast<size_t>(rec.object) >= seg.objects.size())
            break;
        const pdfc::CObj& path = seg.objects[static_cast<size_t>(rec.object)];
        if (path.kind == pdfc::kind::Text) {
            // A clip made of text has no path to write. It is skipped and reported, and the outer
            // clips are still collected; callers bake the object, since the ids alone would clip
            // too little.
            if (unexpressed)
                *unexpressed = true;
            r = rec.parent;
            continue;
        }
        std::string id = "pdfclip_" + clip_id_fragment(path.key);
        // The definition is written at the first use on the page; later objects with the same clip
        // just refer to it. defined_ and defs_ must therefore be cleared together.
        if (defined_.insert(id).second) {
            defs_ += "  <clipPath id=\"" + id + "\" clipPathUnits=\"userSpaceOnUse\">    <path";
            // The last argument asks for closing the path before painting. It is not needed here,
            // because SVG closes open subpaths by itself when it fills or clips.
            put_attr(defs_, "d", path_data_from_ops(content, path.first, path.end, false));
            // The path data stays in the path's own user space: a point goes through the matrix
            // that was current at the path first, then through the display matrix.
            put_attr(defs_, "transform", svg_matrix(affine_multiply(display_, path.state.ctm)));
            if (rec.even_odd)
                put_attr(defs_, "clip-rule", "evenodd");
            defs_ += "/></clipPath>\n";
        }
        ids.push_back(std::move(id));
        r = rec.parent;
    }
    std::reverse(ids.begin(), ids.end());
    return ids;
}

std::string Projector::bbox_clip_id(const std::string& form_key, const pdfc::Bounds& b,
                                    const pdfc::GStateSnapshot& inner)
{
    // The suffix keeps the id apart from the ids of clip paths, which have none.
    std::string id = "pdfclip_" + clip_id_fragment(form_key) + "_bbox";
    if (defined_.insert(id).second) {
        const std::string x0 = fmt_num(b[0]), y0 = fmt_num(b[1]), x1 = fmt_num(b[2]), y1 = fmt_num(b[3]);
        defs_ += "  <clipPath id=\"" + id + "\" clipPathUnits=\"userSpaceOnUse\">    <path";
        // The box is in form space and is written as a path under a matrix, so a rotated or skewed
        // form gets the right shape. The box 0, 0, 10, 20 gives "M 0 0 L 10 0 L 10 20 L 0 20 Z".
        // The state's matrix must already include the form's own.
        put_attr(defs_, "d",
                 "M " + x0 + " " + y0 + " L " + x1 + " " + y0 + " L " + x1 + " " + y1 + " L " + x0 + " " + y1 + " Z");
        put_attr(defs_, "transform", svg_matrix(affine_multiply(display_, inner.ctm)));
        defs_ += "/></clipPath>\n";
    }
    return id;
}

void Projector::sync_clip_groups(const std::vector<std::string>& wanted, std::string& out)
{
    // Keeps the groups that both lists share from the start, closes the rest from the inside out
    // and opens the new ones. With a, b, c open and a, d wanted, two groups are closed and d is
    // opened inside a. Neighbouring objects under the same clips thus share their groups. Nested
    // groups intersect, as PDF clips do. An empty list closes whatever is open.
    size_t same = 0;
    while (same < open_clips_.size() && same < wanted.size() && open_clips_[same] == wanted[same])
        ++same;
    for (size_t i = open_clips_.size(); i > same; --i)
        out += "    </g>\n";
    open_clips_.resize(same);
    for (size_t i = same; i < wanted.size(); ++i) {
        out += "    <g class=\"vxm-pdf-clip\" clip-path=\"url(#" + wanted[i] + ")\">\n";
        open_clips_.push_back(wanted[i]);
    }
}

void Projector::write_baked(const pdfc::CObj& o, const std::string& reason, const std::vector<std::string>& clips,
                            std::string& out, const pdfc::Segmentation* seg)
{
    sync_clip_groups(clips, out);
    // The whole page is the fallback rectangle, used when no segmentation is given or the object's
    // own rectangle cannot be found. render_object_image falls back the same way for page objects.
    DisplayRect rect{0, 0, width_, height_};
    if (seg) {
        std::optional<pdfc::Bounds> override_box;
        auto rec = records_.find(o.key);
        // For captured text the box of the real glyph outline is used. render_object_image does
        // the same from its own replay; if the two differed, the picture would be drawn stretched
        // or shifted.
        if (rec != records_.end() && rec->second.has_bounds)
            override_box = rec->second.bounds;
        if (std::optional<DisplayRect> r =
                object_display_rect(*seg, key_index(o.key), display_, override_box, width_, height_))
            rect = *r;
    }
    // The reason is kept in this list alone and does not appear in the markup.
    baked_.emplace_back(o.key, reason);
    out += "    <g";
    put_attr(out, "class", "vxm-pdf-baked");
    put_attr(out, "data-pdf-kind", pdfc::cobj_kind_name(o.kind));
    put_attr(out, "data-pdf-oid", o.key);
    put_attr(out, "data-vxm-nid", std::string("pdfaux:") + kind_word(o.kind) + ":" + o.key);
    put_attr(out, "data-vxm-locked", "true");
    // The picture is drawn over transparency: its blend mode applies when it
    // is laid on the page.
    const std::string style = blend_style(o.state);
    if (!style.empty())
        put_attr(out, "style", style);
    out += ">\n      <image";
    put_attr(out, "data-pdf-baked", o.key);
    // The key in the link is what the object source gets back, so it must name the object in the
    // page's segmentation.
    put_attr(out, "data-idml-link", object_url(token_, o.key));
    put_attr(out, "x", fmt_num(rect.x));
    put_attr(out, "y", fmt_num(rect.y));
    put_attr(out, "width", fmt_num(rect.width));
    put_attr(out, "height", fmt_num(rect.height));
    put_attr(out, "preserveAspectRatio", "none");
    out += "/>\n    </g>\n";
}

std::string Projector::paint_color(const pdfc::ColorState& paint, bool* fallback)
{
    // Tries three ways in turn: grey for a pattern, conversion through the named colour space in
    // scope_, then the family of the space. `fallback` reports when the result only stands in for
    // the real colour. Since scope_ is read, call this while the scope of the object's own content
    // is set.
    bool approx = false;
    std::string colour;
    const std::vector<double>& c = paint.components;
    // A missing component reads as 0.
    auto comp = [&](size_t i) { return i < c.size() ? c[i] : 0.0; };
    if (paint.space == pdfc::CsSpace::Pattern) {
        approx = true;
        colour = "#808080";
    }
    if (colour.empty() && !paint.space_name.empty() && scope_ && !c.empty()) {
        if (const pdfm::NameEntry* e = scope_lookup(scope_.get(), &pdfm::PageNameTables::colorspace, paint.space_name)) {
            std::string key;
            // Only an indirect colour space has an identity to cache under: object 12 generation 0
            // with the component 0.5 gives "12_0|0.5". A direct one is converted each time.
            if (object_of(e).isIndirect()) {
                const QPDFObjGen id = object_of(e).getObjGen();
                key = std::to_string(id.getObj()) + "_" + std::to_string(id.getGen());
                for (double v : c)
                    key += "|" + fmt_num(v);
                auto hit = colours_.find(key);
                if (hit != colours_.end())
                    colour = hit->second;
            }
            if (colour.empty() && doc_.qpdf) {
                float r = 0, g = 0, b = 0;
                bool ok = false;
                try {
                    ok = pdfi::convert_resource_color(*doc_.qpdf, e->object, c, &r, &g, &b);
                } catch (const std::exception&) {
                }
                // When the conversion fails the colour stays empty and nothing is cached, so the
                // switch below picks one from the family.
                if (ok) {
                    colour = hex_color(r, g, b);
                    if (!key.empty())
                        colours_[key] = colour;
                }
            }
        }
    }
    if (colour.empty()) {
        switch (paint.space) {
        case pdfc::CsSpace::DeviceGray:
        case pdfc::CsSpace::CalGray:
            colour = hex_color(comp(0), comp(0), comp(0));
            break;
        case pdfc::CsSpace::DeviceRGB:
        case pdfc::CsSpace::CalRGB:
            colour = hex_color(comp(0), comp(1), comp(2));
            break;
        case pdfc::CsSpace::DeviceCMYK:
            // A missing fourth component reads as 1, unlike the others: a CMYK colour without
            // components is then black, which is the initial colour PDF gives that space.
            colour = cmyk_color(comp(0), comp(1), comp(2), c.size() >= 4 ? c[3] : 1.0);
            break;
        case pdfc::CsSpace::Lab: {
            // Uses the lightness alone: an L of 50 gives a middle grey, whatever a and b are.
            const double g = std::clamp(comp(0) / 100, 0.0, 1.0);
            colour = hex_color(g, g, g);
            approx = true;
            break;
        }
        case pdfc::CsSpace::ICCBased:
            // The component count stands for the profile's family: one is grey, three RGB, four
            // CMYK. Another count gives the neutral grey and is reported as approximate.
            if (c.size() == 1) {
                colour = hex_color(c[0], c[0], c[0]);
            } else if (c.size() == 3) {
                colour = hex_color(c[0], c[1], c[2]);
            } else if (c.size() == 4) {
                colour = cmyk_color(c[0], c[1], c[2], c[3]);
            } else {
                colour = "#808080";
                approx = true;
            }
            break;
        case pdfc::CsSpace::Separation:
        case pdfc::CsSpace::DeviceN: {
            // Tints are amounts of ink, so more means darker. The components 0.2 and 0.6 have the
            // mean 0.4 and give a grey of 0.6; no components give white.
            double mean = 0;
            for (double v : c)
                mean += v;
            mean = c.empty() ? 0 : mean / static_cast<double>(c.size());
            const double g = 1 - std::clamp(mean, 0.0, 1.0);
            colour = hex_color(g, g, g);
            approx = true;
            break;
        }
        default:
            colour = "#808080";
            approx = true;
        }
    }
    if (fallback)
        *fallback = approx;
    return colour;
}

void Projector::write_paint_attrs(std::string& el, const pdfc::CObj& o, bool fills, bool strokes)
{
    // Adds attributes to a start tag the caller has opened and will close. The display colour goes
    // into fill and stroke, the PDF colour space and components into the se: attributes beside
    // them. Most values equal to the SVG default are left out.
    const pdfc::GStateSnapshot& st = o.state;
    put_attr(el, "data-pdf-paint", paint_key(o, fills, strokes));
    write_color_space_attrs(el, st.fill, fills, "se:fill-space", "se:fill-comps", "se:fill-cs");
    write_color_space_attrs(el, st.stroke, strokes, "se:stroke-space", "se:stroke-comps", "se:stroke-cs");
    put_attr(el, "fill", fills ? paint_color(st.fill) : "none");
    if (fills) {
        if (paint_op_even_odd(o.paint_op))
            put_attr(el, "fill-rule", "evenodd");
        if (st.fill_alpha != 1)
            put_attr(el, "fill-opacity", fmt_num(st.fill_alpha));
    }
    put_attr(el, "stroke", strokes ? paint_color(st.stroke) : "none");
    if (strokes) {
        // Width 0 is PDF's thinnest line the device can draw, while SVG would draw nothing. One
        // unit that does not scale with the transform keeps it visible and thin at any zoom.
        if (st.line_width == 0) {
            put_attr(el, "stroke-width", "1");
            put_attr(el, "vector-effect", "non-scaling-stroke");
        } else {
            put_attr(el, "stroke-width", fmt_num(st.line_width));
        }
        if (st.line_cap == 1)
            put_attr(el, "stroke-linecap", "round");
        else if (st.line_cap == 2)
            put_attr(el, "stroke-linecap", "square");
        // Miter is the SVG default, so it needs no attribute, but its limit may: SVG assumes 4,
        // while PDF starts from 10, which is therefore written. Round and bevel joins have no use
        // for the limit.
        if (st.line_join == 1)
            put_attr(el, "stroke-linejoin", "round");
        else if (st.line_join == 2)
            put_attr(el, "stroke-linejoin", "bevel");
        else if (st.miter_limit != 4)
            put_attr(el, "stroke-miterlimit", fmt_num(st.miter_limit));
        // A dash array that is empty or holds only zeros means a solid line, so neither the array
        // nor its phase is written.
        if (std::any_of(st.dash.begin(), st.dash.end(), [](double v) { return v != 0; })) {
            std::string dash;
            for (size_t i = 0; i < st.dash.size(); ++i) {
                if (i)
                    dash += ',';
                dash += fmt_num(st.dash[i]);
            }
            put_attr(el, "stroke-dasharray", dash);
            if (st.dash_phase != 0)
                put_attr(el, "stroke-dashoffset", fmt_num(st.dash_phase));
        }
        if (st.stroke_alpha != 1)
            put_attr(el, "stroke-opacity", fmt_num(st.stroke_alpha));
    }
    const std::string style = blend_style(st);
    if (!style.empty())
        put_attr(el, "style", style);
}

void Projector::write_live_path(const pdfc::ContentList& content, const pdfc::CObj& o, std::string& out)
{
    const bool fills = paint_op_fills(o.paint_op), strokes = paint_op_strokes(o.paint_op);
    out += "    <path";
    // The data is in user space and the matrix goes into transform, so the stroke width and dashes
    // scale with the path as PDF scales them. Only s, b and b* close the path before painting.
    put_attr(out, "d", path_data_from_ops(content, o.first, o.end, paint_op_closes(o.paint_op)));
    put_attr(out, "transform", svg_matrix(affine_multiply(display_, o.state.ctm)));
    put_attr(out, "data-pdf-oid", o.key);
    // Live objects carry the prefix "pdf:", baked ones "pdfaux:".
    put_attr(out, "data-vxm-nid", "pdf:" + o.key);
    write_paint_attrs(out, o, fills, strokes);
    out += "/>\n";
}

void Projector::write_text_paint_attrs(const pdfc::CObj& o, std::string& out)
{
    // Shared by live text and glyph outlines, so both forms of a text object carry the same
    // identity and paint. The text is written as filled without a stroke. There is no transform,
    // because glyph places and outlines are already in page display units.
    const pdfc::GStateSnapshot& st = o.state;
    put_attr(out, "data-pdf-oid", o.key);
    put_attr(out, "data-vxm-nid", "pdf:" + o.key);
    put_attr(out, "data-pdf-kind", "Text");
    put_attr(out, "data-pdf-paint", paint_key(o, true, false));
    write_color_space_attrs(out, st.fill, true, "se:fill-space", "se:fill-comps", "se:fill-cs");
    put_attr(out, "fill", paint_color(st.fill));
    if (st.fill_alpha != 1)
        put_attr(out, "fill-opacity", fmt_num(st.fill_alpha));
    put_attr(out, "stroke", "none");
}

void Projector::write_live_text(const pdfc::CObj& o, const LiveTextRecord& r, std::string& out)
{
    const pdfc::GStateSnapshot& st = o.state;
    out += "    <text";
    write_text_paint_attrs(o, out);
    // Without this a tspan that holds just a space could be collapsed.
    put_attr(out, "xml:space", "preserve");
    if (!r.font_family.empty())
        put_attr(out, "font-family", r.font_family);
    if (!r.font_size.empty())
        put_attr(out, "font-size", r.font_size);
    if (r.font_weight == "bold")
        put_attr(out, "font-weight", "bold");
    if (r.font_style == "italic")
        put_attr(out, "font-style", "italic");
    const std::string style = blend_style(st);
    if (!style.empty())
        put_attr(out, "style", style);
    out += ">";
    // Added as it is: decide_live_text has already escaped the glyph text, and escaping again
    // would show the entities.
    out += r.tspans;
    out += "</text>\n";
}

void Projector::write_outline_path(const pdfc::CObj& o, const LiveTextRecord& r, std::string& out)
{
    // Outline data holds commands, digits, points, signs and spaces only:
    // nothing to escape, and a page's glyph outlines are most of its text.
    out += "    <path d=\"";
    out += r.outline_path_data;
    out += '"';
    write_text_paint_attrs(o, out);
    const std::string style = blend_style(o.state);
    if (!style.empty())
        put_attr(out, "style", style);
    out += "/>\n";
}

bool Projector::optional_content_hidden(QPDFObjectHandle oc)
{
    if (!oc.isDictionary() || !doc_.qpdf)
        return false;
    // The hidden groups are read on the first question and kept for the life of the projector.
    // Whatever cannot be decided counts as visible, so content is not lost by mistake.
    if (!hidden_groups_read_) {
        hidden_groups_ = pdfi::hidden_optional_content_groups(*doc_.qpdf);
        hidden_groups_read_ = true;
    }
    try {
        return pdfi::optional_content_hidden(oc, hidden_groups_);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<bool> Projector::hidden_operators(const pdfc::ContentList& content, const ResScope* scope)
{
    // One flag per operator, or an empty vector when nothing is hidden, which spares the
    // allocation for most content; the caller treats an index outside the vector as not hidden.
    // `sections` remembers for each open marked section whether it hides, and `depth` counts those
    // that do. With a hidden BDC at 2, a plain BMC at 3 and EMCs at 5 and 7, operators 2 to 7 are
    // flagged.
    std::vector<bool> hidden;
    std::vector<bool> sections;
    int depth = 0;
    for (size_t i = 0; i < content.ops.size(); ++i) {
        const pdfc::Op& op = content.ops[i];
        if (op.code == pdfc::op::BMC || op.code == pdfc::op::BDC) {
            bool h = false;
            if (op.code == pdfc::op::BDC && op.operands.size() >= 2) {
                const pdfc::Operand& tag = op.operands[op.operands.size() - 2];
                const pdfc::Operand& props = op.operands.back();
                // Only a section whose property list is given by name is looked up; one without it
                // counts as visible.
                if (tag.is_name() && tag.text == "/OC" && props.is_name())
                    if (const pdfm::NameEntry* e =
                            scope_lookup(scope, &pdfm::PageNameTables::properties, props.text))
                        h = optional_content_hidden(object_of(e));
            }
            sections.push_back(h);
            depth += h;
        }
        if (depth > 0 && hidden.empty())
            hidden.assign(content.ops.size(), false);
        if (!hidden.empty())
            hidden[i] = depth > 0;
        // Handled after the flag is set, so the EMC still belongs to its section. An EMC without
        // an open section is ignored.
        if (op.code == pdfc::op::EMC && !sections.empty()) {
            depth -= sections.back();
            sections.pop_back();
        }
    }
    return hidden;
}

std::vector<bool> Projector::text_clipped_operators(const pdfc::ContentList& content)
{
    // Flags the operators that run while text acts as a clip. Text shown in render modes 4 to 7
    // joins the clip at the end of its text object, and the clip lasts until a Q restores the
    // state before it. In "BT 7 Tr Tj ET" followed by f, the f is flagged and the ET is not. Like
    // the hidden flags, the vector is empty when there is none.
    std::vector<bool> clipped;
    struct State {
        // The render mode belongs to the graphics state: q and Q save and restore it with the
        // clip, and BT does not reset it.
        double mode = 0;
        bool clip = false;
    };
    State st;
    std::vector<State> saved;
    bool in_text = false, shown_clipping = false;
    for (size_t i = 0; i < content.ops.size(); ++i) {
        const pdfc::Op& op = content.ops[i];
        if (st.clip && clipped.empty())
            clipped.assign(content.ops.size(), false);
        if (!clipped.empty())
            clipped[i] = st.clip;
        switch (op.code) {
        case pdfc::op::q:
            if (saved.size() < 100000)
                saved.push_back(st);
            break;
        case pdfc::op::Q:
            if (!saved.empty()) {
                st = saved.back();
                saved.pop_back();
            }
            break;
        case pdfc::op::Tr:
            if (!op.operands.empty() && op.operands.back().is_number())
                st.mode = op.operands.back().number;
            break;
        case pdfc::op::BT:
            in_text = true;
            shown_clipping = false;
            break;
        case pdfc::op::Tj:
        case pdfc::op::TJ:
        case pdfc::op::quote:
        case pdfc::op::dquote:
            // Showing text in such a mode is what counts; setting the mode and showing nothing
            // adds no clip.
            if (in_text && st.mode >= 4 && st.mode <= 7)
                shown_clipping = true;
            break;
        case pdfc::op::ET:
            in_text = false;
            if (shown_clipping)
                st.clip = true;
            break;
        default:
            break;
        }
    }
    return clipped;
}

bool Projector::form_inlinable(const pdfc::Segmentation& seg, const pdfc::ContentList& content,
                               const std::shared_ptr<const ResScope>& scope, const FormUseCounts& counts, int depth,
                               std::set<QPDFObjGen>& active)
{
    // A dry run that says whether the content can be written without a baked object inside. It is
    // all or nothing: object pictures are named by page and index with a single slash, so an
    // object inside a form cannot be named and the whole form has to be baked at page level.
    if (depth >= 5)
        return false;
    for (const pdfc::CObj& o : seg.objects) {
        switch (o.kind) {
        case pdfc::kind::Path:
            if (o.state.soft_mask || (paint_op_fills(o.paint_op) && is_pattern(o.state.fill)) ||
                (paint_op_strokes(o.paint_op) && is_pattern(o.state.stroke)))
                return false;
            break;
        case pdfc::kind::Text:
        case pdfc::kind::ImageXObject:
        case pdfc::kind::InlineImage:
        case pdfc::kind::Shading:
            return false;
        case pdfc::kind::FormRef: {
            if (o.state.soft_mask)
                return false;
            const pdfc::Operand* name = form_name(content, o);
            if (!name)
                return false;
            const pdfm::NameEntry* e = scope_lookup(scope.get(), &pdfm::PageNameTables::xobject, name->text);
            if (!e || !object_of(e).isStream())
                return false;
            const QPDFObjGen id = object_of(e).isIndirect() ? object_of(e).getObjGen() : QPDFObjGen(0, 0);
            // A form the exporter would bake inside this one (drawn more than
            // once, too deep, or already being inlined) would be a picture the
            // object raster cannot name: the outer form is baked whole instead.
            auto n = counts.find(id);
            // Repeats the exporter's own tests for baking a form. The two must stay in step, or a
            // form accepted here would be baked inside another one.
            if (active.count(id) || (n != counts.end() && n->second > 1) || depth > 3)
                return false;
            std::shared_ptr<const pdfc::ContentList> inner = form_content(e->object);
            if (!inner)
                return false;
            auto fscope = std::make_shared<ResScope>();
            fscope->parent = scope;
            try {
                load_scope_resources(object_of(e).getDict().getKey("/Resources"), *fscope);
            } catch (const std::exception&) {
                // Stricter than the exporter and the count, which go on without the resources:
                // here the outer form is baked instead.
                return false;
            }
            // The name "t" serves the probe alone; its keys are not written anywhere.
            const pdfc::Segmentation probe = pdfc::segment(*inner, make_ctx("t", fscope, nullptr));
            active.insert(id);
            const bool ok = form_inlinable(probe, *inner, fscope, counts, depth + 1, active);
            active.erase(id);
            if (!ok)
                return false;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

void Projector::export_objects(const pdfc::ContentList& content, const pdfc::Segmentation& seg,
                               const std::shared_ptr<const ResScope>& scope, const FormUseCounts& counts,
                               const std::vector<std::string>& inherited, int depth, std::set<QPDFObjGen>& active,
                               std::string& out)
{
    // Restores the scope on every way out, including the exception for a page that is too large. A
    // nested call sets scope_ to the form's resources, and the objects after the form must find
    // their colour spaces in the outer ones again.
    struct ScopeGuard {
        Projector& p;
        std::shared_ptr<const ResScope> saved;
        ~ScopeGuard() { p.scope_ = std::move(saved); }
    } guard{*this, scope_};
    scope_ = scope;
    // Keys are indices into the page's segmentation, so only page-level objects pass it on for
    // their rectangle.
    const pdfc::Segmentation* own = depth == 0 ? &seg : nullptr;
    bool text_clip = false;
    std::vector<bool> clipped_by_text_;  // set below, read by clips_of
    // Returns the clips of an object, those of the enclosing forms first, and as a side effect
    // sets text_clip for it. Call it before reading text_clip, which otherwise still speaks of the
    // object before.
    auto clips_of = [&](const pdfc::CObj& o) {
        std::vector<std::string> clips = inherited;
        for (std::string& id : clip_ids_for(seg, content, o.state.clip_id, &text_clip))
            clips.push_back(std::move(id));
        // Two sources are joined: the clip chain of the segmentation and the flags from the
        // operator walk. Either one is enough to bake the object.
        text_clip = text_clip ||
                    (o.first >= 0 && static_cast<size_t>(o.first) < clipped_by_text_.size() &&
                     clipped_by_text_[static_cast<size_t>(o.first)]);
        return clips;
    };
    const std::vector<bool> hidden = hidden_operators(content, scope.get());
    clipped_by_text_ = text_clipped_operators(content);
    auto marked = [](const std::vector<bool>& v, int32_t i) {
        return i >= 0 && static_cast<size_t>(i) < v.size() && v[static_cast<size_t>(i)];
    };
    for (const pdfc::CObj& o : seg.objects) {
        // Throws out of the loop, through nested forms too, and project_page then replaces the
        // page's content by a picture.
        check_size(out);
        if (in_damaged(content, o.first))
            continue;
        if (marked(hidden, o.first))
            continue;
        switch (o.kind) {
        case pdfc::kind::ImageXObject:
            write_baked(o, "image", clips_of(o), out, own);
            break;
        case pdfc::kind::InlineImage:
            write_baked(o, "inline-image", clips_of(o), out, own);
            break;
        case pdfc::kind::Shading:
            write_baked(o, "shading", clips_of(o), out, own);
            break;
        case pdfc::kind::Path: {
            const bool fills = paint_op_fills(o.paint_op), strokes = paint_op_strokes(o.paint_op);
            // A path ended with n paints nothing. If it is a clip, clip_ids_for writes it when an
            // object needs it.
            if (o.paint_op == pdfc::op::n || (!fills && !strokes))
                break;
            const std::vector<std::string> clips = clips_of(o);
            // Each of these cases bakes the path; their order settles only which reason is
            // recorded.
            if (o.state.soft_mask) {
                write_baked(o, "soft-mask", clips, out, own);
            } else if ((fills && is_pattern(o.state.fill)) || (strokes && is_pattern(o.state.stroke))) {
                write_baked(o, "pattern-paint", clips, out, own);
            } else if (text_clip) {
                write_baked(o, "text-clip", clips, out, own);
            } else {
                sync_clip_groups(clips, out);
                write_live_path(content, o, out);
            }
            break;
        }
        case pdfc::kind::Text: {
            if (depth >= 1) {
                write_baked(o, "text", clips_of(o), out, own);
                break;
            }
            auto it = records_.find(o.key);
            // No record or an empty outline means there is nothing to draw, so the object is left
            // out and no empty node appears.
            if (it == records_.end() || it->second.empty_outline)
                break;
            const LiveTextRecord& r = it->second;
            const std::vector<std::string> clips = clips_of(o);
            if (text_clip) {
                write_baked(o, "text-clip", clips, out, own);
            } else if (!r.tspans.empty()) {
                sync_clip_groups(clips, out);
                write_live_text(o, r, out);
            } else if (r.outline_path_data.empty()) {
                write_baked(o, r.capture_reason ? *r.capture_reason : "text-budget", clips, out, own);
            } else if (fill_changes_within_text(content, o.first, o.end)) {
                // One outline takes one fill: text of several fills is drawn
                // as the page draws it.
                write_baked(o, "text-fills", clips, out, own);
            } else {
                sync_clip_groups(clips, out);
                write_outline_path(o, r, out);
            }
            break;
        }
        case pdfc::kind::FormRef: {
            const std::vector<std::string> clips = clips_of(o);
            if (o.state.soft_mask) {
                write_baked(o, "soft-mask", clips, out, own);
                break;
            }
            const pdfc::Operand* name = form_name(content, o);
            const pdfm::NameEntry* e =
                name ? scope_lookup(scope.get(), &pdfm::PageNameTables::xobject, name->text) : nullptr;
            if (!e || !object_of(e).isStream()) {
                write_baked(o, "form-unresolved", clips, out, own);
                break;
            }
            QPDFObjectHandle stream = e->object;
            const QPDFObjGen id = stream.isIndirect() ? stream.getObjGen() : QPDFObjGen(0, 0);
            // The form stream can carry its own optional content entry, apart from the marked
            // sections around its Do.
            if (optional_content_hidden(stream.getDict().getKey("/OC")))
                break;
            auto n = counts.find(id);
            // A form drawn twice is baked at each use. Inlined, its objects would get the same
            // keys both times, because the keys are built from the form's object number.
            if (n != counts.end() && n->second > 1) {
                write_baked(o, "form-multi-use", clips, out, own);
                break;
            }
            // Forms met at depths 0 to 3 may be inlined, so exported objects lie at depth 4 at
            // most. The active test stops a form that draws itself.
            if (depth > 3 || active.count(id)) {
                write_baked(o, "form-recursion", clips, out, own);
                break;
            }
            std::shared_ptr<const pdfc::ContentList> inner = form_content(stream);
            if (!inner) {
                write_baked(o, "form-undecodable", clips, out, own);
                break;
            }
            auto fscope = std::make_shared<ResScope>();
            fscope->parent = scope;
            try {
                load_scope_resources(stream.getDict().getKey("/Resources"), *fscope);
            } catch (const std::exception&) {
            }
            // The first segmentation only answers whether the form can be inlined. The second,
            // below, has the real name and state and gives the keys and matrices that are written.
            const pdfc::Segmentation probe = pdfc::segment(*inner, make_ctx("t", fscope, nullptr));
            active.insert(id);
            const bool inlinable = form_inlinable(probe, *inner, fscope, counts, depth + 1, active);
            active.erase(id);
            if (!inlinable || text_clip) {
                write_baked(o, text_clip ? "text-clip" : "form-content-baked", clips, out, own);
                break;
            }
            // Looked up in the outer scope, because that is where the name after Do belongs.
            const pdfc::XObjInfo info = make_ctx("t", scope, nullptr).xobject(name->text);
            const size_t slash = o.key.rfind('/');
            // Replaces the last part of the key: object "p0/7" drawing form 12 0 gives "p0/f12_0",
            // and "p0/f12_0/3" drawing 15 0 gives "p0/f12_0/f15_0".
            const std::string inner_name = (slash == std::string::npos ? o.key : o.key.substr(0, slash)) + "/f" +
                                           std::to_string(id.getObj()) + "_" + std::to_string(id.getGen());
            pdfc::GStateSnapshot inner_state = o.state;
            // A point in the form goes through the form's matrix first and then through the matrix
            // at the Do.
            inner_state.ctm = affine_multiply(o.state.ctm, info.matrix);
            // Clip numbers refer to the segmentation they come from, so the outer number would
            // name a wrong clip in the inner one. The outer clips travel as ids in inner_clips
            // instead.
            inner_state.clip_id = 0;
            const pdfc::Segmentation inner_seg = pdfc::segment(*inner, make_ctx(inner_name, fscope, &inner_state));
            std::vector<std::string> inner_clips = clips;
            // The box clips inside the outer clips and around those the form sets itself, so it
            // goes after the inherited ones.
            if (info.has_bbox)
                inner_clips.push_back(bbox_clip_id(o.key, info.bbox, inner_state));
            active.insert(id);
            export_objects(*inner, inner_seg, fscope, counts, inner_clips, depth + 1, active, out);
            active.erase(id);
            break;
        }
        default:
            break;
        }
    }
}

void Projector::prepare_live_text(const pdfc::ContentList& content, const pdfc::Segmentation& seg)
{
    // One pass in paint order: each text object is captured, decided and
    // turned into outline data before the next, so only one captured
    // outline is held at a time however much text the page has.
    const bool live = pdfw::live_text();
    // Groups by object key. Excluded and unnamed groups are dropped, so their objects are refused
    // and fall back to outlines; of two groups with one key the first stays.
    std::map<std::string, TextGroup> groups;
    if (live && text_groups)
        for (TextGroup& g : text_groups(doc_, page_id_, seg))
            if (!g.excluded && !g.key.empty())
                groups.emplace(g.key, std::move(g));
    const std::unique_ptr<pdfi::OpReplayer> replayer = pdfi::open_replayer(doc_, page_id_);
    size_t markup = 0, total = 0;
    for (const pdfc::CObj& o : seg.objects) {
        if (o.kind != pdfc::kind::Text || in_damaged(content, o.first))
            continue;
        pdfi::ReplayResult capture = pdfi::replay_range(*replayer, o.first, o.end);
        LiveTextRecord rec;
        rec.fill_text = paint_color(o.state.fill);
        // Three outcomes: a failed capture keeps its reason and is baked later, an empty outline
        // is left out of the page, and the rest get a box and go on to live text or outline data.
        if (!capture.usable) {
            rec.capture_reason = capture.error.empty() ? std::string("text") : capture.error;
        } else if (capture.outline.isEmpty()) {
            rec.empty_outline = true;
        } else {
            const gfx::Rect b = capture.outline.bounds();
            rec.has_bounds = true;
            rec.bounds = {b.left, b.top, b.right, b.bottom};
        }
        if (rec.has_bounds && live) {
            auto g = groups.find(o.key);
            decide_live_text(rec, g == groups.end() ? nullptr : &g->second);
            markup += rec.tspans.size();
            // Stops a page of huge live markup here, before the exporter copies it into the page
            // text.
            if (markup > kMaxPageTextBytes)
                throw PageTooLarge{};
        }
        if (rec.has_bounds && rec.tspans.empty() && !outline_budget_hit_) {
            rec.outline_path_data = outline_path_data(capture.outline);
            total += rec.outline_path_data.size();
            // The budget holds for the page as a whole: once it is passed, this outline and those
            // before it are dropped and later ones are not made. Text without live markup is then
            // baked as "text-budget". Swapping with an empty string gives the memory back, which
            // clear need not do.
            if (total > kOutlineBudgetBytes) {
                outline_budget_hit_ = true;
                std::string().swap(rec.outline_path_data);
                for (auto& [key, r] : records_)
                    std::string().swap(r.outline_path_data);
            }
        }
        records_[o.key] = std::move(rec);
    }
}

void Projector::decide_live_text(LiveTextRecord& rec, const TextGroup* group)
{
    // A refusal leaves tspans empty, and that is what the callers test: prepare_live_text then
    // makes outline data instead. The tag records the first condition that failed.
    auto refuse = [&](const char* tag) {
        rec.refusal = tag;
        rec.tspans.clear();
        rec.glyph_count = 0;
    };
    if (!group || group->runs.empty())
        return refuse("live-no-text-object");
    // The direction of a run's baseline as a unit vector, and the scale from text space to page
    // space.
    struct Slot {
        bool set = false;
        double x = 0, y = 0, s = 0;
    };
    std::vector<Slot> slots(group->runs.size());
    size_t glyphs = 0;
    for (size_t i = 0; i < group->runs.size(); ++i) {
        const TextRun& run = group->runs[i];
        if (!run.font)
            return refuse("live-no-font");
        if (run.font->type3)
            return refuse("live-type3");
        if (run.font->vertical)
            return refuse("live-vertical");
        if (run.render_mode != 0)
            return refuse("live-tr-mode");
        if (std::fabs(run.hscale - 100) > 0.000001)
            return refuse("live-hscale");
        for (const RunGlyph& g : run.glyphs)
            if (g.unicode.empty())
                return refuse("live-no-unicode");
        Slot& slot = slots[i];
        // The matrix is the first choice: a first column of (2, 0) gives the direction (1, 0) and
        // the scale 2.
        const double len = std::hypot(run.matrix[0], run.matrix[1]);
        if (run.has_matrix && len > 0.000000001 && std::isfinite(len)) {
            slot = {true, run.matrix[0] / len, run.matrix[1] / len, len};
        } else if (run.glyphs.size() >= 2) {
            // Without a usable matrix the first pair of glyphs that has both a distance and an
            // advance decides: origins 6 apart with an advance of 0.5 give the scale 12.
            for (size_t k = 1; k < run.glyphs.size(); ++k) {
                const RunGlyph& a = run.glyphs[k - 1];
                const RunGlyph& b = run.glyphs[k];
                const double dist = std::hypot(b.x - a.x, b.y - a.y);
                if (std::fabs(a.advance) >= 0.000000001 && dist >= 0.000000001 && std::isfinite(dist)) {
                    slot = {true, (b.x - a.x) / dist, (b.y - a.y) / dist, dist / std::fabs(a.advance)};
                    break;
                }
            }
        }
        glyphs += run.glyphs.size();
    }
    if (glyphs == 0)
        return refuse("live-no-text-object");
    // Runs without a direction of their own borrow one, first from the run before, then, for those
    // at the start, from the run after. If only the second of three is known, the first pass fills
    // the third and the second pass the first. `last` stays null only when no run has one.
    const Slot* last = nullptr;
    for (Slot& s : slots) {
        if (s.set)
            last = &s;
        else if (last)
            s = *last;
    }
    last = nullptr;
    for (size_t i = slots.size(); i-- > 0;) {
        if (slots[i].set)
            last = &slots[i];
        else if (last)
            slots[i] = *last;
    }
    if (!last)
        return refuse("live-no-scale");
    const pdfc::Matrix& m = display_;
    // The tspans carry a place but no rotation, so the baseline must come out as (1, 0) on the
    // displayed page. Under the matrix 1 0 0 -1 the direction (1, 0) passes and (0, 1) becomes (0,
    // -1) and is refused. The page's own rotation is part of the matrix and counts too.
    for (const Slot& s : slots)
        if (std::fabs(m[0] * s.x + m[2] * s.y - 1) > 0.001 || std::fabs(m[1] * s.x + m[3] * s.y) > 0.001)
            return refuse("live-rotated");

    struct Values {
        std::string family, size, weight, style;
    };
    auto values_of = [&](const TextRun& run, double scale) {
        Values v;
        const RunFont& f = *run.font;
        v.family = font_family_list(token_, {run.font_key, f.object_key, f.base_font, f.embedded});
        v.size = fmt_num(std::fabs(run.font_size) * scale);
        // An embedded font brings its own shapes, so asking for bold or italic on top could
        // thicken or slant them again. Weight and slant are passed on only for fonts that are not
        // embedded.
        v.weight = !f.embedded && f.weight > 599 ? "bold" : "normal";
        v.style = !f.embedded && f.italic ? "italic" : "normal";
        return v;
    };
    size_t first = 0;
    // Ends inside the runs, because the total glyph count was found to be above zero. This run's
    // values go on the text element, and a tspan then names only what differs from them.
    while (group->runs[first].glyphs.empty())
        ++first;
    const Values element = values_of(group->runs[first], slots[first].s);
    rec.font_family = element.family;
    rec.font_size = element.size;
    rec.font_weight = element.weight;
    rec.font_style = element.style;

    std::string markup;
    uint64_t written = 0;
    double ex0 = 0, ey0 = 0, ex1 = 0, ey1 = 0;
    bool extent = false;
    for (size_t i = 0; i < group->runs.size(); ++i) {
        const TextRun& run = group->runs[i];
        if (run.glyphs.empty())
            continue;
        const double size = std::fabs(run.font_size) * slots[i].s;
        if (!(size > 0) || !std::isfinite(size))
            return refuse("live-no-scale");
        const Values v = values_of(run, slots[i].s);
        bool approx = false;
        std::string fill = paint_color(run.fill, &approx);
        if (approx)
            fill = rec.fill_text;
        for (size_t k = 0; k < run.glyphs.size(); ++k) {
            const RunGlyph& g = run.glyphs[k];
            const double x = m[4] + m[0] * g.x + m[2] * g.y;
            const double y = m[5] + m[1] * g.x + m[3] * g.y;
            if (!std::isfinite(x) || !std::isfinite(y))
                return refuse("live-bbox-mismatch");
            markup += "<tspan";
            put_attr(markup, "x", fmt_num(x));
            put_attr(markup, "y", fmt_num(y));
            if (v.family != element.family)
                put_attr(markup, "font-family", v.family);
            if (v.size != element.size)
                put_attr(markup, "font-size", v.size);
            if (v.weight != element.weight)
                put_attr(markup, "font-weight", v.weight);
            if (v.style != element.style)
                put_attr(markup, "font-style", v.style);
            if (fill != rec.fill_text)
                put_attr(markup, "fill", fill);
            markup += '>';
            xml_escape_append(markup, g.unicode);
            markup += "</tspan>";
            ++written;
            // The advance gives the width of the last glyph of a run; for the others the distance
            // to the next origin is used, which includes extra spacing.
            double w = std::fabs(g.advance) * slots[i].s;
            if (k + 1 < run.glyphs.size()) {
                const RunGlyph& n = run.glyphs[k + 1];
                const double nx = m[4] + m[0] * n.x + m[2] * n.y, ny = m[5] + m[1] * n.x + m[3] * n.y;
                w = std::hypot(nx - x, ny - y);
            }
            // A rough box, with y growing downwards: 0.85 of the size above the baseline and 0.25
            // below it. At size 10 and y 100 it reaches from 91.5 to 102.5.
            const double gx0 = x, gx1 = x + w, gy0 = y - 0.85 * size, gy1 = y + 0.25 * size;
            if (!extent) {
                ex0 = gx0, ex1 = gx1, ey0 = gy0, ey1 = gy1;
                extent = true;
            } else {
                ex0 = std::min(ex0, gx0), ex1 = std::max(ex1, gx1);
                ey0 = std::min(ey0, gy0), ey1 = std::max(ey1, gy1);
            }
        }
    }
    if (rec.has_bounds) {
        auto overlaps = [](double a0, double a1, double b0, double b1) {
            // On each axis the overlap must be at least half the shorter extent: 0 to 100 against
            // 60 to 120 overlap by 40 where 30 is needed, which passes. A larger gap means the
            // text layer and the drawn outline disagree about the place, so the outline is used.
            const double overlap = std::min(a1, b1) - std::max(a0, b0);
            if (!(overlap > 0))
                return false;
            const double m = std::min(a1 - a0, b1 - b0);
            return !(m > 0) || overlap >= 0.5 * m;
        };
        if (!overlaps(rec.bounds[0], rec.bounds[2], ex0, ex1) || !overlaps(rec.bounds[1], rec.bounds[3], ey0, ey1))
            return refuse("live-bbox-mismatch");
    }
    // Stored only after the last check, so a refusal on the way does not leave half the markup
    // behind.
    rec.tspans = std::move(markup);
    rec.glyph_count = written;
    rec.refusal.reset();
}

void Projector::bake_annotations(std::string& out)
{
    const std::vector<pdfi::AnnotInfo> infos = pdfi::annotation_infos(doc_, page_id_);
    const int32_t count = static_cast<int32_t>(infos.size());
    // The index counts skipped annotations as well, so "p0/a2" names the same entry that
    // render_object_image reads from the key.
    for (int32_t j = 0; j < count; ++j) {
        check_size(out);
        const pdfi::AnnotInfo& info = infos[static_cast<size_t>(j)];
        const std::optional<DisplayRect> rect = annotation_display_rect(info, display_, width_, height_);
        if (!rect)
            continue;
        const std::string key = page_name_ + "/a" + std::to_string(j);
        out += "    <g";
        put_attr(out, "class", "vxm-pdf-baked");
        put_attr(out, "data-pdf-kind", "Annot");
        put_attr(out, "data-pdf-oid", key);
        put_attr(out, "data-pdf-annot", std::to_string(j));
        put_attr(out, "data-vxm-nid", "pdfaux:annot:" + key);
        put_attr(out, "data-vxm-locked", "true");
        // A highlight darkens what lies under it; laid on normally, its picture would cover the
        // text.
        if (info.highlight)
            put_attr(out, "style", "mix-blend-mode: multiply;");
        out += ">\n      <image";
        put_attr(out, "data-pdf-baked", key);
        put_attr(out, "data-idml-link", object_url(token_, key));
        put_attr(out, "x", fmt_num(rect->x));
        put_attr(out, "y", fmt_num(rect->y));
        put_attr(out, "width", fmt_num(rect->width));
        put_attr(out, "height", fmt_num(rect->height));
        put_attr(out, "preserveAspectRatio", "none");
        out += "/>\n    </g>\n";
    }
}

std::string project_document(pdfm::Doc& doc, int object_token, const std::set<int32_t>* pages, int32_t layout_mode,
                             int64_t grid_columns, int page_token)
{
    // One projector serves the whole document, so converted colours and the hidden groups are
    // worked out once and reused on later pages. A null `pages` projects each page in full;
    // otherwise those outside the set are written as placeholders.
    Projector projector(doc, object_token, layout_mode, grid_columns, page_token);
    const std::vector<PageBand> layout = layout_pages(doc, layout_mode, grid_columns);
    std::string page_texts, defs, text, page_defs;
    for (const PageBand& band : layout) {
        projector.page_text(band, !pages || pages->count(band.page_id), text, page_defs);
        page_texts += text;
        defs += page_defs;
    }
    std::string out;
    // Comes last because the definitions of the pages are known only after the pages have been
    // projected.
    wrap_svg(layout, defs, page_texts, out);
    return out;
}

bool project_one_page(pdfm::Doc& doc, int object_token, int32_t page_id, int32_t layout_mode, int64_t grid_columns,
                      bool full, std::string& text, std::string& definitions, int page_token)
{
    // The whole document is laid out even for one page, to find its band. When the page is not in
    // the layout the result is false and both output strings stay as they were.
    const std::vector<PageBand> layout = layout_pages(doc, layout_mode, grid_columns);
    for (const PageBand& band : layout)
        if (band.page_id == page_id) {
            Projector projector(doc, object_token, layout_mode, grid_columns, page_token);
            projector.page_text(band, full, text, definitions);
            return true;
        }
    return false;
}

}  // namespace pdfp
