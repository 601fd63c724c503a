/*
 * Checks how a font name yields its family and style, and how a name finds an installed font. One
 * table feeds the family, bold and italic functions, while the lookup test depends on the fonts of
 * the machine.
 */
#include <gtest/gtest.h>

#include "gfx/typeface.h"
#include "pdf/text/face_names.h"
#include "pdf/text/glyph_table.h"

namespace {

TEST(FaceNames, FamilyBoldItalic)
{
    struct Case {
        const char* name;
        const char* family;
        int weight;
        // Goes into the face as input; the later italic is the expected answer.
        bool italic_flag;
        bool bold;
        bool italic;
    };
    // A six-letter tag is cut only in capitals: "abcdef+Times" stays whole. "Plain" names no
    // style, so weight 600 and the flag decide.
    const Case cases[] = {
        {"ABCDEF+Times-BoldItalic", "Times", 400, false, true, true},
        {"abcdef+Times", "abcdef+Times", 400, false, false, false},
        {"Arial,BoldItalic", "Arial", 400, false, true, true},
        {"-Foo-Bar", "-Foo-Bar", 400, false, false, false},
        {"Helvetica-Oblique", "Helvetica", 400, false, false, true},
        {"Minion-SemiBold", "Minion", 400, false, true, false},
        {"Futura-Heavy", "Futura", 400, false, true, false},
        {"Plain", "Plain", 600, true, true, true},
        {"Ital", "Ital", 400, false, false, false},
        {"", "", 400, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vxm_face_family(c.name), c.family);
        vxm_pdftext::Face f;
        f.font_name = c.name;
        f.weight = c.weight;
        f.italic = c.italic_flag;
        EXPECT_EQ(vxm_face_is_bold(f), c.bold);
        EXPECT_EQ(vxm_face_is_italic(f), c.italic);
    }
}

TEST(FaceNames, InstalledFontNamed)
{
    EXPECT_EQ(vxm_installed_font_named(""), nullptr);
    EXPECT_EQ(vxm_installed_font_named("No Such Family Anywhere"), nullptr);
    gfx::TypefaceRef dejavu = vxm_installed_font_named("dejavu sans");
    // The next check dereferences the result, so a null has to end the test here.
    if (!dejavu)
        GTEST_SKIP() << "DejaVu Sans is not installed";
    EXPECT_EQ(dejavu->familyName(), "DejaVu Sans");
    EXPECT_NE(vxm_installed_font_named("DejaVuSans-Bold"), nullptr);
}

}  // namespace
