/*
 * Text-box text is first broken into lines by measured width, then written out as PDF drawing
 * operators. Wrapping and drawing share no state: the lines from the first step are passed to the
 * second, along with the same kind of width measure, which returns ems that are multiplied by the
 * font size. Lengths are in points, and the caller picks the wrapping width, so it has to suit the
 * box given in the style.
 */
#include "pdf/annot/text_box_layout.h"

#include <algorithm>

#include "pdf/annot/writers.h"
#include "pdf/content/pdfc.h"

namespace pdfm {

namespace {

std::vector<std::string> split(std::string_view text, char at)
{
    // Starting with one empty part means empty text still yields a paragraph, and two separators
    // in a row yield an empty part between them.
    std::vector<std::string> parts(1);
    for (char ch : text) {
        if (ch == at)
            parts.emplace_back();
        else
            parts.back().push_back(ch);
    }
    return parts;
}

}  // namespace

std::vector<std::string> wrap_text_box(std::string_view encoded, const WidthEm& width, double size,
                                       double max_width)
{
    auto fits = [&](const std::string& s) { return size * width(s) <= max_width; };
    std::vector<std::string> lines;
    for (const std::string& paragraph : split(encoded, '\n')) {
        std::string line;
        for (const std::string& word : split(paragraph, ' ')) {
            std::string candidate = line.empty() ? word : line + " " + word;
            if (fits(candidate)) {
                line = std::move(candidate);
            } else if (!line.empty()) {
                lines.push_back(std::move(line));
                line = word;
            } else {
                std::string chunk;
                for (char b : word) {
                    // The emptiness test lets each chunk take at least one byte, so even a zero or
                    // negative width ends, with one byte per line.
                    if (!chunk.empty() && !fits(chunk + b)) {
                        lines.push_back(std::move(chunk));
                        chunk.clear();
                    }
                    chunk.push_back(b);
                }
                line = std::move(chunk);
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string text_box_content(const std::vector<std::string>& lines, const TextBoxStyle& st, const WidthEm& width)
{
    using pdfc::format_number;
    const double s = st.size;
    std::string c = "q\n";
    c += "0 0 " + format_number(st.width) + " " + format_number(st.height) + " re W n\n";
    c += format_number(st.r) + " " + format_number(st.g) + " " + format_number(st.b) + " rg\n";
    if (st.stroke) {
        c += format_number(st.stroke_r) + " " + format_number(st.stroke_g) + " " + format_number(st.stroke_b) +
             " RG\n";
        c += format_number(std::max(s * 0.05, 0.5)) + " w\n";
    }
    c += "BT\n";
    if (st.stroke)
        c += "2 Tr\n";
    c += "/F1 " + format_number(s) + " Tf\n";
    c += format_number(s * 1.2) + " TL\n";
    // With height 50, size 12 and cap 0.718 the first baseline is 48 - 8.616 = 39.384.
    const double y0 = (st.height - 2) - st.cap * s;
    if (st.align != 1 && st.align != 2) {
        c += "2 " + format_number(y0) + " Td\n";
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                c += "T*\n";
            if (!lines[i].empty())
                c += literal_string(lines[i]) + " Tj\n";
        }
    } else {
        const double f = st.align == 1 ? 0.5 : 1.0;
        const double u = std::max(st.width - 4, 0.0);
        double px = 0, py = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            double x = 2 + (u - s * width(lines[i])) * f;
            if (x < 2)
                x = 2;
            const double y = i == 0 ? y0 : py - s * 1.2;
            // Td moves relative to the start of the previous line, hence the differences; px and
            // py must be updated even for empty lines.
            c += format_number(x - px) + " " + format_number(y - py) + " Td\n";
            if (!lines[i].empty())
                c += literal_string(lines[i]) + " Tj\n";
            px = x;
            py = y;
        }
    }
    c += "ET\nQ\n";
    return c;
}

}  // namespace pdfm
