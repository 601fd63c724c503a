// The projected scene's text: numbers, attributes, matrices, colours, path
// data, outline numbers, paint keys and the document wrapper.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>

#include "pdf/edit/segment.h"
#include "pdf/project/layout.h"
#include "pdf/project/svg_text.h"

namespace {

// Parses the content and renders its whole operator range, index 0 up to the op count, as one path
// string. `close` is handed on unchanged, so a case can ask for the closing that an operator such
// as `s` implies.
std::string path_of(const std::string& content, bool close = false)
{
    const pdfc::ContentList list = pdfc::parse_bytes(content.data(), content.size());
    return pdfp::path_data_from_ops(list, 0, static_cast<int32_t>(list.ops.size()), close);
}

}  // namespace

// Each row pairs a double with its exact text. Negative zero keeps its sign, infinity and NaN
// become "0", and small values such as 1e-7 are spelled out in decimals because an exponent is not
// allowed in the text.
TEST(SvgText, NumbersAreTheShortestFixedTextThatReadsBack)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {2.0, "2"},
        {1e-7, "0.0000001"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e20, "100000000000000000000"},
        {792, "792"},
        {-12.25, "-12.25"},
        {std::numeric_limits<double>::infinity(), "0"},
        {std::nan(""), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pdfp::fmt_num(c.value), c.text);
    }
    // 1e300 has no fixed text within 63 characters: the content-stream writer's text.
    EXPECT_EQ(pdfp::fmt_num(1e300), pdfc::format_number(1e300));
    // A one followed by 300 more digits, with no point or exponent, gives 301 characters.
    EXPECT_EQ(pdfp::fmt_num(1e300).size(), 301u);
}

// The number rules as written: precisions 0, 1, 2 tried, then a bisection
// over 3 .. 30 for the smallest that reads back, trailing zeros trimmed; the
// writers take a shorter road to the same text.
std::string reference_fmt_num(double v)
{
    // Formats `v` with `p` decimals and reports whether the text reads back as exactly `v`. A text
    // that does not fit leaves `out` alone, but one that merely reads back wrong has already
    // overwritten it.
    auto text = [&](int p, std::string& out) {
        char buf[64];
        // The end pointer, not the array size, sets the limit of 63 characters; a longer text
        // comes back as an error code.
        const auto r = std::to_chars(buf, buf + 63, v, std::chars_format::fixed, p);
        if (r.ec != std::errc())
            return false;
        out.assign(buf, r.ptr);
        double back = 0;
        std::from_chars(out.data(), out.data() + out.size(), back);
        return back == v;
    };
    if (!std::isfinite(v))
        return pdfc::format_number(v);
    std::string t;
    int chosen = -1;
    // Stops at the first precision that works: 0.5 fails at 0 decimals and is taken at 1 as "0.5".
    for (int p = 0; p <= 2 && chosen < 0; ++p)
        if (text(p, t))
            chosen = p;
    // The first probe is (3 + 30) / 2 = 16 decimals. A miss moves `lo` above it, giving 23 next; a
    // hit ends the search after the scan below it.
    for (int lo = 3, hi = 30; chosen < 0 && lo <= hi;) {
        const int mid = (lo + hi) / 2;
        if (text(mid, t)) {
            chosen = mid;
            hi = mid - 1;
            // Runs down to `lo` without stopping at a miss, so `chosen` ends at the smallest
            // precision that reads back. For 0.1234 the probe at 16 hits, the scan succeeds down
            // to 4 and fails at 3, leaving 4.
            for (int q = mid - 1; q >= lo; --q)
                if (text(q, t))
                    chosen = q;
            break;
        }
        lo = mid + 1;
    }
    // Reached when the text is too long at each precision tried, as for 1e300, or when 30 decimals
    // are too few, as for 1e-40, which prints as zeros.
    if (chosen < 0)
        return pdfc::format_number(v);
    // Formats again because the last probe may have left the text of a failed precision in `t`.
    text(chosen, t);
    // Only text with a point is trimmed; otherwise "100" would lose its zeros and become "1".
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0')
            t.pop_back();
        if (t.back() == '.')
            t.pop_back();
    }
    return t;
}

