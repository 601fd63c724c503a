/*
 * Builds small Type 1 font files in memory. cs() turns numbers and operators into charstring
 * bytes, which a Program holds as plain text. private_part() encrypts each charstring through
 * entry() as it writes the private dictionary, and pfa() or pfb() then encrypts that whole part
 * again with a different key. The two wrappers share cleartext(), private_part() and trailer() and
 * differ only in framing. Output depends on the Program alone, so equal input gives equal bytes.
 */
#pragma once
// Type 1 programs built in code: charstrings from numbers and operators,
// encrypted and wrapped as PFA (hexadecimal) or PFB (binary) files.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace t1test {

// Operators: one byte, or 12 and the escape byte (given here as 1200 + b).
enum Op : int {
    hstem = 1, vstem = 3, vmoveto = 4, rlineto = 5, hlineto = 6, vlineto = 7, rrcurveto = 8, closepath = 9,
    callsubr = 10, ret = 11, hsbw = 13, endchar = 14, rmoveto = 21, hmoveto = 22, vhcurveto = 30,
    hvcurveto = 31, dotsection = 1200, seac = 1206, sbw = 1207, divide = 1212, callothersubr = 1216, pop = 1217,
    setcurrentpoint = 1233,
};

// An item is a number or an operator.
struct Item {
    bool is_op;
    double value;
    Item(double v) : is_op(false), value(v) {}
    Item(int v) : is_op(false), value(v) {}
    // Needed so that an operator keeps its identity: without this overload hsbw would convert to
    // int and be encoded as the number 13.
    Item(Op o) : is_op(true), value(o) {}
};

// Picks the shortest form for the value: one byte up to 107 either side of zero, two up to 1131,
// otherwise five.
inline std::string number(int32_t v)
{
    std::string s;
    if (v >= -107 && v <= 107) {
        s += static_cast<char>(v + 139);
    } else if (v >= 108 && v <= 1131) {
        // 500 gives 392 after the offset, so the bytes are 248 and 136; a reader gets back 1 * 256
        // + 136 + 108.
        s += static_cast<char>(247 + (v - 108) / 256);
        s += static_cast<char>((v - 108) % 256);
    } else if (v >= -1131 && v <= -108) {
        s += static_cast<char>(251 + (-v - 108) / 256);
        s += static_cast<char>((-v - 108) % 256);
    } else {
        s += static_cast<char>(255);
        // High byte first, in two's complement: -2000 is written as 255, FF, FF, F8, 30.
        for (int k = 24; k >= 0; k -= 8)
            s += static_cast<char>((static_cast<uint32_t>(v) >> k) & 0xFF);
    }
    return s;
}

// Plain (unencrypted) charstring bytes.
inline std::string cs(const std::vector<Item>& items)
{
    std::string s;
    for (const Item& i : items) {
        if (!i.is_op) {
            // Fractions are cut off here, 2.7 becoming 2, so a fractional operand has to be
            // spelled as two integers and divide.
            s += number(static_cast<int32_t>(i.value));
            continue;
        }
        const int op = static_cast<int>(i.value);
        if (op >= 1200) {
            s += static_cast<char>(12);
            s += static_cast<char>(op - 1200);
        } else {
            s += static_cast<char>(op);
        }
    }
    return s;
}

// The prefix is encrypted along with the data and is what a reader discards after decryption. With
// key 55665 the default prefix starts the output with 0x01 ^ 0xD9 = 0xD8, which is no hexadecimal
// digit, so a binary section can't be mistaken for a hexadecimal one.
inline std::string encrypt(const std::string& plain, uint16_t key, const std::string& prefix = "\x01\x02\x03\x04")
{
    std::string in = prefix + plain, out;
    uint16_t r = key;
    for (unsigned char p : in) {
        const uint8_t c = static_cast<uint8_t>(p ^ (r >> 8));
        out += static_cast<char>(c);
        // The next key depends on the encrypted byte, not the plain one, and is kept to 16 bits.
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    }
    return out;
}

struct Program {
    std::string font_name = "TestFont";
    std::string matrix = "[0.001 0 0 0.001 0 0]";
    std::string encoding = "StandardEncoding";  // or an array body of "dup c /name put" lines with a count
    std::string private_extra;                  // extra private entries (before Subrs)
    int len_iv = 4;
    std::vector<std::string> subrs;                            // plain charstrings
    std::vector<std::pair<std::string, std::string>> glyphs;   // name, plain charstring
    std::string rd = "RD", nd = "ND", np = "NP";
};

