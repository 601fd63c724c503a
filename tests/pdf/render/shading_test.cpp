// Shadings of every type, shading patterns and tiling patterns.
#include <gtest/gtest.h>

#include <array>

#include "pdf/render/render_test_util.h"

namespace {

using rtest::at;
using rtest::near;

const std::string kBlackToWhite = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

std::unique_ptr<gfx::Surface> shade(const std::string& shading, const std::string& content = "/S sh",
                                    pdfi::RenderStats* st = nullptr, std::vector<std::string> objects = {},
                                    double scale = 1)
{
    return rtest::draw_pdf(rtest::page_pdf(content, "<< /Shading << /S 5 0 R >> /Pattern << /P 6 0 R >> >>",
                                           [&] {
                                               std::vector<std::string> o = {shading};
                                               o.insert(o.end(), objects.begin(), objects.end());
                                               return o;
                                           }()),
                           scale, st);
}

int gray(gfx::Surface& s, int x, int y) { return static_cast<int>(gfx::ColorGetR(at(s, x, y))); }

TEST(RenderShadings, AxialWithAndWithoutExtend)
{
    // Black at x 25 to white at x 75.
    const std::string axial = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [25 0 75 0] /Function " +
                              kBlackToWhite;
    auto plain = shade(axial + " >>");
    EXPECT_NEAR(gray(*plain, 50, 50), 128, 4);
    EXPECT_LT(gray(*plain, 30, 50), gray(*plain, 70, 50));
    EXPECT_EQ(at(*plain, 10, 50), 0xFFFFFFFFu);  // not extended: the page shows
    auto extended = shade(axial + " /Extend [true false] >>");
    EXPECT_EQ(gray(*extended, 10, 50), 0);
    EXPECT_EQ(at(*extended, 90, 50), 0xFFFFFFFFu);
    // /BBox limits what sh paints.
    auto boxed = shade(axial + " /Extend [true true] /BBox [0 0 50 100] >>");
    EXPECT_EQ(gray(*boxed, 10, 50), 0);
    EXPECT_EQ(at(*boxed, 90, 50), 0xFFFFFFFFu);
    // An axis whose two ends are one point paints nothing, extended or not.
    for (const char* extend : {"", " /Extend [true true]"}) {
        auto point = shade("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [50 50 50 50] /Function " +
                           kBlackToWhite + extend + " >>");
        EXPECT_EQ(at(*point, 50, 50), 0xFFFFFFFFu) << extend;
        EXPECT_EQ(at(*point, 10, 90), 0xFFFFFFFFu) << extend;
    }
}

TEST(RenderShadings, RadialAndFunctionBased)
{
    // Concentric: black at the centre, white at radius 40.
    auto radial = shade("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 0 50 50 40] /Function " +
                        kBlackToWhite + " >>");
    EXPECT_LT(gray(*radial, 50, 50), 10);
    EXPECT_NEAR(gray(*radial, 70, 50), 128, 8);
    EXPECT_EQ(at(*radial, 97, 97), 0xFFFFFFFFu);  // outside the last circle
    // A type 4 function of x and y: red grows with x.
    const std::string fn = pdftest::stream_obj("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                                               "{ pop 0 0 }");
    auto fb = shade("<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [100 0 0 100 0 0] "
                    "/Function 6 0 R >>",
                    "/S sh", nullptr, {fn});
    EXPECT_LT(gfx::ColorGetR(at(*fb, 10, 50)), 40u);
    EXPECT_GT(gfx::ColorGetR(at(*fb, 90, 50)), 215u);
    EXPECT_EQ(gfx::ColorGetG(at(*fb, 90, 50)), 0u);
}

// /Function as an array holds one function for each colour component: an
// array of another length gives no shading (one that fits draws), whether
// the shading is painted by sh or as a pattern. A stitching function whose
// bounds lie beyond its domain still draws, each piece over the part of its
// subdomain that lies inside.
TEST(RenderShadings, FunctionArraysAndStitchingBounds)
{
    auto one = [](const char* c0, const char* c1) {
        return std::string("<< /FunctionType 2 /Domain [0 1] /C0 [") + c0 + "] /C1 [" + c1 + "] /N 1 >>";
    };
    const std::string rgb3 = "[" + one("1", "0") + one("0", "1") + one("0", "0") + "]";
    const std::string rgb4 = "[" + one("1", "0") + one("0", "1") + one("0", "0") + one("0", "0") + "]";
    const std::string rgb2 = "[" + one("1", "0") + one("0", "1") + "]";
    const std::string gray2 = "[" + one("0", "1") + one("1", "0") + "]";
    struct Case {
        const char* name;
        std::string cs, fn;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"three for RGB", "/DeviceRGB", rgb3, true},
        {"four for RGB", "/DeviceRGB", rgb4, false},
        {"two for RGB", "/DeviceRGB", rgb2, false},
        {"two for gray", "/DeviceGray", gray2, false},
    };
    for (const Case& c : cases) {
        for (const char* paint : {"/S sh", "/Pattern cs /P scn 0 0 100 100 re f"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + paint);
            for (int type : {2, 3}) {
                const std::string coords = type == 2 ? "[0 0 100 0]" : "[50 50 0 50 50 70]";
                pdfi::RenderStats st;
                auto s = shade("<< /ShadingType " + std::to_string(type) + " /ColorSpace " + c.cs + " /Coords " +
                                   coords + " /Function " + c.fn + " /Extend [true true] >>",
                               paint, &st, {"<< /PatternType 2 /Shading 5 0 R >>"});
                EXPECT_EQ(rtest::inked(*s) > 5000, c.drawn) << type;
            }
        }
    }
    // A free-form mesh whose vertices carry the parameter: two triangles
    // covering the page.
    std::string mesh;
    auto vertex = [&](int x, int y, int t) {
        for (int v : {0, x >> 8, x & 255, y >> 8, y & 255, t >> 8, t & 255})
            mesh += static_cast<char>(v);
    };
    vertex(0, 0, 0), vertex(65535, 0, 65535), vertex(0, 65535, 32768);
    vertex(65535, 0, 65535), vertex(65535, 65535, 0), vertex(0, 65535, 32768);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", mesh");
        const std::string pdf = rtest::page_pdf(
            "/S sh", "<< /Shading << /S 5 0 R >> >>",
            {pdftest::stream_obj("/ShadingType 4 /ColorSpace " + c.cs + " /BitsPerCoordinate 16 /BitsPerComponent 16 "
                                 "/BitsPerFlag 8 /Decode [0 100 0 100 0 1] /Function " + c.fn,
                                 mesh)});
        auto m = rtest::draw_pdf(pdf);
        EXPECT_EQ(rtest::inked(*m) > 5000, c.drawn);
    }
    // Bounds [1.5] over [0 1]: the first piece, red to blue over [0, 1.5],
    // reaches two thirds of the way to blue at the far end.
    const std::string red_blue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
    auto s = shade("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 3 "
                   "/Domain [0 1] /Bounds [1.5] /Encode [0 1 0 1] /Functions [" +
                   red_blue + " " + red_blue + "] >> >>");
    EXPECT_NEAR(static_cast<int>(gfx::ColorGetB(at(*s, 99, 50))), 170, 6);
    EXPECT_NEAR(static_cast<int>(gfx::ColorGetR(at(*s, 99, 50))), 85, 6);
    EXPECT_NEAR(static_cast<int>(gfx::ColorGetR(at(*s, 1, 50))), 255, 6);
}

