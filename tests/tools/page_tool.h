// What the page-drawing tools for pdfscore share: their command line, the PDF
// file read, each page's white surface under a pixel cap and its PNG written.
//
//   TOOL [--dpi D] [--pages F-L] [--password P] FILE OUTDIR
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "gfx/surface.h"

namespace page_tool {

// Pages larger than this many pixels are drawn at a lower resolution.
constexpr double kMaxPagePixels = 200e6;

struct Args {
    double dpi = 150;
    int first = 1, last = -1;
    std::string password, file, outdir;
};

// Reads the command line and the file into *bytes and makes OUTDIR. Answers 0
// when ready, else the exit code (2 for a bad command line, 1 for an unreadable
// file), the reason printed.
inline int start(int argc, char** argv, Args* args, std::string* bytes)
{
    Args& a = *args;
    bool bad = false;
    for (int i = 1; i < argc && !bad; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dpi" && i + 1 < argc) {
            a.dpi = std::atof(argv[++i]);
        } else if (arg == "--pages" && i + 1 < argc) {
            const std::string r = argv[++i];
            const size_t dash = r.find('-');
            a.first = std::atoi(r.substr(0, dash).c_str());
            a.last = dash == std::string::npos ? a.first : std::atoi(r.substr(dash + 1).c_str());
        } else if (arg == "--password" && i + 1 < argc) {
            a.password = argv[++i];
        } else if (a.file.empty()) {
            a.file = arg;
        } else if (a.outdir.empty()) {
            a.outdir = arg;
        } else {
            bad = true;
        }
    }
    if (bad || a.file.empty() || a.outdir.empty() || !(a.dpi > 0) || a.dpi > 10000) {
        std::fprintf(stderr, "usage: %s [--dpi D] [--pages F-L] [--password P] FILE OUTDIR\n", argv[0]);
        return 2;
    }
    std::error_code made;
    std::filesystem::create_directories(a.outdir, made);
    std::ifstream in(a.file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], a.file.c_str());
        return 1;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return 0;
}

// Fits the page range to a document of `count` pages; false (said) when no
// page is left.
inline bool fit_pages(Args* a, int count, const char* self)
{
    a->first = std::max(a->first, 1);
    if (a->last < 0 || a->last > count)
        a->last = count;
    if (a->first > a->last) {
        std::fprintf(stderr, "%s: no pages in range\n", self);
        return false;
    }
    return true;
}

// What one drawing thread reuses from page to page: the pixels of the page's
// surface and the bytes of its PNG file, so that each page does not fault in
// (and the kernel zero) a fresh surface and grow a fresh buffer by copies.
struct PageBuffers {
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> png;
};

// The pixel size of a page of w x h points at `dpi`, its scale (pixels per
// point, lowered under kMaxPagePixels) in *scale.
inline void page_pixels(double w, double h, double dpi, double* scale, int* width, int* height)
{
    double s = dpi / 72.0;
    if (w * h * s * s > kMaxPagePixels)
        s = std::sqrt(kMaxPagePixels / (w * h));
    *scale = s;
    *width = std::max(1, static_cast<int>(std::ceil(w * s - 0.01)));
    *height = std::max(1, static_cast<int>(std::ceil(h * s - 0.01)));
}

// A white surface for a page of w x h points at `dpi`, its scale (pixels per
// point, lowered under kMaxPagePixels) in *scale; null when none can be made.
// With `buffers` the surface draws into buffers->pixels (grown when the page
// needs more), valid until the next page is made from them.
inline std::unique_ptr<gfx::Surface> page_surface(double w, double h, double dpi, double* scale,
                                                  PageBuffers* buffers = nullptr)
{
    int width = 0, height = 0;
    page_pixels(w, h, dpi, scale, &width, &height);
    std::unique_ptr<gfx::Surface> surface;
    if (buffers) {
        const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
        try {
            if (buffers->pixels.size() < n)
                buffers->pixels.resize(n);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        surface = gfx::Surface::MakeRasterDirect(width, height, buffers->pixels.data(),
                                                 static_cast<size_t>(width) * 4);
    } else {
        surface = gfx::Surface::MakeRaster(width, height);
    }
    if (surface)
        surface->getCanvas()->clear(gfx::kColorWhite);
    return surface;
}

// Writes OUTDIR/page-N.png; false when it cannot be encoded or written. The
// PNG is stored uncompressed and unfiltered: the scorer reads it once, right
// away, and compressing its pages cost the corpus runs more than drawing them.
// With `buffer` the bytes are encoded into it (reserved for the whole file up
// front, kept for the next page).
inline bool write_page(gfx::Surface& surface, const std::string& outdir, int page,
                       std::vector<uint8_t>* buffer = nullptr)
{
    std::vector<uint8_t> own;
    std::vector<uint8_t>& png = buffer ? *buffer : own;
    // Rows of RGBA (or RGB) with their filter bytes, zlib's stored-block
    // headers (5 bytes per 64 kB) and the chunks around them.
    const size_t raw = static_cast<size_t>(surface.height()) * (static_cast<size_t>(surface.width()) * 4 + 1);
    try {
        png.reserve(raw + raw / 8192 + 4096);
    } catch (const std::bad_alloc&) {
    }
    gfx::PngEncodeOptions enc;
    enc.zlibLevel = 0;
    enc.filterRows = false;
    if (!gfx::encodePNG(surface.peekPixels(), &png, enc))
        return false;
    const std::string path = outdir + "/page-" + std::to_string(page) + ".png";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace page_tool
