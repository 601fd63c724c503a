#pragma once
// One-page documents built in code and drawn by the page renderer, with pixel
// probes (header only).
//
//   rtest::page_pdf(content, resources, objects)  a page of 100 x 100 points:
//       objects 1 catalog, 2 pages, 3 page, 4 content, then `objects` as 5, 6 ...
//   rtest::open(pdf)                               an open document
//   rtest::draw(doc, scale, options)               the page on white, scale px/pt
//   rtest::at(surface, x, y)                       unpremultiplied 0xAARRGGBB
//   rtest::inked(surface), rtest::differing(a, b)  pixels not white; pixels that differ
//   rtest::form_levels(levels, width, dict, paint)  forms drawing forms, level by level
//   rtest::form_web(width, paint)                   forms drawing each other through the page's resources

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gfx/color.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"
#include "pdf/render/render.h"

namespace rtest {

struct PageSpec {
    std::string content;
    std::string resources = "<< >>";
    std::vector<std::string> objects;  // numbered from 5
    double width = 100;
    double height = 100;
    std::string page_extra;            // more entries of the page dictionary
};

inline std::string page_pdf(const PageSpec& p)
{
    char media[96];
    std::snprintf(media, sizeof media, "[0 0 %g %g]", p.width, p.height);
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(media) + " /Contents 4 0 R /Resources " +
            p.resources + (p.page_extra.empty() ? "" : " " + p.page_extra) + " >>",
        pdftest::stream_obj("", p.content),
    };
    objs.insert(objs.end(), p.objects.begin(), p.objects.end());
    return pdftest::raw_pdf(objs);
}

inline std::string page_pdf(const std::string& content, const std::string& resources = "<< >>",
                            const std::vector<std::string>& objects = {})
{
    PageSpec p;
    p.content = content;
    p.resources = resources;
    p.objects = objects;
    return page_pdf(p);
}

inline std::unique_ptr<pdfm::Doc> open(const std::string& pdf, const std::string& password = "")
{
    auto doc = std::make_unique<pdfm::Doc>();
    pdfm::OpenResult r = pdfm::Doc::open(*doc, pdf, password);
    EXPECT_TRUE(r.ok) << r.message;
    return doc;
}

inline std::unique_ptr<gfx::Surface> draw(pdfm::Doc& doc, double scale = 1, pdfi::RenderOptions options = {},
                                          pdfi::RenderStats* stats = nullptr, int page_index = 0)
{
    double w = 0, h = 0;
    const int row = doc.page_order.empty() ? -1 : doc.page_order[static_cast<size_t>(page_index)];
    if (!pdfi::page_display_size(doc, row, &w, &h))
        return nullptr;
    auto s = gfx::Surface::MakeRaster(static_cast<int>(std::ceil(w * scale - 0.01)),
                                      static_cast<int>(std::ceil(h * scale - 0.01)));
    s->getCanvas()->clear(gfx::kColorWhite);
    options.scale = static_cast<float>(scale);
    pdfi::render_page(doc, page_index, s->getCanvas(), options, stats);
    return s;
}

inline std::unique_ptr<gfx::Surface> draw_pdf(const std::string& pdf, double scale = 1,
                                              pdfi::RenderStats* stats = nullptr, pdfi::RenderOptions options = {})
{
    auto doc = open(pdf);
    return draw(*doc, scale, std::move(options), stats);
}

// The pixel at (x, y) of the surface, unpremultiplied.
inline gfx::Color at(gfx::Surface& s, int x, int y) { return gfx::unpremultiply(s.getPixel(x, y)); }

// Pixels of the surface that are not opaque white.
inline int inked(gfx::Surface& s)
{
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            n += at(s, x, y) != 0xFFFFFFFFu;
    return n;
}

// Pixels where two surfaces of one size differ.
inline int differing(gfx::Surface& a, gfx::Surface& b)
{
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            n += at(a, x, y) != at(b, x, y);
    return n;
}

// Channels within a tolerance.
inline bool near(gfx::Color a, gfx::Color b, int tol = 8)
{
    auto d = [](unsigned x, unsigned y) { return x > y ? x - y : y - x; };
    return d(gfx::ColorGetA(a), gfx::ColorGetA(b)) <= static_cast<unsigned>(tol) &&
           d(gfx::ColorGetR(a), gfx::ColorGetR(b)) <= static_cast<unsigned>(tol) &&
           d(gfx::ColorGetG(a), gfx::ColorGetG(b)) <= static_cast<unsigned>(tol) &&
           d(gfx::ColorGetB(a), gfx::ColorGetB(b)) <= static_cast<unsigned>(tol);
}

// `levels` levels of `width` forms each (objects 5 on, level by level): a
// form paints `paint`, then draws every form of the next level, named F0,
// F1 ... in its own resources; the page draws the first level. There is no
// cycle: width + width^2 + ... + width^levels forms are drawn unbounded.
// `dict` adds entries to every form's dictionary.
inline std::string form_levels(int levels, int width, const std::string& dict, const std::string& paint)
{
    auto names = [&](int level) {
        std::string res = "<< /XObject << ", draws;
        for (int j = 0; j < width; ++j) {
            res += "/F" + std::to_string(j) + " " + std::to_string(5 + level * width + j) + " 0 R ";
            draws += " /F" + std::to_string(j) + " Do";
        }
        return std::make_pair(res + ">> >>", draws);
    };
    std::vector<std::string> forms;
    for (int level = 0; level < levels; ++level) {
        const auto next = names(level + 1);
        for (int j = 0; j < width; ++j)
            forms.push_back(pdftest::stream_obj(
                "/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + dict +
                    (level + 1 < levels ? " /Resources " + next.first : std::string()),
                paint + (level + 1 < levels ? next.second : std::string())));
    }
    const auto first = names(0);
    return page_pdf(first.second, first.first, forms);
}

// `width` forms named F0, F1 ... by the page, which draws them; each paints
// `paint`, then draws all of them again. They have no resources of their
// own, so each is drawn with the page's, where every one of them is found
// again: without a stop, width^depth forms at every depth.
inline std::string form_web(int width, const std::string& paint)
{
    std::string res = "<< /XObject << ", draws;
    std::vector<std::string> forms;
    for (int j = 0; j < width; ++j) {
        res += "/F" + std::to_string(j) + " " + std::to_string(5 + j) + " 0 R ";
        draws += " /F" + std::to_string(j) + " Do";
    }
    for (int j = 0; j < width; ++j)
        forms.push_back(pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", paint + draws));
    return page_pdf(draws, res + ">> >>", forms);
}

inline std::string hex_color(gfx::Color c)
{
    char b[16];
    std::snprintf(b, sizeof b, "#%08X", c);
    return b;
}

}  // namespace rtest