// Packs values into big-endian fields of `bits` each.
class Packer {
public:
    void put(uint32_t v, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            acc_ = acc_ << 1 | ((v >> i) & 1);
            if (++n_ == 8) {
                out_ += static_cast<char>(acc_);
                acc_ = 0;
                n_ = 0;
            }
        }
    }
    std::string done()
    {
        while (n_)
            put(0, 1);
        return out_;
    }

private:
    std::string out_;
    uint32_t acc_ = 0;
    int n_ = 0;
};

// The interior points (p11, p12, p22, p21) of a tensor patch over the square
// 0..100 whose edges are straight and evenly divided, first edge up x = 0:
// where a Coons patch of that boundary has them.
constexpr int kStraightInterior[4][2] = {{33, 33}, {33, 67}, {67, 67}, {67, 33}};

TEST(RenderShadings, MeshesOfEveryType)
{
    // Type 4: two triangles covering the page, red corners at the left,
    // blue at the right (8-bit coordinates over 0..100, RGB colours).
    Packer t4;
    auto vertex = [&](Packer& p, int flag, int x, int y, bool red) {
        if (flag >= 0)
            p.put(static_cast<uint32_t>(flag), 8);
        p.put(static_cast<uint32_t>(x * 255 / 100), 8);
        p.put(static_cast<uint32_t>(y * 255 / 100), 8);
        p.put(red ? 255 : 0, 8);
        p.put(0, 8);
        p.put(red ? 0 : 255, 8);
    };
    vertex(t4, 0, 0, 0, true);
    vertex(t4, 0, 100, 0, false);
    vertex(t4, 0, 0, 100, true);
    vertex(t4, 1, 100, 100, false);
    const std::string mesh_dict = "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                  "/Decode [0 100 0 100 0 1 0 1 0 1]";
    pdfi::RenderStats st;
    auto s4 = shade(pdftest::stream_obj("/ShadingType 4 /BitsPerFlag 8 " + mesh_dict, t4.done()), "/S sh", &st);
    EXPECT_GT(gfx::ColorGetR(at(*s4, 5, 50)), 200u);
    EXPECT_GT(gfx::ColorGetB(at(*s4, 95, 50)), 200u);
    EXPECT_EQ(st.shadings_drawn, 1u);

    // Type 5: the same square as a lattice of 2 x 2 vertices.
    Packer t5;
    vertex(t5, -1, 0, 0, true);
    vertex(t5, -1, 100, 0, false);
    vertex(t5, -1, 0, 100, true);
    vertex(t5, -1, 100, 100, false);
    auto s5 = shade(pdftest::stream_obj("/ShadingType 5 /VerticesPerRow 2 " + mesh_dict, t5.done()));
    EXPECT_GT(gfx::ColorGetR(at(*s5, 5, 50)), 200u);
    EXPECT_GT(gfx::ColorGetB(at(*s5, 95, 50)), 200u);
    // A lattice cell splits along the diagonal from the second vertex of the
    // first row to the first of the next: with only the far corner blue, the
    // triangle below that diagonal is red throughout.
    Packer cell;
    vertex(cell, -1, 0, 0, true);
    vertex(cell, -1, 100, 0, true);
    vertex(cell, -1, 0, 100, true);
    vertex(cell, -1, 100, 100, false);
    auto sc = shade(pdftest::stream_obj("/ShadingType 5 /VerticesPerRow 2 " + mesh_dict, cell.done()));
    for (auto [x, y] : {std::pair{60, 70}, std::pair{30, 40}}) {
        EXPECT_GT(gfx::ColorGetR(at(*sc, x, y)), 240u) << x << "," << y << " " << rtest::hex_color(at(*sc, x, y));
        EXPECT_LT(gfx::ColorGetB(at(*sc, x, y)), 15u) << x << "," << y << " " << rtest::hex_color(at(*sc, x, y));
    }
    EXPECT_GT(gfx::ColorGetB(at(*sc, 95, 5)), 200u);

    // Type 6 and 7: one patch with straight edges (the tensor's interior
    // points follow), corners red, blue, blue, red.
    for (int type : {6, 7}) {
        SCOPED_TRACE(type);
        Packer p;
        p.put(0, 8);
        const int pts[12][2] = {{0, 0},     {0, 33},   {0, 67},   {0, 100}, {33, 100}, {67, 100},
                                {100, 100}, {100, 67}, {100, 33}, {100, 0}, {67, 0},   {33, 0}};
        for (const auto& pt : pts) {
            p.put(static_cast<uint32_t>(pt[0] * 255 / 100), 8);
            p.put(static_cast<uint32_t>(pt[1] * 255 / 100), 8);
        }
        if (type == 7)
            for (const auto& pt : kStraightInterior) {
                p.put(static_cast<uint32_t>(pt[0] * 255 / 100), 8);
                p.put(static_cast<uint32_t>(pt[1] * 255 / 100), 8);
            }
        for (bool red : {true, true, false, false}) {
            p.put(red ? 255 : 0, 8);
            p.put(0, 8);
            p.put(red ? 0 : 255, 8);
        }
        auto s = shade(pdftest::stream_obj("/ShadingType " + std::to_string(type) + " /BitsPerFlag 8 " + mesh_dict,
                                           p.done()));
        EXPECT_GT(gfx::ColorGetR(at(*s, 5, 50)), 200u);
        EXPECT_GT(gfx::ColorGetB(at(*s, 95, 50)), 200u);
    }
    // A flag that no patch has ends the data: what came before still draws.
    Packer bad;
    vertex(bad, 0, 0, 0, true);
    vertex(bad, 0, 100, 0, true);
    vertex(bad, 0, 0, 100, true);
    vertex(bad, 9, 100, 100, false);
    auto b = shade(pdftest::stream_obj("/ShadingType 4 /BitsPerFlag 8 " + mesh_dict, bad.done()));
    EXPECT_GT(gfx::ColorGetR(at(*b, 10, 80)), 200u);
}

