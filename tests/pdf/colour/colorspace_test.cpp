#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pdf/colour/color_spec.h"
#include "pdf/colour/colorspace.h"
#include "pdf/core/qpdf.h"
#include "pdf/pdf_test_util.h"

namespace {

using pdfc::CsSpace;
using colr::ColorKind;

TEST(ColorKinds, ConversionTable)
{
    struct Row {
        CsSpace space;
        ColorKind kind;
        CsSpace back;  // cs_space_of(kind)
    };
    const Row rows[] = {
        {CsSpace::DeviceGray, ColorKind::DeviceGray, CsSpace::DeviceGray},
        {CsSpace::DeviceRGB, ColorKind::DeviceRGB, CsSpace::DeviceRGB},
        {CsSpace::DeviceCMYK, ColorKind::DeviceCMYK, CsSpace::DeviceCMYK},
        {CsSpace::CalGray, ColorKind::DeviceGray, CsSpace::DeviceGray},
        {CsSpace::CalRGB, ColorKind::DeviceRGB, CsSpace::DeviceRGB},
        {CsSpace::Lab, ColorKind::Lab, CsSpace::Lab},
        {CsSpace::ICCBased, ColorKind::ICCBased, CsSpace::ICCBased},
        {CsSpace::Indexed, ColorKind::Indexed, CsSpace::Indexed},
        {CsSpace::Separation, ColorKind::Separation, CsSpace::Separation},
        {CsSpace::DeviceN, ColorKind::DeviceN, CsSpace::DeviceN},
        {CsSpace::Pattern, ColorKind::None, CsSpace::Unresolved},
        {CsSpace::Unresolved, ColorKind::None, CsSpace::Unresolved},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(pdfi::cs_space_name(r.space));
        EXPECT_EQ(colr::color_kind_of(r.space), r.kind);
        EXPECT_EQ(colr::cs_space_of(r.kind), r.back);
    }
    // The stored numbers of both enumerations.
    EXPECT_EQ(static_cast<int>(CsSpace::ICCBased), 6);
    EXPECT_EQ(static_cast<int>(CsSpace::Unresolved), 11);
    EXPECT_EQ(static_cast<int>(ColorKind::ICCBased), 3);
    EXPECT_EQ(static_cast<int>(ColorKind::Indexed), 7);
    EXPECT_EQ(colr::cs_space_of(static_cast<ColorKind>(42)), CsSpace::Unresolved);
    EXPECT_FALSE(colr::is_color(static_cast<ColorKind>(8)));
    EXPECT_TRUE(colr::is_color(ColorKind::Indexed));
    EXPECT_STREQ(pdfi::cs_space_name(static_cast<CsSpace>(11)), "Unknown");
    EXPECT_STREQ(pdfi::cs_space_name(CsSpace::DeviceN), "DeviceN");
}

TEST(ColorKinds, ComponentCount)
{
    colr::ColorSpec s;
    s.kind = ColorKind::DeviceCMYK;
    EXPECT_EQ(colr::component_count(s), 4);
    s.kind = ColorKind::Lab;
    EXPECT_EQ(colr::component_count(s), 3);
    s.kind = ColorKind::ICCBased;
    EXPECT_EQ(colr::component_count(s), 4);  // no components yet
    s.components = {0.1, 0.2};
    EXPECT_EQ(colr::component_count(s), 2);
}

class Resolver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 2: an ICC stream with /N 4; 3: one without /N but with an RGB
        // alternate; 4: an Indexed space naming itself as its base; 5: a
        // Separation array; 6: its tint transform.
        std::vector<std::string> objs = {
            "<< /Type /Catalog >>",
            pdftest::stream_obj("/N 4", "icc"),
            pdftest::stream_obj("/Alternate /DeviceRGB", "icc"),
            "[/Indexed 4 0 R 1 <00ff>]",
            "[/Separation /Gold /DeviceCMYK 6 0 R]",
            "<< /FunctionType 2 /Domain [0 1] /N 1 >>",
        };
        pdf = pdftest::raw_pdf(objs);
        q.setSuppressWarnings(true);
        q.processMemoryFile("cs", pdf.data(), pdf.size());
    }

    pdfm::ColorSpaceRef resolve(const std::string& text)
    {
        return pdfi::detail::resolve_colorspace_guarded(q, QPDFObjectHandle::parse(&q, text));
    }

    std::string pdf;
    QPDF q;
};

