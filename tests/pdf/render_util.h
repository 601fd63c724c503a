#pragma once
// Pages drawn by the peer renderers, for comparing what saved files show
// (header only).
//
//   pdftest::have(renderer)            the renderer is installed
//   pdftest::draw(renderer, pdf, page, dpi)  one page as RGB pixels
//   pdftest::draw_pages(pdf, pages, dpi)     several pages, one mutool run
//   pdftest::differing_pixels(a, b)    how many pixels differ

#include "pdf/pdf_test_tools.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pdftest {

enum class Renderer { mutool, pdftoppm };

inline const char* name_of(Renderer r) { return r == Renderer::mutool ? "mutool" : "pdftoppm"; }

inline bool have(Renderer r)
{
    return r == Renderer::mutool ? run({"mutool", "-v"}) == 0 : run({"pdftoppm", "-v"}) == 0;
}

// RGB pixels, three bytes each, rows top to bottom.
struct Raster {
    int width = 0;
    int height = 0;
    std::string rgb;

    bool empty() const { return width <= 0 || height <= 0; }
};

// A binary PPM (P6, 8 bits); empty when the text is not one.
inline Raster parse_ppm(const std::string& data)
{
    Raster r;
    std::istringstream in(data);
    std::string magic;
    int fields[3] = {0, 0, 0};
    in >> magic;
    if (magic != "P6")
        return r;
    for (int& f : fields) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        if (!(in >> f))
            return r;
    }
    in.get();
    if (fields[2] != 255 || fields[0] <= 0 || fields[1] <= 0)
        return r;
    const size_t size = static_cast<size_t>(fields[0]) * static_cast<size_t>(fields[1]) * 3;
    const size_t at = static_cast<size_t>(in.tellg());
    if (data.size() < at + size)
        return r;
    r.width = fields[0];
    r.height = fields[1];
    r.rgb = data.substr(at, size);
    return r;
}

// Page `page` (1-based) of the file drawn at `dpi`, turned clockwise by
// `turn` degrees more than the page asks (mutool only); empty when the
// renderer fails.
inline Raster draw(Renderer renderer, const std::string& pdf, int page, int dpi,
                   const std::string& password = "", int turn = 0)
{
    char in_name[] = "/tmp/vxm_draw_XXXXXX";
    int fd = mkstemp(in_name);
    if (fd < 0)
        return {};
    close(fd);
    {
        std::ofstream f(in_name, std::ios::binary);
        f << pdf;
    }
    const std::string base = std::string(in_name) + "_out";
    const std::string out = base + (renderer == Renderer::mutool ? ".pnm" : ".ppm");
    std::vector<std::string> args;
    if (renderer == Renderer::mutool) {
        args = {"mutool", "draw", "-q", "-c", "rgb", "-r", std::to_string(dpi), "-F", "pnm", "-o", out};
        if (!password.empty())
            args.insert(args.end(), {"-p", password});
        if (turn != 0)
            args.insert(args.end(), {"-R", std::to_string(turn)});
        args.insert(args.end(), {in_name, std::to_string(page)});
    } else {
        args = {"pdftoppm", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
                std::to_string(page), "-singlefile"};
        if (!password.empty())
            args.insert(args.end(), {"-upw", password});
        args.insert(args.end(), {in_name, base});
    }
    Raster r;
    if (run(args) == 0) {
        std::ifstream f(out, std::ios::binary);
        std::ostringstream ss;
        ss << f.rdbuf();
        r = parse_ppm(ss.str());
    }
    std::remove(in_name);
    std::remove(out.c_str());
    return r;
}

// Pixels whose colour differs; every pixel when the sizes differ.
// Pages `pages` (1-based, each once) of the file drawn by mutool at `dpi` in
// one run (a run costs about as much to start as to draw a small page), one
// raster a page in their order; a page that run did not draw is drawn alone.
inline std::vector<Raster> draw_pages(const std::string& pdf, const std::vector<int>& pages, int dpi,
                                      const std::string& password = "")
{
    std::vector<Raster> drawn(pages.size());
    char in_name[] = "/tmp/vxm_draw_XXXXXX";
    const int fd = mkstemp(in_name);
    if (fd >= 0) {
        close(fd);
        {
            std::ofstream f(in_name, std::ios::binary);
            f << pdf;
        }
        const std::string base = std::string(in_name) + "_out";
        std::string list;
        for (const int page : pages)
            list += (list.empty() ? "" : ",") + std::to_string(page);
        std::vector<std::string> args = {"mutool", "draw", "-q", "-c", "rgb", "-r", std::to_string(dpi),
                                         "-F", "pnm", "-o", base + "%d.pnm"};
        if (!password.empty())
            args.insert(args.end(), {"-p", password});
        args.insert(args.end(), {in_name, list});
        const bool ran = run(args) == 0;
        for (size_t k = 0; k < pages.size(); ++k) {
            const std::string out = base + std::to_string(pages[k]) + ".pnm";
            if (ran) {
                std::ifstream f(out, std::ios::binary);
                std::ostringstream ss;
                ss << f.rdbuf();
                drawn[k] = parse_ppm(ss.str());
            }
            std::remove(out.c_str());
        }
        std::remove(in_name);
    }
    for (size_t k = 0; k < pages.size(); ++k)
        if (drawn[k].empty())
            drawn[k] = draw(Renderer::mutool, pdf, pages[k], dpi, password);
    return drawn;
}

inline size_t differing_pixels(const Raster& a, const Raster& b)
{
    if (a.width != b.width || a.height != b.height)
        return static_cast<size_t>(std::max(a.width * a.height, b.width * b.height));
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        n += a.rgb.compare(i, 3, b.rgb, i, 3) != 0;
    return n;
}

} // namespace pdftest