TEST(RenderShadings, MeshColoursBlendInTheShadingsOwnSpace)
{
    // A square from x 0 to 100 whose left corners carry 0 and right corners
    // 1: t through a function that is red below 0.5 and blue above, or the
    // tint of a separation whose grey falls as the fourth power of the tint.
    // The colour across is the function (or the tint's grey) of t blended
    // across, not a blend of the corners' colours.
    const std::string red_then_blue =
        "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
        "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >> "
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [0 0 1] /N 1 >>] >>";
    const std::string quartic_grey =
        "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 4 >>]";
    auto corner = [](Packer& p, int x, int y, int v) {
        p.put(static_cast<uint32_t>(x * 255 / 100), 8);
        p.put(static_cast<uint32_t>(y * 255 / 100), 8);
        p.put(static_cast<uint32_t>(v), 8);
    };
    auto patch = [&](int type) {
        Packer p;
        p.put(0, 8);
        const int pts[12][2] = {{0, 0},     {0, 33},   {0, 67},   {0, 100}, {33, 100}, {67, 100},
                                {100, 100}, {100, 67}, {100, 33}, {100, 0}, {67, 0},   {33, 0}};
        for (const auto& pt : pts) {
            p.put(static_cast<uint32_t>(pt[0] * 255 / 100), 8);
            p.put(static_cast<uint32_t>(pt[1] * 255 / 100), 8);
        }
        if (type == 7)
            for (const auto& pt : kStraightInterior) {
                p.put(static_cast<uint32_t>(pt[0] * 255 / 100), 8);
                p.put(static_cast<uint32_t>(pt[1] * 255 / 100), 8);
            }
        for (int v : {0, 0, 255, 255})
            p.put(static_cast<uint32_t>(v), 8);
        return p.done();
    };
    Packer triangles;
    for (auto [f, x, y, v] : {std::array{0, 0, 0, 0}, {0, 100, 0, 255}, {0, 0, 100, 0}, {1, 100, 100, 255}}) {
        triangles.put(static_cast<uint32_t>(f), 8);
        corner(triangles, x, y, v);
    }
    Packer lattice;
    for (auto [x, y, v] : {std::array{0, 0, 0}, {100, 0, 255}, {0, 100, 0}, {100, 100, 255}})
        corner(lattice, x, y, v);
    const std::string geometry = "/BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 100 0 100 0 1]";
    struct Case {
        const char* name;
        std::string dict, data;
        bool separation;
    };
    const std::vector<Case> cases = {
        {"Coons patch, function", "/ShadingType 6 /BitsPerFlag 8 /ColorSpace /DeviceRGB /Function " + red_then_blue,
         patch(6), false},
        {"tensor patch, function", "/ShadingType 7 /BitsPerFlag 8 /ColorSpace /DeviceRGB /Function " + red_then_blue,
         patch(7), false},
        {"triangles, function", "/ShadingType 4 /BitsPerFlag 8 /ColorSpace /DeviceRGB /Function " + red_then_blue,
         triangles.done(), false},
        {"lattice, function", "/ShadingType 5 /VerticesPerRow 2 /ColorSpace /DeviceRGB /Function " + red_then_blue,
         lattice.done(), false},
        {"Coons patch, separation", "/ShadingType 6 /BitsPerFlag 8 /ColorSpace " + quartic_grey, patch(6), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = shade(pdftest::stream_obj(c.dict + " " + geometry, c.data));
        if (c.separation) {
            // Tint 0.5 halfway: grey 1 - 0.5^4, near white (a blend of the
            // corners' white and black would be mid-grey).
            EXPECT_NEAR(gray(*s, 50, 50), 239, 6) << rtest::hex_color(at(*s, 50, 50));
            EXPECT_NEAR(gray(*s, 75, 50), 175, 10) << rtest::hex_color(at(*s, 75, 50));
            continue;
        }
        for (int y : {10, 50, 90}) {
            EXPECT_TRUE(near(at(*s, 25, y), 0xFFFF0000, 8)) << y << " " << rtest::hex_color(at(*s, 25, y));
            EXPECT_TRUE(near(at(*s, 75, y), 0xFF0000FF, 8)) << y << " " << rtest::hex_color(at(*s, 75, y));
        }
    }
}