TEST_F(Resolver, FamiliesAndComponents)
{
    struct Case {
        const char* text;
        CsSpace kind;
        int components;
    };
    const Case cases[] = {
        {"/DeviceGray", CsSpace::DeviceGray, 1},
        {"/G", CsSpace::DeviceGray, 1},
        {"/RGB", CsSpace::DeviceRGB, 3},
        {"/DeviceCMYK", CsSpace::DeviceCMYK, 4},
        {"/Pattern", CsSpace::Pattern, 0},
        {"[/Pattern /DeviceRGB]", CsSpace::Pattern, 0},
        {"[/DeviceRGB]", CsSpace::DeviceRGB, 3},
        {"[/CalGray << /WhitePoint [0.95 1 1.09] >>]", CsSpace::CalGray, 1},
        {"[/CalRGB << /WhitePoint [0.95 1 1.09] >>]", CsSpace::CalRGB, 3},
        {"[/Lab << /WhitePoint [0.95 1 1.09] >>]", CsSpace::Lab, 3},
        {"[/ICCBased 2 0 R]", CsSpace::ICCBased, 4},
        {"[/ICCBased 3 0 R]", CsSpace::ICCBased, 3},  // from /Alternate
        {"[/Indexed /DeviceRGB 1 <000000ffffff>]", CsSpace::Indexed, 1},
        {"[/I [/ICCBased 2 0 R] 0 <00000000>]", CsSpace::Indexed, 1},
        {"[/Separation /Spot /DeviceCMYK 6 0 R]", CsSpace::Separation, 1},
        {"[/DeviceN [/Cyan /Spot /Gold] /DeviceCMYK 6 0 R]", CsSpace::DeviceN, 3},
        // Malformed or unknown.
        {"/F1", CsSpace::Unresolved, 0},
        {"/CalRGB", CsSpace::Unresolved, 0},
        {"[]", CsSpace::Unresolved, 0},
        {"[/ICCBased /DeviceRGB]", CsSpace::Unresolved, 0},
        {"[/Indexed /DeviceRGB 1]", CsSpace::Unresolved, 0},
        {"[/Indexed /Pattern 1 <00>]", CsSpace::Unresolved, 0},
        {"[/Indexed 4 0 R 1 <00>]", CsSpace::Unresolved, 0},  // its base is itself
        {"[/Separation (Spot) /DeviceCMYK 6 0 R]", CsSpace::Unresolved, 0},
        {"[/DeviceN [] /DeviceCMYK 6 0 R]", CsSpace::Unresolved, 0},
        {"[/DeviceN [/A 1] /DeviceCMYK 6 0 R]", CsSpace::Unresolved, 0},
        {"[/DeviceRGB /DeviceGray]", CsSpace::Unresolved, 0},
        {"42", CsSpace::Unresolved, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pdfm::ColorSpaceRef r = resolve(c.text);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.components, c.components);
        EXPECT_EQ(r.id, QPDFObjGen());  // direct objects carry no id
    }
}

TEST_F(Resolver, IndirectSpacesCarryTheirId)
{
    pdfm::ColorSpaceRef r = pdfi::detail::resolve_colorspace(q, q.getObjectByID(5, 0));
    EXPECT_EQ(r.kind, CsSpace::Separation);
    EXPECT_EQ(r.id, QPDFObjGen(5, 0));
    // An object of another document is resolved but not identified.
    QPDF other;
    other.emptyPDF();
    QPDFObjectHandle foreign = other.makeIndirectObject(QPDFObjectHandle::parse("/DeviceRGB"));
    r = pdfi::detail::resolve_colorspace(q, foreign);
    EXPECT_EQ(r.kind, CsSpace::DeviceRGB);
    EXPECT_EQ(r.id, QPDFObjGen());
}

TEST(ResolverGuard, DamagedObjectsResolveToUnresolved)
{
    // Object 2's cross-reference entry points into object 1, so the ICC
    // stream the space names cannot be read.
    std::string pdf = pdftest::raw_pdf({"<< /Type /Catalog >>", pdftest::stream_obj("/N 3", "x")});
    // Entries are 20 bytes: skip the free entry and object 1's.
    const size_t entry2 = pdf.find("0000000000 65535 f \n", pdf.find("\nxref\n")) + 40;
    pdf.replace(entry2, 10, "0000000020");
    QPDF q;
    q.setSuppressWarnings(true);
    q.setAttemptRecovery(false);
    q.processMemoryFile("broken", pdf.data(), pdf.size());
    std::vector<std::string> notes;
    pdfm::ColorSpaceRef r = pdfi::detail::resolve_colorspace_guarded(
        q, QPDFObjectHandle::parse(&q, "[/ICCBased 2 0 R]"), &notes);
    EXPECT_EQ(r.kind, CsSpace::Unresolved);
    EXPECT_EQ(r.components, 0);
    EXPECT_TRUE(notes.empty());
}

}  // namespace
