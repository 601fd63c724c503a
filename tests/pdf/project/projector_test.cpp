// The page projector: page groups, object export, clips, forms, paint,
// scopes, annotations and the bounds on hostile pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "pdf/colour/display_converter.h"
#include "pdf/edit/page.h"
#include "pdf/project/display.h"
#include "pdf/project/projector.h"
#include "pdf/project/project_test_util.h"
#include "pdf/project/svg_text.h"

namespace {

using projtest::Page;

// The defaults give a US Letter page of 612 x 792 points with empty resources. The page's `extra`
// stays empty, so a test that needs annotations or other page entries sets it on the returned page
// before opening the document.
Page page_with(std::string content, std::string resources = "<< >>", double w = 612, double h = 792)
{
    Page p;
    p.width = w;
    p.height = h;
    p.content = std::move(content);
    p.resources = std::move(resources);
    return p;
}

// The full page group of page row 0 of a one-page document.
struct Projected {
    // Held here so the document outlives the projector: several tests segment the same document
    // again and compare its object keys with the projected text.
    std::unique_ptr<pdfm::Doc> doc;
    std::string text;
    // Clip paths, one element to a line, kept apart from the page text that refers to them by id.
    std::string defs;
    // Object key and reason for each object written as a picture instead of live markup, in the
    // order they were met.
    std::vector<std::pair<std::string, std::string>> baked;
};

// Opens a one-page file, lays it out and projects its page in full. With one page the catalog,
// page tree, page and content take objects 1 to 4, so the first entry of `objects` is number 5;
// resources in these tests refer to 5 0 R, 6 0 R and so on for that reason. A page token other
// than 0 names a source for pictures of whole pages.
Projected project(const Page& page, const std::vector<std::string>& objects = {}, int page_token = 0)
{
    Projected out;
    out.doc = projtest::open_pages({page}, objects);
    const auto layout = pdfp::layout_pages(*out.doc, 0, 0);
    pdfp::Projector projector(*out.doc, 3, 0, 0, page_token);
    projector.project_page(layout[0], out.text, true);
    // Definitions and baked entries are gathered while the page is projected, so both are read
    // after project_page.
    out.defs = projector.clip_definitions();
    out.baked = projector.baked();
    return out;
}

using projtest::attr;
using projtest::lines_of;

// The lines of live paths (not glyph outlines).
std::vector<std::string> live_paths(const std::string& text)
{
    std::vector<std::string> out;
    // The match relies on the writer's indentation: four spaces and "<path" make the nine
    // characters compared. Glyph outlines are paths too, but carry data-pdf-kind and so drop out.
    for (const std::string& l : lines_of(text))
        if (l.compare(0, 9, "    <path") == 0 && attr(l, "data-pdf-kind") == "<none>")
            out.push_back(l);
    return out;
}

// A short outline of the page group: element starts and ends inside it.
std::vector<std::string> shape_of(const std::string& text)
{
    // Reduces the text to entries such as "clip url(#pdfclip_p0_1)", "path p0/3" and "/g", so
    // nesting can be compared as a flat list. The page group's own tags are indented by two spaces
    // and fail the first test; the white page rectangle is skipped by name.
    std::vector<std::string> out;
    for (const std::string& l : lines_of(text)) {
        if (l.compare(0, 5, "    <") != 0 || l.compare(0, 9, "    <rect") == 0)
            continue;
        if (l.compare(0, 8, "    </g>") == 0)
            out.push_back("/g");
        else if (attr(l, "class") == "vxm-pdf-clip")
            out.push_back("clip " + attr(l, "clip-path"));
        else if (attr(l, "class") == "vxm-pdf-baked")
            out.push_back("baked " + attr(l, "data-pdf-oid"));
        else
            out.push_back(l.substr(5, l.find(' ', 5) - 5) + " " + attr(l, "data-pdf-oid"));
    }
    return out;
}

}  // namespace

TEST(Projector, ASmallTwoPageProjectionIsExactly)
{
    // The numbers follow from the layout: the pages stand 180 apart, so the second starts at 792 +
    // 180 = 972 and ends at 1764. With 90 above and below, the height is 1764 + 180 = 1944; a page
    // width on either side of the column gives 3 x 612 = 1836. The rectangle 10 20 30 40 ends at x
    // 10 + 30 = 40 and y 20 + 40 = 60, and stays in PDF coordinates while its transform flips it
    // by 792 - y.
    auto doc = projtest::open_pages({page_with("1 0 0 rg 10 20 30 40 re f"), page_with("0 0 m 5 5 l S")});
    // Page row 0 is written in full; row 1 is left out of the set and gets a group holding nothing
    // but its white rectangle.
    const std::set<int32_t> first = {0};
    EXPECT_EQ(pdfp::project_document(*doc, 3, &first, 0, 0),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\" width=\"1836\" "
              "height=\"1944\" viewBox=\"-612 -90 1836 1944\">\n"
              "<defs id=\"vxm_pdf_defs\">\n"
              "</defs>\n"
              "  <g class=\"vxm-pdf-page\" data-pdf-page=\"p0\" transform=\"translate(0, 0)\" "
              "data-pdf-pagem=\"1 0 0 -1 -0 792\">\n"
              "    <rect x=\"0\" y=\"0\" width=\"612\" height=\"792\" fill=\"#ffffff\" stroke=\"none\" "
              "data-vxm-locked=\"true\"/>\n"
              "    <path d=\"M 10 20 L 40 20 L 40 60 L 10 60 Z\" transform=\"matrix(1 0 0 -1 0 792)\" "
              "data-pdf-oid=\"p0/1\" data-vxm-nid=\"pdf:p0/1\" data-pdf-paint=\"f=DeviceRGB(1,0,0) s=none af=1 as=1 "
              "bm=/Normal\" fill=\"#ff0000\" stroke=\"none\"/>\n"
              "  </g>\n"
              "  <g class=\"vxm-pdf-page\" data-pdf-page=\"p1\" transform=\"translate(0, 972)\" "
              "data-pdf-pagem=\"1 0 0 -1 -0 792\">\n"
              "    <rect x=\"0\" y=\"0\" width=\"612\" height=\"792\" fill=\"#ffffff\" stroke=\"none\" "
              "data-vxm-locked=\"true\"/>\n"
              "  </g>\n"
              "</svg>\n");
    // Without a set every page is projected in full.
    const std::string all = pdfp::project_document(*doc, 3, nullptr, 0, 0);
    // The second page opens with its path, which is therefore object 0, whereas the first page's
    // path follows an rg and is object 1. Finding p1/0 shows that the page's content was written
    // and not just its placeholder.
    EXPECT_NE(all.find("data-pdf-oid=\"p1/0\""), std::string::npos);
}