TEST(RenderShadings, ATensorPatchsInteriorPointsShapeItsSurface)
{
    // The square 0..100, black along x = 0 and white along x = 100 (16-bit
    // coordinates). Interior points where the boundary puts them give the
    // Coons patch's even blend; drawn towards x = 95 they draw the surface's
    // middle to the right, so the page's middle shows a darker part of it.
    // The boundary, and so the patch's outline, is the same either way.
    auto put_patch = [](Packer& p, const int (*interior)[2], std::array<int, 4> grays) {
        p.put(0, 8);
        const int pts[12][2] = {{0, 0},     {0, 33},   {0, 67},   {0, 100}, {33, 100}, {67, 100},
                                {100, 100}, {100, 67}, {100, 33}, {100, 0}, {67, 0},   {33, 0}};
        for (const auto& pt : pts) {
            p.put(static_cast<uint32_t>(pt[0] * 655.35), 16);
            p.put(static_cast<uint32_t>(pt[1] * 655.35), 16);
        }
        for (int i = 0; i < 4; ++i) {
            p.put(static_cast<uint32_t>(interior[i][0] * 655.35), 16);
            p.put(static_cast<uint32_t>(interior[i][1] * 655.35), 16);
        }
        for (int v : grays)
            p.put(static_cast<uint32_t>(v), 8);
    };
    const int pulled[4][2] = {{95, 33}, {95, 67}, {95, 67}, {95, 33}};
    // Then a second, plain white patch over the same square: patches lie in
    // the order the data gives them, whichever is cut into pieces.
    auto tensor = [&](const int (*interior)[2], bool white_after = false) {
        Packer p;
        put_patch(p, interior, {0, 0, 255, 255});
        if (white_after)
            put_patch(p, kStraightInterior, {255, 255, 255, 255});
        return pdftest::stream_obj("/ShadingType 7 /BitsPerFlag 8 /ColorSpace /DeviceGray /BitsPerCoordinate 16 "
                                   "/BitsPerComponent 8 /Decode [0 100 0 100 0 1]",
                                   p.done());
    };
    auto even = shade(tensor(kStraightInterior));
    auto drawn = shade(tensor(pulled));
    EXPECT_NEAR(gray(*even, 50, 50), 128, 12);
    // At the middle row the surface reaches x = 50 about a quarter of the way across.
    EXPECT_NEAR(gray(*drawn, 50, 50), 70, 20);
    for (auto* s : {even.get(), drawn.get()}) {
        EXPECT_LT(gray(*s, 2, 50), 30);
        EXPECT_GT(gray(*s, 98, 50), 225);
    }
    auto covered = shade(tensor(pulled, true));
    EXPECT_GT(gray(*covered, 50, 50), 245);
}

