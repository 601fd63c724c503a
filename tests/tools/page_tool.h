// What the page-drawing tools for pdfscore share: their command line, the PDF
// file read, each page's white surface under a pixel cap and its PNG written.
//
//   TOOL [--dpi D] [--pages F-L] [--password P] FILE OUTDIR
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <zlib.h>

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
// The process's resident memory now, in KB (0 when unknown).
inline long resident_kb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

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
// surface and a block of its PNG file's rows, so that each page does not fault in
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

// Writes an opaque page to `f` as an 8-bit RGB PNG whose rows, unfiltered,
// sit in stored deflate blocks of one IDAT chunk: the pixels gfx::encodePNG
// writes at zlib level 0 without filters, with neither its copies of every
// row (through libpng and zlib into a growing buffer) nor that buffer. The
// rows are converted a stored block at a time into *raw (reused: a block and
// a row long), so no page-sized copy of the pixels is held beside the page.
// Answers 1 when written, 0 when the page is not opaque (nothing written),
// -1 when writing failed.
inline int write_opaque_png(const gfx::PixmapView& src, FILE* f, std::vector<uint8_t>* raw)
{
    const size_t w = static_cast<size_t>(src.width), h = static_cast<size_t>(src.height);
    const size_t row = 1 + 3 * w, n = row * h;
    if (src.width <= 0 || src.height <= 0 || n / row != h || n > (size_t(1) << 30))
        return 0;
    for (size_t y = 0; y < h; ++y) {
        const uint32_t* s = src.row(static_cast<int>(y));
        uint32_t all = 0xFF000000u;
        for (size_t x = 0; x < w; ++x)
            all &= s[x];
        if ((all >> 24) != 0xFF)
            return 0;
    }
    // One stored block, then one row's bytes (its filter byte first).
    constexpr size_t kBlock = 65535;
    try {
        if (raw->size() < kBlock + row)
            raw->resize(kBlock + row);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    uint8_t* const block = raw->data();
    uint8_t* const line = block + kBlock;
    auto be32 = [](uint8_t* d, uint32_t v) {
        d[0] = static_cast<uint8_t>(v >> 24);
        d[1] = static_cast<uint8_t>(v >> 16);
        d[2] = static_cast<uint8_t>(v >> 8);
        d[3] = static_cast<uint8_t>(v);
    };
    bool ok = true;
    auto put = [&](const uint8_t* d, size_t len) { ok = ok && (len == 0 || std::fwrite(d, 1, len, f) == len); };
    auto chunk = [&](const char* type, const uint8_t* d, uint32_t len) {
        uint8_t head[8];
        be32(head, len);
        std::memcpy(head + 4, type, 4);
        put(head, 8);
        put(d, len);
        uint8_t crc[4];
        be32(crc, static_cast<uint32_t>(crc32_z(crc32_z(0, head + 4, 4), d, len)));
        put(crc, 4);
    };
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put(signature, 8);
    uint8_t ihdr[13] = {};
    be32(ihdr, static_cast<uint32_t>(w));
    be32(ihdr + 4, static_cast<uint32_t>(h));
    ihdr[8] = 8;  // bits per sample
    ihdr[9] = 2;  // RGB
    chunk("IHDR", ihdr, 13);
    // The zlib stream: its header, stored blocks of at most 65535 bytes, the
    // Adler-32 of the rows.
    const size_t blocks = (n + kBlock - 1) / kBlock;
    const size_t zlen = 2 + 5 * blocks + n + 4;
    uint8_t head[10];
    be32(head, static_cast<uint32_t>(zlen));
    std::memcpy(head + 4, "IDAT", 4);
    head[8] = 0x78;
    head[9] = 0x01;
    put(head, 10);
    uLong crc = crc32_z(0, head + 4, 6);
    uLong adler = adler32_z(0, nullptr, 0);
    size_t y = 0, in_line = row;  // the row in `line` and the bytes of it taken
    for (size_t at = 0; at < n; at += kBlock) {
        const size_t len = std::min(kBlock, n - at);
        for (size_t k = 0; k < len;) {
            if (in_line == row) {
                const uint32_t* s = src.row(static_cast<int>(y++));
                uint8_t* o = line;
                *o++ = 0;  // filter: none
                for (size_t x = 0; x < w; ++x, o += 3) {
                    o[0] = static_cast<uint8_t>(s[x] >> 16);
                    o[1] = static_cast<uint8_t>(s[x] >> 8);
                    o[2] = static_cast<uint8_t>(s[x]);
                }
                in_line = 0;
            }
            const size_t take = std::min(len - k, row - in_line);
            std::memcpy(block + k, line + in_line, take);
            k += take;
            in_line += take;
        }
        const uint8_t* o = block;
        const uint8_t bh[5] = {static_cast<uint8_t>(at + len == n ? 1 : 0), static_cast<uint8_t>(len),
                               static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(~len),
                               static_cast<uint8_t>(~len >> 8)};
        put(bh, 5);
        put(o, len);
        crc = crc32_z(crc32_z(crc, bh, 5), o, len);
        adler = adler32_z(adler, o, len);
    }
    uint8_t tail[8];
    be32(tail, static_cast<uint32_t>(adler));
    crc = crc32_z(crc, tail, 4);
    be32(tail + 4, static_cast<uint32_t>(crc));
    put(tail, 8);
    static const uint8_t none[1] = {0};
    chunk("IEND", none, 0);
    return ok ? 1 : -1;
}

// Writes OUTDIR/page-N.png; false when it cannot be encoded or written. The
// PNG is stored uncompressed and unfiltered: the scorer reads it once, right
// away, and compressing its pages cost the corpus runs more than drawing them.
// With `buffers` an opaque page is written straight to the file
// (write_opaque_png, its rows gathered in buffers->png); any other page is
// encoded by gfx::encodePNG.
inline bool write_page(gfx::Surface& surface, const std::string& outdir, int page, PageBuffers* buffers = nullptr)
{
    const std::string path = outdir + "/page-" + std::to_string(page) + ".png";
    if (buffers) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        const int wrote = write_opaque_png(surface.peekPixels(), f, &buffers->png);
        if (wrote != 0)
            return std::fclose(f) == 0 && wrote > 0;
        std::fclose(f);
    }
    std::vector<uint8_t> png;
    gfx::PngEncodeOptions enc;
    enc.zlibLevel = 0;
    enc.filterRows = false;
    if (!gfx::encodePNG(surface.peekPixels(), &png, enc))
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace page_tool
