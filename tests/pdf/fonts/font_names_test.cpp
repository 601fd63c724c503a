/*
 * Checks how a PDF font name, with its descriptor if there is one, becomes a style class and then
 * an installed substitute. The tests follow that path: cleaning and splitting the name,
 * classifying weight and style, listing candidate families, and matching against installed fonts.
 * The last two tests depend on the fonts of the machine, the earlier ones only on text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/typeface.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/font_names.h"

namespace {

TEST(FontNames, NormalizeAndSplit)
{
    // A subset tag is removed only if it is six capitals and a plus with something after it, so
    // the lower-case f in "ABCDEf+Arial" keeps the name whole. A tail is removed only if it is a
    // plus and digits alone: "+3" goes, "+" and "+1a" stay.
    const std::pair<const char*, const char*> normalized[] = {
        {"ABCDEF+Arial+3", "Arial"}, {"ABCDEf+Arial", "ABCDEf+Arial"}, {"ABCDEF+", "ABCDEF+"},
        {"Arial+", "Arial+"},        {"Arial+1a", "Arial+1a"},         {"+12", ""},
    };
    for (const auto& [in, out] : normalized)
        EXPECT_EQ(pdfi::detail::normalize_font_name(in), out) << in;
    // A space goes before a capital that follows a small letter or digit, and before the last
    // capital of a run when a small letter comes next: "ABCFont" splits before "Font", while the
    // MT in "ArialMT" stays together. Digits stay attached to what precedes them.
    const std::pair<const char*, const char*> split[] = {
        {"TimesNewRomanPS", "Times New Roman PS"}, {"ArialMT", "Arial MT"},
        {"ABCFont", "ABC Font"},                   {"Arial123Bold", "Arial123 Bold"},
        {"helvetica", "helvetica"},
    };
    for (const auto& [in, out] : split)
        EXPECT_EQ(pdfi::detail::split_camel_case(in), out) << in;
}

// Name and descriptor both contribute to the class; each row isolates one source or sets the two
// against each other.
TEST(FontNames, FaceClasses)
{
    QPDFObjectHandle none = QPDFObjectHandle::newNull();
    struct Case {
        const char* name;
        const char* descriptor;
        int weight;
        bool italic, serif, fixed, script;
    };
    // The /Flags values are sums of bits: 1 fixed pitch, 2 serif, 32 nonsymbolic, 64 italic,
    // 262144 force bold. So 34 is 32 + 2 and 262176 is 262144 + 32. A /FontWeight of 1000 is
    // brought down to 900 and outweighs "Light" in the name.
    const Case cases[] = {
        {"ABCDEF+Arial-BoldItalicMT", "", 700, true, false, false, false},
        {"Helvetica-Oblique", "", 400, true, false, false, false},
        {"Times-SemiBold", "", 600, false, true, false, false},
        {"MyriadPro-Black", "", 900, false, false, false, false},
        {"Courier", "", 400, false, false, true, false},
        {"ZapfChancery-MediumItalic", "", 400, true, false, false, true},
        {"Plain", "<< /Flags 262176 >>", 700, false, false, false, false},     // force bold
        {"Plain", "<< /Flags 96 >>", 400, true, false, false, false},          // italic flag
        {"Plain", "<< /Flags 34 /FontWeight 600 >>", 600, false, true, false, false},
        {"Plain-Light", "<< /FontWeight 1000 >>", 900, false, false, false, false},
        {"Plain", "<< /StemV 130 /Flags 1 >>", 700, false, false, true, false},
        // Roman names a serif family only in the family's name; as the style
        // after it (the upright face of any family) it says nothing.
        {"Times-Roman", "", 400, false, true, false, false},
        {"NimbusRoman-Regular", "", 400, false, true, false, false},
        {"Times New Roman,Bold", "", 700, false, true, false, false},
        {"ABCDEF+HelveticaNeue-Roman", "<< /Flags 32 >>", 400, false, false, false, false},
        {"MetaBold-Roman", "<< /Flags 32 >>", 700, false, false, false, false},
        {"Frutiger,Roman", "", 400, false, false, false, false},
        {"Garamond-Roman", "", 400, false, true, false, false},
        {"Univers-Roman", "<< /Flags 34 >>", 400, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.descriptor);
        // Only rows with descriptor text are parsed; the others pass a null object, as for a font
        // without a descriptor.
        pdff::FaceClass f =
            pdff::classify_font_face(c.name, *c.descriptor ? QPDFObjectHandle::parse(c.descriptor) : none);
        EXPECT_EQ(f.weight, c.weight);
        EXPECT_EQ(f.italic, c.italic);
        EXPECT_EQ(f.serif, c.serif);
        EXPECT_EQ(f.fixed_pitch, c.fixed);
        EXPECT_EQ(f.script, c.script);
    }
}

// Order matters here, since candidates are listed by preference with the font's own family, freed
// of tag and style, in front.
TEST(FontNames, SubstituteCandidates)
{
    QPDFObjectHandle none = QPDFObjectHandle::newNull();
    auto first = [&](const char* name, size_t n) {
        std::vector<std::string> all = pdff::substitute_family_candidates(name, none);
        // resize would pad a shorter list with empty strings, so the length is capped at what is
        // there.
        all.resize(std::min(all.size(), n));
        return all;
    };
    // Names that differ only by spaces are one family ("Arial Narrow").
    EXPECT_EQ(first("ABCDEF+ArialNarrow-Bold", 3),
              (std::vector<std::string>{"ArialNarrow", "Liberation Sans Narrow", "Nimbus Sans Narrow"}));
    EXPECT_EQ(first("TimesNewRomanPSMT", 3), (std::vector<std::string>{"TimesNewRoman", "Times", "Liberation Serif"}));
    EXPECT_EQ(first("Courier-Bold", 2), (std::vector<std::string>{"Courier", "Courier New"}));
    EXPECT_EQ(first("ZapfDingbats", 2), (std::vector<std::string>{"ZapfDingbats", "D050000L"}));
    // Every list ends with the standard sans serif; serif faces try serif families first.
    std::vector<std::string> serif =
        pdff::substitute_family_candidates("Unknown", QPDFObjectHandle::parse("<< /Flags 34 >>"));
    // 34 sets the serif bit, which puts a serif family right after the unknown name although the
    // name itself gives no hint.
    EXPECT_EQ(serif[1], "Times New Roman");
    EXPECT_EQ(serif.back(), "Nimbus Sans");
    // This list holds only families tied to the name, without the general fallbacks that the other
    // function adds.
    EXPECT_EQ(pdff::named_family_candidates("Unknown"), std::vector<std::string>{"Unknown"});
}

// Needs the named families installed. Style is checked along with family, since a regular face in
// place of a bold one would otherwise pass.
TEST(FontNames, InstalledSubstitutes)
{
    QPDFObjectHandle none = QPDFObjectHandle::newNull();
    struct Case {
        const char* name;
        const char* family;  // the installed family expected
        bool bold, italic;
    };
    // The first name keeps its leading slash, the form in which qpdf returns name objects, and
    // must match like the others.
    const Case cases[] = {
        {"/Helvetica", "Nimbus Sans", false, false},
        {"Helvetica-BoldOblique", "Nimbus Sans", true, true},
        {"Times-Roman", "Nimbus Roman", false, false},
        {"Courier-Bold", "Nimbus Mono PS", true, false},
        {"ABCDEF+DejaVuSans-Bold", "DejaVu Sans", true, false},
        {"Symbol", "Standard Symbols PS", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::TypefaceRef tf = pdfi::system_typeface_for(c.name, none);
        ASSERT_TRUE(tf);
        EXPECT_EQ(tf->familyName(), c.family);
        EXPECT_EQ(tf->isBold(), c.bold);
        EXPECT_EQ(tf->isItalic(), c.italic);
    }
    // A font of a file always gets a substitute; a bare unknown family none.
    EXPECT_TRUE(pdfi::detail::match_system_typeface("NoSuchFace", QPDFObjectHandle::parse("<< /Flags 32 >>")));
    // The same unknown name as above; the descriptor alone makes the difference between a fallback
    // and null.
    EXPECT_FALSE(pdfi::detail::match_system_typeface("NoSuchFace", none));
}

// Advances are in thousandths of an em, so 667 is about two thirds of the font size. The tolerance
// of 1 allows for rounding.
TEST(FontNames, SystemGlyphAdvances)
{
    EXPECT_NEAR(pdfi::system_glyph_advance("Helvetica", 'A'), 667, 1);
    EXPECT_NEAR(pdfi::system_glyph_advance("Courier", 'i'), 600, 1);
    // -1 marks a missing glyph as well as an unknown family, and so differs from a real advance of
    // zero.
    EXPECT_EQ(pdfi::system_glyph_advance("Helvetica", 0x4E00), -1);  // no CJK glyph
    EXPECT_EQ(pdfi::system_glyph_advance("NoSuchFamily", 'A'), -1);
    // Asked a second time on purpose: a repeated miss must give the same answer as the first.
    EXPECT_EQ(pdfi::system_glyph_advance("NoSuchFamily", 'A'), -1);
}

}  // namespace