TEST(RenderShadings, WhereAPatchFoldsOverItselfItsLaterHalfAcrossTheFirstEdgeLiesOnTop)
{
    // One Coons patch on a 200 x 200 page: each line along its first edge
    // rises from y 0 to about 155 and falls back to 100, shifted to the right
    // as it falls; the lines lie 100 apart across. t runs along the first
    // edge, red below 0.5, blue above. At (60, 140) the rising part (t near
    // 0.38, across 0.5) and the falling part (t near 0.82, across 0.33) meet:
    // the part of larger t lies on top whatever lies across.
    const std::string red_then_blue =
        "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
        "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >> "
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [0 0 1] /N 1 >>] >>";
    Packer p;
    p.put(0, 8);
    const double pts[12][2] = {{0, 0},     {0, 190},   {30, 190},  {30, 100},  {63.33, 100}, {96.67, 100},
                               {130, 100}, {130, 190}, {100, 190}, {100, 0},   {66.67, 0},   {33.33, 0}};
    for (const auto& pt : pts) {
        p.put(static_cast<uint32_t>(pt[0] / 200 * 65535), 16);
        p.put(static_cast<uint32_t>(pt[1] / 200 * 65535), 16);
    }
    for (int v : {0, 255, 255, 0})
        p.put(static_cast<uint32_t>(v), 8);
    rtest::PageSpec page;
    page.width = page.height = 200;
    page.content = "/S sh";
    page.resources = "<< /Shading << /S 5 0 R >> >>";
    page.objects = {pdftest::stream_obj("/ShadingType 6 /BitsPerFlag 8 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                                        "/BitsPerComponent 8 /Decode [0 200 0 200 0 1] /Function " + red_then_blue,
                                        p.done())};
    auto s = rtest::draw_pdf(rtest::page_pdf(page));
    ASSERT_TRUE(s);
    EXPECT_TRUE(near(at(*s, 60, 60), 0xFF0000FF, 8)) << rtest::hex_color(at(*s, 60, 60));
    // Where only the rising part lies (left of the falling part's reach).
    EXPECT_TRUE(near(at(*s, 15, 60), 0xFFFF0000, 8)) << rtest::hex_color(at(*s, 15, 60));
}