// Takes the first of 2, 4, 6 or 9 decimals that reads back as the same float, and keeps the
// nine-decimal text if none does. Unlike `reference_fmt_num` it has no long-number fallback and
// drops the sign of zero.
std::string reference_outline(float v)
{
    if (!std::isfinite(v))
        return "0";
    std::string t;
    for (int p : {2, 4, 6, 9}) {
        char buf[96];
        // The result code needs no check: the largest float has 39 integer digits, so sign, point
        // and nine decimals bring it to 50 characters, within the 95 allowed.
        const auto r = std::to_chars(buf, buf + 95, v, std::chars_format::fixed, p);
        t.assign(buf, r.ptr);
        float back = 0;
        std::from_chars(t.data(), t.data() + t.size(), back);
        if (back == v)
            break;
    }
    // The fixed precisions often leave padding: 0.5 is first written "0.50" and 2 is written
    // "2.00", which become "0.5" and "2".
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0')
            t.pop_back();
        if (t.back() == '.')
            t.pop_back();
    }
    // A tiny negative such as -1e-12 prints as "-0.000000000" and trims to "-0", which is then
    // written without its sign.
    return t == "-0" ? "0" : t;
}

TEST(SvgText, NumbersMatchTheRulesOnRandomValues)
{
    // A fixed seed makes each run test the same values. It must not be zero, since the shifts and
    // xors below would then yield zero for ever.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (int i = 0; i < 200000; ++i) {
        const uint64_t r = next();
        // Values of every magnitude a page may hold, and some it should not.
        const double mantissa = static_cast<double>(r >> 11) / static_cast<double>(1ull << 53);
        // Gives exponents from -40 to 39. With a mantissa in [0, 1), the magnitudes stay below 2
        // to the 39th.
        const int exponent = static_cast<int>(next() % 80) - 40;
        // The sign comes from the lowest bit of `r`, which the shift by 11 removed from the
        // mantissa, so the two do not share bits.
        double v = std::ldexp(mantissa, exponent) * ((r & 1) ? -1 : 1);
        if (i % 3 == 0)
            v = std::round(v * 1000) / 1000;  // numbers as content streams write them
        ASSERT_EQ(pdfp::fmt_num(v), reference_fmt_num(v)) << v;
        std::string s;
        // The same value is narrowed to float on both sides, so the outline rules are checked at
        // single precision.
        pdfp::append_outline_number(s, static_cast<float>(v));
        ASSERT_EQ(s, reference_outline(static_cast<float>(v))) << v;
    }
}

// Below a power of two the floats lie twice as close as above it, and the
// ends of the interval that reads back count only for an even significand.
TEST(SvgText, OutlineNumbersAroundPowersOfTwo)
{
    for (int k = -30; k <= 40; ++k) {
        const float power = std::ldexp(1.0f, k);
        float v = power;
        // Starting three floats below the power, the seven steps that follow cover three below,
        // the power itself and three above.
        for (int i = 0; i < 3; ++i)
            v = std::nextafter(v, 0.0f);
        for (int i = 0; i < 7; ++i, v = std::nextafter(v, 2 * power))
            for (const float signed_v : {v, -v}) {
                std::string s;
                pdfp::append_outline_number(s, signed_v);
                ASSERT_EQ(s, reference_outline(signed_v)) << signed_v;
            }
    }
}

TEST(SvgText, NumbersIgnoreADecimalCommaLocale)
{
    // Returns null when the machine lacks this locale; the test is then skipped, not failed.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!set)
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    EXPECT_EQ(pdfp::fmt_num(0.25), "0.25");
    EXPECT_EQ(pdfp::hex_color(1, 0.5, 0), "#ff8000");
    std::string s;
    pdfp::append_outline_number(s, 1.5f);
    EXPECT_EQ(s, "1.5");
    // The locale belongs to the whole process, so it is put back for later tests. The checks above
    // are EXPECTs because a failing ASSERT would return before this line.
    std::setlocale(LC_ALL, "C");
}

TEST(SvgText, AttributesEscapeAmpersandAnglesAndDoubleQuotesOnly)
{
    std::string el = "<g";
    // The attribute is added with its leading space and the tag stays open. The apostrophe can
    // stand as it is because the value is delimited by double quotes.
    pdfp::put_attr(el, "data-x", "a&b<c>\"d'e");
    EXPECT_EQ(el, "<g data-x=\"a&amp;b&lt;c&gt;&quot;d'e\"");
}