// A negative len_iv leaves the charstring unencrypted, while 0 still encrypts but adds no prefix.
inline std::string entry(const std::string& plain, int len_iv)
{
    return len_iv < 0 ? plain : encrypt(plain, 4330, std::string(static_cast<size_t>(len_iv), 'x'));
}

inline std::string cleartext(const Program& p)
{
    std::string s = "%!PS-AdobeFont-1.0: " + p.font_name + "\n12 dict begin\n";
    if (!p.font_name.empty())
        s += "/FontName /" + p.font_name + " def\n";
    s += "/FontMatrix " + p.matrix + " readonly def\n/FontBBox {-100 -200 1000 900} readonly def\n";
    s += "/Encoding " + p.encoding + " def\ncurrentdict end\ncurrentfile eexec";
    return s;
}

inline std::string private_part(const Program& p)
{
    std::string s = "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n";
    s += "/lenIV " + std::to_string(p.len_iv) + " def\n" + p.private_extra + "\n";
    if (!p.subrs.empty()) {
        s += "/Subrs " + std::to_string(p.subrs.size()) + " array\n";
        for (size_t i = 0; i < p.subrs.size(); ++i) {
            std::string e = entry(p.subrs[i], p.len_iv);
            // The length counts the prefix too: a one-byte charstring with len_iv 4 is announced
            // as 5. Exactly one space may follow the rd token, since the bytes after it are taken
            // raw.
            s += "dup " + std::to_string(i) + " " + std::to_string(e.size()) + " " + p.rd + " " + e + " " + p.np + "\n";
        }
        s += "ND\n";
    }
    s += "2 index /CharStrings " + std::to_string(p.glyphs.size()) + " dict dup begin\n";
    for (const auto& [name, plain] : p.glyphs) {
        std::string e = entry(plain, p.len_iv);
        s += "/" + name + " " + std::to_string(e.size()) + " " + p.rd + " " + e + " " + p.nd + "\n";
    }
    s += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
    return s;
}

inline std::string to_hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += digits[static_cast<unsigned char>(bytes[i]) >> 4];
        out += digits[static_cast<unsigned char>(bytes[i]) & 15];
        // Breaks after 64 digits. A shorter last line gets no break, so trailer() begins with its
        // own.
        if (i % 32 == 31)
            out += '\n';
    }
    return out;
}

inline std::string trailer() { return "\n" + std::string(512, '0') + "\ncleartomark\n"; }

// PFA: clear text, "eexec", a line end, hexadecimal lines.
inline std::string pfa(const Program& p)
{
    return cleartext(p) + "\n" + to_hex(encrypt(private_part(p), 55665)) + trailer();
}

// The segment length is four bytes, low byte first: 258 data bytes give 02 01 00 00.
inline std::string pfb_segment(int type, const std::string& data)
{
    std::string s = "\x80";
    s += static_cast<char>(type);
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int k = 0; k < 4; ++k)
        s += static_cast<char>((n >> (8 * k)) & 0xFF);
    return s + data;
}

// PFB: an ASCII segment ending in "eexec" and a CR, the binary segment, the
// trailer and the end marker.
inline std::string pfb(const Program& p)
{
    return pfb_segment(1, cleartext(p) + "\r") + pfb_segment(2, encrypt(private_part(p), 55665)) +
           pfb_segment(1, trailer()) + "\x80\x03";
}

// A square glyph 500 wide.
inline std::string square(int width = 500)
{
    // The outline runs from 50 to 450 across and 0 to 400 up, with closepath drawing the fourth
    // side. The width argument changes only the advance.
    return cs({0, width, hsbw, 50, 0, rmoveto, 400, hlineto, 400, vlineto, -400, hlineto, closepath, endchar});
}

// The three advances differ (250, 600, 700), so a test can tell from the width which glyph it got.
inline Program basic()
{
    Program p;
    p.glyphs = {{".notdef", cs({0, 250, hsbw, endchar})}, {"A", square(600)}, {"B", square(700)}};
    return p;
}

}  // namespace t1test