TEST(RenderShadings, AMeshCutIntoFinerPatchesDrawsEveryPatch)
{
    // 199 patches over the left half, each crossing the whole range of t,
    // then one over the right half: cut finely one after another they would
    // spend the mesh's patch limit before the last. Every patch draws.
    const std::string fn = "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
                           "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >> "
                           "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [0 0 1] /N 1 >>] >>";
    Packer p;
    auto patch = [&](int x0, int x1, int t_right) {
        p.put(0, 8);
        const int pts[12][2] = {{x0, 0},   {x0, 33},  {x0, 67},  {x0, 100}, {x0 + (x1 - x0) / 3, 100},
                                {x1 - (x1 - x0) / 3, 100}, {x1, 100}, {x1, 67}, {x1, 33}, {x1, 0},
                                {x1 - (x1 - x0) / 3, 0},   {x0 + (x1 - x0) / 3, 0}};
        for (const auto& pt : pts) {
            p.put(static_cast<uint32_t>(pt[0]), 8);
            p.put(static_cast<uint32_t>(pt[1]), 8);
        }
        for (int v : {0, 0, t_right, t_right})
            p.put(static_cast<uint32_t>(v), 8);
    };
    for (int i = 0; i < 199; ++i)
        patch(0, 50, 255);
    patch(50, 100, 0);  // all red
    pdfi::RenderStats st;
    auto s = shade(pdftest::stream_obj("/ShadingType 6 /BitsPerFlag 8 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                                       "/BitsPerComponent 8 /Decode [0 255 0 255 0 1] /Function " + fn,
                                       p.done()),
                   "/S sh", &st, {}, 2);
    EXPECT_TRUE(near(at(*s, 20, 100), 0xFFFF0000, 8)) << rtest::hex_color(at(*s, 20, 100));
    EXPECT_TRUE(near(at(*s, 80, 100), 0xFF0000FF, 8)) << rtest::hex_color(at(*s, 80, 100));
    EXPECT_TRUE(near(at(*s, 150, 100), 0xFFFF0000, 8)) << rtest::hex_color(at(*s, 150, 100));
    EXPECT_EQ(st.images_over_budget, 0u);
}