TEST(SvgText, MatricesAndTheirProduct)
{
    EXPECT_EQ(pdfp::svg_matrix({1, 0, 0, -1, -0.0, 792}), "matrix(1 0 0 -1 -0 792)");
    // The second applied first: a translation then a scale.
    const pdfc::Matrix m = pdfp::affine_multiply({2, 0, 0, 3, 0, 0}, {1, 0, 0, 1, 10, 20});
    // The translation (10, 20) is scaled by 2 and 3 to (20, 60). With the factors in the other
    // order it would stay (10, 20).
    EXPECT_EQ(m, (pdfc::Matrix{2, 0, 0, 3, 20, 60}));
}

TEST(SvgText, HexColoursClampAndRoundHalfAway)
{
    // 0.5 * 255 is 127.5, which rounds up to 128, or 80 in hex.
    EXPECT_EQ(pdfp::hex_color(1, 0.5, 0), "#ff8000");
    // 1.2 is clamped to ff and -0.1 to 00, while 0.2 * 255 = 51 gives 33. NaN, in the next check,
    // counts as 0.
    EXPECT_EQ(pdfp::hex_color(1.2, -0.1, 0.2), "#ff0033");
    EXPECT_EQ(pdfp::hex_color(std::nan(""), 1, 1), "#00ffff");
}

TEST(SvgText, BlendModesHaveCssNamesByExactPdfName)
{
    EXPECT_EQ(pdfp::css_blend_mode("/Multiply"), "multiply");
    EXPECT_EQ(pdfp::css_blend_mode("/ColorDodge"), "color-dodge");
    EXPECT_EQ(pdfp::css_blend_mode("/Luminosity"), "luminosity");
    // The empty string covers both the default mode and names without a match, including one that
    // differs only in case.
    EXPECT_EQ(pdfp::css_blend_mode("/Normal"), "");
    EXPECT_EQ(pdfp::css_blend_mode("/multiply"), "");
    EXPECT_EQ(pdfp::css_blend_mode("/Compatible"), "");
}