TEST(Projector, PlaceholdersRotationAndCrops)
{
    auto doc = projtest::open_pages({projtest::sized(612, 792, "/Rotate 90 /CropBox [10 20 300 400]")});
    pdfm::PageRow& row = doc->rows[0];
    // With the crop not in use the file's /CropBox has no effect and the whole 612 x 792 media box
    // shows. The quarter turn swaps the axes, so the shown width is 792.
    row.crop_in_use = false;
    std::string text, defs;
    // The false asks for the placeholder alone, which is three lines: the group's start, the white
    // rectangle and the group's end.
    ASSERT_TRUE(pdfp::project_one_page(*doc, 3, 0, 0, 0, false, text, defs));
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(attr(lines[0], "data-pdf-pagem"), "0 1 1 0 -0 -0");
    EXPECT_EQ(attr(lines[1], "width"), "792");
    EXPECT_EQ(lines[2], "  </g>");
    EXPECT_TRUE(defs.empty());
    // A crop made in the editor is what the page shows.
    row.crop_in_use = true;
    ASSERT_TRUE(pdfp::project_one_page(*doc, 3, 0, 0, 0, false, text, defs));
    EXPECT_EQ(attr(lines_of(text)[0], "data-pdf-pagem"), "0 1 1 0 -20 -10");
    EXPECT_EQ(attr(lines_of(text)[1], "width"), "380");
    // A page that is not laid out is no page.
    row.deleted = true;
    EXPECT_FALSE(pdfp::project_one_page(*doc, 3, 0, 0, 0, true, text, defs));
    // Row 9 does not exist in this one-page document; the answer is the identity matrix and not an
    // access past the rows.
    EXPECT_EQ(pdfm::page_display_matrix(*doc, 9), pdfc::kIdentity);
}

TEST(Projector, AContentStreamThatDoesNotParseLeavesAPlaceholder)
{
    auto doc = projtest::open(projtest::pages_pdf({page_with("0 0 m 5 5 l S")}));
    // An integer is no content stream, so reading the page's content fails. Resetting the parsed
    // content on the next line makes sure no earlier result stands in for the broken entry.
    doc->rows[0].page.replaceKey("/Contents", QPDFObjectHandle::newInteger(3));
    doc->rows[0].content.reset();
    const auto layout = pdfp::layout_pages(*doc, 0, 0);
    pdfp::Projector projector(*doc, 3, 0, 0);
    std::string text;
    projector.project_page(layout[0], text, true);
    EXPECT_EQ(lines_of(text).size(), 3u);
}

TEST(Projector, PathsStrokesAndBlendModes)
{
    const std::string gs =
        "<< /ExtGState << /Mul << /BM /Multiply /CA 0.5 >> /Cmp << /BM /Compatible >> /Odd << /BM /Funky >> "
        "/Arr << /BM [/Screen /Multiply] >> >> >>";
    // Graphics state carries over from line to line here, as there is no q or Q: the fourth path
    // still has the 0.5 stroke alpha of /Mul, and the fifth takes its bevel join from the 2 j
    // before the fourth. A change to one line can therefore alter what later paths are expected to
    // show.
    Projected r = project(page_with("0 w 1 J 0 0 m 10 10 l S\n"
                                    "2 J 1 j 3 w [0 0] 0 d 0 0 m 10 10 l S\n"
                                    "0 j 4 M [2 1] 3 d /Mul gs 0 0 m 10 10 l S\n"
                                    "/Cmp gs 2 j 0 0 5 5 re f*\n"
                                    "/Odd gs 0 0 5 5 re b\n"
                                    "/Arr gs 0 0 5 5 re n\n"
                                    "0 0 5 5 re B*\n",
                                    gs));
    const auto paths = live_paths(r.text);
    ASSERT_EQ(paths.size(), 6u);
    // Width 0 means the thinnest line the device can draw, which SVG has no value for: a stroke of
    // 0 would vanish. It is written as width 1 that does not scale with the view.
    EXPECT_EQ(attr(paths[0], "stroke-width"), "1");
    EXPECT_EQ(attr(paths[0], "vector-effect"), "non-scaling-stroke");
    EXPECT_EQ(attr(paths[0], "stroke-linecap"), "round");
    // PDF's default miter limit is 10 and SVG's is 4, so the PDF default has to be written out,
    // while a limit of 4 may be left off. The second path has round joins, where a miter limit has
    // no meaning, and omits it as well.
    EXPECT_EQ(attr(paths[0], "stroke-miterlimit"), "10");
    EXPECT_EQ(attr(paths[0], "fill"), "none");
    EXPECT_EQ(attr(paths[1], "stroke-linecap"), "square");
    EXPECT_EQ(attr(paths[1], "stroke-linejoin"), "round");
    EXPECT_EQ(attr(paths[1], "stroke-miterlimit"), "<none>");
    EXPECT_EQ(attr(paths[1], "stroke-dasharray"), "<none>");  // only zeros
    EXPECT_EQ(attr(paths[2], "stroke-miterlimit"), "<none>");  // 4 is the default
    EXPECT_EQ(attr(paths[2], "stroke-dasharray"), "2,1");
    EXPECT_EQ(attr(paths[2], "stroke-dashoffset"), "3");
    EXPECT_EQ(attr(paths[2], "stroke-opacity"), "0.5");
    EXPECT_EQ(attr(paths[2], "style"), "mix-blend-mode:multiply");
    EXPECT_EQ(attr(paths[3], "fill-rule"), "evenodd");
    EXPECT_EQ(attr(paths[3], "stroke"), "none");
    EXPECT_EQ(attr(paths[3], "style"), "<none>");  // /Compatible
    EXPECT_EQ(attr(paths[4], "style"), "<none>");  // a name outside the table
    // The re operator's box becomes an explicit closed outline, and the closing done by the b
    // operator adds no second Z.
    EXPECT_EQ(attr(paths[4], "d"), "M 0 0 L 5 0 L 5 5 L 0 5 Z");
    EXPECT_EQ(attr(paths[4], "stroke-linejoin"), "bevel");
    EXPECT_EQ(attr(paths[4], "fill-rule"), "<none>");
    // The n path wrote nothing; the next path carries the array's first name.
    EXPECT_EQ(attr(paths[5], "style"), "mix-blend-mode:screen");
    EXPECT_EQ(attr(paths[5], "fill-rule"), "evenodd");
    EXPECT_TRUE(r.baked.empty());
}

