// The revision writer's text writers and the appearance geometry, as tables of
// exact texts.

#include <gtest/gtest.h>

#include <cmath>

#include <clocale>

#include "pdf/sign/appearance.h"
#include "pdf/sign/writer.h"

namespace {

// Compares the strings that the signing code writes into a PDF with exact expected texts, so one
// changed byte, space or digit fails a case. The first tests call the small writers one at a time:
// text and literal strings, numbers, byte ranges, cross-reference runs and field names. The
// appearance tests then build a whole content stream from a box size, an optional picture and up
// to two lines, where the same number and string forms turn up again. The tests share no state
// except the process locale, which the number test changes and puts back.
TEST(SignText, TextStrings)
{
    // Input is UTF-8, output is UTF-16BE in hex after the FEFF mark. U+1F600 less 0x10000 is
    // 0xF600: its top ten bits 0x3D give D83D, its low ten bits 0x200 give DE00. Bad input becomes
    // FFFD and reading goes on: the cut-short E2 82 gives two, one for the lead byte and one for
    // the stray byte after it, while a complete but forbidden sequence gives one.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", "<FEFF>"},
        {"Ab", "<FEFF00410062>"},
        {"\xC3\xA9", "<FEFF00E9>"},                      // é
        {"\xE2\x82\xAC", "<FEFF20AC>"},                  // €
        {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},          // U+1F600 as a surrogate pair
        {"\xFF", "<FEFFFFFD>"},                          // a lone 0xFF
        {"\x80x", "<FEFFFFFD0078>"},                     // a stray continuation byte
        {"\xC3x", "<FEFFFFFD0078>"},                     // cut short: resume after the lead byte
        {"\xE2\x82", "<FEFFFFFDFFFD>"},                  // cut short at the end
        {"\xF4\x90\x80\x80", "<FEFFFFFD>"},              // above U+10FFFF
        {"\xED\xA0\x80", "<FEFFFFFD>"},                  // a surrogate: never a lone unit in the text
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdfsig::text_string(c.in), c.out) << c.in;
}

TEST(SignText, LiteralStringsEscapeOnlyParenthesesAndBackslash)
{
    EXPECT_EQ(pdfsig::literal_string("a(b)c\\d"), "(a\\(b\\)c\\\\d)");
    // A line feed and bytes above 0x7F pass through as they are; they get no octal or \n escape.
    EXPECT_EQ(pdfsig::literal_string("x\ny\xC3\xA9"), "(x\ny\xC3\xA9)");
}

