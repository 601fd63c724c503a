/*
 * Replays a page's content operators, together with the form XObjects they draw and, when asked,
 * its annotation appearances, and records the strings shown as runs of positioned glyphs grouped
 * by text object. One Context per extraction carries what the walk shares: the output and its
 * counters, the operator and form budgets, the parsed forms and the forms now being entered. A
 * Walker holds the graphics and text state of one stream; for a form it starts another Walker with
 * a copy of that state and one more scope of resource names. Annotations come after the page
 * content, against the same budgets. The functions at the end turn the recorded runs and counters
 * into strings.
 */
#include "pdf/text/page_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/edit/segment.h"
#include "pdf/render/annots.h"
#include "pdf/render/field_values.h"
#include "pdf/render/fonts.h"
#include "pdf/render/interp.h"
#include "pdf/render/render.h"

namespace pdft {

namespace {

using Mat = std::array<double, 6>;
constexpr Mat kIdentity{1, 0, 0, 1, 0, 0};

// a applied first, then b.
Mat mul(const Mat& a, const Mat& b)
{
    // Points are row vectors, so x' = a*x + c*y + e. The order matters: a shift of 5 followed by
    // {2,0,0,2,10,0} gives e = 5*2 + 10 = 20, because the shift is scaled by what comes after it.
    return {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
            a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
            a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

Mat translate(double tx, double ty)
{
    return {1, 0, 0, 1, tx, ty};
}

// What q saves and Q restores, and what a form inherits as a copy. The text and line matrices are
// kept in Walker instead, so q and Q leave them alone.
struct TextGState {
    Mat ctm = kIdentity;
    std::string font_name;
    TextFontRef font;
    double size = 0;
    double char_spacing = 0;
    double word_spacing = 0;
    // A percentage, as Tz gives it; divided by 100 wherever it scales a distance.
    double horizontal_scale = 100;
    double leading = 0;
    double rise = 0;
    int32_t render_mode = 0;
    // 0 after g, 1 after rg, 2 after k, 11 after cs. The initial 0 goes with the single component
    // 0 in `fill`: black in gray.
    int32_t fill_kind = 0;
    std::string fill_space;
    std::vector<double> fill{0};
    std::string fill_pattern;
};

// One scope of resource names: the page's tables or a form's dictionaries.
struct Link {
    // For each kind of name a scope has either a table or a dictionary. A table that is set
    // answers alone, and the dictionary of that kind is then not looked at.
    const pdfm::NameTable* fonts = nullptr;
    const pdfm::NameTable* xobjects = nullptr;
    const pdfm::NameTable* properties = nullptr;
    QPDFObjectHandle font_dict;
    QPDFObjectHandle xobject_dict;
    QPDFObjectHandle properties_dict;
};

enum class Res { font, xobject, properties };

// Searches from the innermost scope outwards, so a form's own name hides the same name of the
// page, and a name the form lacks is still found further out. A name found nowhere gives an
// uninitialized handle, which callers have to test for.
QPDFObjectHandle find_resource(const std::vector<Link>& chain, Res kind, const std::string& name)
{
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const pdfm::NameTable* table = kind == Res::font      ? it->fonts
                                       : kind == Res::xobject ? it->xobjects
                                                              : it->properties;
        if (table) {
            auto e = table->find(name);
            if (e != table->end())
                return e->second.object;
            continue;
        }
        QPDFObjectHandle dict = kind == Res::font      ? it->font_dict
                                : kind == Res::xobject ? it->xobject_dict
                                                       : it->properties_dict;
        if (dict.isDictionary() && dict.hasKey(name))
            return dict.getKey(name);
    }
    return QPDFObjectHandle();
}

// Passed by reference to all Walkers of one extraction, so its budgets bound the page, its nested
// forms and its annotations together rather than each stream apart.
struct Context {
    PageText* out = nullptr;
    pdfm::Doc* doc = nullptr;
    // Parsed operators by object number and generation. Such a key means something only within one
    // file, so draw_form_object files here just the indirect objects of the document's own QPDF.
    std::map<QPDFObjGen, std::shared_ptr<pdfc::ContentList>> forms;
    const pdfc::Segmentation* segmentation = nullptr;
    // Text content objects of the segmentation, by first operator.
    std::vector<const pdfc::CObj*> text_objects;
    // Forms being walked, outermost first.
    std::vector<QPDFObjGen> path;
    // One is spent per operator walked. A form drawn ten times spends its operators ten times,
    // although it is parsed once.
    uint64_t ops_left = pdfi::detail::kMaxOpsPerRender;
    int64_t max_forms = kMaxTextForms;
    // Runs kept so far. They are held to the glyph limit too, since a run may have no glyphs and
    // would otherwise cost nothing.
    int64_t runs = 0;
    // Walking an annotation's appearance.
    bool in_annotation = false;
    // The operators walked are not the page's operator list (content the
    // page parser refused, read up to its break): runs carry no operator.
    bool detached = false;
    // Optional-content groups the default view hides, read on first need.
    bool hidden_read = false;
    std::vector<QPDFObjGen> hidden_groups;

    bool hides(QPDFObjectHandle oc)
    {
        if (!oc.isDictionary())
            return false;
        // The flag is set before the read, so a read that throws is not tried again for each later
        // section.
        if (!hidden_read) {
            hidden_read = true;
            if (doc->qpdf)
                hidden_groups = pdfi::hidden_optional_content_groups(*doc->qpdf);
        }
        return optional_content_hidden_guarded(oc);
    }

private:
    bool optional_content_hidden_guarded(QPDFObjectHandle oc)
    {
        // A membership that cannot be evaluated counts as visible: the text is then kept without
        // the hidden mark instead of the fault ending the stream.
        try {
            return pdfi::optional_content_hidden(oc, hidden_groups);
        } catch (const std::exception&) {
            return false;
        }
    }
};

// Thrown when a budget is spent. It does not derive from std::exception, so the handlers that skip
// a faulty form let it pass and it unwinds to extract_page_runs.
struct OutOfOps {};

// The text walk enters by default as many forms as a render draws.
static_assert(kMaxTextForms == static_cast<int64_t>(pdfi::detail::kMaxFormsPerRender));

// Needs text_objects in ascending order of `first`, or the binary search is meaningless. With
// ranges [2, 9) and [12, 20), index 12 leaves both as candidates; the first ends at 9 and is
// passed over, so the second's key is returned. Index 10 lies in neither and gives an empty key.
std::string key_for_bt(const Context& ctx, int32_t index)
{
    // The first Text object whose range [first, end) holds the index.
    auto it = std::upper_bound(ctx.text_objects.begin(), ctx.text_objects.end(), index,
                               [](int32_t i, const pdfc::CObj* o) { return i < o->first; });
    for (auto b = ctx.text_objects.begin(); b != it; ++b)
        if (index < (*b)->end)
            return (*b)->key;
    return {};
}

// Walks one stream. The stack of saved states starts empty for each Walker, so a surplus Q in a
// form cannot undo the state of the stream that draws it. The chain is held by reference and has
// to outlive the Walker.
class Walker {
public:
    Walker(Context& ctx, const std::vector<Link>& chain, TextGState state, bool in_form, int depth,
           bool hidden = false)
        : ctx_(ctx), chain_(chain), gs_(std::move(state)), in_form_(in_form), depth_(depth), outer_hidden_(hidden)
    {
    }

    void walk(const std::vector<pdfc::Op>& ops)
    {
        for (size_t i = 0; i < ops.size(); ++i) {
            if (ctx_.ops_left == 0)
                throw OutOfOps{};
            --ctx_.ops_left;
            step(ops[i], static_cast<int32_t>(i));
        }
        // Keeps the runs of a text object that the stream ends without an ET.
        close_object();
    }

private:
    Context& ctx_;
    const std::vector<Link>& chain_;
    TextGState gs_;
    std::vector<TextGState> saved_;
    // How many q came after the stack was full. Their Q must be matched against this count first,
    // or they would pop states saved by earlier q.
    size_t saved_overflow_ = 0;
    bool in_form_;
    int depth_;
    // The text matrix, moved on by each glyph, and the line matrix, which stays at the start of
    // the line so that the next line can be reckoned from it.
    Mat tm_ = kIdentity;
    Mat tlm_ = kIdentity;
    // True from BT to ET; positioning and showing operators are ignored while it is false.
    bool inside_ = false;
    TextObject object_;
    // Marked-content sections open in this stream, each true when it is
    // optional content the default view hides; `hidden_` counts those.
    std::vector<bool> marked_;
    size_t hidden_ = 0;
    // Set when the form itself is hidden or was drawn inside a hidden section, so all its runs are
    // marked, whatever sections it opens itself.
    bool outer_hidden_ = false;

    bool hidden() const { return outer_hidden_ || hidden_ > 0; }

    // Counts from the last operand, 1 being the last, so surplus operands in front do no harm. `v`
    // is written only on success, which lets callers leave their state as it was.
    static bool num(const std::vector<pdfc::Operand>& o, size_t from_end, double& v)
    {
        if (o.size() < from_end)
            return false;
        const pdfc::Operand& x = o[o.size() - from_end];
        if (!x.is_number())
            return false;
        v = x.number;
        return true;
    }
    // The last `count` operands in their written order: for count 2, v[0] is the last but one and
    // v[1] the last. After a failure some of `v` may already be written, so it is to be used only
    // when this returns true.
    static bool nums(const std::vector<pdfc::Operand>& o, size_t count, double* v)
    {
        for (size_t k = 0; k < count; ++k)
            if (!num(o, count - k, v[k]))
                return false;
        return true;
    }

    // Appends a run, within the page's budget of runs and glyphs.
    void keep_run(Run&& run)
    {
        // Ends the whole extraction, not just this stream. Glyphs are checked here, after a string
        // has been shown, so the last run may take the total past the limit before the throw.
        if (++ctx_.runs > kMaxPageTextGlyphs || ctx_.out->stats.glyphs > kMaxPageTextGlyphs)
            throw OutOfOps{};
        object_.runs.push_back(std::move(run));
    }

    // Moves the object to the output if it has at least one run, then starts afresh, so an ET
    // without BT adds nothing. Objects are listed in the order they close: text of a form drawn
    // between BT and ET comes before the object around it.
    void close_object()
    {
        object_.in_annotation = ctx_.in_annotation;
        if (inside_ && !object_.runs.empty())
            ctx_.out->objects.push_back(std::move(object_));
        object_ = TextObject();
        inside_ = false;
    }

    // To be called before the string is shown: the matrix is the one at the start of the run, and
    // show moves tm_ on. The rise is stored beside the matrix and not worked into it, whereas the
    // glyph positions include it.
    Run make_run(int32_t index, int32_t kind) const
    {
        Run r;
        // Operator indices refer to the page's own list. An index into a form's list, or into
        // content read up to its break, would point at some unrelated operator, so -1 stands
        // there.
        r.op = in_form_ || ctx_.detached ? -1 : index;
        r.op_kind = kind;
        r.font_name = gs_.font_name;
        r.font = gs_.font;
        r.size = gs_.size;
        r.char_spacing = gs_.char_spacing;
        r.word_spacing = gs_.word_spacing;
        r.horizontal_scale = gs_.horizontal_scale;
        r.rise = gs_.rise;
        r.leading = gs_.leading;
        r.render_mode = gs_.render_mode;
        r.fill_kind = gs_.fill_kind;
        r.fill_space = gs_.fill_space;
        r.fill = gs_.fill;
        r.fill_pattern = gs_.fill_pattern;
        r.matrix = mul(tm_, gs_.ctm);
        r.matrix_set = true;
        // Hidden text is recorded all the same; the mark leaves it to the reader of the runs
        // whether to use it.
        r.hidden = hidden();
        return r;
    }

    // Steps from the start of the current line, not from where the last glyph ended. With leading
    // 12 and an unscaled line at (72, 700), the next one starts at (72, 688).
    void next_line()
    {
        tlm_ = mul(translate(0, -gs_.leading), tlm_);
        tm_ = tlm_;
    }

    // Records the glyph at the present origin, then moves the text matrix past it; the glyphs of a
    // string must therefore be appended in order. A glyph without text or with gid 0 is still
    // recorded and still advances.
    void append_glyph(Run& run, int32_t code, uint16_t gid, std::string text, int32_t element, int32_t offset,
                      bool is_space, double w)
    {
        const Mat m = mul(tm_, gs_.ctm);
        RunGlyph g;
        g.code = code;
        g.gid = gid;
        // The point (0, rise) taken through the text matrix and the current transformation. tm_
        // itself is not raised, so a later change of rise starts from the baseline again.
        g.x = m[2] * gs_.rise + m[4];
        g.y = m[3] * gs_.rise + m[5];
        const double hs = gs_.horizontal_scale / 100;
        // Width is in thousandths of the size, a negative one counting as 0. Width 500 at size 12
        // with character spacing 0.5 gives 6.5, and 3.25 at a horizontal scale of 50. The result
        // is in text space, before tm_ and the current transformation scale it.
        g.advance = (std::max(w, 0.0) / 1000 * gs_.size + gs_.char_spacing + (is_space ? gs_.word_spacing : 0)) * hs;
        ExtractStats& st = ctx_.out->stats;
        ++st.glyphs;
        if (text.empty())
            ++st.glyphs_no_unicode;
        if (gid == 0)
            ++st.glyphs_no_gid;
        // The shift is applied before the text matrix, so it follows that matrix's scale and
        // rotation.
        tm_ = mul(translate(g.advance, 0), tm_);
        g.text = std::move(text);
        g.element = element;
        g.byte_offset = offset;
        run.glyphs.push_back(std::move(g));
    }

    // Turns the bytes of one string into glyphs according to the kind of font. A string that
    // cannot be decoded, or is set vertically, only raises a counter: it adds no glyph and leaves
    // tm_ where it was, so a show that follows directly starts at the same spot.
    void show(Run& run, const std::string& s, int32_t element)
    {
        ExtractStats& st = ctx_.out->stats;
        const TextFont* f = gs_.font.get();
        if (!f) {
            ++st.fonts_undecodable;
            return;
        }
        if (f->kind == FontKind::other) {
            ++st.fonts_undecodable;
            return;
        }
        if (f->vertical) {
            ++st.vertical_shows;
            return;
        }
        if (f->kind == FontKind::simple || f->kind == FontKind::type3) {
            // Type 3 shows are counted whatever they spell: their glyphs
            // are placed by their advances, but what each draws lies
            // wherever its procedure puts it, so the tools that must cover
            // every mark (redaction) refuse them.
            if (f->kind == FontKind::type3)
                ++st.type3_shows;
            // One byte is one code, and the byte indexes all three tables, so each must cover 0 to
            // 255. Word spacing goes by the byte 32, not by the text that byte is mapped to.
            for (size_t i = 0; i < s.size(); ++i) {
                const auto b = static_cast<unsigned char>(s[i]);
                append_glyph(run, b, f->gids[b], f->texts[b], element, static_cast<int32_t>(i), b == 32,
                             f->widths[b]);
            }
            return;
        }
        if (!f->identity) {
            if (f->code_map || f->unicode_codes)
                show_mapped(run, s, element, *f);
            else
                ++st.fonts_undecodable;
            return;
        }
        for (size_t i = 0; i < s.size(); i += 2) {
            // Two bytes, high byte first: 0x01 0x41 is code 0x0141, or 321. A single byte left at
            // the end is taken as a code by itself.
            uint32_t code = static_cast<unsigned char>(s[i]);
            if (i + 1 < s.size())
                code = code << 8 | static_cast<unsigned char>(s[i + 1]);
            auto [found, text] = f->to_unicode.lookup(code);
            uint16_t gid = static_cast<uint16_t>(code);
            // In a CID-keyed font program the code has to be looked up to get its glyph, with 0
            // when it is absent. Otherwise the code serves as the glyph index directly.
            if (f->cff.cid_keyed) {
                auto it = f->cff.gid_by_cid.find(code);
                gid = it == f->cff.gid_by_cid.end() ? 0 : it->second.gid;
            }
            auto w = f->cid_widths.find(static_cast<int32_t>(code));
            append_glyph(run, static_cast<int32_t>(code), gid,
                         found && !unusable_mapping(text) ? std::string(text) : unmapped_cid_text(*f, code), element,
                         static_cast<int32_t>(i), false, w == f->cid_widths.end() ? f->default_width : w->second);
        }
    }

    // A Type 0 show through an embedded or a predefined Unicode CMap: codes
    // of the map's lengths, spelled by ToUnicode, else as UTF-16 units
    // (a Unicode CMap), else by their CID as an Identity font's code.
    void show_mapped(Run& run, const std::string& s, int32_t element, const TextFont& f)
    {
        // Each step yields a code, used for ToUnicode and kept in the glyph, and a CID, used for
        // the glyph index and the width. Without a code map the two are the same number.
        const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
        for (size_t i = 0; i < s.size();) {
            uint32_t code = 0;
            size_t len = 2;
            uint32_t cid = 0;
            if (f.code_map) {
                len = static_cast<size_t>(f.code_map->next_code(bytes, i, s.size(), &code));
                cid = f.code_map->cid_of(code);
            } else {
                code = bytes[i];
                if (i + 1 < s.size())
                    code = code << 8 | bytes[i + 1];
                else
                    len = 1;
                cid = code;
            }
            auto [found, mapped] = f.to_unicode.lookup(code);
            // Stays empty for a Unicode code that is a control or a surrogate half, such as 0x0085
            // or 0xD800, unless ToUnicode spells it; append_glyph then counts the glyph as having
            // no Unicode.
            std::string text;
            if (found && !unusable_mapping(mapped))
                text.assign(mapped);
            else if (f.unicode_codes && code >= 0x20 && !(code >= 0x7F && code < 0xA0) &&
                     !(code >= 0xD800 && code <= 0xDFFF))
                append_utf8(text, code);
            else if (!f.unicode_codes)
                text = unmapped_cid_text(f, cid);
            uint16_t gid = static_cast<uint16_t>(cid);
            if (f.cff.cid_keyed) {
                auto it = f.cff.gid_by_cid.find(cid);
                gid = it == f.cff.gid_by_cid.end() ? 0 : it->second.gid;
            }
            auto w = f.cid_widths.find(static_cast<int32_t>(cid));
            append_glyph(run, static_cast<int32_t>(code), gid, std::move(text), element, static_cast<int32_t>(i), false,
                         w == f.cid_widths.end() ? f.default_width : w->second);
            // Moves on by at least one byte, so a code length of 0 cannot keep the loop on the
            // same spot.
            i += std::max<size_t>(len, 1);
        }
    }

    // The name and size are stored even when the font cannot be found. The font is then reset
    // instead of leaving the previous one in force, so strings that follow are counted as
    // undecodable rather than read with the wrong tables.
    void set_font(const pdfc::Operand& name, double size)
    {
        gs_.font_name = name.text;
        gs_.size = size;
        QPDFObjectHandle font = find_resource(chain_, Res::font, name.text);
        if (font.isInitialized() && !font.isNull()) {
            bool hit = false;
            gs_.font = page_text_font(*ctx_.doc, font, &hit);
            ++(hit ? ctx_.out->stats.font_cache_hits : ctx_.out->stats.fonts_built);
        } else {
            gs_.font.reset();
        }
        if (!gs_.font)
            ++ctx_.out->stats.fonts_undecodable;
    }

    void draw_form(const std::string& name);

public:
    // Walks a form XObject (its /Matrix after the current transformation).
    void draw_form_object(QPDFObjectHandle xo);

private:

    // Two switches: the first handles state, nesting and text object limits, which apply anywhere
    // in the stream; the second, positioning and showing, is reached only inside a text object. An
    // operator whose operands do not fit is passed over, leaving the state unchanged for most of
    // them.
    void step(const pdfc::Op& op, int32_t index)
    {
        const auto& o = op.operands;
        double v[6];
        switch (op.code) {
        case pdfc::op::q:
            if (saved_.size() < kMaxTextStateDepth)
                saved_.push_back(gs_);
            else
                ++saved_overflow_;
            return;
        case pdfc::op::Q:
            // With two q over the limit, the next two Q only bring this count back to 0; the third
            // restores a saved state.
            if (saved_overflow_ > 0) {
                --saved_overflow_;
            } else if (!saved_.empty()) {
                gs_ = std::move(saved_.back());
                saved_.pop_back();
            }
            return;
        case pdfc::op::cm:
            // The new matrix goes first. Under a shift by 10, a scale of 2 takes x = 1 to 2 and
            // then to 12.
            if (nums(o, 6, v))
                gs_.ctm = mul({v[0], v[1], v[2], v[3], v[4], v[5]}, gs_.ctm);
            return;
        case pdfc::op::cs:
            if (!o.empty() && o.back().is_name()) {
                gs_.fill_kind = 11;
                gs_.fill_space = o.back().text;
                gs_.fill.clear();
            }
            return;
        case pdfc::op::sc:
        case pdfc::op::scn:
            // The space chosen earlier stays. Numbers become components and a name the pattern, so
            // `0.2 0.4 0.6 /P1` fills both.
            gs_.fill.clear();
            gs_.fill_pattern.clear();
            for (const pdfc::Operand& x : o) {
                if (x.is_name())
                    gs_.fill_pattern = x.text;
                else if (x.is_number())
                    gs_.fill.push_back(x.number);
            }
            return;
        case pdfc::op::g:
        case pdfc::op::rg:
        case pdfc::op::k:
            gs_.fill_space.clear();
            gs_.fill_pattern.clear();
            gs_.fill_kind = op.code == pdfc::op::g ? 0 : op.code == pdfc::op::rg ? 1 : 2;
            gs_.fill.clear();
            for (const pdfc::Operand& x : o)
                if (x.is_number())
                    gs_.fill.push_back(x.number);
            return;
        case pdfc::op::Tc:
            if (num(o, 1, v[0]))
                gs_.char_spacing = v[0];
            return;
        case pdfc::op::Tw:
            if (num(o, 1, v[0]))
                gs_.word_spacing = v[0];
            return;
        case pdfc::op::Tz:
            if (num(o, 1, v[0]))
                gs_.horizontal_scale = v[0];
            return;
        case pdfc::op::TL:
            if (num(o, 1, v[0]))
                gs_.leading = v[0];
            return;
        case pdfc::op::Ts:
            if (num(o, 1, v[0]))
                gs_.rise = v[0];
            return;
        case pdfc::op::Tr:
            // Converting a double beyond the range of int32_t is undefined, hence the finite test
            // and the clamp: 1e12 is stored as 1000000000.
            if (num(o, 1, v[0]) && std::isfinite(v[0]))
                gs_.render_mode = static_cast<int32_t>(std::clamp(v[0], -1e9, 1e9));
            return;
        case pdfc::op::Tf:
            if (o.size() >= 2 && o[o.size() - 2].is_name() && o.back().is_number())
                set_font(o[o.size() - 2], o.back().number);
            return;
        case pdfc::op::BT:
            // Both matrices start again for each object, while font, spacing and leading carry
            // over from what was set before.
            tm_ = tlm_ = kIdentity;
            object_ = TextObject();
            object_.in_form = in_form_;
            object_.bt_op = in_form_ || ctx_.detached ? -1 : index;
            if (!in_form_ && ctx_.segmentation)
                object_.key = key_for_bt(ctx_, index);
            inside_ = true;
            return;
        case pdfc::op::ET:
            close_object();
            return;
        case pdfc::op::Do:
            // The page walks at depth 0 and each form one deeper. A stream at kMaxTextFormDepth
            // may still draw a form, but a Do inside that form is ignored.
            if (!o.empty() && o.back().is_name() && depth_ <= kMaxTextFormDepth)
                draw_form(o.back().text);
            return;
        case pdfc::op::BMC:
            // Never hidden, yet pushed, so that its EMC closes this section and not the one around
            // it.
            marked_.push_back(false);
            return;
        case pdfc::op::BDC: {
            bool hides = false;
            // Only the form naming an entry of the properties resources is looked up. Names keep
            // their leading slash, as the comparison shows.
            if (o.size() >= 2 && o[o.size() - 2].is_name() && o[o.size() - 2].text == "/OC" && o.back().is_name())
                hides = ctx_.hides(find_resource(chain_, Res::properties, o.back().text));
            marked_.push_back(hides);
            // A count, not a flag: leaving an inner hidden section must not reveal the rest of a
            // hidden one around it.
            hidden_ += hides;
            return;
        }
        case pdfc::op::EMC:
            if (!marked_.empty()) {
                hidden_ -= marked_.back();
                marked_.pop_back();
            }
            return;
        default:
            break;
        }
        if (!inside_)
            return;
        switch (op.code) {
        case pdfc::op::Td:
        case pdfc::op::TD:
            if (nums(o, 2, v)) {
                // Measured from the start of the line, not from the end of the last glyph. For TD,
                // `0 -14 TD` also sets the leading to 14, so a later T* goes down by the same 14.
                tlm_ = mul(translate(v[0], v[1]), tlm_);
                tm_ = tlm_;
                if (op.code == pdfc::op::TD)
                    gs_.leading = -v[1];
            }
            return;
        case pdfc::op::Tm:
            if (nums(o, 6, v))
                tm_ = tlm_ = {v[0], v[1], v[2], v[3], v[4], v[5]};
            return;
        case pdfc::op::T_star:
            next_line();
            return;
        case pdfc::op::Tj:
            if (!o.empty() && o.back().is_string()) {
                Run run = make_run(index, op.code);
                show(run, o.back().text, 0);
                // A string with bytes but no glyphs, as with a font that cannot be decoded, still
                // leaves a run to tell that something was shown here. An empty string leaves none.
                if (!run.glyphs.empty() || !o.back().text.empty())
                    keep_run(std::move(run));
            }
            return;
        case pdfc::op::TJ:
            if (!o.empty() && o.back().is_array()) {
                Run run = make_run(index, op.code);
                const auto& items = o.back().elements;
                for (size_t j = 0; j < items.size(); ++j) {
                    if (items[j].is_number()) {
                        // Thousandths of the size, with the sign turned: -250 at size 12 and full
                        // horizontal scale moves 3 to the right, and a positive number moves back
                        // over the text.
                        const double tx = -items[j].number / 1000 * gs_.size * gs_.horizontal_scale / 100;
                        tm_ = mul(translate(tx, 0), tm_);
                    } else if (items[j].is_string()) {
                        // The index counts all items of the array, numbers included: in `[(A) -120
                        // (B)]` the glyph B has element 2.
                        show(run, items[j].text, static_cast<int32_t>(j));
                    }
                }
                if (!run.glyphs.empty())
                    keep_run(std::move(run));
            }
            return;
        case pdfc::op::quote:
            if (!o.empty() && o.back().is_string()) {
                // Before make_run, since the run takes its matrix from tm_ as it stands at that
                // moment.
                next_line();
                Run run = make_run(index, op.code);
                show(run, o.back().text, 0);
                keep_run(std::move(run));
            }
            return;
        case pdfc::op::dquote:
            if (o.size() >= 3 && o[o.size() - 3].is_number() && o[o.size() - 2].is_number() &&
                o.back().is_string()) {
                // Set before the run is made and shown, as both read them from the state. They
                // stay in force for the strings after this one.
                gs_.word_spacing = o[o.size() - 3].number;
                gs_.char_spacing = o[o.size() - 2].number;
                next_line();
                Run run = make_run(index, op.code);
                show(run, o.back().text, 0);
                keep_run(std::move(run));
            }
            return;
        default:
            return;
        }
    }
};

// Anything the name leads to that is not a stream is ignored. The handler here covers the lookup;
// draw_form_object has its own.
void Walker::draw_form(const std::string& name)
{
    try {
        QPDFObjectHandle xo = find_resource(chain_, Res::xobject, name);
        if (!xo.isInitialized() || !xo.isStream())
            return;
        draw_form_object(xo);
    } catch (const std::exception&) {
        // The form is skipped; the walk goes on.
    }
}

// Checks the form, finds or parses its operators, and walks them in a Walker of their own with the
// form's scope and matrix added. Also the entry point for annotation appearances, which are
// reached by object and not by name.
void Walker::draw_form_object(QPDFObjectHandle xo)
{
    try {
        QPDFObjectHandle dict = xo.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (!subtype.isName() || subtype.getName() != "/Form")
            return;
        const bool form_hidden = hidden() || ctx_.hides(dict.getKey("/OC"));
        // A direct object has no number of its own, and a number from another QPDF may belong to a
        // different object here. Such forms are neither cached nor put on the path; the depth,
        // form and operator limits still stop them if they draw themselves.
        const bool cacheable = xo.isIndirect() && xo.getOwningQPDF() == ctx_.doc->qpdf.get();
        const QPDFObjGen og = xo.getObjGen();
        // A form already being walked is not entered again.
        if (cacheable && std::find(ctx_.path.begin(), ctx_.path.end(), og) != ctx_.path.end())
            return;
        // No more forms than the caller's bound (by default as many as a
        // render of the page draws): forms that each draw several others
        // multiply the walk a level.
        if (ctx_.out->stats.forms_recursed >= ctx_.max_forms) {
            ++ctx_.out->stats.forms_over_bound;
            return;
        }
        ++ctx_.out->stats.forms_recursed;
        std::shared_ptr<pdfc::ContentList> content;
        if (cacheable) {
            auto it = ctx_.forms.find(og);
            if (it != ctx_.forms.end() && it->second && !it->second->ops.empty()) {
                content = it->second;
                ++ctx_.out->stats.form_cache_hits;
            }
        }
        if (!content) {
            auto bytes = std::make_shared<const std::string>(
                pdfm::decode_stream_bounded(xo, qpdf_dl_generalized, ctx_.doc->limits.max_decoded_stream));
            content = std::make_shared<pdfc::ContentList>(pdfc::parse_bytes(bytes));
            ++ctx_.out->stats.forms_parsed;
            if (cacheable)
                ctx_.forms[og] = content;
        }
        Link link;
        QPDFObjectHandle res = dict.getKey("/Resources");
        // Without resources of its own the form gets an empty scope, and its names are then found
        // in the scopes around it.
        if (res.isDictionary()) {
            link.font_dict = res.getKey("/Font");
            link.xobject_dict = res.getKey("/XObject");
            link.properties_dict = res.getKey("/Properties");
        }
        // A copy, so this Walker's own scopes stay as they are. It has to live until the inner
        // walk is over, because the inner Walker refers to it.
        std::vector<Link> chain = chain_;
        chain.push_back(link);
        TextGState state = gs_;
        QPDFObjectHandle matrix = dict.getKey("/Matrix");
        // Applied only if there are exactly six items, all numbers; otherwise the whole matrix is
        // left out and the form is placed by the current transformation alone.
        if (matrix.isArray() && matrix.getArrayNItems() == 6) {
            Mat m;
            bool ok = true;
            for (int k = 0; k < 6 && ok; ++k) {
                QPDFObjectHandle item = matrix.getArrayItem(k);
                ok = item.isNumber();
                if (ok)
                    m[k] = item.getNumericValue();
            }
            if (ok)
                state.ctm = mul(m, state.ctm);
        }
        if (cacheable)
            ctx_.path.push_back(og);
        // Takes the form off the path on every way out, exceptions included. Left there, it would
        // be mistaken for one still being walked, and its later uses on the page would be skipped.
        struct PathGuard {
            Context& ctx;
            bool pushed;
            ~PathGuard()
            {
                if (pushed)
                    ctx.path.pop_back();
            }
        } guard{ctx_, cacheable};
        Walker inner(ctx_, chain, std::move(state), true, depth_ + 1, form_hidden);
        inner.walk(content->ops);
    } catch (const std::exception&) {
        // The form is skipped; the walk goes on.
    }
}

// The operators of a page whose content the page parser refuses (it cannot
// be tokenised to its end outside a stream whose decoding reported damage):
// the streams decoded as far as they go, joined as the parser joins them,
// and tokenised up to the break. Other readers show the text before the
// break, and so does the text layer; null when nothing is left.
std::shared_ptr<pdfc::ContentList> readable_content(pdfm::Doc& doc, pdfm::PageRow& page)
{
    QPDFObjectHandle contents = page.page.isDictionary() ? page.page.getKey("/Contents") : QPDFObjectHandle();
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream()) {
        streams.push_back(contents);
    } else if (contents.isArray()) {
        const int n = contents.getArrayNItems();
        for (int i = 0; i < n; ++i) {
            QPDFObjectHandle item = contents.getArrayItem(i);
            // The list ends at the first item that is not a stream; the streams before it are
            // still read.
            if (!item.isStream())
                break;
            streams.push_back(item);
        }
    }
    if (streams.empty())
        return nullptr;
    auto buffer = std::make_shared<std::string>();
    const uint64_t budget = doc.limits.max_decoded_stream;
    for (size_t i = 0; i < streams.size(); ++i) {
        // Keeps tokens on either side of a join apart: a stream ending in 12 and one starting with
        // 0 must not read as 120.
        if (i > 0)
            buffer->push_back('\n');
        // The limit holds for the joined bytes, not per stream: with a limit of 100 and 60 already
        // in the buffer, the next stream may decode to 40.
        const uint64_t left = budget > buffer->size() ? budget - buffer->size() : 0;
        try {
            buffer->append(pdfm::decode_stream_bounded(streams[i], qpdf_dl_generalized, left));
        } catch (const std::exception&) {
            // The bytes joined before the failing stream are kept and tokenised.
            break;
        }
    }
    auto list = std::make_shared<pdfc::ContentList>(pdfc::parse_bytes(std::shared_ptr<const std::string>(buffer)));
    return list->ops.empty() ? nullptr : list;
}

// The text of the page's annotation appearances, after its content: each
// annotation as the page draws it (stored, with the session's override, or
// added in the session; a form field the file leaves to the viewer, from its
// value). Other readers take this text as the page's too.
void walk_annotations(Context& ctx, pdfm::Doc& doc, int32_t row)
{
    namespace d = pdfi::detail;
    const pdfm::PageRow& page = doc.rows[static_cast<size_t>(row)];
    // Made when first needed and then shared by all annotations of the walk. It outlives the loop,
    // as objects built in it are of no use once their QPDF is gone.
    std::unique_ptr<QPDF> scratch;
    auto scratch_qpdf = [&]() -> QPDF& {
        if (!scratch) {
            scratch = std::make_unique<QPDF>();
            scratch->setSuppressWarnings(true);
            scratch->emptyPDF();
        }
        return *scratch;
    };
    // One empty scope: an appearance finds names in its own resources only, never in the page's.
    const std::vector<Link> chain{Link{}};
    ctx.in_annotation = true;
    // A field whose appearance is the viewer's to make (none, or an empty
    // one) shows its value as the renderer draws it, and reads so.
    auto walk_value = [&](QPDFObjectHandle annot, QPDFObjGen stored, bool has_appearance) {
        // False means that nothing was made and nothing walked, so the caller can fall back on the
        // stored appearance without recording text twice.
        double rect[4];
        d::FieldValueAppearance made;
        if (!d::annot_rect(annot, rect) || !d::field_value_appearance(doc, annot, stored, rect, has_appearance, made))
            return false;
        const double* m = made.matrix;
        const double box[4] = {0, 0, made.w, made.h};
        gfx::Matrix placed;
        if (!d::appearance_matrix(box, gfx::Matrix{m[0], m[1], m[2], m[3], m[4], m[5]}, rect, placed))
            return false;
        Link link;
        QPDFObjectHandle res = d::field_value_resources(doc, made.resources);
        if (res.isDictionary()) {
            link.font_dict = res.getKey("/Font");
            link.xobject_dict = res.getKey("/XObject");
        }
        const std::vector<Link> value_chain{Link{}, link};
        TextGState state;
        // The made content goes through its own matrix first, then through the one that fits its
        // box to the annotation's rectangle.
        state.ctm = mul({m[0], m[1], m[2], m[3], m[4], m[5]},
                        {placed.a, placed.b, placed.c, placed.d, placed.e, placed.f});
        const pdfc::ContentList content = pdfc::parse_bytes(std::make_shared<const std::string>(made.content));
        // Walked directly as operators, so it does not count towards the form bound, though its
        // operators are spent from the common budget.
        Walker walker(ctx, value_chain, std::move(state), true, 1);
        walker.walk(content.ops);
        return true;
    };
    auto walk_one = [&](QPDFObjectHandle annot, QPDFObjGen stored,
                        QPDFObjectHandle popup_parent = QPDFObjectHandle::newNull()) {
        // An annotation in a hidden group is left out altogether, unlike a hidden marked section,
        // whose runs are recorded with a mark.
        if (!annot.isDictionary() || ctx.hides(annot.getKey("/OC")))
            return;
        pdfi::AnnotInfo info;
        QPDFObjectHandle appearance = QPDFObjectHandle::newNull();
        gfx::Matrix placement;
        int status = 4;
        const bool ready = d::prepare_annotation(annot, info, appearance, placement, status, popup_parent);
        // The value goes first where the viewer is to make the appearance; if it yields nothing, a
        // stored appearance that is ready is drawn after all.
        if (d::made_from_value(info, ready, status, appearance) && walk_value(annot, stored, ready))
            return;
        if (!ready)
            return;
        TextGState state;
        state.ctm = {placement.a, placement.b, placement.c, placement.d, placement.e, placement.f};
        // This Walker walks no operators itself. It only supplies the placement, which
        // draw_form_object combines with the appearance's own /Matrix.
        Walker walker(ctx, chain, std::move(state), true, 1);
        walker.draw_form_object(appearance);
    };
    QPDFObjectHandle annots = d::page_annots(doc, page);
    if (annots.isArray()) {
        for (int i = 0, n = annots.getArrayNItems(); i < n; ++i) {
            try {
                QPDFObjectHandle entry = annots.getArrayItem(i);
                // Hidden entries are matched by object number, so a direct entry cannot be left
                // out this way.
                if (entry.isIndirect() && std::find(page.hidden_annots.begin(), page.hidden_annots.end(),
                                                    entry.getObjGen()) != page.hidden_annots.end())
                    continue;
                if (const int32_t m = d::minted_entry_row(doc, entry); m >= 0) {
                    const pdfm::MintedObject& minted = doc.minted[static_cast<size_t>(m)];
                    walk_one(d::load_session_annotation(doc, minted, scratch_qpdf()), QPDFObjGen(minted.number, 0));
                } else if (d::annotation_subtype(entry) == "/Popup") {
                    walk_one(entry, QPDFObjGen(), d::stored_popup_parent(entry, annots));
                } else {
                    walk_one(d::load_overridden_annotation(doc, entry, scratch_qpdf()),
                             entry.isIndirect() ? entry.getObjGen() : QPDFObjGen());
                }
            } catch (const OutOfOps&) {
                // A spent budget ends the walk for all remaining annotations, whereas another
                // fault costs only the one at hand.
                throw;
            } catch (const std::exception&) {
                // That annotation is passed over.
            }
        }
    }
    for (int32_t i : d::session_annotation_rows(doc, row)) {
        try {
            const pdfm::MintedObject& minted = doc.minted[static_cast<size_t>(i)];
            walk_one(d::load_session_annotation(doc, minted, scratch_qpdf()), QPDFObjGen(minted.number, 0));
        } catch (const OutOfOps&) {
            throw;
        } catch (const std::exception&) {
        }
    }
    ctx.in_annotation = false;
}

}  // namespace

// Gives an empty result for a row out of range and otherwise whatever was recorded until the end,
// a fault or a spent budget; standard exceptions raised by the walk do not reach the caller. The
// segmentation must belong to this page's operator list, since text objects get their keys by
// operator index.
PageText extract_page_runs(pdfm::Doc& doc, int32_t row, const pdfc::Segmentation* segmentation, bool annotations,
                           int64_t max_forms)
{
    PageText out;
    if (row < 0 || row >= static_cast<int32_t>(doc.rows.size()))
        return out;
    try {
        const bool parsed = pdfm::parse_page(doc, row);
        pdfm::PageRow& page = doc.rows[row];
        std::shared_ptr<pdfc::ContentList> content = parsed ? page.content : readable_content(doc, page);
        // Without content there may still be annotations to read, so this returns early only when
        // they are not wanted.
        if (!content && !annotations)
            return out;
        Context ctx;
        ctx.out = &out;
        ctx.doc = &doc;
        ctx.max_forms = max_forms;
        ctx.detached = !parsed;
        if (!parsed)
            segmentation = nullptr;
        // Null by now if the page could not be parsed: its ranges index the page's operator list,
        // and the operators about to be walked are not that list.
        ctx.segmentation = segmentation;
        if (segmentation)
            for (const pdfc::CObj& o : segmentation->objects)
                if (o.kind == pdfc::kind::Text)
                    ctx.text_objects.push_back(&o);
        // The outermost scope uses the page's tables, so its dictionaries stay unset.
        std::vector<Link> chain{Link{&page.names.font, &page.names.xobject, &page.names.properties, {}, {}, {}}};
        if (content) {
            Walker walker(ctx, chain, TextGState(), false, 0);
            walker.walk(content->ops);
        }
        if (annotations)
            walk_annotations(ctx, doc, row);
    } catch (const OutOfOps&) {
        // What was found within the budget stays.
        out.stats.budget_spent = 1;
    } catch (const std::exception&) {
        // What was recorded before the fault stays.
    }
    return out;
}

std::string run_text(const Run& run)
{
    std::string s;
    for (const RunGlyph& g : run.glyphs)
        s += g.text;
    return s;
}

// Puts a space between runs whatever their positions; page_plain_text is the one that looks at
// gaps. Empty runs at the start add no leading space, but one in the middle leaves two: "A", "",
// "B" gives "A  B".
std::string text_object_text(const TextObject& object)
{
    std::string s;
    for (size_t i = 0; i < object.runs.size(); ++i) {
        if (i > 0 && !s.empty())
            s += ' ';
        s += run_text(object.runs[i]);
    }
    return s;
}

// Separators come from comparing where a run starts with where the previous run of the same object
// should have ended. Runs without glyphs are passed over, and every object ends with a newline, so
// positions are never compared across objects.
std::string page_plain_text(const PageText& page)
{
    std::string s;
    for (const TextObject& object : page.objects) {
        const Run* prev = nullptr;
        for (const Run& run : object.runs) {
            if (run.glyphs.empty())
                continue;
            // A negative size mirrors the text and a zero one would make every gap count, hence
            // the absolute value and the stand-by of 1.
            const double size = run.size == 0 ? 1 : std::fabs(run.size);
            if (prev) {
                const double prev_size = prev->size == 0 ? 1 : std::fabs(prev->size);
                const double t = 0.35 * std::max(size, prev_size);
                const RunGlyph& last = prev->glyphs.back();
                double px = last.x, py = last.y;
                // The end of the last glyph is estimated by repeating the step before it: origins
                // at 100 and 106 put it at 112. At size 12 the tolerance is 4.2, so a run at 113
                // on the same line is joined and one at 120 gets a space. A run of a single glyph
                // has no step, so its origin is used.
                if (prev->glyphs.size() >= 2) {
                    const RunGlyph& before = prev->glyphs[prev->glyphs.size() - 2];
                    px += last.x - before.x;
                    py += last.y - before.y;
                }
                const RunGlyph& first = run.glyphs.front();
                // The vertical test comes first, so a run that differs both ways starts a new line
                // and gets no space as well.
                if (std::fabs(first.y - py) > t)
                    s += '\n';
                else if (std::fabs(first.x - px) > t)
                    s += ' ';
            }
            for (const RunGlyph& g : run.glyphs)
                s += g.text;
            prev = &run;
        }
        s += '\n';
    }
    return s;
}

// Lists the counters that are not zero, in the order of the table, as in "glyphs=120
// type3_shows=2".
std::string stats_summary(const ExtractStats& st)
{
    const std::pair<const char*, int64_t> items[] = {
        {"glyphs", st.glyphs},
        {"glyphs_no_unicode", st.glyphs_no_unicode},
        {"glyphs_no_gid", st.glyphs_no_gid},
        {"type3_shows", st.type3_shows},
        {"vertical_shows", st.vertical_shows},
        {"fonts_undecodable", st.fonts_undecodable},
        {"forms_recursed", st.forms_recursed},
        {"fonts_built", st.fonts_built},
        {"font_cache_hits", st.font_cache_hits},
        {"forms_parsed", st.forms_parsed},
        {"form_cache_hits", st.form_cache_hits},
        {"forms_over_bound", st.forms_over_bound},
        {"budget_spent", st.budget_spent},
    };
    std::string s;
    for (const auto& [name, value] : items) {
        if (value == 0)
            continue;
        // Large enough for any item: a space, the longest name of 17 characters, the equals sign,
        // 20 characters of a 64-bit number and the terminator make 40. A longer name in the table
        // has to keep within this.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%s=%lld", s.empty() ? "" : " ", name, static_cast<long long>(value));
        s += buf;
    }
    return s.empty() ? "clean" : s;
}

}  // namespace pdft
