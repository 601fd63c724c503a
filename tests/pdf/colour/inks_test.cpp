/*
 * Builds small PDFs in memory, opens them as pdfm::Doc and checks what is read from their colours.
 * The first tests follow DeviceN and Separation arrays through document_inks to the ink list, its
 * notes, its cache and the lookups that use it. The others check the verdict of detect_color_mode,
 * where output intents outrank the colours used on pages. Extra objects are numbered by their
 * position in a vector and referred to by that number, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour_test_util.h"
#include "pdf/colour/color_mode.h"
#include "pdf/colour/inks.h"

namespace {

using colourtest::build;
using colourtest::first_extra;
using colourtest::open_ok;
using colourtest::Page;

// Object numbers of the extras of a one-page document.
int obj(int i) { return first_extra(1) + i; }
std::string ref(int i) { return std::to_string(obj(i)) + " 0 R"; }

// The pointer refers into the given vector, so it is usable only while that vector stays alive and
// unchanged. An absent name gives null.
const pdfm::DocInk* find(const std::vector<pdfm::DocInk>& inks, const std::string& name)
{
    for (const auto& i : inks)
        if (i.name == name)
            return &i;
    return nullptr;
}

TEST(DocumentInks, NoInkSpaces)
{
    pdfm::Doc doc;
    open_ok(doc, build({{"0 0 1 rg 0 0 10 10 re f", ""}}));
    std::vector<std::string> notes;
    EXPECT_TRUE(pdfm::document_inks(doc, &notes).empty());
    EXPECT_TRUE(notes.empty());
}

TEST(DocumentInks, ScanOrderDataAndNotes)
{
    // Extras: 0 DeviceN of Cyan, Magenta, Spot1 (page resource);
    // 1 its tint: (c, m, s) -> CMYK (c, m, s/2, 0);
    // 2 Separation Spot1 again with another alternate (not reported again);
    // 3 Separation Gold with an Indexed alternate;
    // 4 Separation Bad with a type 4 tint of an unknown operator;
    // 5 that tint; 6 Separation All; 7 Separation Teal with no readable tint.
    const std::string tint4 = pdftest::stream_obj("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                                                  "{ 2 div 0 }");
    std::vector<std::string> extra = {
        "[/DeviceN [/Cyan /Magenta /Spot1] /DeviceCMYK " + ref(1) + "]",
        tint4,
        "[/Separation /Spot1 /DeviceRGB << /FunctionType 2 /Domain [0 1] /C1 [1 0 0] >>]",
        "[/Separation /Gold [/Indexed /DeviceRGB 0 <ff0000>] << /FunctionType 2 /Domain [0 1] >>]",
        "[/Separation /Bad /DeviceGray " + ref(5) + "]",
        pdftest::stream_obj("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ foo }"),
        "[/Separation /All /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C1 [1 1 1 1] >>]",
        "[/Separation /Teal /DeviceCMYK 99 0 R]",
    };
    pdfm::Doc doc;
    // The page resources name only extras 0 and 2. Gold, Bad and Teal are expected all the same,
    // so the scan must look beyond the resources of pages.
    open_ok(doc, build({{"0 0 10 10 re f", "/ColorSpace << /CS0 " + ref(0) + " /CS1 " + ref(2) + " >>"}}, extra));
    std::vector<std::string> notes;
    std::vector<pdfm::DocInk> inks = pdfm::document_inks(doc, &notes);

    std::vector<std::string> names;
    for (const auto& i : inks)
        names.push_back(i.name);
    // Spot1 is defined by extras 0 and 2 but listed once, and All is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Cyan", "Magenta", "Spot1", "Gold", "Bad", "Teal"}));

    const pdfm::DocInk* spot = find(inks, "Spot1");
    ASSERT_TRUE(spot);
    EXPECT_TRUE(spot->device_n);
    EXPECT_FALSE(spot->process);
    // The first definition wins: the source is the DeviceN array, not the later Separation with
    // its DeviceRGB alternate.
    EXPECT_EQ(spot->source, QPDFObjGen(obj(0), 0));
    EXPECT_EQ(spot->tint_type, 4);
    EXPECT_EQ(spot->alternate.kind, colr::ColorKind::DeviceCMYK);
    // Full tint of Spot1 alone is (0, 0, 1): the program halves the top value to 0.5 and pushes 0,
    // giving 0 0 0.5 0.
    EXPECT_EQ(spot->alternate.components, (std::vector<double>{0, 0, 0.5, 0}));
    ASSERT_TRUE(spot->tint);
    double out[4] = {9, 9, 9, 9};
    const double t = 0.5;
    spot->tint(&t, 1, out, 4);  // evaluates (0, 0, 0.5)
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{0, 0, 0.25, 0}));
    EXPECT_TRUE(find(inks, "Cyan")->process);

    const pdfm::DocInk* gold = find(inks, "Gold");
    ASSERT_TRUE(gold);
    // An alternate that cannot be reduced does not drop the ink; it is listed with DeviceGray
    // instead.
    EXPECT_EQ(gold->alternate.kind, colr::ColorKind::DeviceGray);
    const pdfm::DocInk* bad = find(inks, "Bad");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->tint_type, 4);
    // The function's type was read, so tint_type is 4, but the evaluator refused the program and
    // the callable stays empty. Teal has no function to read and gets -1.
    EXPECT_FALSE(bad->tint);
    EXPECT_EQ(find(inks, "Teal")->tint_type, -1);

    const std::string ell = "\u2026";
    auto has_note = [&](const std::string& prefix) {
        for (const auto& n : notes)
            if (n.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(has_note("ink(s) Gold" + ell + ": alternate space not reducible"));
    EXPECT_TRUE(has_note("tint of Bad" + ell + " refused by the evaluator: type 4: unknown operator 'foo'"));
    EXPECT_TRUE(has_note("tint of Teal" + ell + ": "));

    // A second request answers the cached list.
    const auto* cache = doc.ink_cache.get();
    EXPECT_EQ(pdfm::document_inks(doc).size(), inks.size());
    // An equal size could also come from a new scan; the unchanged pointer shows that the cache
    // object was not replaced.
    EXPECT_EQ(doc.ink_cache.get(), cache);

    // Spot inks leave out the process inks, even from a DeviceN array.
    std::vector<pdfm::SpotInk> spots = pdfm::separation_spot_inks(doc);
    ASSERT_EQ(spots.size(), 4u);
    EXPECT_EQ(spots[0].name, "Spot1");
    EXPECT_TRUE(spots[0].in_file);

    QPDFObjGen id;
    EXPECT_TRUE(pdfm::find_separation_space(doc, "/Gold", &id));
    EXPECT_EQ(id, QPDFObjGen(obj(3), 0));
    EXPECT_FALSE(pdfm::find_separation_space(doc, "Cyan"));  // only in a DeviceN array
}

TEST(DocumentInks, MintedSpacesAreListedLastAndFlagged)
{
    pdfm::Doc doc;
    open_ok(doc, build({{"0 0 10 10 re f", ""}}));
    // Asking before the mint fills the cache with an empty list, which the later call must not
    // return.
    EXPECT_TRUE(pdfm::document_inks(doc).empty());
    int32_t row = pdfm::Doc::mint_object(
        doc, "[/Separation /Varnish /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.5] >>]", "", false);
    doc.minted[static_cast<size_t>(row)].live = true;
    std::vector<pdfm::DocInk> inks = pdfm::document_inks(doc);  // the stamp changed: rescanned
    ASSERT_EQ(inks.size(), 1u);
    EXPECT_EQ(inks[0].name, "Varnish");
    EXPECT_TRUE(inks[0].minted);
    EXPECT_EQ(inks[0].source, QPDFObjGen());
    // At tint 1 the function gives C0 + (C1 - C0) = 1 - 0.5 = 0.5.
    EXPECT_EQ(inks[0].alternate.components, std::vector<double>{0.5});
    EXPECT_FALSE(pdfm::separation_spot_inks(doc)[0].in_file);
}

// ---------------------------------------------------------------------------

TEST(ColorMode, OutputIntentsDecideFirst)
{
    const std::string rgb_page = "1 0 0 rg 0 0 10 10 re f";
    struct Case {
        const char* name;
        std::string intents;
        pdfm::ColorMode mode;
    };
    auto intent = [](int i) { return "<< /Type /OutputIntent /DestOutputProfile " + ref(i) + " >>"; };
    // The stream bodies are plain words and not ICC data, so /N, the component count, is what
    // tells the two profiles apart.
    std::vector<std::string> extra = {pdftest::stream_obj("/N 4", "cmyk profile"),
                                      pdftest::stream_obj("/N 3", "rgb profile")};
    // The page paints red in each case, so CMYK can only come from the intents. In the second case
    // the RGB intent stands first, yet CMYK wins, so position does not decide.
    const Case cases[] = {
        {"cmyk intent over rgb pages", "[" + intent(0) + "]", pdfm::ColorMode::CMYK},
        {"both kinds", "[" + intent(1) + " " + intent(0) + "]", pdfm::ColorMode::CMYK},
        {"rgb intent", "[" + intent(1) + "]", pdfm::ColorMode::RGB},
        {"no intents", "", pdfm::ColorMode::RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfm::Doc doc;
        open_ok(doc, build({{rgb_page, ""}}, extra, c.intents.empty() ? "" : "/OutputIntents " + c.intents));
        pdfm::ColorModeReport report;
        EXPECT_EQ(pdfm::detect_color_mode(doc, &report), c.mode);
    }
    EXPECT_STREQ(pdfm::color_mode_name(pdfm::ColorMode::CMYK), "CMYK");
    EXPECT_STREQ(pdfm::color_mode_name(static_cast<pdfm::ColorMode>(9)), "Unknown");
}

TEST(ColorMode, PagesVote)
{
    // 40 pages painting with rg; the 40th alone uses k, past the 32 parsed pages.
    std::vector<Page> pages(40, Page{"1 0 0 rg 0 0 10 10 re f", ""});
    pages[39].content = "0 0 0 1 k 0 0 10 10 re f";
    pdfm::Doc late;
    open_ok(late, build(pages));
    EXPECT_EQ(pdfm::detect_color_mode(late), pdfm::ColorMode::RGB);

    pdfm::Doc gray;
    // Gray counts for neither side, whether set by g or through cs and sc.
    open_ok(gray, build({{"0.5 g 0 0 10 10 re f /DeviceGray cs 1 sc", ""}}));
    EXPECT_EQ(pdfm::detect_color_mode(gray), pdfm::ColorMode::Unknown);

    // A Separation colour-space resource decides without reading content.
    pdfm::Doc sep;
    open_ok(sep, build({{"1 0 0 rg", "/ColorSpace << /CS0 [/Separation /S /DeviceCMYK << /FunctionType 2 /Domain [0 1] >>] >>"}}));
    pdfm::ColorModeReport report;
    EXPECT_EQ(pdfm::detect_color_mode(sep, &report), pdfm::ColorMode::CMYK);
    // The page holds an rg, so a zero count and an unparsed row together show that the content was
    // not read.
    EXPECT_EQ(report.rgb, 0);
    EXPECT_FALSE(sep.rows[0].parsed());

    pdfm::Doc cs;
    open_ok(cs, build({{"/DeviceCMYK cs 0 0 0 1 sc 0 0 10 10 re f", ""}}));
    EXPECT_EQ(pdfm::detect_color_mode(cs), pdfm::ColorMode::CMYK);
}

TEST(ColorMode, FormsAreReadOnceAndDamageBecomesNotes)
{
    // Extras of a two-page document: 0 a form painting in RGB, drawn by both
    // pages and naming itself in its resources; 1 a form that cannot be decoded.
    const int f0 = first_extra(2), f1 = f0 + 1;
    // Element 0 contains its own object number, so reading must not follow /Me back into a form
    // already read, or it would not end.
    std::vector<std::string> extra = {
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Me " +
                                std::to_string(f0) + " 0 R >> >>",
                            "0 1 0 rg"),
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode", "not flate"),
    };
    // Both pages share these resources: /A is the undecodable form, drawn by the first page, and
    // /B the RGB form, drawn by the second.
    const std::string res = "/XObject << /A " + std::to_string(f1) + " 0 R /B " + std::to_string(f0) + " 0 R >>";
    pdfm::Doc doc;
    open_ok(doc, build({{"/A Do", res}, {"/B Do", res}}, extra));
    pdfm::ColorModeReport report;
    EXPECT_EQ(pdfm::detect_color_mode(doc, &report), pdfm::ColorMode::RGB);
    EXPECT_EQ(report.rgb, 1);  // the form's rg, once
    // /A is in the resources of both pages but is reported once. The assertion also guards the
    // access to notes[0].
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_EQ(report.notes[0].rfind("page form xobject /A undecodable: ", 0), 0u) << report.notes[0];
}

}  // namespace
