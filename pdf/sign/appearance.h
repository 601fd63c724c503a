#pragma once
// The look of a visible signature: a picture in the upper part of the widget's
// box and up to two lines of Helvetica text under it, composed as the content
// stream of a form XObject the size of the box.

#include <cstdint>
#include <string>

namespace pdfsig {

// RGB samples, 3 bytes a pixel, top row first; alpha one byte a pixel or empty.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::string rgb;
    std::string alpha;

    bool valid() const;
};

struct Appearance {
    int32_t page_index = -1;  // 0-based page of a new field; -1 for none
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the box in default user space
    Picture picture;
    std::string line1;
    std::string line2;
    double font_size = 0;  // 0 or less: automatic
};

struct AppearanceStreams {
    std::string content;       // the form's content stream, uncompressed
    std::string picture_data;  // deflated RGB samples; empty without a picture
    std::string alpha_data;    // deflated alpha samples; empty when opaque
    int32_t picture_width = 0;
    int32_t picture_height = 0;
    bool font_needed = false;
};

// Composes the appearance for a box `width` x `height` (both above 1). False
// with a message in `error` when the picture's samples do not fit its size or
// will not compress.
bool build_appearance(const Appearance& appearance, double width, double height,
                      AppearanceStreams& out, std::string& error);

// UTF-8 text as the bytes of Helvetica under /WinAnsiEncoding: ASCII as it is,
// other characters by their WinAnsi code, "?" where it has none.
std::string win_ansi_bytes(const std::string& utf8);

}  // namespace pdfsig
