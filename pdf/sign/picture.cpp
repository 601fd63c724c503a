/*
 * Turns a chosen file into separate RGB and alpha planes by one of two paths, picked by the file
 * extension alone. For a PDF the first page is drawn already scaled; any other file is decoded
 * and, when too large, redrawn on a smaller surface. Both paths end in picture_from_pixels and
 * finish, so out is written only once the picture passes its validity check, and a failure leaves
 * its message in error.
 */
#include "pdf/sign/picture.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <system_error>

#include "gfx/codec.h"
#include "gfx/surface.h"
#include "pdf/raster/page_image.h"
#include "platform/core/files.h"

namespace pdfsig {

namespace {

// Larger files are not pictures anyone signs with.
constexpr uint64_t kMaxPictureFileBytes = uint64_t(1) << 30;

std::string lower_extension(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    // Lowering lets ".PDF" take the PDF path too. The unsigned char parameter matters because
    // tolower is undefined for negative values, which bytes above 127 can be as plain char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

bool finish(Picture picture, Picture& out, std::string& error)
{
    if (!picture.valid()) {
        error = "that signature image could not be prepared";
        return false;
    }
    out = std::move(picture);
    return true;
}

}  // namespace

Picture picture_from_pixels(const gfx::PixmapView& pixels)
{
    Picture p;
    if (pixels.isEmpty())
        return p;
    p.width = pixels.width;
    p.height = pixels.height;
    // Each side is widened before multiplying, so the product is not computed in int.
    const size_t count = size_t(pixels.width) * size_t(pixels.height);
    p.rgb.resize(count * 3);
    p.alpha.resize(count);
    bool opaque = true;
    size_t i = 0;
    for (int y = 0; y < pixels.height; ++y) {
        const uint32_t* row = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x, ++i) {
            const uint32_t px = row[x];
            const unsigned a = px >> 24;
            unsigned c[3] = {(px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF};
            // Alpha 0 has to be split off before the division below, and such a pixel holds no
            // colour to recover.
            if (a == 0) {
                c[0] = c[1] = c[2] = 255;
            } else if (a < 255) {
                // Adding a / 2 rounds to the nearest value: 64 stored at alpha 128 gives (64 * 255
                // + 64) / 128 = 128. The cap handles a channel larger than its alpha, which would
                // pass 255 and wrap when narrowed to char.
                for (unsigned& v : c)
                    v = std::min(255u, (v * 255 + a / 2) / a);
            }
            p.rgb[i * 3] = char(c[0]);
            p.rgb[i * 3 + 1] = char(c[1]);
            p.rgb[i * 3 + 2] = char(c[2]);
            p.alpha[i] = char(a);
            opaque = opaque && a == 255;
        }
    }
    if (opaque)
        p.alpha.clear();
    return p;
}

bool prepare_picture(const std::filesystem::path& file, Picture& out, std::string& error)
{
    std::error_code ec;
    const std::optional<std::string> bytes = platform::read_regular_file(file, kMaxPictureFileBytes, ec);

    if (lower_extension(file) == ".pdf") {
        const VXMPdfCropBoxImage page =
            bytes ? vxmDrawPdfCropBox(*bytes, 0, kPictureLongestSide, kPicturePdfMaxScale) : VXMPdfCropBoxImage{};
        switch (page.status) {
        case VXMPdfCropBoxStatus::Unreadable:
            error = "that signature file could not be read as a PDF";
            return false;
        case VXMPdfCropBoxStatus::NoPageSize:
            error = "that signature file has no usable page size";
            return false;
        case VXMPdfCropBoxStatus::NotDrawn:
            error = "that signature could not be rasterized";
            return false;
        case VXMPdfCropBoxStatus::Unavailable:
            error = "that signature could not be rasterized: " + page.error;
            return false;
        case VXMPdfCropBoxStatus::Drawn:
            break;
        }
        gfx::PixmapView view;
        if (!page.image || !page.image->peekPixels(&view)) {
            error = "that signature could not be rasterized";
            return false;
        }
        return finish(picture_from_pixels(view), out, error);
    }

    if (!bytes || bytes->empty()) {
        error = "that signature file could not be read";
        return false;
    }
    const gfx::ImageRef image = gfx::Image::MakeFromEncoded(gfx::Data::MakeWithCopy(bytes->data(), bytes->size()));
    gfx::PixmapView decoded;
    if (!image || !image->peekPixels(&decoded)) {
        error = "that signature file is not an image this computer can decode";
        return false;
    }
    if (image->width() <= 0 || image->height() <= 0) {
        error = "that signature image is empty";
        return false;
    }
    int w = image->width(), h = image->height();
    // The longer side sets the scale for both, so 4000 x 3000 becomes 1200 x 900, while a picture
    // within the limit is never enlarged. The lower bound of 1 is for thin images: at 5000 x 2 the
    // height would come out as 2400 / 5000 = 0.
    const int longer = std::max(w, h);
    if (longer <= kPictureLongestSide)
        return finish(picture_from_pixels(decoded), out, error);

    // Both sides times 1200 / longer side, fractions dropped, in whole numbers.
    w = std::max(int(int64_t(w) * kPictureLongestSide / longer), 1);
    h = std::max(int(int64_t(h) * kPictureLongestSide / longer), 1);
    std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(w, h);
    if (!surface) {
        error = "that signature could not be prepared";
        return false;
    }
    // Mipmaps let a strong reduction average many source pixels, so thin pen strokes do not break
    // up.
    surface->getCanvas()->drawImageRect(image, gfx::Rect::WH(w, h),
                                        gfx::SamplingOptions(gfx::FilterMode::Linear, gfx::MipmapMode::Linear));
    return finish(picture_from_pixels(surface->peekPixels()), out, error);
}

}  // namespace pdfsig