TEST(SvgText, PathDataFollowsTheConstructionOperators)
{
    // A rectangle becomes four corners: 10 20 30 40 spans x 10 to 40 and y 20 to 60. `v` takes the
    // current point as its first control point and `y` repeats the end point as its second. A path
    // already closed gets no second Z, whether from another `h` or from `close`. Number text such
    // as "0.50" and ".5" is kept, while "5." and "+3" become "5" and "3".
    struct Case {
        const char* content;
        bool close;
        const char* d;
    } cases[] = {
        {"0 0 m 10 0 l h f", false, "M 0 0 L 10 0 Z"},
        {"0 0 m 10 0 l S", false, "M 0 0 L 10 0"},
        {"0 0 m 10 0 l s", true, "M 0 0 L 10 0 Z"},
        {"10 20 30 40 re", false, "M 10 20 L 40 20 L 40 60 L 10 60 Z"},
        {"10 20 30 40 re h", true, "M 10 20 L 40 20 L 40 60 L 10 60 Z"},
        {"0 0 m 1 1 2 2 v", false, "M 0 0 C 0 0 1 1 2 2"},
        {"0 0 m 1 1 2 2 y", false, "M 0 0 C 1 1 2 2 2 2"},
        {"0 0 m 1 2 3 4 5 6 c", false, "M 0 0 C 1 2 3 4 5 6"},
        {"/N 0 m 5 l 1 1 l", false, "L 1 1"},  // a name operand, or one operand: nothing
        {"0.50 .5 m 5. +3 l", false, "M 0.50 .5 L 5 3"},
        {"1 2 m 0 0 0 0 0 0 c h h", true, "M 1 2 C 0 0 0 0 0 0 Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(path_of(c.content, c.close), c.d);
    }
}

TEST(SvgText, OutlineNumbersAreSinglePrecision)
{
    struct Case {
        float value;
        const char* text;
    } cases[] = {{0.5f, "0.5"}, {1.0f, "1"},  {0.1f, "0.1"}, {-0.0001f, "-0.0001"}, {-1e-12f, "0"},
                 {std::numeric_limits<float>::infinity(), "0"},   {123.456f, "123.456"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string s;
        pdfp::append_outline_number(s, c.value);
        EXPECT_EQ(s, c.text);
    }
    // Halfway values (131072.125 lies between two texts at two decimals),
    // values too large to scale, the smallest ones and negative zero.
    for (float v : {131072.125f, -131072.125f, 0.125f, 2.5f, 16.000002f, 1023.99994f, 8388607.5f, 1e13f, 1e20f,
                    3.4e38f, 1e-30f, 1e-45f, -0.0f, -0.004f, 0.005f, 2.5e-7f}) {
        SCOPED_TRACE(v);
        std::string s;
        pdfp::append_outline_number(s, v);
        // Compared with the reference because the right text is not obvious: floats near 131072
        // lie 1/64 apart, so both 131072.12 and 131072.13 read back as 131072.125f.
        EXPECT_EQ(s, reference_outline(v));
    }
    std::string d;
    const float v[6] = {1, 2, 3, 4, 5.5f, 6};
    pdfp::append_outline_cubic(d, v);
    // The second call shows that a space is put between segments, while the first call on an empty
    // string adds none.
    pdfp::append_outline_cubic(d, v);
    EXPECT_EQ(d, "C 1 2 3 4 5.5 6 C 1 2 3 4 5.5 6");
}

TEST(SvgText, PaintKeysAndColourSpaceAttributes)
{
    pdfc::CObj o;
    o.state.fill.space = pdfc::CsSpace::DeviceRGB;
    o.state.fill.components = {1, 0, 0};
    // The flags select fill and stroke in that order. An unused stroke reads "none", yet both
    // alphas and the blend mode stay in the key.
    EXPECT_EQ(pdfp::paint_key(o, true, false), "f=DeviceRGB(1,0,0) s=none af=1 as=1 bm=/Normal");

    o.state.stroke.space = pdfc::CsSpace::Separation;
    o.state.stroke.space_name = "/CS0";
    o.state.stroke.components = {0.25};
    o.state.fill.space = pdfc::CsSpace::Pattern;
    o.state.fill.pattern_name = "/P1";
    o.state.fill_alpha = 0.5;
    o.state.blend_mode = "/Multiply";
    o.state.ext_gstate = "/GS1";
    // A pattern is identified by its name, a named colour space adds its resource name after "@",
    // and the graphics state entry appears only once it is set.
    EXPECT_EQ(pdfp::paint_key(o, true, true),
              "f=Pattern(/P1) s=Separation(0.25)@/CS0 af=0.5 as=1 bm=/Multiply gs=/GS1");

    std::string el;
    pdfp::write_color_space_attrs(el, o.state.stroke, true, "se:stroke-space", "se:stroke-comps", "se:stroke-cs");
    EXPECT_EQ(el, " se:stroke-space=\"Separation\" se:stroke-comps=\"0.25\" se:stroke-cs=\"/CS0\"");
    el.clear();
    // With the flag false nothing is written, even for a space that would otherwise need
    // attributes.
    pdfp::write_color_space_attrs(el, o.state.stroke, false, "a", "b", "c");
    EXPECT_EQ(el, "");
    pdfc::ColorState rgb;
    rgb.space = pdfc::CsSpace::DeviceRGB;
    // DeviceRGB gets no attributes even with the flag set.
    pdfp::write_color_space_attrs(el, rgb, true, "a", "b", "c");
    EXPECT_EQ(el, "");
    pdfc::ColorState cmyk;
    cmyk.space = pdfc::CsSpace::DeviceCMYK;
    cmyk.components = {};
    pdfp::write_color_space_attrs(el, cmyk, true, "a", "b", "c");
    // Empty components still produce an empty attribute, but the third attribute is left out
    // because the state has no space name.
    EXPECT_EQ(el, " a=\"DeviceCMYK\" b=\"\"");
}

TEST(SvgText, TheWrapperIsSizedToTheCells)
{
    std::string out;
    // Without pages the size falls back to 1 by 1, so the drawing never has a zero-sized view box.
    pdfp::wrap_svg({}, "", "", out);
    EXPECT_EQ(out,
              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\" width=\"1\" "
              "height=\"1\" viewBox=\"0 0 1 1\">\n<defs id=\"vxm_pdf_defs\">\n</defs>\n</svg>\n");
    pdfp::PageBand a, b;
    a.cell = {-10, -90, 100, 200};
    b.cell = {0, 110, 300, 100};
    // The view box is the union of the cells: x runs from -10 to 300, giving 310, and y from -90
    // to 210, giving 300. `out` still holds the first document, so this also checks that it is
    // replaced and not appended to.
    pdfp::wrap_svg({a, b}, "D\n", "P\n", out);
    EXPECT_EQ(out,
              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\" width=\"310\" "
              "height=\"300\" viewBox=\"-10 -90 310 300\">\n<defs id=\"vxm_pdf_defs\">\nD\n</defs>\nP\n</svg>\n");
}