TEST(Projector, SoftMasksAndPatternsBakeButInvisiblePathsWriteNothing)
{
    const std::string res =
        "<< /ExtGState << /SM << /SMask << /S /Luminosity /G 5 0 R >> >> /NoSM << /SMask /None >> >> "
        "/Pattern << /P1 6 0 R >> >>";
    const std::vector<std::string> objects = {
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "1 g 0 0 10 10 re f"),
        pdftest::stream_obj("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                            "/Resources << >>",
                            "0 0 2 2 re f"),
    };
    // The path ended by n under the soft mask paints nothing, so it must produce neither markup
    // nor a baked entry. /SMask /None lifts the mask, which leaves the second square live. The
    // last line strokes while the fill is still a pattern; a stroke does not use the fill, so it
    // stays live too.
    Projected r = project(page_with("q /SM gs 0 0 5 5 re n 0 0 5 5 re f Q\n"
                                    "q /NoSM gs 0 0 5 5 re f Q\n"
                                    "/Pattern cs /P1 scn 0 0 9 9 re f\n"
                                    "0 0 m 5 5 l S\n",
                                    res),
                          objects);
    std::vector<std::string> reasons;
    for (const auto& [key, reason] : r.baked)
        reasons.push_back(reason);
    EXPECT_EQ(reasons, (std::vector<std::string>{"soft-mask", "pattern-paint"}));
    EXPECT_EQ(live_paths(r.text).size(), 2u);
}

TEST(Projector, ClipsShareDefinitionsAndNestAsGroups)
{
    // Four clips arise: a box shared by two squares, an even-odd box with a second clip nested in
    // it, and the same even-odd box set again after Q. The square between the sections has no clip
    // and must stand outside the groups.
    Projected r = project(page_with("q 0 0 100 100 re W n 0 0 1 rg 10 10 20 20 re f 30 30 20 20 re f Q\n"
                                    "5 5 5 5 re f\n"
                                    "q 0 0 50 50 re W* n q 10 10 30 30 re W n 0 g 0 0 80 80 re f Q Q\n"
                                    "q 0 0 50 50 re W* n 1 1 2 2 re f Q\n"));
    const auto seg = pdfw::segment_page(*r.doc, 0);
    std::vector<std::string> clip_keys;
    for (const auto& c : seg.clips)
        clip_keys.push_back(seg.objects[size_t(c.object)].key);
    ASSERT_EQ(clip_keys.size(), 4u);
    // Element ids are built from object keys with the slash turned into an underscore, so the clip
    // from object p0/1 has the id pdfclip_p0_1.
    auto id = [&](size_t i) {
        std::string k = clip_keys[i];
        std::replace(k.begin(), k.end(), '/', '_');
        return "clip url(#pdfclip_" + k + ")";
    };
    std::vector<std::string> painted;
    for (const auto& o : seg.objects)
        if (o.kind == pdfc::kind::Path && o.paint_op != pdfc::op::n)
            painted.push_back("path " + o.key);
    ASSERT_EQ(painted.size(), 5u);
    const std::vector<std::string> shape = shape_of(r.text);
    // Both squares under the first clip share one group instead of opening it twice. The nested
    // clip opens the outer group first and closes two groups after its one path.
    const std::vector<std::string> expected = {
        id(0), painted[0], painted[1], "/g", painted[2], id(1), id(2), painted[3], "/g", "/g",
        id(3), painted[4], "/g",
    };
    EXPECT_EQ(shape, expected);
    // One definition per clip; W* is even-odd.
    const auto defs = lines_of(r.defs);
    // Definitions run in a different order from the groups for the nested pair: entry 1 is the
    // inner clip, made with W, and entry 2 the outer one, made with W*. That is why the even-odd
    // rule is expected at index 2.
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(attr(defs[0], "d"), "M 0 0 L 100 0 L 100 100 L 0 100 Z");
    EXPECT_EQ(attr(defs[0], "clip-rule"), "<none>");
    // A chain is defined innermost first.
    EXPECT_EQ(attr(defs[1], "clip-rule"), "<none>");
    EXPECT_EQ(attr(defs[2], "clip-rule"), "evenodd");
    for (const std::string& d : defs)
        EXPECT_NE(d.find("_p0_"), std::string::npos);
}

