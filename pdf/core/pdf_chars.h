#pragma once

#include <cstdint>

namespace pdfm {

// The character classes of PDF's object syntax: white space, delimiters and
// regular characters.
struct PdfCharClasses {
    // 1 white space, 2 delimiter, 0 regular.
    uint8_t of[256] = {};
    constexpr PdfCharClasses()
    {
        for (char c : {' ', '\n', '\r', '\t', '\f', '\0'})
            of[static_cast<unsigned char>(c)] = 1;
        for (char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
            of[static_cast<unsigned char>(c)] = 2;
    }
};
inline constexpr PdfCharClasses kPdfCharClasses;

inline bool is_pdf_white(char c) { return kPdfCharClasses.of[static_cast<unsigned char>(c)] == 1; }
inline bool is_pdf_delimiter(char c) { return kPdfCharClasses.of[static_cast<unsigned char>(c)] == 2; }
inline bool is_pdf_regular(char c) { return kPdfCharClasses.of[static_cast<unsigned char>(c)] == 0; }

} // namespace pdfm