TEST(RenderPatterns, ShadingAndTilingPatterns)
{
    const std::string axial = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function " +
                              kBlackToWhite + " >>";
    // A shading pattern fills only the path.
    auto sp = shade(axial, "/Pattern cs /P scn 0 0 50 100 re f", nullptr,
                    {"<< /PatternType 2 /Shading 5 0 R >>"});
    EXPECT_LT(gray(*sp, 10, 50), 40);
    EXPECT_EQ(at(*sp, 75, 50), 0xFFFFFFFFu);
    // A coloured tiling pattern: a 10 x 10 cell with a red 5 x 5 square.
    const std::string cell = pdftest::stream_obj(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
        "1 0 0 rg 0 0 5 5 re f");
    auto tp = shade(axial, "/Pattern cs /P scn 0 0 100 100 re f", nullptr, {cell});
    EXPECT_TRUE(near(at(*tp, 2, 97), 0xFFFF0000, 2));
    EXPECT_TRUE(near(at(*tp, 12, 87), 0xFFFF0000, 2));
    EXPECT_EQ(at(*tp, 7, 92), 0xFFFFFFFFu);
    // An uncoloured pattern paints in the colour given with it, whatever the
    // cell sets.
    const std::string uncoloured = pdftest::stream_obj(
        "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
        "1 0 0 rg 0 0 5 5 re f");
    auto up = rtest::draw_pdf(rtest::page_pdf("/C cs 0 0 1 /P scn 0 0 100 100 re f",
                                              "<< /ColorSpace << /C [/Pattern /DeviceRGB] >> /Pattern << /P 5 0 R >> >>",
                                              {uncoloured}));
    EXPECT_TRUE(near(at(*up, 2, 97), 0xFF0000FF, 2)) << rtest::hex_color(at(*up, 2, 97));
    // A cell taller than its step overlaps the next one up: a blue bar from
    // 5 to 15 in cells 10 apart paints its column without gaps.
    const std::string tall = pdftest::stream_obj(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 20] /XStep 10 /YStep 10 /Resources << >>",
        "0 0 1 rg 0 5 5 10 re f");
    auto op = rtest::draw_pdf(rtest::page_pdf("/Pattern cs /P scn 0 0 100 100 re f", "<< /Pattern << /P 5 0 R >> >>",
                                              {tall}));
    for (int y : {97, 92, 53, 48})
        EXPECT_TRUE(near(at(*op, 2, y), 0xFF0000FF, 2)) << y << " " << rtest::hex_color(at(*op, 2, y));
    EXPECT_EQ(at(*op, 7, 53), 0xFFFFFFFFu);
    // A pattern whose cell paints with itself stops at the nesting bound.
    const std::string recursive = pdftest::stream_obj(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << /Pattern << "
        "/P 5 0 R >> >>",
        "/Pattern cs /P scn 0 0 10 10 re f");
    pdfi::RenderStats st;
    rtest::draw_pdf(rtest::page_pdf("/Pattern cs /P scn 0 0 100 100 re f", "<< /Pattern << /P 5 0 R >> >>",
                                    {recursive}),
                    1, &st);
    EXPECT_GE(st.nesting_limited, 1u);
}

// A cell of 10 units that the pattern matrix scales 10 times covers 100
// pixels: shadings in it are drawn at those pixels, not at the cell's units
// and then enlarged into blocks of 10.
std::unique_ptr<gfx::Surface> in_scaled_cell(const std::string& shading, const std::string& more = "")
{
    const std::string cell = pdftest::stream_obj(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [10 0 0 10 0 0] "
        "/Resources << /Shading << /S 6 0 R >> >>",
        "/S sh");
    std::vector<std::string> objects = {cell, shading};
    if (!more.empty())
        objects.push_back(more);
    return rtest::draw_pdf(rtest::page_pdf("/Pattern cs /P scn 0 0 100 100 re f", "<< /Pattern << /P 5 0 R >> >>",
                                           objects));
}

