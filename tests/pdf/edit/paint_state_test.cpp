// Paint-state edits of path objects: stroke width through the three
// placements, fill and stroke colour in device, named, document and minted
// spaces, opacity through reused and minted graphics states, and path
// geometry.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "pdf/edit/page.h"
#include "pdf/edit/paint.h"
#include "pdf/edit/path_geometry.h"
#include "pdf/edit/state_ops.h"

namespace {

using colr::ColorKind;
using edittest::open;
using edittest::page_bytes;
using edittest::check_edit;

// The base and the tint function stay unset; tests that need an alternate add it themselves.
colr::ColorSpec spec(ColorKind kind, std::vector<double> comps, std::vector<std::string> names = {})
{
    colr::ColorSpec c;
    c.kind = kind;
    c.components = std::move(comps);
    c.names = std::move(names);
    return c;
}

// "Spot 1" at full tint with a CMYK alternate.
colr::ColorSpec spot(double tint = 1)
{
    colr::ColorSpec c = spec(ColorKind::Separation, {tint}, {"Spot 1"});
    // These are the components at full tint whatever the tint argument is, since the argument
    // changes only the operand written for scn. With no tint function set, authoring copies them
    // into /C1.
    auto alt = std::make_shared<colr::ColorSpec>(spec(ColorKind::DeviceCMYK, {0, 0.5, 1, 0}));
    c.base = alt;
    return c;
}

// The reference points into a static segmentation that the next call replaces, so it must not be
// kept across two calls or used to compare the states before and after an edit. n counts
// selectable objects only: state runs are skipped, and 0 is the first path even when its key is
// p0/1. An index outside the list makes at() throw, which fails the test.
const pdfc::CObj& nth(pdfm::Doc& doc, int32_t n)
{
    static pdfc::Segmentation s;
    s = pdfw::segment_page(doc, 0);
    return s.objects.at(static_cast<size_t>(pdfw::nth_selectable(s, n)));
}

TEST(StrokeWidth, ThreePlacementsFromLeastToMostInvasive)
{
    // The method is 1 for a replaced operator, 2 for one inserted before the object and 3 for a q
    // ... Q wrap. A less invasive method is taken only if no other object's width changes. In "2
    // w", path, path, the run is p0/0: replacing it for p0/2 would also alter p0/1, so a new w
    // goes in between. For p0/1 even an inserted w would run on into p0/2, which leaves the wrap.
    struct Case {
        const char* content;
        const char* key;
        int32_t method;
        const char* bytes;
    };
    const Case cases[] = {
        // The w governs this path alone: replaced in place.
        {"2 w 0 0 m 10 10 l S 3 w 5 5 m 6 6 l S", "p0/1", 1, "5 w\n0 0 m 10 10 l S 3 w 5 5 m 6 6 l S"},
        // Shared with a later path: inserted before the last one...
        {"2 w 0 0 m 1 1 l S 5 5 m 6 6 l S", "p0/2", 2, "2 w 0 0 m 1 1 l S 5 w\n5 5 m 6 6 l S"},
        // ... and the first one, whose successor relies on it, is wrapped.
        {"2 w 0 0 m 1 1 l S 5 5 m 6 6 l S", "p0/1", 3, "2 w q\n5 w\n0 0 m 1 1 l S Q\n5 5 m 6 6 l S"},
        // The last object without a governing w.
        {"0 0 m 1 1 l S", "p0/0", 2, "5 w\n0 0 m 1 1 l S"},
        // A w inside a text object is never replaced.
        {"BT 4 w ET 0 0 m 1 1 l S", "p0/1", 2, "BT 4 w ET 5 w\n0 0 m 1 1 l S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        auto doc = open(edittest::one_page(c.content));
        // Counted before the edit, for the comparison below.
        const int32_t ops = pdfw::segment_page(*doc, 0).op_count;
        pdfw::WbResult r = check_edit(*doc, 0, [&] { return pdfw::set_stroke_width(*doc, 0, c.key, 5); }, true);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.label, "Set Stroke Width");
        EXPECT_EQ(r.method, c.method);
        // The comparison is byte for byte: the text around the edit keeps its own spacing, and
        // only the operators written by the edit end in a newline.
        EXPECT_EQ(page_bytes(*doc, 0), c.bytes);
        // Replacement swaps one operator for one, so the count and with it the operator indices
        // stay put. An insertion adds one operator and a wrap three: q, w and Q.
        if (c.method == 1) {
            EXPECT_EQ(pdfw::segment_page(*doc, 0).op_count, ops);
        }
    }
}

TEST(StrokeWidth, NumbersAreWrittenPlainly)
{
    struct Case {
        double width;
        const char* bytes;
    };
    // PDF numbers have no exponent form, so 1e-7 must be written out with all its decimals.
    // Negative zero loses its sign, and zero itself is a valid width.
    const Case cases[] = {{0, "0 w\n0 0 m S"}, {-0.0, "0 w\n0 0 m S"}, {0.25, "0.25 w\n0 0 m S"},
                          {1e-7, "0.0000001 w\n0 0 m S"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto doc = open(edittest::one_page("0 0 m S"));
        ASSERT_TRUE(pdfw::set_stroke_width(*doc, 0, "p0/0", c.width).ok);
        EXPECT_EQ(page_bytes(*doc, 0), c.bytes);
    }
}

TEST(StrokeWidth, Refusals)
{
    // A NaN compares false with everything, so a plain test for a negative width would let it
    // through; the finiteness check has to catch it.
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Keys in order: p0/0 text, p0/1 the filled box, p0/2 the shading, p0/3 the first stroked
    // path, p0/4 the run "2 w", p0/5 the clipping path and p0/6 the last path.
    const std::string content = "BT ET 0 0 10 10 re f /Sh sh 0 0 m S 2 w 0 0 10 10 re W S 5 5 m 6 6 l S";
    struct Case {
        const char* key;
        double width;
        const char* message;
    };
    // For p0/5, replacing the w or inserting a new one would also widen p0/6. A wrap would keep
    // the width local, but its Q would drop the clip set by W, and p0/6 would then paint
    // unclipped. No placement is left, so the edit is refused. The widths -1, infinity and NaN are
    // tried on p0/3, which does stroke, so that only the number can be at fault.
    const Case cases[] = {
        {"p0/0", 1, "unsupported-paint: text stroke width is deferred to P7"},
        {"p0/2", 1, "unsupported-paint: Shading has no stroke to edit"},
        {"p0/1", 1, "unsupported-paint: object does not stroke"},
        {"p0/3", -1, "unsupported-paint: stroke width must be finite and non-negative"},
        {"p0/3", inf, "unsupported-paint: stroke width must be finite and non-negative"},
        {"p0/3", nan, "unsupported-paint: stroke width must be finite and non-negative"},
        // The clip-setting path shares its w with a later path: only a wrap
        // would do.
        {"p0/5", 3, "clip-installer: object arms a clip inherited by later content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto doc = open(edittest::one_page(content));
        const pdfw::WbResult r = check_edit(*doc, 0, [&] { return pdfw::set_stroke_width(*doc, 0, c.key, c.width); });
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(Paint, DeviceColoursReplaceTheGoverningOperator)
{
    // The later path sets its own fill, so the blue governs only the first.
    auto doc = open(edittest::one_page("0 0 1 rg 0 0 10 10 re f 0 g 1 0 0 RG 0 0 m 5 5 l S"));
    const colr::ColorSpec red = spec(ColorKind::DeviceRGB, {1, 0, 0});
    // The hint names no resource of this page. A device colour has its own operator and needs no
    // colour space resource, so the edit succeeds regardless.
    pdfw::WbResult r = check_edit(*doc, 0, [&] { return pdfw::set_fill_paint(*doc, 0, "p0/1", red, "/Ignored"); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.label, "Set Fill Color");
    EXPECT_EQ(r.method, 1);
    EXPECT_FALSE(r.minted);
    EXPECT_EQ(page_bytes(*doc, 0), "1 0 0 rg\n0 0 10 10 re f 0 g 1 0 0 RG 0 0 m 5 5 l S");
    // The governing RG shares its run with "0 g". Only the RG is exchanged for a K, although the
    // colour space changes, and the fill operator before it stays as it was. The keys are still
    // valid after the first edit because that one replaced a single operator too.
    r = pdfw::set_stroke_paint(*doc, 0, "p0/3", spec(ColorKind::DeviceCMYK, {0, 0, 0, 0.5}), "");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.label, "Set Stroke Color");
    EXPECT_EQ(page_bytes(*doc, 0), "1 0 0 rg\n0 0 10 10 re f 0 g 0 0 0 0.5 K\n0 0 m 5 5 l S");
    // The edited page is segmented again, so this checks that the written operator is read back as
    // the colour asked for. Index 1 is the second path, p0/3.
    EXPECT_EQ(nth(*doc, 1).state.stroke.components, (std::vector<double>{0, 0, 0, 0.5}));
    // Device colours must leave no entry behind in the page's colour space names.
    EXPECT_TRUE(doc->rows[0].names.colorspace.empty());
    r = pdfw::set_fill_paint(*doc, 0, "p0/1", spec(ColorKind::DeviceGray, {0.5}), "");
    ASSERT_TRUE(r.ok) << r.message;
    // A second edit of the same path finds the operator written by the first and replaces it, this
    // time with a gray one. The colours do not pile up.
    EXPECT_EQ(page_bytes(*doc, 0).substr(0, 6), "0.5 g\n");
}

TEST(Paint, SeparationIsMintedOnceAndItsNameFreedByUndo)
{
    auto doc = open(edittest::one_page("0 0 1 rg 0 0 10 10 re f"));
    pdfw::WbResult r = check_edit(*doc, 0, [&] { return pdfw::set_fill_paint(*doc, 0, "p0/1", spot(), ""); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.minted);
    // The single rg gives way to two operators, since a named space is selected by cs before scn
    // sets the tint.
    EXPECT_EQ(page_bytes(*doc, 0), "/VX_CS0 cs 1 scn\n0 0 10 10 re f");
    ASSERT_EQ(doc->minted.size(), 1u);
    EXPECT_TRUE(doc->minted[0].live);
    // The blank in "Spot 1" is written as #20 because a PDF name cannot hold it directly. /C0 is
    // all zeros, no ink in CMYK, and /C1 is the alternate colour from spot(). With /N 1 the
    // function is linear: a tint of 0.5 gives 0 0.25 0.5 0.
    EXPECT_EQ(doc->minted[0].text, "[ /Separation /Spot#201 /DeviceCMYK << /FunctionType 2 /Domain [ 0 1 ] /C0 "
                                   "[ 0 0 0 0 ] /C1 [ 0 0.5 1 0 ] /N 1 >> ]");
    // The page gets a name bound to the new object. It is recorded apart from the object itself,
    // which is what lets another page's object be bound in the same way.
    ASSERT_EQ(doc->rows[0].session_resources.size(), 1u);
    EXPECT_EQ(doc->rows[0].session_resources[0].name, "/VX_CS0");
    const pdfc::CObj& path = nth(*doc, 0);
    EXPECT_EQ(path.state.fill.space, pdfc::CsSpace::Separation);
    EXPECT_EQ(path.state.fill.space_name, "/VX_CS0");

    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    // Undo keeps the minted entry and only marks it dead, while the name leaves both the page's
    // table and its session resources. Positions in the minted list therefore stay stable.
    EXPECT_FALSE(doc->minted[0].live);
    EXPECT_FALSE(doc->rows[0].names.colorspace.count("/VX_CS0"));
    EXPECT_TRUE(doc->rows[0].session_resources.empty());
    // The next minting edit takes the number again (a new object).
    ASSERT_TRUE(pdfw::set_fill_paint(*doc, 0, "p0/1", spot(0.5), "").ok);
    EXPECT_TRUE(doc->rows[0].names.colorspace.count("/VX_CS0"));
    // The dead entry is not revived. The second edit appends its own object under the freed name
    // /VX_CS0, which makes two entries in all.
    EXPECT_EQ(doc->minted.size(), 2u);
}

TEST(Paint, TintFunctionGivesTheFullTint)
{
    colr::ColorSpec c = spot();
    // Called for the full tint, in[0] is 1, so the four CMYK outputs are 0.25, 0.5, 0.75 and 1.
    c.tint = [](const double* in, int, double* out, int n) {
        for (int i = 0; i < n; ++i)
            out[i] = in[0] * 0.25 * (i + 1);
    };
    std::string text, why;
    ASSERT_TRUE(pdfw::author_separation(c, text, why));
    // The tint function takes precedence over the components of the base, which would have given 0
    // 0.5 1 0.
    EXPECT_NE(text.find("/C1 [ 0.25 0.5 0.75 1 ]"), std::string::npos) << text;
    // A function that leaves its output untouched must be refused. That depends on the output
    // holding non-finite values before the call; zeros would pass for a real colour.
    c.tint = [](const double*, int, double*, int) {};  // computes nothing
    EXPECT_FALSE(pdfw::author_separation(c, text, why));
    EXPECT_EQ(why, "full-tint components are non-finite");
}

TEST(Paint, AnotherPagesSeparationIsReused)
{
    // Page 2 paints through a /Separation object for "Spot 1" whose
    // alternate and function differ from the request's.
    auto doc = open(edittest::pages_pdf(
        {"0 0 1 rg 0 0 10 10 re f", "/CS0 cs 1 scn 0 0 10 10 re f"}, "/ColorSpace << /CS0 4 0 R >>",
        {"[/Separation /Spot#201 /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>]"}));
    // Page 1 has no colour space of its own.
    doc->rows[0].names.colorspace.clear();
    // The helper gives both pages the same resources, so the entry just cleared keeps the first
    // page from finding /CS0 as its own. The search then has to go on to the document.
    pdfw::WbResult r = check_edit(*doc, 0, [&] { return pdfw::set_fill_paint(*doc, 0, "p0/1", spot(), ""); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    // The colorant name decides the reuse. The alternate in the document is RGB and the request's
    // is CMYK, and still no second definition of "Spot 1" is made.
    EXPECT_TRUE(doc->minted.empty());
    ASSERT_EQ(doc->rows[0].session_resources.size(), 1u);
    // A row of -1 marks a binding to an object that was already in the document, and the object's
    // number is held in existing instead. The page still receives a name of its own, /VX_CS0,
    // rather than the other page's /CS0.
    EXPECT_EQ(doc->rows[0].session_resources[0].minted_row, -1);
    EXPECT_EQ(doc->rows[0].session_resources[0].existing, QPDFObjGen(4, 0));
    EXPECT_EQ(page_bytes(*doc, 0), "/VX_CS0 cs 1 scn\n0 0 10 10 re f");
}

TEST(Paint, NamedSpacesThroughHintsAndPageResources)
{
    const std::string resources =
        "/ColorSpace << /Lab0 [/Lab << /WhitePoint [0.9505 1 1.089] >>] /Inks [/DeviceN [/Cyan /Spot#201] "
        "/DeviceCMYK 4 0 R] /Spot [/Separation /Spot#201 /DeviceGray 4 0 R] >>";
    // This becomes object 4, the tint function that both /Inks and /Spot refer to.
    const std::vector<std::string> fn = {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"};
    struct Case {
        colr::ColorSpec colour;
        const char* hint;
        const char* bytes;
    };
    // The hint works without its leading slash. Colorants match with or without one, and "/Spot 1"
    // equals the escaped /Spot#201. The last request has no alternate, so minting would be
    // refused; it succeeds only because the page's /Spot is tried first. Lab is set with sc, while
    // DeviceN and Separation use scn.
    const Case cases[] = {
        {spec(ColorKind::Lab, {50, 10, -10}), "Lab0", "/Lab0 cs 50 10 -10 sc\n0 0 10 10 re f"},
        {spec(ColorKind::DeviceN, {0.5, 1}, {"Cyan", "/Spot 1"}), "", "/Inks cs 0.5 1 scn\n0 0 10 10 re f"},
        // A page resource that defines the colorant comes before minting.
        {spec(ColorKind::Separation, {0.5}, {"Spot 1"}), "", "/Spot cs 0.5 scn\n0 0 10 10 re f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto doc = open(edittest::one_page("0 0 1 rg 0 0 10 10 re f", resources, fn));
        pdfw::WbResult r =
            check_edit(*doc, 0, [&] { return pdfw::set_fill_paint(*doc, 0, "p0/1", c.colour, c.hint); }, true);
        ASSERT_TRUE(r.ok) << r.message;
        // The tint or components come from the request, whatever values the page used with that
        // space before.
        EXPECT_EQ(page_bytes(*doc, 0), c.bytes);
        EXPECT_TRUE(doc->minted.empty());
    }
}

TEST(Paint, Refusals)
{
    const std::string resources = "/ColorSpace << /Lab0 [/Lab << /WhitePoint [0.9505 1 1.089] >>] >> "
                                  "/Pattern << /P0 4 0 R >>";
    const std::vector<std::string> pattern = {
        pdftest::stream_obj("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1", "0 0 1 1 re f")};
    // Keys in order: p0/0 text, p0/1 the shading, p0/2 the stroked line, p0/3 the plain filled
    // box, p0/4 the run that selects the pattern and p0/5 the box filled with it.
    const std::string content = "BT ET /Sh sh 0 0 m 5 5 l S 0 0 10 10 re f /Pattern cs /P0 scn 0 0 5 5 re f";
    const double nan = std::nan("");
    // Without an alternate there is nothing for a minted tint function to map into.
    colr::ColorSpec no_alt = spot();
    no_alt.base.reset();
    colr::ColorSpec two_names = spot();
    two_names.names.push_back("Other");
    struct Case {
        const char* key;
        colr::ColorSpec colour;
        const char* hint;
        const char* message;
    };
    // Most rows use p0/3, which can be filled, so that the colour or the hint alone causes the
    // refusal. The object is judged first, then the components, then the resource: ICCBased with
    // two components fails on the count, and with one component it gets as far as the missing
    // hint. The hint "/Lab0" does exist on the page, but it belongs to another family than the
    // ICCBased colour.
    const Case cases[] = {
        {"p0/0", spot(), "",
         "unsupported-paint: text paint edit is deferred to P7 (colour ops interleave with the text program inside "
         "BT..ET)"},
        {"p0/1", spot(), "", "unsupported-paint: Shading has no paint ops to edit"},
        {"p0/2", spot(), "", "unsupported-paint: object does not fill"},
        {"p0/5", spot(), "", "unsupported-paint: pattern paint has no family-3 edit (rifiutato v1 per nome)"},
        {"p0/3", spec(ColorKind::DeviceRGB, {}), "", "unsupported-paint: colour components are empty or non-finite"},
        {"p0/3", spec(ColorKind::DeviceRGB, {1, nan, 0}), "",
         "unsupported-paint: colour components are empty or non-finite"},
        {"p0/3", spec(ColorKind::DeviceRGB, {1, 0}), "",
         "unsupported-paint: component count does not match the space (2 given, 3 expected)"},
        {"p0/3", spec(ColorKind::ICCBased, {1, 0}), "", "unsupported-paint: ICCBased component count must be 1, 3 or 4"},
        {"p0/3", spec(ColorKind::DeviceN, {1}), "", "unsupported-paint: DeviceN colour names no colorants"},
        {"p0/3", spec(ColorKind::DeviceN, {1}, {"A", "B"}), "",
         "unsupported-paint: component count does not match the space (1 given, 2 expected)"},
        {"p0/3", spec(ColorKind::Indexed, {1}), "",
         "unsupported-paint: indexed colour cannot be authored from resolved base components (the palette index is "
         "not in the colour)"},
        {"p0/3", spec(ColorKind::Separation, {1}), "", "unsupported-paint: colour names no colorants"},
        {"p0/3", spec(ColorKind::Lab, {50, 0, 0}), "Nope",
         "resource-missing: cs hint '/Nope' is not a /ColorSpace resource on this page"},
        {"p0/3", spec(ColorKind::ICCBased, {1, 0, 0}), "/Lab0",
         "resource-missing: cs hint '/Lab0' does not match the colour (family differs)"},
        {"p0/3", spec(ColorKind::DeviceN, {1, 1}, {"A", "B"}), "",
         "resource-missing: no existing /ColorSpace resource defines these colorants — a joint DeviceN tint cannot be "
         "authored from one ColorSpec (writeback scoping)"},
        {"p0/3", spec(ColorKind::Lab, {50, 0, 0}), "",
         "resource-missing: Lab reuse requires cs_hint naming the page resource (minting one is C4 emission work — "
         "writeback)"},
        {"p0/3", spec(ColorKind::ICCBased, {1}), "",
         "resource-missing: ICCBased reuse requires cs_hint naming the page resource (minting one is C4 emission work "
         "— writeback)"},
        {"p0/3", spec(ColorKind::None, {1}), "",
         "resource-missing: Unknown reuse requires cs_hint naming the page resource (minting one is C4 emission work "
         "— writeback)"},
        {"p0/3", no_alt, "",
         "resource-missing: cannot author /Separation 'Spot 1': colour carries no alternate space to author the tint "
         "into"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto doc = open(edittest::one_page(content, resources, pattern));
        const pdfw::WbResult r =
            check_edit(*doc, 0, [&] { return pdfw::set_fill_paint(*doc, 0, c.key, c.colour, c.hint); });
        EXPECT_EQ(r.message, c.message);
    }

    // The document's /Separation for the colorant does not carry the request.
    auto doc = open(edittest::pages_pdf({"0 0 10 10 re f", "/CS0 cs 1 scn 0 0 1 1 re f"},
                                        "/ColorSpace << /CS0 4 0 R >>",
                                        {"[/Separation /Spot#201 /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] "
                                         "/C1 [1] /N 1 >>]"}));
    // With the page's own names emptied, the definition is found through the document instead of
    // through the page.
    doc->rows[0].names.colorspace.clear();
    // The search finds the definition by "Spot 1", but the request also names "Other". The
    // mismatch is refused outright: minting here would give the document a second, different
    // /Separation for the same colorant.
    EXPECT_EQ(pdfw::set_fill_paint(*doc, 0, "p0/0", two_names, "").message,
              "resource-missing: the document defines /Separation 'Spot 1' but it does not match the colour "
              "(colorant names differ)");
}

TEST(Paint, AuthoringSeparations)
{
    struct Case {
        colr::ColorSpec colour;
        const char* text;
        const char* reason;
    };
    colr::ColorSpec gray = spot();
    // For gray the /C0 expected below is 1, not 0, because gray is additive: a tint of zero has to
    // leave white.
    gray.base = std::make_shared<colr::ColorSpec>(spec(ColorKind::DeviceGray, {0.2}));
    colr::ColorSpec rgb = spot();
    // Two components cannot fill an RGB alternate, and with no tint function to compute them
    // nothing is left to author from.
    rgb.base = std::make_shared<colr::ColorSpec>(spec(ColorKind::DeviceRGB, {1, 0}));
    colr::ColorSpec lab = spot();
    lab.base = std::make_shared<colr::ColorSpec>(spec(ColorKind::Lab, {50, 0, 0}));
    colr::ColorSpec unnamed = spot();
    // The list is not empty, but its one name is, and that counts as no name.
    unnamed.names = {""};
    const Case cases[] = {
        {gray, "[ /Separation /Spot#201 /DeviceGray << /FunctionType 2 /Domain [ 0 1 ] /C0 [ 1 ] /C1 [ 0.2 ] /N 1 >> ]",
         ""},
        {rgb, "", "colour carries neither a tint function nor full-tint alternate components"},
        {lab, "", "minting requires a device alternate (ICC/Lab alternates are C4 emission work)"},
        {unnamed, "", "colour names no single colorant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text, why;
        // An empty reason marks the rows that must succeed. On a refusal the text has to stay
        // empty as well, so a caller cannot pick up half a definition.
        EXPECT_EQ(pdfw::author_separation(c.colour, text, why), *c.reason == 0);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(why, c.reason);
    }
}

TEST(Opacity, ReusedOrMintedGraphicsStates)
{
    struct Case {
        const char* content;
        const char* resources;
        bool fill;
        double alpha;
        int32_t method;
        bool minted;
        const char* bytes;
    };
    // A state is reused only if it sets the wanted alpha and nothing else besides /Type. In the
    // fourth row /GSa would also switch the blend mode, and /VX_GS0 sets the stroke alpha instead
    // of the fill. Neither will do, and because /VX_GS0 is taken the minted name is /VX_GS1. The
    // second row asks for 1, the default, and an operator is still written; the later path relies
    // on the current state, hence the wrap.
    const Case cases[] = {
        {"0 0 10 10 re f", "", true, 0.5, 2, true, "/VX_GS0 gs\n0 0 10 10 re f"},
        {"0 0 10 10 re f 5 5 m 6 6 l f", "", true, 1, 3, true, "q\n/VX_GS0 gs\n0 0 10 10 re f Q\n5 5 m 6 6 l f"},
        {"0 0 10 10 re f", "/ExtGState << /GSa << /Type /ExtGState /ca 0.5 >> >>", true, 0.5, 2, false,
         "/GSa gs\n0 0 10 10 re f"},
        {"0 0 10 10 re f", "/ExtGState << /GSa << /ca 0.5 /BM /Multiply >> /VX_GS0 << /CA 0.5 >> >>", true, 0.5, 2,
         true, "/VX_GS1 gs\n0 0 10 10 re f"},
        {"0 0 m 5 5 l S", "/ExtGState << /GSb << /CA 0.25 >> >>", false, 0.25, 2, false, "/GSb gs\n0 0 m 5 5 l S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto doc = open(edittest::one_page(c.content, c.resources));
        pdfw::WbResult r = check_edit(
            *doc, 0,
            [&] {
                // The key is p0/0 in each row because the contents start directly with a path and
                // have no state run before it.
                return c.fill ? pdfw::set_fill_alpha(*doc, 0, "p0/0", c.alpha)
                              : pdfw::set_stroke_alpha(*doc, 0, "p0/0", c.alpha);
            },
            true);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.label, c.fill ? "Set Fill Opacity" : "Set Stroke Opacity");
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.minted, c.minted);
        EXPECT_EQ(page_bytes(*doc, 0), c.bytes);
        const pdfc::CObj& o = nth(*doc, 0);
        // Exact comparison holds here because 0.25, 0.5 and 1 have exact binary forms.
        EXPECT_EQ(c.fill ? o.state.fill_alpha : o.state.stroke_alpha, c.alpha);
        // The alpha that was not edited has to stay at its default of 1, and so does the normal
        // blend mode checked next.
        EXPECT_EQ(c.fill ? o.state.stroke_alpha : o.state.fill_alpha, 1);
        EXPECT_EQ(o.state.blend_mode, "/Normal");
    }
    auto doc = open(edittest::one_page("0 0 10 10 re f"));
    ASSERT_TRUE(pdfw::set_fill_alpha(*doc, 0, "p0/0", 0.5).ok);
    // The minted dictionary holds /ca alone. A /CA or /BM in it would overwrite state that the
    // edit was not asked to change.
    EXPECT_EQ(doc->minted.back().text, "<< /Type /ExtGState /ca 0.5 >>");
}

TEST(Opacity, Refusals)
{
    struct Case {
        const char* key;
        bool fill;
        double alpha;
        const char* message;
    };
    // Keys: p0/0 text, p0/1 the shading, p0/2 the stroked line, p0/3 the filled box. Alpha is
    // neither clamped nor rounded into range, so 1.0000001 is refused just like -0.1.
    const Case cases[] = {
        {"p0/0", true, 0.5,
         "unsupported-paint: text opacity is deferred to P7 (the gs would interleave with the text program inside "
         "BT..ET)"},
        {"p0/1", true, 0.5, "unsupported-paint: Shading has no family-3 opacity edit in v1"},
        {"p0/2", true, 0.5, "unsupported-paint: object does not fill"},
        {"p0/3", false, 0.5, "unsupported-paint: object does not stroke"},
        {"p0/3", true, 1.0000001, "unsupported-paint: alpha must be a finite value in [0, 1]"},
        {"p0/3", true, -0.1, "unsupported-paint: alpha must be a finite value in [0, 1]"},
        {"p0/3", true, std::nan(""), "unsupported-paint: alpha must be a finite value in [0, 1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto doc = open(edittest::one_page("BT ET /Sh sh 0 0 m 5 5 l S 0 0 10 10 re f"));
        const pdfw::WbResult r = check_edit(*doc, 0, [&] {
            return c.fill ? pdfw::set_fill_alpha(*doc, 0, c.key, c.alpha)
                          : pdfw::set_stroke_alpha(*doc, 0, c.key, c.alpha);
        });
        EXPECT_EQ(r.message, c.message);
    }
}

pdfw::PathGeometry geometry(std::vector<pdfw::PathGeometry::Segment> segments)
{
    pdfw::PathGeometry g;
    g.segments = std::move(segments);
    return g;
}

using Seg = pdfw::PathGeometry::Segment;
// A segment has three x and three y slots. Move and Line use only the first; the zeros are
// padding.
Seg move(double x, double y) { return {pdfw::PathGeometry::Move, {x, 0, 0}, {y, 0, 0}}; }
Seg line(double x, double y) { return {pdfw::PathGeometry::Line, {x, 0, 0}, {y, 0, 0}}; }
Seg cubic(double x0, double y0, double x1, double y1, double x2, double y2)
{
    // The two control points come first and the end point last, the operand order of the c
    // operator.
    return {pdfw::PathGeometry::Cubic, {x0, x1, x2}, {y0, y1, y2}};
}
Seg close_path() { return {pdfw::PathGeometry::Close, {}, {}}; }

TEST(PathGeometry, ConstructionIsRewrittenAndPaintingKept)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* content;
        const char* key;
        pdfw::PathGeometry g;
        const char* bytes;
    };
    // Only construction operators are rewritten; the painting operator f, S or B stays as it was.
    // Points are given in page space and taken back through the inverse of the object's matrix:
    // under a scale of 2, (100, 50) is written as 50 25. The re is spelled out as lines, with h
    // for the closing segment.
    const Case cases[] = {
        {"0 0 10 10 re f", "p0/0", geometry({move(0, 0), line(10, 0), line(10, 10), line(0, 10), close_path()}),
         "0 0 m\n10 0 l\n10 10 l\n0 10 l\nh\nf"},
        {"2 0 0 2 0 0 cm 0 0 m 5 5 l S", "p0/1", geometry({move(100, 50), line(0, 0)}),
         "2 0 0 2 0 0 cm 50 25 m\n0 0 l\nS"},
        // Points a line does not use are not looked at.
        {"0 0 m 5 5 l S", "p0/0", geometry({move(1, 1), {pdfw::PathGeometry::Line, {2, inf, inf}, {3, inf, inf}}}),
         "1 1 m\n2 3 l\nS"},
        {"0 0 m 5 5 l B", "p0/0", geometry({move(0, 0), cubic(1, 2, 3, 4, 5, 6)}), "0 0 m\n1 2 3 4 5 6 c\nB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto doc = open(edittest::one_page(c.content));
        pdfw::WbResult r = check_edit(*doc, 0, [&] { return pdfw::set_path_geometry(*doc, 0, c.key, c.g); }, true);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.label, "Edit Path");
        EXPECT_EQ(page_bytes(*doc, 0), c.bytes);
    }
}

TEST(PathGeometry, Refusals)
{
    const double inf = std::numeric_limits<double>::infinity();
    // A valid shape, so that rows using it can be refused only because of the object they address.
    const pdfw::PathGeometry square = geometry({move(0, 0), line(1, 0), line(1, 1), close_path()});
    struct Case {
        const char* content;
        const char* key;
        pdfw::PathGeometry g;
        const char* message;
    };
    // An infinite value matters in the cubic row because a curve uses all three points, unlike the
    // line accepted in the test above. A Move followed by Close has no line or curve and so counts
    // as drawing nothing. In "0 0 m f f" the second f forms an object of its own, p0/1, that
    // paints without any construction to replace.
    const Case cases[] = {
        {"BT ET", "p0/0", square, "not-a-path: Text has no path construction ops"},
        {"0 0 10 10 re W f 1 1 m S", "p0/0", square, "clip-installer: object arms a clip inherited by later content"},
        {"0 0 m S", "p0/0", geometry({}), "bad-geometry: geometry is empty"},
        {"0 0 m S", "p0/0", geometry({line(1, 1)}), "bad-geometry: geometry must open with a Move"},
        {"0 0 m S", "p0/0", geometry({move(0, 0), cubic(1, 1, 2, inf, 3, 3)}),
         "bad-geometry: geometry has non-finite points"},
        {"0 0 m S", "p0/0", geometry({move(0, 0), close_path()}), "bad-geometry: geometry draws nothing"},
        {"1 0 0 0 0 0 cm 0 0 m S", "p0/1", square, "singular-matrix: range CTM is not invertible"},
        {"0 0 m f f", "p0/1", square, "not-a-path: range holds no construction ops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto doc = open(edittest::one_page(c.content));
        const pdfw::WbResult r = check_edit(*doc, 0, [&] { return pdfw::set_path_geometry(*doc, 0, c.key, c.g); });
        EXPECT_EQ(r.message, c.message);
    }
}

}  // namespace