TEST(Projector, FormsOfPathsAreInlinedUnderTheirBoundingBox)
{
    // The /BBox corners are given in reverse on purpose: the clip outline expected at the end
    // starts at 0 0, so the corners must be put in order first.
    const std::vector<std::string> objects = {
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [50 50 0 0] /Matrix [2 0 0 2 0 0]",
                            "1 0 0 rg 0 0 10 10 re f q 0 0 4 4 re W n 0 0 9 9 re f Q"),
    };
    Projected r = project(page_with("q 1 0 0 1 10 10 cm /Fm1 Do Q", "<< /XObject << /Fm1 5 0 R >> >>"), objects);
    EXPECT_TRUE(r.baked.empty());
    const auto seg = pdfw::segment_page(*r.doc, 0);
    std::string form_key;
    for (const auto& o : seg.objects)
        if (o.kind == pdfc::kind::FormRef)
            form_key = o.key;
    ASSERT_FALSE(form_key.empty());
    // Paths inside a form have keys made of the page, the form's object and generation number, and
    // the object within the form: p0/f5_0/ is the prefix for object 5 generation 0.
    const std::string prefix = form_key.substr(0, form_key.find('/')) + "/f5_0/";
    const auto paths = live_paths(r.text);
    ASSERT_EQ(paths.size(), 2u);
    // Worked through for a point (x, y): the form matrix gives (2x, 2y), the CTM (2x + 10, 2y +
    // 10), and the display flip 792 - (2y + 10) = 782 - 2y. Any other order would change the
    // offsets 10 and 782.
    EXPECT_EQ(attr(paths[0], "data-pdf-oid").substr(0, prefix.size()), prefix);
    // The form matrix applies first, then the CTM, then the display matrix.
    EXPECT_EQ(attr(paths[0], "transform"), "matrix(2 0 0 -2 10 782)");
    // Splitting the key at fixed places works because it starts with "p0/": two characters of
    // page, one slash, then the object number.
    const std::string bbox = "pdfclip_" + form_key.substr(0, 2) + "_" + form_key.substr(3) + "_bbox";
    const auto shape = shape_of(r.text);
    ASSERT_GE(shape.size(), 3u);
    EXPECT_EQ(shape[0], "clip url(#" + bbox + ")");
    // The form's own clip nests inside the bounding-box clip.
    EXPECT_EQ(shape[2].substr(0, 5), "clip ");
    EXPECT_NE(r.defs.find("id=\"" + bbox + "\""), std::string::npos);
    EXPECT_NE(r.defs.find("d=\"M 0 0 L 50 0 L 50 50 L 0 50 Z\" transform=\"matrix(2 0 0 -2 10 782)\""),
              std::string::npos);
}

