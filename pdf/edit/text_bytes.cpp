/*
 * Converts text between its UTF-8 input and the single-byte forms that content streams carry. The
 * functions hold no state. decode_utf8 turns bytes into code points, winansi_byte turns one code
 * point into one byte or -1, and pdf_literal makes bytes into an ASCII-only string token.
 * tj_array_line wraps the output of join_tokens, which asks needs_separator where a blank is
 * required.
 */
#include "pdf/edit/text_bytes.h"

#include <cstdio>

#include "pdf/edit/toolkit.h"
#include "platform/tolvendi/code_point.h"

namespace pdfw {

bool decode_utf8(std::string_view bytes, std::vector<uint32_t>& out)
{
    while (!bytes.empty()) {
        const tolvendi::Utf8Step step = tolvendi::next_utf8(bytes, tolvendi::Utf8Forms::bits_only);
        if (!step.valid)
            return false;
        out.push_back(step.code_point);
        bytes.remove_prefix(step.length);
    }
    return true;
}

std::string pdf_literal(std::string_view bytes)
{
    std::string s = "(";
    s.reserve(bytes.size() + 2);
    for (const char ch : bytes) {
        // Where char is signed, 0xE9 would be negative and print as a long octal number; the
        // unsigned value gives \351.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '(' || c == ')' || c == '\\') {
            s += '\\';
            s += ch;
        } else if (c < 0x20 || c > 0x7E) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(c));
            s += buf;
        } else {
            s += ch;
        }
    }
    s += ')';
    return s;
}

int32_t winansi_byte(uint32_t cp)
{
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int32_t>(cp);
    // Code page 1252 at 0x80..0x9F; 0 marks the five unassigned codes.
    static constexpr uint16_t k1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // Without this test U+0000 would match the first unassigned entry and come back as 0x81.
    if (cp == 0)
        return -1;
    for (int32_t i = 0; i < 32; ++i)
        if (k1252[i] == cp)
            return 0x80 + i;
    return -1;
}

std::string join_tokens(const std::vector<std::string>& tokens)
{
    std::string out;
    for (const std::string& t : tokens) {
        if (t.empty())
            continue;
        // Tokens "(a)", "-20", "30" give "(a)-20 30": the parenthesis already delimits, the two
        // numbers would fuse.
        if (!out.empty() && needs_separator(out, t))
            out += ' ';
        out += t;
    }
    return out;
}

std::string tj_array_line(const std::vector<std::string>& tokens)
{
    return "[" + join_tokens(tokens) + "] TJ\n";
}

}  // namespace pdfw