TEST(SignText, Numbers)
{
    // At most four decimals, with trailing zeros cut: 3.27104 rounds to 3.2710 and is written
    // 3.271. A value that rounds to zero loses its minus sign, large values get no exponent, and
    // NaN and infinity come out as 0.
    struct Case {
        double in;
        std::string out;
    } cases[] = {{0, "0"},          {1, "1"},          {-0.0, "0"},        {-0.00001, "0"},  {1.5, "1.5"},
                 {3.27104, "3.271"}, {100.25, "100.25"}, {-12.3456789, "-12.3457"}, {1e6, "1000000"},
                 {std::nan(""), "0"}, {INFINITY, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(pdfsig::format_number(c.in), c.out) << c.in;
    // A host locale with a decimal comma changes nothing.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.utf8")) {
        // Reached only where one of the two locale names is installed; otherwise setlocale returns
        // null, changes nothing, and these checks are passed over.
        EXPECT_EQ(pdfsig::format_number(3.27104), "3.271");
        pdfsig::AppearanceStreams out;
        std::string error;
        pdfsig::Appearance a;
        a.line1 = "x";
        ASSERT_TRUE(pdfsig::build_appearance(a, 150, 40, out, error));
        EXPECT_EQ(out.content.find(','), std::string::npos);
        // The locale belongs to the whole process, so it is put back for the tests that run after
        // this one.
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST(SignText, ByteRangesRunsHexAndNames)
{
    // The text has a fixed width of 46, so it can be written over a placeholder without moving the
    // bytes after it: 10 characters here and 36 spaces.
    EXPECT_EQ(pdfsig::byte_range_text({0, 10, 20, 30}), "0 10 20 30" + std::string(36, ' '));
    const int64_t big = 999999999999999;  // 15 digits: "0 " + 3 x 15 + 2 spaces = 49 > 46
    EXPECT_EQ(pdfsig::byte_range_text({0, big, big, big}), "");
    // Still fits: 1 + 13 + 13 + 14 digits and 3 spaces make 44, and two spaces of padding bring it
    // to 46.
    EXPECT_EQ(pdfsig::byte_range_text({0, 9999999999999, 9999999999999, 99999999999999}).size(), 46u);

    using Runs = std::vector<std::pair<int32_t, int32_t>>;
    // Each run is a first number and a count, whatever the order of the input: 3, 4, 5 become {3,
    // 3}, and 7 and 9 stand alone.
    EXPECT_EQ(pdfsig::xref_runs({7, 3, 4, 5, 9}), (Runs{{3, 3}, {7, 1}, {9, 1}}));
    EXPECT_EQ(pdfsig::xref_runs({}), Runs{});

    // The length is given because the first byte is NUL, where a plain C string would end.
    EXPECT_EQ(pdfsig::hex_upper(std::string("\x00\xAB\x7f", 3)), "00AB7F");
    EXPECT_EQ(pdfsig::object_ref(12, 3), "12 3 R");
    EXPECT_EQ(pdfsig::new_ref(12), "12 0 R");

    EXPECT_EQ(pdfsig::next_field_name({}), "Signature1");
    // The lowest free number is taken, so a gap is filled before the count goes past 3.
    EXPECT_EQ(pdfsig::next_field_name({"Signature1", "Signature3"}), "Signature2");
    std::set<std::string> all;
    // With 1 to 9999 all in use, the name falls back to the bare word without a number.
    for (int n = 1; n <= 9999; ++n)
        all.insert("Signature" + std::to_string(n));
    EXPECT_EQ(pdfsig::next_field_name(all), "Signature");
}

pdfsig::Picture picture(int w, int h, bool alpha = false)
{
    pdfsig::Picture p;
    p.width = w;
    p.height = h;
    // The width is widened to size_t before multiplying, so the product is not worked out in int.
    p.rgb.assign(size_t(w) * h * 3, '\x80');
    if (alpha)
        p.alpha.assign(size_t(w) * h, '\x40');
    return p;
}

TEST(SignAppearance, Geometry)
{
    // The first case in numbers: the picture takes 24.8 of the 40 points, at the top, and is 49.6
    // wide, centred at 75. The 15.2 left below hold two lines at 0.36 x 15.2 = 5.472; the first
    // baseline is 15.2 - 5.472 = 9.728, the second 1.18 sizes lower at 3.271. Without a requested
    // size, 9 is the largest and 4 the smallest seen here.
    struct Case {
        const char* name;
        double b, c;
        pdfsig::Picture pic;
        std::string line1, line2;
        double size;
        std::string content;
    } cases[] = {
        {"picture and two lines", 150, 40, picture(200, 100), "Ann", "Bob", 0,
         "q\n49.6 0 0 24.8 50.2 15.2 cm\n/SigIm Do\nQ\nBT\n/SigHv 5.472 Tf\n0 g\n1 0 0 1 0 9.728 Tm\n(Ann) Tj\n"
         "1 0 0 1 0 3.271 Tm\n(Bob) Tj\nET\n"},
        {"two lines, no picture", 150, 40, {}, "Ann", "Bob", 0,
         "BT\n/SigHv 9 Tf\n0 g\n1 0 0 1 0 31 Tm\n(Ann) Tj\n1 0 0 1 0 20.38 Tm\n(Bob) Tj\nET\n"},
        {"a box 3 high: size floor 4, baseline 0", 150, 3, {}, "Ann", "", 0,
         "BT\n/SigHv 4 Tf\n0 g\n1 0 0 1 0 0 Tm\n(Ann) Tj\nET\n"},
        {"only line 2: first baseline, one line counted", 150, 10, {}, "", "Bob", 0,
         "BT\n/SigHv 7.2 Tf\n0 g\n1 0 0 1 0 2.8 Tm\n(Bob) Tj\nET\n"},
        {"two lines at the size floor", 150, 10, {}, "Ann", "Bob", 0,
         "BT\n/SigHv 4 Tf\n0 g\n1 0 0 1 0 6 Tm\n(Ann) Tj\n1 0 0 1 0 1.28 Tm\n(Bob) Tj\nET\n"},
        {"second baseline never below 0", 150, 5, {}, "Ann", "Bob", 0,
         "BT\n/SigHv 4 Tf\n0 g\n1 0 0 1 0 1 Tm\n(Ann) Tj\n1 0 0 1 0 0 Tm\n(Bob) Tj\nET\n"},
        {"requested size", 150, 40, {}, "Ann", "", 12,
         "BT\n/SigHv 12 Tf\n0 g\n1 0 0 1 0 28 Tm\n(Ann) Tj\nET\n"},
        {"picture alone fills the height", 100, 50, picture(100, 100), "", "", 0,
         "q\n50 0 0 50 25 0 cm\n/SigIm Do\nQ\n"},
        {"wide picture in a tall box", 100, 200, picture(200, 100), "", "", 0,
         "q\n100 0 0 50 0 75 cm\n/SigIm Do\nQ\n"},
        {"nothing to draw", 100, 50, {}, "", "", 0, ""},
        {"WinAnsi text, escaped", 150, 40, {}, "(\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD)", "", 0,
         "BT\n/SigHv 9 Tf\n0 g\n1 0 0 1 0 31 Tm\n(\\(\xE9\x80?\\)) Tj\nET\n"},
    };
    for (const auto& c : cases) {
        pdfsig::Appearance a;
        a.picture = c.pic;
        a.line1 = c.line1;
        a.line2 = c.line2;
        a.font_size = c.size;
        pdfsig::AppearanceStreams out;
        std::string error;
        ASSERT_TRUE(pdfsig::build_appearance(a, c.b, c.c, out, error)) << c.name << ": " << error;
        EXPECT_EQ(out.content, c.content) << c.name;
        EXPECT_EQ(out.font_needed, !c.line1.empty() || !c.line2.empty()) << c.name;
        EXPECT_EQ(out.picture_data.empty(), c.pic.rgb.empty()) << c.name;
    }
}

TEST(SignAppearance, PictureSamplesAndRefusals)
{
    pdfsig::Appearance a;
    a.picture = picture(4, 2, true);
    pdfsig::AppearanceStreams out;
    std::string error;
    ASSERT_TRUE(pdfsig::build_appearance(a, 40, 20, out, error));
    EXPECT_EQ(out.picture_width, 4);
    EXPECT_EQ(out.picture_height, 2);
    EXPECT_FALSE(out.alpha_data.empty());
    EXPECT_EQ(out.picture_data.substr(0, 1), "\x78");  // a zlib stream

    auto short_rgb = picture(4, 2);
    // 4 x 2 pixels need 24 colour bytes and 8 alpha bytes; these pictures have 23 of the one and 9
    // of the other.
    short_rgb.rgb.pop_back();
    auto bad_alpha = picture(4, 2, true);
    bad_alpha.alpha += 'x';
    for (const auto& p : {short_rgb, bad_alpha}) {
        a.picture = p;
        // Cleared so that the message compared below comes from this call and not from the picture
        // before.
        error.clear();
        EXPECT_FALSE(pdfsig::build_appearance(a, 40, 20, out, error));
        EXPECT_EQ(error, "the appearance image's sample count does not match its size");
    }
}

}  // namespace
