// The range toolkit: tokenising authored text, separators, q/Q balance,
// marked-content crossing, matrices, and writing state back as operators.

#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/edit/page.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"

namespace {

pdfc::ContentList parse(const std::string& s) { return pdfc::parse_bytes(s.data(), s.size()); }

TEST(Toolkit, ParseOpsNeedsWholeCleanOperators)
{
    // A refusal leaves no operators behind: "q ) Q" gives 0, not the q that was read before the
    // bad token.
    struct Case {
        const char* text;
        bool ok;
        size_t ops;
    };
    const Case cases[] = {
        {"q\n", true, 1},
        {"q\n1 0 0 1 5 5 cm\n", true, 2},
        {"1 0 0 1 5 5", false, 0},      // operands without an operator
        {"", false, 0},                  // nothing
        {"q ) Q", false, 0},             // a bad token
        {"(unterminated Tj", false, 0},  // cannot be tokenised to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<pdfc::Op> out;
        EXPECT_EQ(pdfw::parse_ops(c.text, out), c.ok);
        EXPECT_EQ(out.size(), c.ops);
    }
}

TEST(Toolkit, SeparatorsAndBlanks)
{
    // `fuse` is true when joining the two texts directly would run two tokens together: "10 w" and
    // "0 0 m" would read as "w0". A blank at the seam, a delimiter such as "]", "(" or "/", or an
    // empty side needs no separator.
    struct Case {
        const char* a;
        const char* b;
        bool fuse;
    };
    const Case cases[] = {
        {"10 w", "0 0 m", true}, {"ET", "\n0 g", false}, {"]", "(", false},  {"f", "/GS0 gs", false},
        {"", "q", false},        {"Q", "", false},       {"S\n", "q", false}, {"BI /W 1 ID x EI", "Q", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + "|" + c.b);
        EXPECT_EQ(pdfw::needs_separator(c.a, c.b), c.fuse);
    }
    // The explicit length lets the leading NUL into the string; it counts as a blank here, while
    // the blanks between operators stay.
    EXPECT_EQ(pdfw::trim_blanks(std::string("\0\t\n q 1 w\f\r ", 11)), "q 1 w");
    EXPECT_EQ(pdfw::trim_blanks("  \n"), "");
}

TEST(Toolkit, QBalanceOverRanges)
{
    // Equal counts are not enough, because the depth may not drop below the range's start. "q Q Q
    // q" has two of each but goes 1, 0, -1, so it would pop a state saved outside the range.
    struct Case {
        const char* content;
        bool balanced;
    };
    const Case cases[] = {{"Q q", false}, {"q q Q Q", true}, {"q", false}, {"", true}, {"q Q Q q", false},
                          {"1 w", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        pdfc::ContentList l = parse(c.content);
        EXPECT_EQ(pdfw::qQ_balanced(l.ops, 0, static_cast<int32_t>(l.ops.size())), c.balanced);
    }
}

TEST(Toolkit, MarkedContentCrossing)
{
    // 0 BMC, 1 m, 2 S, 3 EMC, 4 m, 5 S
    pdfc::ContentList l = parse("/A BMC 0 0 m S EMC 1 1 m S");
    pdfc::Segmentation s = pdfc::segment(l, {});
    // Ranges exclude their end: 1 to 3 covers the m and the S, and 0 to 4 takes in both the BMC
    // and its EMC.
    EXPECT_FALSE(pdfw::crosses_marked_content(l.ops, s, 1, 3));  // inside
    EXPECT_FALSE(pdfw::crosses_marked_content(l.ops, s, 0, 4));  // the whole span
    EXPECT_TRUE(pdfw::crosses_marked_content(l.ops, s, 0, 2));   // its BMC only
    EXPECT_TRUE(pdfw::crosses_marked_content(l.ops, s, 3, 6));   // its EMC only
    EXPECT_FALSE(pdfw::crosses_marked_content(l.ops, s, 4, 6));

    // Unbalanced pages: any marked-content operator in the range counts.
    pdfc::ContentList u = parse("/A BMC 0 0 m S EMC EMC 1 1 m S");
    pdfc::Segmentation us = pdfc::segment(u, {});
    ASSERT_FALSE(us.mc_balanced);
    // Here 0 to 4 holds a BMC and its EMC, which was fine on the balanced page but counts as
    // crossing on this one. Operators 5 and 6 are clear of marks, and an empty range crosses
    // nothing.
    EXPECT_TRUE(pdfw::crosses_marked_content(u.ops, us, 0, 4));
    EXPECT_FALSE(pdfw::crosses_marked_content(u.ops, us, 5, 7));
    EXPECT_FALSE(pdfw::crosses_marked_content(u.ops, us, 2, 2));
}

TEST(Toolkit, InvertAndWriteMatrices)
{
    pdfc::Matrix inv{};
    // Scaling by 2 inverts to 0.5, and the offset becomes -10 * 0.5 = -5.
    ASSERT_TRUE(pdfw::invert_affine({2, 0, 0, 2, 10, 10}, inv));
    EXPECT_EQ(inv, (pdfc::Matrix{0.5, 0, 0, 0.5, -5, -5}));
    // The sevens show that a refused inversion does not write to its output.
    pdfc::Matrix untouched{7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(pdfw::invert_affine({1, 2, 2, 4, 0, 0}, untouched));
    EXPECT_FALSE(pdfw::invert_affine({1e-7, 0, 0, 1e-7, 0, 0}, untouched));
    // The determinant is 1e300 * 1e-300 = 1, so it looks invertible, but the inverse offset needs
    // 1e300 * 1e300, which overflows a double.
    EXPECT_FALSE(pdfw::invert_affine({1e300, 0, 0, 1e-300, 0, 1e300}, untouched));
    EXPECT_EQ(untouched, (pdfc::Matrix{7, 7, 7, 7, 7, 7}));

    EXPECT_EQ(pdfw::cm_text(pdfc::kIdentity), "1 0 0 1 0 0 cm\n");
    EXPECT_EQ(pdfw::cm_text({1, 0, 0, 1, 10.5, -3}), "1 0 0 1 10.5 -3 cm\n");
    // Numbers never follow the host's locale.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(pdfw::cm_text({0.25, 0, 0, 1, 0, 0}), "0.25 0 0 1 0 0 cm\n");
    std::setlocale(LC_NUMERIC, old.c_str());
}

TEST(Toolkit, ColourOperators)
{
    // `fill` selects the lower-case operators, stroking the upper-case ones. Named spaces need two
    // operators, with the space first, since selecting a space resets the colour. A state that
    // cannot be written in full gives no text instead of a partial operator.
    struct Case {
        pdfc::ColorState colour;
        bool fill;
        const char* text;
    };
    const Case cases[] = {
        {{pdfc::CsSpace::DeviceRGB, "", {1, 0, 0}, ""}, true, "1 0 0 rg\n"},
        {{pdfc::CsSpace::DeviceCMYK, "", {0, 0.5, 0, 1}, ""}, false, "0 0.5 0 1 K\n"},
        {{pdfc::CsSpace::DeviceGray, "", {0.5}, ""}, true, "0.5 g\n"},
        {{pdfc::CsSpace::Separation, "/CS0", {0.5}, ""}, false, "/CS0 CS\n0.5 SCN\n"},
        {{pdfc::CsSpace::Pattern, "/CS1", {}, "/P1"}, true, "/CS1 cs\n/P1 scn\n"},
        {{pdfc::CsSpace::Separation, "/Spot 1", {1}, ""}, true, "/Spot#201 cs\n1 scn\n"},
        {{pdfc::CsSpace::Pattern, "", {0}, "/P1"}, true, ""},       // a pattern without a space name
        {{pdfc::CsSpace::DeviceRGB, "", {1, 0}, ""}, true, ""},     // count does not match
        {{pdfc::CsSpace::Separation, "/CS0", {}, ""}, true, ""},    // nothing to set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        pdfw::color_ops(c.colour, c.fill, out);
        EXPECT_EQ(out, c.text);
    }
}

TEST(Toolkit, NamesAreWrittenWithEscapes)
{
    EXPECT_EQ(pdfw::name_text("Spot 1"), "/Spot#201");
    EXPECT_EQ(pdfw::name_text("/VX_CS0"), "/VX_CS0");
    // A leading slash is optional and is not doubled, but one inside the name is escaped as #2F.
    // The # is escaped too, or "#b" would be read as the start of an escape.
    EXPECT_EQ(pdfw::name_text("a#b(c)/d\x80"), "/a#23b#28c#29#2Fd#80");
}

// The state between an object and the one before it, as operators.
std::string between(const std::string& content, int32_t index)
{
    // Content and segmentation are all that is filled in, so no document is needed. The content
    // has to be set first because the segmentation is made from it.
    pdfw::Prepared p;
    p.content = std::make_shared<pdfc::ContentList>(parse(content));
    p.segmentation = pdfc::segment(*p.content, {});
    return pdfw::state_ops_between(p, index);
}

TEST(Toolkit, StateOperatorsBetweenObjects)
{
    EXPECT_EQ(between("BT 0 0 1 rg ET", 0), "0 0 1 rg\n");
    // The net effect is written, not the operators as they came: 2 Tc is overtaken by 4 Tc before
    // the object ends.
    EXPECT_EQ(between("BT /F1 12 Tf 2 Tc 3 Tr (x) Tj 4 Tc ET", 0), "/F1 12 Tf\n4 Tc\n3 Tr\n");
    EXPECT_EQ(between("BT /F1 12 Tf ET BT /F1 14 Tf ET", 1), "/F1 14 Tf\n");
    // The text state as tracked: TD's leading, the spacings " sets, and
    // nothing for a value set back to what it was.
    EXPECT_EQ(between("BT 0 -14 TD (a) Tj ET", 0), "14 TL\n");
    EXPECT_EQ(between("BT 3 1 (a) \" 90 Tz 2 Ts ET", 0), "1 Tc\n3 Tw\n90 Tz\n2 Ts\n");
    EXPECT_EQ(between("5 Tw BT 0 Tw 5 Tw ET", 1), "");
    // The output follows a fixed order, not the source's: the dash comes first in the content and
    // last here. The gs goes before the line settings, so values it may carry cannot override
    // them.
    EXPECT_EQ(between("BT 2 0 0 2 0 0 cm 3 w [1 2] 0 d 1 J 2 j 5 M /G gs ET", 0),
              "2 0 0 2 0 0 cm\n/G gs\n3 w\n1 J\n2 j\n5 M\n[1 2] 0 d\n");
    EXPECT_EQ(between("0 0 m S", 0), "");
    // After a singular CTM no cm can be written.
    EXPECT_EQ(between("1 0 0 0 0 0 cm 0 0 m S BT 1 0 0 1 5 5 cm ET", 2), "");
}

TEST(Toolkit, StateComparison)
{
    pdfc::GStateSnapshot a, b;
    // The tolerance grows with the size of the numbers: a difference of 1 passes at 1e12, yet 1e-6
    // against 0 does not.
    EXPECT_TRUE(pdfw::same_matrix(a.ctm, {1 + 1e-12, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(pdfw::same_matrix({1e12, 0, 0, 1, 0, 0}, {1e12 + 1, 0, 0, 1, 0, 0}));
    EXPECT_FALSE(pdfw::same_matrix(a.ctm, {1, 0, 0, 1, 1e-6, 0}));
    EXPECT_FALSE(pdfw::same_numbers({1, 2}, {1}));
    b.fill.pattern_name = "/P";
    EXPECT_FALSE(pdfw::same_color(a.fill, b.fill));

    // Clip chains compare the installers' trimmed bytes and CTMs.
    pdfc::ContentList x = parse("0 0 9 9 re W n 0 0 m S");
    pdfc::ContentList y = parse("\n0 0 9 9 re W n  0 0 m S");
    pdfc::ContentList z = parse("0 0 8 8 re W n 0 0 m S");
    // Each page installs one clip, number 1. Pages x and y differ only in blanks around the
    // operators, z in the rectangle itself. Number 2 does not exist and compares unequal even to
    // itself.
    pdfc::Segmentation sx = pdfc::segment(x, {}), sy = pdfc::segment(y, {}), sz = pdfc::segment(z, {});
    EXPECT_TRUE(pdfw::same_clip_chain(x.ops, sx, 1, y.ops, sy, 1));
    EXPECT_FALSE(pdfw::same_clip_chain(x.ops, sx, 1, z.ops, sz, 1));
    EXPECT_FALSE(pdfw::same_clip_chain(x.ops, sx, 1, y.ops, sy, 0));
    EXPECT_FALSE(pdfw::same_clip_chain(x.ops, sx, 2, y.ops, sy, 2));  // no such clip
    // Object 1 is the path painted under the clip. Its state refers to the clip by number, so the
    // comparison needs the operators and segmentation of both pages.
    EXPECT_TRUE(pdfw::same_state(x.ops, sx, sx.objects[1].state, y.ops, sy, sy.objects[1].state));
    EXPECT_FALSE(pdfw::same_state(x.ops, sx, sx.objects[1].state, z.ops, sz, sz.objects[1].state));
}

}  // namespace
