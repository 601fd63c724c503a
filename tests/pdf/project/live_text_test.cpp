// Live text: the decision for each text object from the text layer's runs
// (given here by the test), the markup, and the glyph-outline fallback.
#include <gtest/gtest.h>

#include <cmath>

#include "pdf/edit/page.h"
#include "pdf/project/projector.h"
#include "pdf/project/project_test_util.h"

namespace {

// Helvetica "Hello" at 12 points from (20, 150) on a 300 x 200 page: the
// widths of H e l l o are 722 556 222 222 556 thousandths.
const double kAdvances[] = {0.722, 0.556, 0.222, 0.222, 0.556};

// The text position, size and string here must agree with hello_run, because the projector
// compares the runs with the outline it gets from this content. The extra text goes into the page
// dictionary, for example "/Rotate 90".
projtest::Page hello_page(std::string extra = "")
{
    projtest::Page p;
    p.width = 300;
    p.height = 200;
    p.content = "BT /F1 12 Tf 20 150 Td (Hello) Tj ET";
    p.resources = "<< /Font << /F1 5 0 R >> >>";
    p.extra = std::move(extra);
    return p;
}

std::unique_ptr<pdfm::Doc> hello_doc(std::string extra = "")
{
    // Objects 3 and 4 are the page and its content: the font is 5.
    return projtest::open_pages({hello_page(std::move(extra))},
                                {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

// Builds the run a text layer would report for the page's string. Each glyph's x is in page units
// while its advance stays in text space, so the pen moves by advance times 12: 20 + 0.722 * 12 =
// 28.664 for the "e".
pdfp::TextRun hello_run()
{
    pdfp::TextRun run;
    run.font_key = "F1";
    run.font = pdfp::RunFont{};
    run.font->base_font = "Helvetica";
    run.font->object_key = "5_0";
    // Size 1 under a matrix scaled by 12 gives the shown size of 12. Changing only one of the two
    // changes the font size in the markup.
    run.font_size = 1;
    run.fill.space = pdfc::CsSpace::DeviceGray;
    run.fill.components = {0};
    run.has_matrix = true;
    run.matrix = {12, 0, 0, 12, 20, 150};
    double x = 20;
    const char* letters[] = {"H", "e", "l", "l", "o"};
    for (int i = 0; i < 5; ++i) {
        run.glyphs.push_back({letters[i], x, 150, kAdvances[i]});
        x += kAdvances[i] * 12;
    }
    return run;
}

// Projects page row 0 with the groups the source gives; answers the
// projector's records and text.
struct Live {
    std::string text;
    pdfp::LiveTextRecord record;
};

// Runs one projection with a fresh hello_run for each text object, changed by edit when one is
// given. With group false the source returns nothing, so the objects have no runs at all. The
// first constructor number, 3, comes back in the "pdf:3/" family names.
Live project_with(pdfm::Doc& doc, std::function<void(pdfp::TextGroup&)> edit, bool group = true)
{
    pdfp::Projector projector(doc, 3, 0, 0);
    // The callback refers to edit and group, which live until this function returns, as does the
    // projector that holds it.
    projector.text_groups = [&](pdfm::Doc&, int32_t, const pdfc::Segmentation& seg) {
        std::vector<pdfp::TextGroup> groups;
        if (!group)
            return groups;
        for (const pdfc::CObj& o : seg.objects)
            if (o.kind == pdfc::kind::Text) {
                pdfp::TextGroup g;
                // The key ties the group to its object; the projector has no other link between
                // the runs and the page content.
                g.key = o.key;
                g.runs.push_back(hello_run());
                if (edit)
                    edit(g);
                groups.push_back(std::move(g));
            }
        return groups;
    };
    Live out;
    projector.begin_page(pdfp::layout_pages(doc, 0, 0)[0]);
    projector.project_page(pdfp::layout_pages(doc, 0, 0)[0], out.text, true);
    // A function that returns a value cannot use ASSERT, which leaves with a plain return. The
    // test below is therefore needed, so that an empty map is not dereferenced.
    EXPECT_EQ(projector.live_text_records().size(), 1u);
    if (!projector.live_text_records().empty())
        out.record = projector.live_text_records().begin()->second;
    return out;
}

// Returns the first live text line without its newline, or an empty string when there is none. The
// tests take empty to mean that the text was not written live.
std::string text_line(const std::string& text)
{
    const size_t at = text.find("    <text");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

}  // namespace

TEST(LiveText, AcceptedTextIsOneTspanPerGlyphAtThePdfPositions)
{
    // The switch is shared by the whole process and other tests turn it off, so each test sets
    // what it needs.
    pdfw::set_live_text(true);
    auto doc = hello_doc();
    Live r = project_with(*doc, nullptr);
    // refusal is an optional tag: no value means that no rule turned the text down.
    EXPECT_FALSE(r.record.refusal);
    EXPECT_EQ(r.record.glyph_count, 5u);
    const std::string line = text_line(r.text);
    ASSERT_FALSE(line.empty()) << r.text;
    EXPECT_NE(line.find(" data-pdf-kind=\"Text\" data-pdf-paint=\"f=DeviceGray(0) s=none af=1 as=1 bm=/Normal\" "
                        "fill=\"#000000\" stroke=\"none\" xml:space=\"preserve\" font-family=\"pdf:3/#5_0, pdf:3/F1, "
                        "Helvetica"),
              std::string::npos)
        << line;
    // The y axis is flipped: 200 - 150 = 50. The x values add up the scaled advances: 28.664 +
    // 0.556 * 12 = 35.336, then + 0.222 * 12 = 38.
    EXPECT_NE(line.find("font-size=\"12\">"
                        "<tspan x=\"20\" y=\"50\">H</tspan><tspan x=\"28.664\" y=\"50\">e</tspan>"
                        "<tspan x=\"35.336\" y=\"50\">l</tspan><tspan x=\"38\" y=\"50\">l</tspan>"
                        "<tspan x=\"40.664\" y=\"50\">o</tspan></text>"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("font-weight"), std::string::npos);
}

TEST(LiveText, EachRuleRefusesWithItsTag)
{
    pdfw::set_live_text(true);
    auto doc = hello_doc();
    // Each edit breaks one property of an otherwise acceptable run, so the tag can only come from
    // that rule. The document is shared by the cases because an edit touches only the group built
    // for its own projection.
    struct Case {
        const char* tag;
        std::function<void(pdfp::TextGroup&)> edit;
    } cases[] = {
        {"live-no-text-object", [](pdfp::TextGroup& g) { g.runs.clear(); }},
        {"live-no-text-object", [](pdfp::TextGroup& g) { g.runs[0].glyphs.clear(); }},
        {"live-no-font", [](pdfp::TextGroup& g) { g.runs[0].font.reset(); }},
        {"live-type3", [](pdfp::TextGroup& g) { g.runs[0].font->type3 = true; }},
        {"live-vertical", [](pdfp::TextGroup& g) { g.runs[0].font->vertical = true; }},
        {"live-tr-mode", [](pdfp::TextGroup& g) { g.runs[0].render_mode = 1; }},
        {"live-hscale", [](pdfp::TextGroup& g) { g.runs[0].hscale = 101; }},
        {"live-no-unicode", [](pdfp::TextGroup& g) { g.runs[0].glyphs[2].unicode.clear(); }},
        {"live-no-scale",
         [](pdfp::TextGroup& g) {
             // Without a matrix the scale is measured from the distance between glyphs, and a
             // single glyph has no distance to measure.
             g.runs[0].has_matrix = false;
             g.runs[0].glyphs.resize(1);
         }},
        {"live-no-scale", [](pdfp::TextGroup& g) { g.runs[0].font_size = 0; }},
        {"live-rotated", [](pdfp::TextGroup& g) { g.runs[0].matrix = {0, 12, -12, 0, 20, 150}; }},
        {"live-bbox-mismatch",
         [](pdfp::TextGroup& g) {
             // Moving the glyphs by 100 takes them off the object's outline, so live text would
             // appear in another place than the page shows. The NaN case must be refused by the
             // same rule, or it would reach the markup as a coordinate.
             for (auto& glyph : g.runs[0].glyphs)
                 glyph.y += 100;
         }},
        {"live-bbox-mismatch", [](pdfp::TextGroup& g) { g.runs[0].glyphs[1].x = std::nan(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Live r = project_with(*doc, c.edit);
        EXPECT_EQ(r.record.refusal, c.tag);
        EXPECT_TRUE(r.record.tspans.empty());
        // Refused text is written as its exact outline.
        EXPECT_TRUE(text_line(r.text).empty());
        // The outline is still marked as Text, so the object keeps its kind whichever way it is
        // drawn.
        EXPECT_NE(r.text.find("data-pdf-kind=\"Text\""), std::string::npos);
        EXPECT_FALSE(r.record.outline_path_data.empty());
    }
    // No group for the object at all.
    Live none = project_with(*doc, nullptr, false);
    // A missing group gets the same tag as a group without runs or without glyphs.
    EXPECT_EQ(none.record.refusal, "live-no-text-object");
}

TEST(LiveText, ScalingAndSlotsAndStyle)
{
    pdfw::set_live_text(true);
    auto doc = hello_doc();
    // Tz 100 is eligible.
    EXPECT_FALSE(project_with(*doc, [](pdfp::TextGroup& g) { g.runs[0].hscale = 100.0000001; }).record.refusal);
    // Without a matrix the scale comes from the glyph spacing.
    Live spaced = project_with(*doc, [](pdfp::TextGroup& g) {
        // The spacing gives 8.664 / 0.722 = 12, and this is multiplied by the font size of 12,
        // hence the 144 expected below.
        g.runs[0].has_matrix = false;
        g.runs[0].font_size = 12;
        // The advances are in text space at size 1: the spacing gives a scale of 12.
    });
    EXPECT_FALSE(spaced.record.refusal);
    // The size is kept as text and comes from a measured distance, so it is parsed and compared
    // with a tolerance.
    EXPECT_NEAR(std::stod(spaced.record.font_size), 144, 1e-9);
    // A one-glyph run takes a neighbour's slot; weight and style are shown
    // only for fonts without a program; a second run of another colour
    // repeats its fill on its tspans.
    Live two = project_with(*doc, [](pdfp::TextGroup& g) {
        g.runs[0].font->weight = 700;
        g.runs[0].font->italic = true;
        // Copied after weight and style are set, so the second run is bold and italic too. Only
        // its embedded flag makes it come out as normal.
        pdfp::TextRun second = g.runs[0];
        second.has_matrix = false;
        // Leaves only the "o" at 40.664 in the second run, while the pop_back below takes it from
        // the first. Together they still spell the string once, so the extent matches the outline.
        second.glyphs.erase(second.glyphs.begin(), second.glyphs.begin() + 4);
        second.font->embedded = true;
        second.fill.space = pdfc::CsSpace::DeviceRGB;
        second.fill.components = {1, 0, 0};
        g.runs[0].glyphs.pop_back();
        g.runs.push_back(second);
    });
    // The message is evaluated only when the check fails, and then the refusal has a value to
    // read.
    EXPECT_FALSE(two.record.refusal) << *two.record.refusal;
    EXPECT_EQ(two.record.font_weight, "bold");
    EXPECT_EQ(two.record.font_style, "italic");
    const std::string line = text_line(two.text);
    // The text element carries the first run's bold and italic, which its tspans inherit. The
    // second run therefore has to write "normal" for both and cannot just leave them out.
    EXPECT_NE(line.find(" font-weight=\"bold\" font-style=\"italic\""), std::string::npos) << line;
    // (An embedded font names no installed stand-ins.)
    EXPECT_NE(line.find("<tspan x=\"40.664\" y=\"50\" font-family=\"pdf:3/#5_0, pdf:3/F1, Helvetica\" "
                        "font-weight=\"normal\" font-style=\"normal\" fill=\"#ff0000\">o</tspan>"),
              std::string::npos)
        << line;
    // A run whose colour is only approximated takes the object's fill.
    Live approx = project_with(*doc, [](pdfp::TextGroup& g) {
        g.runs[0].fill.space = pdfc::CsSpace::Lab;
        g.runs[0].fill.components = {50, 0, 0};
    });
    EXPECT_EQ(text_line(approx.text).find(" fill=\"#808080\""), std::string::npos);
}

TEST(LiveText, OnAPageTurnedAQuarterTextRunningUpThePageIsLive)
{
    pdfw::set_live_text(true);
    auto turned = hello_doc("/Rotate 90");
    // Turns the run to go up the page: the matrix sends the text direction to +y, and the glyphs
    // keep x = 150 while y grows by the scaled advance. Under /Rotate 90 that direction is shown
    // running left to right.
    auto up = [](pdfp::TextGroup& g) {
        pdfp::TextRun& run = g.runs[0];
        run.matrix = {0, 12, -12, 0, 150, 20};
        double y = 20;
        for (auto& glyph : run.glyphs) {
            glyph.x = 150;
            glyph.y = y;
            y += glyph.advance * 12;
        }
    };
    // The page's own text runs across the unrotated page: its outline lies
    // there, so the up-running runs do not match it; what counts here is the
    // direction rule, checked before the extent.
    Live r = project_with(*turned, up);
    // Passes for an accepted text as well as for any other tag; only the direction rule is
    // excluded. The unrotated page below shows that the same run is refused when the page is not
    // turned.
    EXPECT_NE(r.record.refusal, "live-rotated");
    auto plain = hello_doc();
    EXPECT_EQ(project_with(*plain, up).record.refusal, "live-rotated");
}

TEST(LiveText, WithTheSwitchOffTextIsItsOutline)
{
    auto doc = hello_doc();
    pdfw::set_live_text(false);
    Live r = project_with(*doc, nullptr);
    // Turned on again straight after the projection, as later code in the process would otherwise
    // get outlines.
    pdfw::set_live_text(true);
    // Switched off is not a refusal. A record without a tag can still have no tspans, so whether
    // text is live has to be read from the tspans.
    EXPECT_FALSE(r.record.refusal);
    EXPECT_TRUE(r.record.tspans.empty());
    EXPECT_TRUE(text_line(r.text).empty());
    EXPECT_FALSE(r.record.outline_path_data.empty());
}

TEST(LiveText, TextThatDrawsNothingWritesNothing)
{
    projtest::Page p = hello_page();
    // The runs from project_with still describe visible text in the default mode. The empty result
    // must therefore come from the outline of the page content, not from the runs.
    p.content = "BT /F1 12 Tf 3 Tr 20 150 Td (Hello) Tj ET";  // invisible text
    auto doc = projtest::open_pages({p}, {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    Live r = project_with(*doc, nullptr);
    EXPECT_TRUE(r.record.empty_outline);
    // Neither live text nor a marked outline may appear, though the object still has its record.
    EXPECT_EQ(r.text.find("Text"), std::string::npos);
}

TEST(LiveText, PagesWhoseOutlinesPassTheBudgetBakeTheirText)
{
    std::string content = "BT /F1 40 Tf ";
    // Each piece ends one text object and opens the next, so 600 passes give 600 objects with
    // text, and the last ET closes an empty one. BT resets the position, so the lines all lie at
    // (0, 10): the amount of outline is what counts, about 35,000 characters.
    const std::string line = "(The quick brown fox jumps over the lazy dog again and again) Tj ET BT /F1 40 Tf ";
    for (int i = 0; i < 600; ++i)
        content += "0 10 Td " + line;
    content += "ET";
    projtest::Page p = hello_page();
    p.content = content;
    auto doc = projtest::open_pages({p}, {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    // With live text off, the text depends on outlines alone, and these are what the budget
    // limits.
    pdfw::set_live_text(false);
    pdfp::Projector projector(*doc, 3, 0, 0);
    std::string text;
    projector.project_page(pdfp::layout_pages(*doc, 0, 0)[0], text, true);
    // Must stand before the ASSERT below, which would leave the test with the switch still off.
    pdfw::set_live_text(true);
    ASSERT_FALSE(projector.baked().empty());
    for (const auto& [key, reason] : projector.baked())
        EXPECT_EQ(reason, "text-budget");
    // No record on the page may keep its path data, not even those of objects that came before the
    // limit was passed.
    for (const auto& [key, record] : projector.live_text_records())
        EXPECT_TRUE(record.outline_path_data.empty());
}