TEST(Projector, FormsThatCannotBeInlinedAreBakedWithTheirReason)
{
    // Each case names object 5 as /Fm1 and, where one is needed, object 6 as the second resource.
    // The reasons are listed per baked object, so a form drawn twice at page level appears twice,
    // while trouble found inside a form is reported once against the form drawn on the page.
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> objects;
        std::vector<std::string> reasons;
    } cases[] = {
        {"drawn twice", "/Fm1 Do /Fm1 Do",
         {pdftest::stream_obj("/Subtype /Form /BBox [0 0 9 9]", "0 0 5 5 re f")},
         {"form-multi-use", "form-multi-use"}},
        {"holding text", "/Fm1 Do",
         {pdftest::stream_obj("/Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F 6 0 R >> >>",
                              "BT /F 9 Tf (x) Tj ET"),
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         {"form-content-baked"}},
        {"drawing itself", "/Fm1 Do",
         {pdftest::stream_obj("/Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /Fm1 5 0 R >> >>",
                              "0 0 5 5 re f /Fm1 Do")},
         {"form-multi-use"}},
        {"a form drawn twice inside it", "/Fm1 Do",
         {pdftest::stream_obj("/Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /Fm2 6 0 R >> >>",
                              "/Fm2 Do 1 0 0 1 2 2 cm /Fm2 Do"),
          pdftest::stream_obj("/Subtype /Form /BBox [0 0 9 9]", "0 0 5 5 re f")},
         {"form-content-baked"}},
        {"not in the resources", "/Nope Do", {}, {"form-unresolved"}},
        {"not a stream", "/Fm1 Do", {"<< /Subtype /Form >>"}, {"form-unresolved"}},
        {"undecodable", "/Fm1 Do",
         {"<< /Subtype /Form /BBox [0 0 9 9] /Filter /FlateDecode /Length 5 >>\nstream\nxxxxx\nendstream"},
         {"form-undecodable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Projected r = project(page_with(c.content, "<< /XObject << /Fm1 5 0 R >> >>"), c.objects);
        std::vector<std::string> reasons;
        for (const auto& [key, reason] : r.baked) {
            reasons.push_back(reason);
            // A key with a single slash is of the form p0/1. Keys of objects inside a form have a
            // second slash, as in p0/f5_0/1, so this shows the whole form was baked and not a part
            // of it.
            EXPECT_EQ(key.find('/'), key.rfind('/')) << "every baked key names a page object: " << key;
        }
        EXPECT_EQ(reasons, c.reasons);
    }
}

TEST(Projector, FormsNestedDeeperThanThreeAreBakedWhole)
{
    // Fm1 draws Fm2 draws ... Fm6, each once: the exporter would bake past
    // depth 3, so the outermost form is a picture of its own.
    std::vector<std::string> objects;
    // Form i is object 4 + i, so the next form, i + 1, is object 5 + i: Fm1 lists Fm2 as 6 0 R.
    // The sixth draws a square, so the chain ends in content that could be live and its depth
    // alone causes the baking.
    for (int i = 1; i <= 6; ++i)
        objects.push_back(pdftest::stream_obj(
            "/Subtype /Form /BBox [0 0 9 9]" +
                (i < 6 ? " /Resources << /XObject << /Fm" + std::to_string(i + 1) + " " + std::to_string(5 + i) +
                             " 0 R >> >>"
                       : std::string()),
            i < 6 ? "/Fm" + std::to_string(i + 1) + " Do" : std::string("0 0 5 5 re f")));
    Projected r = project(page_with("/Fm1 Do", "<< /XObject << /Fm1 5 0 R >> >>"), objects);
    ASSERT_EQ(r.baked.size(), 1u);
    EXPECT_EQ(r.baked[0].second, "form-content-baked");
}

TEST(Projector, FormUsesCountEveryDoOnceAndEachFormOnce)
{
    const std::vector<std::string> objects = {
        pdftest::stream_obj("/Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /Fm2 6 0 R >> >>",
                            "/Fm2 Do"),
        pdftest::stream_obj("/Subtype /Form /BBox [0 0 9 9]", "0 0 5 5 re f"),
    };
    // Fm1 is drawn twice by the page. Fm2 is drawn once by the page and once inside Fm1, whose
    // content is counted a single time however often it is drawn, so Fm2 gets 1 + 1 = 2 and not 3.
    auto doc = projtest::open_pages({page_with("/Fm1 Do /Fm2 Do /Fm1 Do", "<< /XObject << /Fm1 5 0 R /Fm2 6 0 R >> >>")},
                                    objects);
    ASSERT_TRUE(pdfm::parse_page(*doc, 0));
    pdfp::Projector projector(*doc, 3, 0, 0);
    projector.begin_page(pdfp::layout_pages(*doc, 0, 0)[0]);
    pdfp::FormUseCounts counts;
    std::set<QPDFObjGen> active;
    projector.count_form_uses(*doc->rows[0].content, pdfp::page_scope(doc->rows[0]), counts, active, 0);
    EXPECT_EQ(counts[QPDFObjGen(5, 0)], 2);
    EXPECT_EQ(counts[QPDFObjGen(6, 0)], 2);
    // The set holds the forms on the path being walked, which is how a form that draws itself is
    // noticed. It must be empty again at the end, or a later use of the same form would look like
    // recursion.
    EXPECT_TRUE(active.empty());
}

TEST(Projector, ScopesAnswerTheSegmentersQuestions)
{
    // Two scopes are built by hand: the page's, and a form's whose parent is the page's. A name is
    // looked up in the form first and passes to the parent only if the form has no entry for it.
    auto doc = projtest::open_pages({page_with("0 0 m 1 1 l S")});
    auto page = std::make_shared<pdfp::ResScope>();
    pdfp::load_scope_resources(QPDFObjectHandle::parse(
                                   "<< /ExtGState << /A << /SMask /None /BM [/Multiply /Screen] /ca 0.25 >> "
                                   "/B << /SMask << /S /Alpha >> /BM [] >> /C << /CA 0.5 >> /N 3 >> "
                                   "/XObject << /X 1 /Y 2 >> >>"),
                               *page);
    auto form = std::make_shared<pdfp::ResScope>();
    form->parent = page;
    pdfp::load_scope_resources(QPDFObjectHandle::parse("<< /XObject << /X 7 >> /ExtGState << /C 4 >> >>"), *form);
    const pdfc::SegmentContext pctx = pdfp::make_scope_context(*doc, "p0", page, nullptr);
    const pdfc::SegmentContext fctx = pdfp::make_scope_context(*doc, "t", form, nullptr);

    // The flag is set to the opposite of the expected answer before most calls, so that a call
    // which changes nothing can be told from one which writes the value.
    bool flag = true;
    pctx.soft_mask("/A", &flag);
    EXPECT_FALSE(flag);
    pctx.soft_mask("/B", &flag);
    EXPECT_TRUE(flag);
    flag = false;
    pctx.soft_mask("/C", &flag);  // no /SMask: untouched
    EXPECT_FALSE(flag);
    flag = true;
    pctx.soft_mask("/N", &flag);  // not a dictionary
    EXPECT_TRUE(flag);

    double ca = 1, CA = 1;
    std::string bm = "/Normal";
    pctx.extgstate("/A", &ca, &CA, &bm);
    EXPECT_EQ(bm, "/Multiply");
    EXPECT_EQ(ca, 0.25);
    EXPECT_EQ(CA, 1);
    pctx.extgstate("/B", &ca, &CA, &bm);  // an empty array sets nothing
    EXPECT_EQ(bm, "/Multiply");
    // The form's /C (not a dictionary) hides the page's.
    fctx.extgstate("/C", &ca, &CA, &bm);
    // CA was 1 beforehand and stays so: the form's unusable entry ends the search, and the page's
    // 0.5 is not reached through the form.
    EXPECT_EQ(CA, 1);
    pctx.extgstate("/C", &ca, &CA, &bm);
    EXPECT_EQ(CA, 0.5);
    EXPECT_EQ(fctx.xobject("/X").kind, 2);
    EXPECT_EQ(fctx.prefix, "t");
}

TEST(Projector, FormBoxesAndMatricesAreReadStrictly)
{
    // Object 5 pairs reversed box corners with a matrix of five numbers: the box is put in order
    // and the matrix counts as missing, giving the identity. Object 6 pairs a box of three numbers
    // with a good matrix, so it has no box yet keeps its matrix. A bad entry does not spoil the
    // one beside it.
    const std::vector<std::string> objects = {
        pdftest::stream_obj("/Subtype /Form /BBox [100 200 0 0] /Matrix [1 0 0 1 5]", "0 0 1 1 re f"),
        pdftest::stream_obj("/Subtype /Form /BBox [0 0 1] /Matrix [1 0 0 1 5 6]", "0 0 1 1 re f"),
        pdftest::stream_obj("/Subtype /Image /Width 1 /Height 1", "x"),
    };
    auto doc = projtest::open_pages({page_with("0 0 m 1 1 l S", "<< /XObject << /A 5 0 R /B 6 0 R /I 7 0 R >> >>")},
                                    objects);
    const pdfc::SegmentContext ctx = pdfp::make_scope_context(*doc, "p0", pdfp::page_scope(doc->rows[0]), nullptr);
    const pdfc::XObjInfo a = ctx.xobject("/A");
    EXPECT_EQ(a.kind, 1);
    EXPECT_TRUE(a.has_bbox);
    EXPECT_EQ(a.bbox, (pdfc::Bounds{0, 0, 100, 200}));
    EXPECT_EQ(a.matrix, pdfc::kIdentity);
    const pdfc::XObjInfo b = ctx.xobject("/B");
    EXPECT_FALSE(b.has_bbox);
    EXPECT_EQ(b.matrix, (pdfc::Matrix{1, 0, 0, 1, 5, 6}));
    EXPECT_EQ(ctx.xobject("/I").kind, 0);
    EXPECT_EQ(ctx.xobject("/Z").kind, 2);
}

TEST(Projector, AFormThatFailedToDecodeIsNotReadAgain)
{
    const std::vector<std::string> objects = {
        "<< /Subtype /Form /BBox [0 0 9 9] /Filter /FlateDecode /Length 5 >>\nstream\nxxxxx\nendstream"};
    auto doc = projtest::open_pages({page_with("/F Do", "<< /XObject << /F 5 0 R >> >>")}, objects);
    pdfp::Projector projector(*doc, 3, 0, 0);
    // The handle refers to the document's own object 5, so replacing the stream's data below
    // changes what the projector would read if it tried again.
    QPDFObjectHandle stream = doc->qpdf->getObjectByID(5, 0);
    EXPECT_FALSE(projector.form_content(stream));
    // Mended now, the answer stays the first one until the page ends.
    stream.replaceStreamData("0 0 1 1 re f", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    EXPECT_FALSE(projector.form_content(stream));
    // Ending the page forgets the remembered failure, and the next request decodes the stream
    // afresh.
    projector.end_page();
    EXPECT_TRUE(projector.form_content(stream));
}

TEST(Projector, PaintColoursByColourSpace)
{
    const std::string res =
        "<< /ColorSpace << /Spot [/Separation /Gold /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
        "/C1 [1 0.5 0] /N 1 >>] >> >>";
    auto doc = projtest::open_pages({page_with("0 0 m 1 1 l S", res)});
    pdfp::Projector projector(*doc, 3, 0, 0);
    // Named colour spaces are resolved through the current page and scope, so both are set before
    // a colour is asked for. Without the scope, /Spot could not be found.
    projector.begin_page(pdfp::layout_pages(*doc, 0, 0)[0]);
    projector.set_current_scope(pdfp::page_scope(doc->rows[0]));
    auto paint = [](pdfc::CsSpace space, std::vector<double> comps, std::string name = {}) {
        pdfc::ColorState c;
        c.space = space;
        c.components = std::move(comps);
        c.space_name = std::move(name);
        return c;
    };
    // Expected CMYK colours come from the same converter the projection uses, so the cases do not
    // depend on particular converted values. The packed result holds red in its lowest byte, then
    // green, then blue.
    auto cmyk = [](double c, double m, double y, double k) {
        colr::ColorSpec spec;
        spec.kind = colr::ColorKind::DeviceCMYK;
        spec.components = {c, m, y, k};
        const uint32_t v = colr::projection_converter().to_display_rgb(spec, 0);
        return pdfp::hex_color((v & 255) / 255.0, ((v >> 8) & 255) / 255.0, ((v >> 16) & 255) / 255.0);
    };
    struct Case {
        const char* name;
        pdfc::ColorState paint;
        std::string colour;
        bool fallback;
    } cases[] = {
        {"gray", paint(pdfc::CsSpace::DeviceGray, {0.5}), "#808080", false},
        {"rgb", paint(pdfc::CsSpace::DeviceRGB, {1, 0.5, 0}), "#ff8000", false},
        {"cmyk", paint(pdfc::CsSpace::DeviceCMYK, {0.1, 0.2, 0.3, 0.4}), cmyk(0.1, 0.2, 0.3, 0.4), false},
        {"cmyk without components", paint(pdfc::CsSpace::DeviceCMYK, {}), cmyk(0, 0, 0, 1), false},
        {"separation tint 1", paint(pdfc::CsSpace::Separation, {1}), "#000000", true},
        {"separation tint 0", paint(pdfc::CsSpace::Separation, {0}), "#ffffff", true},
        {"icc with two components", paint(pdfc::CsSpace::ICCBased, {0.1, 0.2}), "#808080", true},
        {"icc with four", paint(pdfc::CsSpace::ICCBased, {0, 0, 0, 1}), cmyk(0, 0, 0, 1), false},
        {"lab", paint(pdfc::CsSpace::Lab, {50, 10, 10}), "#808080", true},
        {"pattern", paint(pdfc::CsSpace::Pattern, {}), "#808080", true},
        {"indexed", paint(pdfc::CsSpace::Indexed, {3}), "#808080", true},
        {"a named separation through its tint transform", paint(pdfc::CsSpace::Separation, {1}, "/Spot"),
         "#ff8000", false},
        {"again, from the colour cache", paint(pdfc::CsSpace::Separation, {1}, "/Spot"), "#ff8000", false},
        {"a named space the page lacks", paint(pdfc::CsSpace::Separation, {1}, "/Missing"), "#000000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so paint_color has to write it on every
        // call, including the repeated /Spot case answered from the cache.
        bool fallback = !c.fallback;
        EXPECT_EQ(projector.paint_color(c.paint, &fallback), c.colour);
        EXPECT_EQ(fallback, c.fallback);
    }
}

TEST(Projector, AnnotationsAreBakedWhenTheRendererPreparesThem)
{
    // Rectangles are grown by 4 points on each side and flipped: [10 10 50 50] gives x 10 - 4 = 6,
    // y 792 - 54 = 738 and a side of 40 + 8 = 48. The one past the edge grows to -24..34 by
    // 776..904 and is cut to the page, leaving 34 wide and 792 - 776 = 16 high.
    struct Case {
        const char* name;
        std::string annots;
        std::vector<std::string> expected;  // key and rectangle of each baked group
    } cases[] = {
        {"none", "", {}},
        {"a square without appearance", "/Annots [<< /Subtype /Square /Rect [10 10 50 50] >>]",
         {"p0/a0 6 738 48 48"}},
        {"a link without appearance is not prepared", "/Annots [<< /Subtype /Link /Rect [10 10 50 50] >>]", {}},
        {"reaching past the page edge", "/Annots [<< /Subtype /Square /Rect [-20 780 30 900] >>]",
         {"p0/a0 0 0 34 16"}},
        {"hidden", "/Annots [<< /Subtype /Square /F 2 /Rect [10 10 50 50] >>]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p = page_with("0 0 m 1 1 l S");
        p.extra = c.annots;
        Projected r = project(p);
        std::vector<std::string> got;
        const auto lines = lines_of(r.text);
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (attr(lines[i], "data-pdf-kind") == "Annot") {
                // The picture element is on the line straight after its group's start, which is
                // why the loop stops one line short of the end.
                const std::string& img = lines[i + 1];
                got.push_back(attr(lines[i], "data-pdf-oid") + " " + attr(img, "x") + " " + attr(img, "y") + " " +
                              attr(img, "width") + " " + attr(img, "height"));
                EXPECT_EQ(attr(img, "data-idml-link"), "pdfobj://3/" + attr(lines[i], "data-pdf-oid"));
                EXPECT_EQ(attr(lines[i], "data-vxm-nid"), "pdfaux:annot:" + attr(lines[i], "data-pdf-oid"));
            }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(Projector, ObjectsInDamagedRangesAreSkipped)
{
    // Each path takes three operators, m, l and S, so the second covers 3, 4 and 5. The damaged
    // range {3, 6} excludes its end: the third path starts at 6 and must still be written.
    auto doc = projtest::open_pages({page_with("0 0 m 1 1 l S 0 0 m 2 2 l S 0 0 m 3 3 l S")});
    // Parsing comes first because the damage is recorded on the parsed content, which the
    // projection then uses as it stands.
    ASSERT_TRUE(pdfm::parse_page(*doc, 0));
    doc->rows[0].content->damaged = {{3, 6}};
    const auto layout = pdfp::layout_pages(*doc, 0, 0);
    pdfp::Projector projector(*doc, 3, 0, 0);
    std::string text;
    projector.project_page(layout[0], text, true);
    const auto paths = live_paths(text);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(attr(paths[0], "d"), "M 0 0 L 1 1");
    EXPECT_EQ(attr(paths[1], "d"), "M 0 0 L 3 3");
}

TEST(Projector, APageTooLargeToProjectIsOnePictureOfTheWholePage)
{
    std::string content;
    const std::string one = "0.25 0.5 0.75 rg 10.5 20.25 m 30 40 l 50.125 60 l 70 80 l h f\n";
    // The shift binds tighter than the comparison, so the loop runs until the content reaches 12 x
    // 1,048,576 = 12,582,912 bytes.
    while (content.size() < 12u << 20)
        content += one;  // about 200,000 paths, a million operators
    // The clock starts before the document is opened, so the limit below covers opening and
    // parsing as well as projecting.
    const auto t0 = std::chrono::steady_clock::now();
    auto doc = projtest::open_pages({page_with(content)});
    const auto layout = pdfp::layout_pages(*doc, 0, 0);
    pdfp::Projector projector(*doc, 3, 0, 0, 42);
    std::string text;
    projector.project_page(layout[0], text, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(text.size(), 4096u);
    EXPECT_TRUE(projector.clip_definitions().empty());
    const auto lines = lines_of(text);
    // The placeholder's three lines plus three for the picture: its group's start, the image and
    // the group's end. The link is made of the page token 42 and page row 0.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(attr(lines[2], "data-pdf-kind"), "Page");
    EXPECT_EQ(attr(lines[2], "data-vxm-locked"), "true");
    EXPECT_EQ(attr(lines[3], "data-idml-link"), "pdfpage://42/0");
    EXPECT_EQ(attr(lines[3], "width"), "612");
    EXPECT_LT(seconds, 60);
    // Without a page source, the placeholder alone.
    pdfp::Projector bare(*doc, 3, 0, 0);
    std::string bare_text;
    bare.project_page(layout[0], bare_text, true);
    EXPECT_EQ(lines_of(bare_text).size(), 3u);
}

TEST(Projector, ContentTheDefaultViewHidesWritesNothing)
{
    // Two optional-content groups, one off in the default view; a form
    // carrying the hidden group as its /OC.
    projtest::Page p = page_with("/OC /On BDC 0 0 10 10 re f EMC /OC /Off BDC 0 0 20 20 re f EMC "
                                 "/OC /Off BMC 0 0 30 30 re f EMC /Fm1 Do",
                                 "<< /Properties << /On 5 0 R /Off 6 0 R >> /XObject << /Fm1 7 0 R >> >>");
    // The groups are objects 5 and 6 and the form is 7, matching the page's resources; the form's
    // /OC and the catalog's /OFF list both point at 6.
    const std::vector<std::string> objects = {
        "<< /Type /OCG /Name (On) >>",
        "<< /Type /OCG /Name (Off) >>",
        pdftest::stream_obj("/Subtype /Form /BBox [0 0 50 50] /OC 6 0 R", "0 0 40 40 re f"),
    };
    std::vector<projtest::Page> pages = {p};
    std::string pdf = projtest::pages_pdf(pages, objects);
    // The catalog gains the optional-content properties.
    pdf = pdftest::replace_all(pdf, "<< /Type /Catalog /Pages 2 0 R >>",
                               "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] "
                               "/D << /OFF [6 0 R] >> >> >>");
    auto doc = projtest::open(pdf);
    const auto layout = pdfp::layout_pages(*doc, 0, 0);
    pdfp::Projector projector(*doc, 3, 0, 0);
    std::string text;
    projector.project_page(layout[0], text, true);
    const auto paths = live_paths(text);
    // BMC takes a tag alone, with no property list, so it cannot name an optional-content group,
    // and the 30 x 30 square stays visible. The hidden form must leave no trace in the baked list
    // either.
    ASSERT_EQ(paths.size(), 2u);  // the visible group, and the section BMC cannot hide
    EXPECT_EQ(attr(paths[0], "d"), "M 0 0 L 10 0 L 10 10 L 0 10 Z");
    EXPECT_EQ(attr(paths[1], "d"), "M 0 0 L 30 0 L 30 30 L 0 30 Z");
    EXPECT_TRUE(projector.baked().empty());
}

TEST(Projector, ObjectsClippedByTextAreBaked)
{
    // Text mode 7 paints nothing and adds the glyphs to the clip, which takes effect at ET. The
    // red rectangle is then limited to the letter shapes and is baked, while the text itself adds
    // no picture.
    Projected r = project(page_with("q BT /F1 40 Tf 7 Tr 10 10 Td (Clip) Tj ET 1 0 0 rg 0 0 200 100 re f Q "
                                    "0 0 1 rg 0 0 5 5 re f",
                                    "<< /Font << /F1 5 0 R >> >>"),
                          {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    ASSERT_EQ(r.baked.size(), 1u);
    EXPECT_EQ(r.baked[0].second, "text-clip");
    // After the Q the clip is gone: the last square is live.
    ASSERT_EQ(live_paths(r.text).size(), 1u);
    EXPECT_EQ(attr(live_paths(r.text)[0], "fill"), "#0000ff");
}

TEST(Projector, APageThatDoesNotParseIsOnePictureWithAPageSource)
{
    // An inline image without its data: the page does not parse.
    Projected r = project(page_with("0 0 1 rg 0 0 5 5 re f BI /W 1 /H 1 /CS /G /BPC 8 EI"), {}, 9);
    const auto lines = lines_of(r.text);
    ASSERT_EQ(lines.size(), 6u) << r.text;
    EXPECT_EQ(attr(lines[3], "data-idml-link"), "pdfpage://9/0");
}

TEST(Projector, BakedPicturesKeepTheirBlendMode)
{
    Projected r = project(page_with("/GS gs /Im Do",
                                    "<< /ExtGState << /GS << /BM /Screen >> >> /XObject << /Im 5 0 R >> >>"),
                          {pdftest::stream_obj("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                               "/BitsPerComponent 8",
                                               "\x80")});
    const auto lines = lines_of(r.text);
    // Guards the loop: if no baked group were written, the style check inside would never run and
    // the test would pass without testing anything.
    bool found = false;
    for (const std::string& l : lines)
        if (attr(l, "class") == "vxm-pdf-baked") {
            EXPECT_EQ(attr(l, "style"), "mix-blend-mode:screen");
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST(Projector, TextOfSeveralFillsIsBakedWhenItIsOutlined)
{
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string res = "<< /Font << /F1 5 0 R >> >>";
    // One fill set before the glyphs: one outline.
    Projected one = project(page_with("BT 0 0 1 rg /F1 20 Tf 10 10 Td (Blue) Tj ET", res), {font});
    EXPECT_TRUE(one.baked.empty());
    // The fill changes after the first glyphs: the outline could take only one.
    Projected two = project(page_with("BT /F1 20 Tf 0 0 1 rg 10 10 Td (Blue) Tj 0 g ( Black) Tj ET", res), {font});
    // Both strings lie in one text object, so the whole object becomes one picture instead of one
    // for each colour.
    ASSERT_EQ(two.baked.size(), 1u);
    EXPECT_EQ(two.baked[0].second, "text-fills");
}