TEST(RenderPatterns, ShadingsInAScaledUpCellAreDrawnAtThePixelsTheyCover)
{
    // Black to white across the cell (outwards from its left edge for the
    // radial one): along row 50 no step between neighbours comes near the
    // tenth of the range a block of 10 pixels makes.
    const std::string fn = " /Function " + kBlackToWhite + " >>";
    const std::string smooth[] = {
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0]" + fn,
        "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 5 0 0 5 10]" + fn,
        "<< /ShadingType 1 /ColorSpace /DeviceGray /Matrix [10 0 0 10 0 0] /Function 7 0 R >>",
    };
    for (const std::string& shading : smooth) {
        SCOPED_TRACE(shading);
        auto s = in_scaled_cell(shading, pdftest::stream_obj("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{pop}"));
        ASSERT_TRUE(s);
        int largest = 0;
        for (int x = 2; x < 97; ++x)
            largest = std::max(largest, std::abs(gray(*s, x, 50) - gray(*s, x + 1, 50)));
        EXPECT_LT(gray(*s, 2, 50), 20);
        EXPECT_GT(gray(*s, 97, 50), 225);
        EXPECT_LE(largest, 8);
    }
    // A mesh whose values run through a function that steps from black to
    // white halfway: cut as finely as the 100 pixels ask, the step stays
    // sharp (cut for the cell's 10 units it spreads over 20 pixels).
    const std::string mesh = pdftest::stream_obj(
        "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 10 0 10 0 1] /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] "
        "/Functions [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> "
        "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [1] /N 1 >>] >>",
        std::string("\x00\x00\x00\x00\x00\xff\x00\xff\x00\x00\xff\x00"
                    "\x00\xff\x00\xff\x00\xff\xff\xff\x00\x00\xff\x00",
                    24));
    auto m = in_scaled_cell(mesh);
    ASSERT_TRUE(m);
    EXPECT_LT(gray(*m, 45, 50), 20);
    EXPECT_GT(gray(*m, 55, 50), 235);
}

// A pattern's space is the default space of the stream that set it: a form
// or a glyph without colours of its own (d1) that fills in the colour it
// inherits shows the pattern where the page would; a glyph with colours of
// its own (d0) paints an inherited pattern in its glyph space.
TEST(RenderPatterns, AnInheritedPatternKeepsTheSpaceItWasSetIn)
{
    // Black at x 0 to white at x 100 of the page, extended both ways.
    const std::string objects_head[] = {
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function " + kBlackToWhite +
            " /Extend [true true] >>",
        "<< /PatternType 2 /Shading 5 0 R >>"};
    auto draw = [&](const std::string& content, const std::string& resources, const std::string& object,
                    const std::string& more = "") {
        std::vector<std::string> objs = {objects_head[0], objects_head[1], object};
        if (!more.empty())
            objs.push_back(more);
        return rtest::draw_pdf(rtest::page_pdf(content, "<< /Pattern << /P 6 0 R >> " + resources + " >>", objs));
    };
    // A form scaled by half at x 50 fills its box: page x 60 is 60% white
    // (in the form's own space it would be 20%).
    auto form = draw("/Pattern cs /P scn /F Do", "/XObject << /F 7 0 R >>",
                     pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [0.5 0 0 0.5 50 0] "
                                         "/Resources << >>",
                                         "0 0 100 100 re f"));
    EXPECT_NEAR(gray(*form, 60, 50), 153, 6);
    EXPECT_NEAR(gray(*form, 90, 50), 230, 6);
    // Two glyphs of 50 points side by side, each filling its em square.
    auto type3 = [](const char* metrics) {
        return std::pair<std::string, std::string>(
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 8 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
            "/LastChar 97 /Widths [1000] >>",
            pdftest::stream_obj("", std::string(metrics) + " 0 0 1000 1000 re f"));
    };
    const std::string text = "/Pattern cs /P scn BT /T 50 Tf 0 25 Td (aa) Tj ET";
    auto [d1_font, d1_proc] = type3("1000 0 0 0 1000 1000 d1");
    auto uncoloured = draw(text, "/Font << /T 7 0 R >>", d1_font, d1_proc);
    EXPECT_NEAR(gray(*uncoloured, 25, 50), 64, 6);
    EXPECT_NEAR(gray(*uncoloured, 75, 50), 191, 6);
    // In glyph space the pattern's 100 units are the first tenth of each
    // glyph: the rest is white, the extended end.
    auto [d0_font, d0_proc] = type3("1000 0 d0");
    auto coloured = draw(text, "/Font << /T 7 0 R >>", d0_font, d0_proc);
    EXPECT_GT(gray(*coloured, 75, 50), 245);
    EXPECT_LT(gray(*coloured, 51, 50), 128);
}

}  // namespace
