/*
 * Builds the content stream of a signature's visible appearance, with an optional picture above up
 * to two lines of text. build_appearance checks the picture, fits it into its share of the box,
 * compresses its samples, then places the text, which win_ansi_bytes has turned from UTF-8 into
 * single-byte codes. The stream refers to its image and font by the names SigIm and SigHv, so the
 * resources used with it must define the same names.
 */
#include "pdf/sign/appearance.h"

#include <algorithm>

#include "pdf/sign/detail.h"
#include "pdf/sign/writer.h"
#include "platform/tolvendi/code_point.h"

namespace pdfsig {

bool Picture::valid() const
{
    if (width <= 0 || height <= 0)
        return false;
    // Widened before multiplying, because 65536 by 65536 would overflow an int. A 2 by 2 picture
    // needs 12 rgb bytes and either no alpha or 4 bytes.
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    return rgb.size() == pixels * 3 && (alpha.empty() || alpha.size() == pixels);
}

// Moves `i` past the sequence it reads; callers keep `i` below the size and rely on that advance
// to end their loops.
uint32_t next_code_point(const std::string& s, size_t& i)
{
    // A whole sequence whose value is no character is one U+FFFD.
    const tolvendi::Utf8Step step = tolvendi::next_utf8(std::string_view(s).substr(i), tolvendi::Utf8Forms::bits_only);
    i += step.length;
    return tolvendi::is_scalar_value(step.code_point) ? step.code_point : tolvendi::kReplacementCharacter;
}

std::string win_ansi_bytes(const std::string& utf8)
{
    // WinAnsi codes 0x80..0x9F; the other codes from 0xA0 are Latin-1.
    static const uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t cp = next_code_point(utf8, i);
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += char(cp);
            continue;
        }
        // Stays '?' for whatever WinAnsi lacks, U+FFFD and U+0080 to U+009F included. The euro
        // sign, U+20AC, matches entry 0 and becomes 0x80.
        char code = '?';
        for (int k = 0; k < 32; ++k)
            if (high[k] != 0 && high[k] == cp)
                code = char(0x80 + k);
        out += code;
    }
    return out;
}

bool build_appearance(const Appearance& a, double b, double c, AppearanceStreams& out, std::string& error)
{
    // Cleared first so that nothing survives from an earlier call. After a failure `out` may be
    // partly filled, so use it only when the result is true.
    out = AppearanceStreams{};
    const Picture& pic = a.picture;
    const bool has_picture = !pic.rgb.empty();
    if (has_picture && !pic.valid()) {
        error = "the appearance image's sample count does not match its size";
        return false;
    }
    const bool has_text = !a.line1.empty() || !a.line2.empty();
    // With both parts present the picture takes the top 62% and the text the rest: a height of 50
    // gives 31 and 19.
    const double picture_area = has_text ? 0.62 * c : c;
    const double text_area = has_picture ? c - 0.62 * c : c;

    std::string content;
    if (has_picture) {
        const double w = pic.width, h = pic.height, g = picture_area;
        const double full_height = b * h / w;
        double drawn_w = b, drawn_h = full_height;
        // Starts from full width and shrinks only if that is too tall, keeping the proportions. A
        // 200 by 100 picture in a 100 by 50 box with text would be 50 high, over its 31, so it is
        // drawn 62 by 31 at x 19, y 19.
        if (g < full_height) {
            drawn_h = g;
            drawn_w = g * w / h;
        }
        const double x = (b - drawn_w) / 2;
        const double y = c - g + (g - drawn_h) / 2;
        content += "q\n" + format_number(drawn_w) + " 0 0 " + format_number(drawn_h) + " " + format_number(x) + " " +
                   format_number(y) + " cm\n/SigIm Do\nQ\n";
        if (!deflate(pic.rgb, out.picture_data)) {
            error = "the appearance image would not compress";
            return false;
        }
        if (!pic.alpha.empty() && !deflate(pic.alpha, out.alpha_data)) {
            error = "the appearance image's transparency would not compress";
            return false;
        }
        out.picture_width = pic.width;
        out.picture_height = pic.height;
    }
    if (has_text) {
        const int lines = int(!a.line1.empty()) + int(!a.line2.empty());
        // Two lines in a text area of 19 get 19 / 2 * 0.72 = 6.84; a single line would get 13.68
        // and is capped at 9. A given font size skips the cap but not the minimum of 4.
        double size = a.font_size > 0 ? a.font_size : std::min(text_area / std::max(lines, 1) * 0.72, 9.0);
        size = std::max(size, 4.0);
        content += "BT\n/SigHv " + format_number(size) + " Tf\n0 g\n";
        // Each Tm sets an absolute position, so the second line takes this top baseline when the
        // first is empty. At size 6.84 the baselines are 12.16 and about 4.09.
        double baseline = std::max(text_area - size, 0.0);
        if (!a.line1.empty()) {
            content += "1 0 0 1 0 " + format_number(baseline) + " Tm\n" + literal_string(win_ansi_bytes(a.line1)) +
                       " Tj\n";
            baseline -= 1.18 * size;
        }
        if (!a.line2.empty())
            content += "1 0 0 1 0 " + format_number(std::max(baseline, 0.0)) + " Tm\n" +
                       literal_string(win_ansi_bytes(a.line2)) + " Tj\n";
        content += "ET\n";
        out.font_needed = true;
    }
    out.content = std::move(content);
    return true;
}

}  // namespace pdfsig
