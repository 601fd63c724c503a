/*
 * Turns an encoding name into 256 glyph names, one per byte code. The Latin encodings join a
 * shared lower half to a table of literal names, while Symbol and ZapfDingbats expand compact code
 * ranges into code point tables and spell each entry as a "uniXXXX" name. builtin_encoding_for
 * picks one of those two from a font name, and its result can be passed straight to
 * fill_simple_encoding. The expanded tables are built once and shared; the name array belongs to
 * the caller.
 */
#include "pdf/text/encodings.h"

#include <cstdio>

#include "pdf/text/glyph_names.h"

namespace pdft {

namespace {

// Windows code page 1252, codes 0x80..0xFF; null where the code page has
// no character.
const char* const kWinAnsiHigh[128] = {
    "Euro", nullptr, "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", nullptr, "Zcaron", nullptr,
    nullptr, "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    "tilde", "trademark", "scaron", "guilsinglright", "oe", nullptr, "zcaron", "Ydieresis",
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters",
    "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};

// Mac OS Roman, codes 0x80..0xFF.
const char* const kMacRomanHigh[128] = {
    "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute",
    "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave",
    "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",
    "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis",
    "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls",
    "registered", "copyright", "trademark", "acute", "dieresis", "notequal", "AE", "Oslash",
    "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff", "summation",
    "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae", "oslash",
    "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal", "Delta", "guillemotleft",
    "guillemotright", "ellipsis", "space", "Agrave", "Atilde", "Otilde", "OE", "oe",
    "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide", "lozenge",
    "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright", "fi", "fl",
    "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex",
    "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave",
    "Oacute", "Ocircumflex", "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi",
    "circumflex", "tilde", "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut",
    "ogonek", "caron",
};

// A run of codes lo..hi mapped to consecutive code points from `first`.
struct CodeRange {
    // Both ends are inclusive; a single code has `lo` equal to `hi`.
    uint8_t lo;
    uint8_t hi;
    // Code point of `lo`; code c maps to first + (c - lo).
    uint32_t first;
};

// A range breaks wherever the code points stop being consecutive: 0x41..0x42 give U+0391 and
// U+0392, but 0x43 jumps to U+03A7 and needs its own entry. Codes in no range, such as 0x7F..0xA0,
// 0xF0 and 0xFF, end up as 0. The values at 0x60 and 0xD2..0xD4 lie in the Unicode private use
// area.
const CodeRange kSymbolRanges[] = {
    {0x20, 0x21, 0x0020}, {0x22, 0x22, 0x2200}, {0x23, 0x23, 0x0023}, {0x24, 0x24, 0x2203},
    {0x25, 0x26, 0x0025}, {0x27, 0x27, 0x220D}, {0x28, 0x29, 0x0028}, {0x2A, 0x2A, 0x2217},
    {0x2B, 0x2C, 0x002B}, {0x2D, 0x2D, 0x2212}, {0x2E, 0x3F, 0x002E}, {0x40, 0x40, 0x2245},
    {0x41, 0x42, 0x0391}, {0x43, 0x43, 0x03A7}, {0x44, 0x45, 0x0394}, {0x46, 0x46, 0x03A6},
    {0x47, 0x47, 0x0393}, {0x48, 0x48, 0x0397}, {0x49, 0x49, 0x0399}, {0x4A, 0x4A, 0x03D1},
    {0x4B, 0x4E, 0x039A}, {0x4F, 0x50, 0x039F}, {0x51, 0x51, 0x0398}, {0x52, 0x52, 0x03A1},
    {0x53, 0x55, 0x03A3}, {0x56, 0x56, 0x03C2}, {0x57, 0x57, 0x03A9}, {0x58, 0x58, 0x039E},
    {0x59, 0x59, 0x03A8}, {0x5A, 0x5A, 0x0396}, {0x5B, 0x5B, 0x005B}, {0x5C, 0x5C, 0x2234},
    {0x5D, 0x5D, 0x005D}, {0x5E, 0x5E, 0x22A5}, {0x5F, 0x5F, 0x005F}, {0x60, 0x60, 0xF8E5},
    {0x61, 0x62, 0x03B1}, {0x63, 0x63, 0x03C7}, {0x64, 0x65, 0x03B4}, {0x66, 0x66, 0x03C6},
    {0x67, 0x67, 0x03B3}, {0x68, 0x68, 0x03B7}, {0x69, 0x69, 0x03B9}, {0x6A, 0x6A, 0x03D5},
    {0x6B, 0x6E, 0x03BA}, {0x6F, 0x70, 0x03BF}, {0x71, 0x71, 0x03B8}, {0x72, 0x72, 0x03C1},
    {0x73, 0x75, 0x03C3}, {0x76, 0x76, 0x03D6}, {0x77, 0x77, 0x03C9}, {0x78, 0x78, 0x03BE},
    {0x79, 0x79, 0x03C8}, {0x7A, 0x7A, 0x03B6}, {0x7B, 0x7D, 0x007B}, {0x7E, 0x7E, 0x223C},
    {0xA1, 0xA1, 0x03D2}, {0xA2, 0xA2, 0x02B9}, {0xA3, 0xA3, 0x2264}, {0xA4, 0xA4, 0x2044},
    {0xA5, 0xA5, 0x221E}, {0xA6, 0xA6, 0x0192}, {0xA7, 0xA7, 0x2663}, {0xA8, 0xA8, 0x2666},
    {0xA9, 0xA9, 0x2665}, {0xAA, 0xAA, 0x2660}, {0xAB, 0xAB, 0x2194}, {0xAC, 0xAF, 0x2190},
    {0xB0, 0xB1, 0x00B0}, {0xB2, 0xB2, 0x02BA}, {0xB3, 0xB3, 0x2265}, {0xB4, 0xB4, 0x00D7},
    {0xB5, 0xB5, 0x221D}, {0xB6, 0xB6, 0x2202}, {0xB7, 0xB7, 0x2022}, {0xB8, 0xB8, 0x00F7},
    {0xB9, 0xBA, 0x2260}, {0xBB, 0xBB, 0x2248}, {0xBC, 0xBC, 0x2026}, {0xBD, 0xBD, 0x23D0},
    {0xBE, 0xBE, 0x23AF}, {0xBF, 0xBF, 0x21B5}, {0xC0, 0xC0, 0x2135}, {0xC1, 0xC1, 0x2111},
    {0xC2, 0xC2, 0x211C}, {0xC3, 0xC3, 0x2118}, {0xC4, 0xC4, 0x2297}, {0xC5, 0xC5, 0x2295},
    {0xC6, 0xC6, 0x2205}, {0xC7, 0xC8, 0x2229}, {0xC9, 0xC9, 0x2283}, {0xCA, 0xCA, 0x2287},
    {0xCB, 0xCB, 0x2284}, {0xCC, 0xCC, 0x2282}, {0xCD, 0xCD, 0x2286}, {0xCE, 0xCF, 0x2208},
    {0xD0, 0xD0, 0x2220}, {0xD1, 0xD1, 0x2207}, {0xD2, 0xD4, 0xF8E8}, {0xD5, 0xD5, 0x220F},
    {0xD6, 0xD6, 0x221A}, {0xD7, 0xD7, 0x22C5}, {0xD8, 0xD8, 0x00AC}, {0xD9, 0xDA, 0x2227},
    {0xDB, 0xDB, 0x21D4}, {0xDC, 0xDF, 0x21D0}, {0xE0, 0xE0, 0x25CA}, {0xE1, 0xE1, 0x3008},
    {0xE2, 0xE2, 0x00AE}, {0xE3, 0xE3, 0x00A9}, {0xE4, 0xE4, 0x2122}, {0xE5, 0xE5, 0x2211},
    {0xE6, 0xE8, 0x239B}, {0xE9, 0xEB, 0x23A1}, {0xEC, 0xEF, 0x23A7}, {0xF1, 0xF1, 0x3009},
    {0xF2, 0xF2, 0x222B}, {0xF3, 0xF3, 0x2320}, {0xF4, 0xF4, 0x23AE}, {0xF5, 0xF5, 0x2321},
    {0xF6, 0xF8, 0x239E}, {0xF9, 0xFB, 0x23A4}, {0xFC, 0xFE, 0x23AB},
};

// Many codes run along the Dingbats block, for example 0x2C..0x47 to U+270C..U+2727. Symbols
// encoded elsewhere in Unicode interrupt the runs, such as 0x48, the black star at U+2605.
const CodeRange kZapfRanges[] = {
    {0x20, 0x20, 0x0020}, {0x21, 0x24, 0x2701}, {0x25, 0x25, 0x260E}, {0x26, 0x29, 0x2706},
    {0x2A, 0x2A, 0x261B}, {0x2B, 0x2B, 0x261E}, {0x2C, 0x47, 0x270C}, {0x48, 0x48, 0x2605},
    {0x49, 0x6B, 0x2729}, {0x6C, 0x6C, 0x25CF}, {0x6D, 0x6D, 0x274D}, {0x6E, 0x6E, 0x25A0},
    {0x6F, 0x72, 0x274F}, {0x73, 0x73, 0x25B2}, {0x74, 0x74, 0x25BC}, {0x75, 0x75, 0x25C6},
    {0x76, 0x76, 0x2756}, {0x77, 0x77, 0x25D7}, {0x78, 0x7E, 0x2758}, {0xA1, 0xA7, 0x2761},
    {0xA8, 0xA8, 0x2663}, {0xA9, 0xA9, 0x2666}, {0xAA, 0xAA, 0x2665}, {0xAB, 0xAB, 0x2660},
    {0xAC, 0xB5, 0x2460}, {0xB6, 0xD4, 0x2776}, {0xD5, 0xD5, 0x2192}, {0xD6, 0xD7, 0x2194},
    {0xD8, 0xEF, 0x2798}, {0xF1, 0xFE, 0x27B1},
};

// Taking the array by reference lets N be deduced, so adding a range needs no separate count.
template <size_t N>
std::array<uint32_t, 256> table_of(const CodeRange (&ranges)[N])
{
    // Zeroed first, because 0 is what marks a code without a character.
    std::array<uint32_t, 256> t{};
    // The counter is an int, so a range ending at 0xFF would still finish; an 8-bit counter would
    // wrap to 0 and loop forever. If ranges overlapped, the later one would win.
    for (const CodeRange& r : ranges)
        for (int c = r.lo; c <= r.hi; ++c)
            t[c] = r.first + static_cast<uint32_t>(c - r.lo);
    return t;
}

// StandardEncoding below 0x80, with the straight quote and the grave accent
// that the Windows and Mac encodings have at 0x27 and 0x60.
void fill_low_half_latin(GlyphNameArray& names)
{
    // Covers codes 0x00..0x7F only; the caller fills the upper half.
    for (int c = 0; c < 0x80; ++c)
        names[c] = standard_encoding_name(c);
    // Must follow the loop, which has just stored StandardEncoding's curly quotes at these two
    // codes.
    names[0x27] = "quotesingle";
    names[0x60] = "grave";
}

}  // namespace

const std::array<uint32_t, 256>& symbol_table()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ makes this initialisation happen once even with several threads.
    static const std::array<uint32_t, 256> table = table_of(kSymbolRanges);
    return table;
}

const std::array<uint32_t, 256>& zapf_dingbats_table()
{
    // Same lifetime and one-time construction as the Symbol table.
    static const std::array<uint32_t, 256> table = table_of(kZapfRanges);
    return table;
}

// Writes over names already present, so it can be laid on top of a filled array; a caller wanting
// only the table's names must clear the array first, as fill_simple_encoding does.
void fill_unicode_encoding(const std::array<uint32_t, 256>& table, GlyphNameArray& names)
{
    for (int c = 0; c < 256; ++c) {
        if (table[c] == 0)
            continue;
        // Room for "uni", up to eight hex digits of a 32-bit value and the terminator, 12 bytes at
        // most.
        char buf[16];
        // Padding to four digits turns 0x20 into "uni0020" and 0x3B1 into "uni03B1". A value above
        // 0xFFFF would print more digits, but both tables here stay below that.
        std::snprintf(buf, sizeof buf, "uni%04X", static_cast<unsigned>(table[c]));
        names[c] = buf;
    }
}

void fill_simple_encoding(std::string_view encoding, GlyphNameArray& names)
{
    // Some branches skip codes without a character; without this, names from an earlier fill would
    // survive there.
    for (std::string& n : names)
        n.clear();
    if (encoding == "/WinAnsiEncoding") {
        fill_low_half_latin(names);
        // The null test is required, since a std::string must not be assigned a null pointer.
        // Codes 0x81, 0x8D, 0x8F, 0x90 and 0x9D therefore stay empty.
        for (int c = 0x80; c < 0x100; ++c)
            if (kWinAnsiHigh[c - 0x80])
                names[c] = kWinAnsiHigh[c - 0x80];
    } else if (encoding == "/MacRomanEncoding") {
        fill_low_half_latin(names);
        // No null test here: all 128 entries of the Mac table are set. A gap added to it would
        // need the check used for Windows.
        for (int c = 0x80; c < 0x100; ++c)
            names[c] = kMacRomanHigh[c - 0x80];
    } else if (encoding == "/SymbolEncoding") {
        fill_unicode_encoding(symbol_table(), names);
    } else if (encoding == "/ZapfDingbatsEncoding") {
        fill_unicode_encoding(zapf_dingbats_table(), names);
    } else {
        // Also reached by a known name written without its slash, such as "WinAnsiEncoding".
        for (int c = 0; c < 256; ++c)
            names[c] = standard_encoding_name(c);
    }
}

std::optional<std::string> builtin_encoding_for(std::string_view base_font)
{
    // A view into the caller's text that is only narrowed below; the results are separate strings,
    // so nothing returned depends on `base_font`.
    std::string_view name = base_font;
    // Eight characters guarantee that index 6 exists and that at least one character follows the
    // plus sign.
    if (name.size() >= 8 && name[6] == '+') {
        bool tag = true;
        // Only six capitals A to Z count as a tag: "ABCDEF+Symbol" becomes "Symbol", while
        // "AbCDEF+Symbol" keeps its prefix and matches nothing below.
        for (int i = 0; i < 6; ++i)
            tag = tag && name[i] >= 'A' && name[i] <= 'Z';
        if (tag)
            name.remove_prefix(7);
    }
    // Style suffixes are cut so that "Symbol-Bold" and "Symbol,Bold" both become "Symbol". With
    // both marks, "Symbol,Bold-Italic" is first cut to "Symbol,Bold", then to "Symbol".
    if (size_t dash = name.find('-'); dash != std::string_view::npos)
        name = name.substr(0, dash);
    if (size_t comma = name.find(','); comma != std::string_view::npos)
        name = name.substr(0, comma);
    // The comparison is exact and case-sensitive: "SymbolMT", or a name still carrying its leading
    // slash, gives no encoding.
    if (name == "Symbol")
        return std::string("/SymbolEncoding");
    if (name == "ZapfDingbats" || name == "Dingbats")
        return std::string("/ZapfDingbatsEncoding");
    return std::nullopt;
}

}  // namespace pdft
