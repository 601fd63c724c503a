/*
 * Maps glyph names to Unicode and serves the standard string and encoding names of CFF fonts.
 * text_for_glyph_name tries a whole name, then its underscore-joined parts without the suffix;
 * each part goes through text_code_point, which asks unicode_for_glyph_name first and the
 * text-only table second. Both name tables are built on first use, then only read. They are filled
 * with emplace, which keeps the first entry for a name, so the order of filling decides between
 * duplicates. A code point of 0 means unknown.
 */
#include "pdf/text/glyph_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>

#include "pdf/text/to_unicode.h"

namespace pdft {

namespace {

// SIDs 0..390. SIDs 1..95 are the printable ASCII characters in code order
// and 96..149 the high half of StandardEncoding in code order.
const char* const kStandardStrings[391] = {
    ".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two",
    "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater",
    "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum",
    "underscore", "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p",
    "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
    "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency", "quotesingle",
    "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl", "endash", "dagger",
    "daggerdbl", "periodcentered", "paragraph", "bullet", "quotesinglbase", "quotedblbase", "quotedblright",
    "guillemotright", "ellipsis", "perthousand", "questiondown", "grave", "acute", "circumflex", "tilde",
    "macron", "breve", "dotaccent", "dieresis", "ring", "cedilla", "hungarumlaut", "ogonek", "caron", "emdash",
    "AE", "ordfeminine", "Lslash", "Oslash", "OE", "ordmasculine", "ae", "dotlessi", "lslash", "oslash", "oe",
    "germandbls", "onesuperior", "logicalnot", "mu", "trademark", "Eth", "onehalf", "plusminus", "Thorn",
    "onequarter", "divide", "brokenbar", "degree", "thorn", "threequarters", "twosuperior", "registered",
    "minus", "eth", "multiply", "threesuperior", "copyright", "Aacute", "Acircumflex", "Adieresis", "Agrave",
    "Aring", "Atilde", "Ccedilla", "Eacute", "Ecircumflex", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex", "Odieresis", "Ograve", "Otilde", "Scaron",
    "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute", "Ydieresis", "Zcaron", "aacute", "acircumflex",
    "adieresis", "agrave", "aring", "atilde", "ccedilla", "eacute", "ecircumflex", "edieresis", "egrave",
    "iacute", "icircumflex", "idieresis", "igrave", "ntilde", "oacute", "ocircumflex", "odieresis", "ograve",
    "otilde", "scaron", "uacute", "ucircumflex", "udieresis", "ugrave", "yacute", "ydieresis", "zcaron",
    "exclamsmall", "Hungarumlautsmall", "dollaroldstyle", "dollarsuperior", "ampersandsmall", "Acutesmall",
    "parenleftsuperior", "parenrightsuperior", "twodotenleader", "onedotenleader", "zerooldstyle",
    "oneoldstyle", "twooldstyle", "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle",
    "sevenoldstyle", "eightoldstyle", "nineoldstyle", "commasuperior", "threequartersemdash", "periodsuperior",
    "questionsmall", "asuperior", "bsuperior", "centsuperior", "dsuperior", "esuperior", "isuperior",
    "lsuperior", "msuperior", "nsuperior", "osuperior", "rsuperior", "ssuperior", "tsuperior", "ff", "ffi",
    "ffl", "parenleftinferior", "parenrightinferior", "Circumflexsmall", "hyphensuperior", "Gravesmall",
    "Asmall", "Bsmall", "Csmall", "Dsmall", "Esmall", "Fsmall", "Gsmall", "Hsmall", "Ismall", "Jsmall",
    "Ksmall", "Lsmall", "Msmall", "Nsmall", "Osmall", "Psmall", "Qsmall", "Rsmall", "Ssmall", "Tsmall",
    "Usmall", "Vsmall", "Wsmall", "Xsmall", "Ysmall", "Zsmall", "colonmonetary", "onefitted", "rupiah",
    "Tildesmall", "exclamdownsmall", "centoldstyle", "Lslashsmall", "Scaronsmall", "Zcaronsmall",
    "Dieresissmall", "Brevesmall", "Caronsmall", "Dotaccentsmall", "Macronsmall", "figuredash",
    "hypheninferior", "Ogoneksmall", "Ringsmall", "Cedillasmall", "questiondownsmall", "oneeighth",
    "threeeighths", "fiveeighths", "seveneighths", "onethird", "twothirds", "zerosuperior", "foursuperior",
    "fivesuperior", "sixsuperior", "sevensuperior", "eightsuperior", "ninesuperior", "zeroinferior",
    "oneinferior", "twoinferior", "threeinferior", "fourinferior", "fiveinferior", "sixinferior",
    "seveninferior", "eightinferior", "nineinferior", "centinferior", "dollarinferior", "periodinferior",
    "commainferior", "Agravesmall", "Aacutesmall", "Acircumflexsmall", "Atildesmall", "Adieresissmall",
    "Aringsmall", "AEsmall", "Ccedillasmall", "Egravesmall", "Eacutesmall", "Ecircumflexsmall",
    "Edieresissmall", "Igravesmall", "Iacutesmall", "Icircumflexsmall", "Idieresissmall", "Ethsmall",
    "Ntildesmall", "Ogravesmall", "Oacutesmall", "Ocircumflexsmall", "Otildesmall", "Odieresissmall",
    "OEsmall", "Oslashsmall", "Ugravesmall", "Uacutesmall", "Ucircumflexsmall", "Udieresissmall",
    "Yacutesmall", "Thornsmall", "Ydieresissmall", "001.000", "001.001", "001.002", "001.003", "Black",
    "Bold", "Book", "Light", "Medium", "Regular", "Roman", "Semibold",
};

// The codes of StandardEncoding's high half, in the order of SIDs 96..149.
constexpr unsigned char kStandardHighCodes[54] = {
    161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 177, 178, 179,
    180, 182, 183, 184, 185, 186, 187, 188, 189, 191, 193, 194, 195, 196, 197, 198, 199, 200,
    202, 203, 205, 206, 207, 208, 225, 227, 232, 233, 234, 235, 241, 245, 248, 249, 250, 251,
};

struct NameRow {
    const char* name;
    uint32_t code;
};

// Named characters outside ASCII, and the Greek and mathematical names.
const NameRow kNamed[] = {
    {"quoteleft", 0x2018}, {"quoteright", 0x2019}, {"quotedblleft", 0x201C}, {"quotedblright", 0x201D},
    {"quotesinglbase", 0x201A}, {"quotedblbase", 0x201E}, {"exclamdown", 0xA1}, {"cent", 0xA2},
    {"sterling", 0xA3}, {"currency", 0xA4}, {"yen", 0xA5}, {"brokenbar", 0xA6}, {"section", 0xA7},
    {"dieresis", 0xA8}, {"copyright", 0xA9}, {"ordfeminine", 0xAA}, {"guillemotleft", 0xAB},
    {"logicalnot", 0xAC}, {"registered", 0xAE}, {"macron", 0xAF}, {"degree", 0xB0}, {"plusminus", 0xB1},
    {"twosuperior", 0xB2}, {"threesuperior", 0xB3}, {"acute", 0xB4}, {"mu", 0xB5}, {"paragraph", 0xB6},
    {"periodcentered", 0xB7}, {"cedilla", 0xB8}, {"onesuperior", 0xB9}, {"ordmasculine", 0xBA},
    {"guillemotright", 0xBB}, {"onequarter", 0xBC}, {"onehalf", 0xBD}, {"threequarters", 0xBE},
    {"questiondown", 0xBF}, {"fraction", 0x2044}, {"florin", 0x192}, {"endash", 0x2013}, {"emdash", 0x2014},
    {"dagger", 0x2020}, {"daggerdbl", 0x2021}, {"bullet", 0x2022}, {"ellipsis", 0x2026},
    {"perthousand", 0x2030}, {"guilsinglleft", 0x2039}, {"guilsinglright", 0x203A}, {"fi", 0xFB01},
    {"fl", 0xFB02}, {"circumflex", 0x2C6}, {"tilde", 0x2DC}, {"breve", 0x2D8}, {"dotaccent", 0x2D9},
    {"ring", 0x2DA}, {"hungarumlaut", 0x2DD}, {"ogonek", 0x2DB}, {"caron", 0x2C7}, {"Euro", 0x20AC},
    {"trademark", 0x2122}, {"minus", 0x2212}, {"nbspace", 0xA0}, {"Scaron", 0x160}, {"scaron", 0x161},
    {"Zcaron", 0x17D}, {"zcaron", 0x17E}, {"Ydieresis", 0x178}, {"Lslash", 0x141}, {"lslash", 0x142},
    {"dotlessi", 0x131}, {"OE", 0x152}, {"oe", 0x153}, {"AE", 0xC6}, {"ae", 0xE6}, {"Oslash", 0xD8},
    {"oslash", 0xF8}, {"germandbls", 0xDF}, {"multiply", 0xD7}, {"divide", 0xF7},
    {"notequal", 0x2260}, {"infinity", 0x221E}, {"lessequal", 0x2264}, {"greaterequal", 0x2265},
    {"partialdiff", 0x2202}, {"summation", 0x2211}, {"product", 0x220F}, {"integral", 0x222B},
    {"radical", 0x221A}, {"approxequal", 0x2248}, {"lozenge", 0x25CA}, {"apple", 0xF8FF},
    {"arrowleft", 0x2190}, {"arrowup", 0x2191}, {"arrowright", 0x2192}, {"arrowdown", 0x2193},
    {"arrowboth", 0x2194}, {"element", 0x2208}, {"gradient", 0x2207}, {"proportional", 0x221D},
    {"equivalence", 0x2261}, {"union", 0x222A}, {"intersection", 0x2229}, {"therefore", 0x2234},
    {"angle", 0x2220}, {"sigma1", 0x3C2}, {"theta1", 0x3D1}, {"phi1", 0x3D5}, {"omega1", 0x3D6},
};

// U+0100..U+017F in order (Latin Extended-A).
const char* const kLatinExtendedA[] = {
    "Amacron", "amacron", "Abreve", "abreve", "Aogonek", "aogonek", "Cacute", "cacute", "Ccircumflex",
    "ccircumflex", "Cdotaccent", "cdotaccent", "Ccaron", "ccaron", "Dcaron", "dcaron", "Dcroat", "dcroat",
    "Emacron", "emacron", "Ebreve", "ebreve", "Edotaccent", "edotaccent", "Eogonek", "eogonek", "Ecaron",
    "ecaron", "Gcircumflex", "gcircumflex", "Gbreve", "gbreve", "Gdotaccent", "gdotaccent", "Gcommaaccent",
    "gcommaaccent", "Hcircumflex", "hcircumflex", "Hbar", "hbar", "Itilde", "itilde", "Imacron", "imacron",
    "Ibreve", "ibreve", "Iogonek", "iogonek", "Idotaccent", "dotlessi", "IJ", "ij", "Jcircumflex",
    "jcircumflex", "Kcommaaccent", "kcommaaccent", "kgreenlandic", "Lacute", "lacute", "Lcommaaccent",
    "lcommaaccent", "Lcaron", "lcaron", "Ldot", "ldot", "Lslash", "lslash", "Nacute", "nacute", "Ncommaaccent",
    "ncommaaccent", "Ncaron", "ncaron", "napostrophe", "Eng", "eng", "Omacron", "omacron", "Obreve", "obreve",
    "Ohungarumlaut", "ohungarumlaut", "OE", "oe", "Racute", "racute", "Rcommaaccent", "rcommaaccent", "Rcaron",
    "rcaron", "Sacute", "sacute", "Scircumflex", "scircumflex", "Scedilla", "scedilla", "Scaron", "scaron",
    "Tcommaaccent", "tcommaaccent", "Tcaron", "tcaron", "Tbar", "tbar", "Utilde", "utilde", "Umacron",
    "umacron", "Ubreve", "ubreve", "Uring", "uring", "Uhungarumlaut", "uhungarumlaut", "Uogonek", "uogonek",
    "Wcircumflex", "wcircumflex", "Ycircumflex", "ycircumflex", "Ydieresis", "Zacute", "zacute", "Zdotaccent",
    "zdotaccent", "Zcaron", "zcaron", "longs"};

// Names the text layer reads beyond the renderer's table: older spellings
// of Latin Extended-A letters, the f ligatures and the names of TeX's
// mathematical symbol fonts.
const NameRow kTextNamed[] = {
    {"Cdot", 0x10A}, {"cdot", 0x10B}, {"Dslash", 0x110}, {"dmacron", 0x111}, {"Edot", 0x116}, {"edot", 0x117},
    {"Gcedilla", 0x122}, {"gcedilla", 0x123}, {"Gdot", 0x120}, {"gdot", 0x121}, {"Idot", 0x130},
    {"Kcedilla", 0x136}, {"kcedilla", 0x137}, {"kra", 0x138}, {"Lcedilla", 0x13B}, {"lcedilla", 0x13C},
    {"Lmiddot", 0x13F}, {"lmiddot", 0x140}, {"Ncedilla", 0x145}, {"ncedilla", 0x146}, {"Odblacute", 0x150},
    {"odblacute", 0x151}, {"Rcedilla", 0x156}, {"rcedilla", 0x157}, {"Tcedilla", 0x162}, {"tcedilla", 0x163},
    {"Udblacute", 0x170}, {"udblacute", 0x171}, {"Zdot", 0x17B}, {"zdot", 0x17C}, {"Scommaaccent", 0x218},
    {"scommaaccent", 0x219}, {"dotlessj", 0x237}, {"ff", 0xFB00}, {"ffi", 0xFB03}, {"ffl", 0xFB04},
    {"figuredash", 0x2012}, {"prime", 0x2032}, {"minute", 0x2032}, {"second", 0x2033}, {"epsilon1", 0x3F5},
    {"Upsilon1", 0x3D2}, {"asteriskmath", 0x2217}, {"logicaland", 0x2227}, {"logicalor", 0x2228},
    {"propersubset", 0x2282}, {"propersuperset", 0x2283}, {"reflexsubset", 0x2286}, {"reflexsuperset", 0x2287},
    {"notelement", 0x2209}, {"suchthat", 0x220B}, {"emptyset", 0x2205}, {"universal", 0x2200},
    {"existential", 0x2203}, {"similar", 0x223C}, {"congruent", 0x2245}, {"arrowdblleft", 0x21D0},
    {"arrowdblup", 0x21D1}, {"arrowdblright", 0x21D2}, {"arrowdbldown", 0x21D3}, {"arrowdblboth", 0x21D4},
    {"dotmath", 0x22C5}, {"circleplus", 0x2295}, {"circlemultiply", 0x2297}, {"perpendicular", 0x22A5},
    {"angleleft", 0x2329}, {"angleright", 0x232A}, {"aleph", 0x2135}, {"weierstrass", 0x2118},
    {"Ifraktur", 0x2111}, {"Rfraktur", 0x211C}, {"openbullet", 0x25E6}, {"visiblespace", 0x2423},
    {"club", 0x2663}, {"diamond", 0x2666}, {"heart", 0x2665}, {"spade", 0x2660}, {"nabla", 0x2207},
};

// Latin-1 letters, from their first code point on (an empty name skips one).
const char* const kLatinUpper[] = {"Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "",
                                   "Ccedilla", "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave",
                                   "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute",
                                   "Ocircumflex", "Otilde", "Odieresis", "", "", "Ugrave", "Uacute",
                                   "Ucircumflex", "Udieresis", "Yacute", "Thorn"};  // from U+00C0
// Entry i stands for U+0391 + i and, in lower case (mu aside), for U+03B1 + i, so every entry must
// keep its place: Sigma is entry 18 and gives 0x3A3, sigma 0x3C3. The empty entry 17 covers
// U+03A2, which is unassigned, and U+03C2, which kNamed holds as sigma1.
const char* const kGreek[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota",
                              "Kappa", "Lambda", "Mu", "Nu", "Xi", "Omicron", "Pi", "Rho", "", "Sigma", "Tau",
                              "Upsilon", "Phi", "Chi", "Psi", "Omega"};  // from U+0391

const std::unordered_map<std::string, uint32_t>& name_table()
{
    // The lambda runs once, on the first call, and other threads calling meanwhile wait for it.
    // The map is allocated and never deleted, so the returned reference stays valid until the
    // process ends, even while static objects are being destroyed.
    static const std::unordered_map<std::string, uint32_t>* table = [] {
        auto* t = new std::unordered_map<std::string, uint32_t>();
        t->max_load_factor(1.0f);
        // Printable ASCII other than letters: SIDs 1..95 name codes 32..126.
        for (int code = 32; code <= 126; ++code) {
            const char c = static_cast<char>(code);
            // Letters need no rows, as unicode_for_glyph_name answers one-character names itself.
            // Codes 39 and 96 are left out because the standard strings there are quoteright and
            // quoteleft: entered here they would get 0x27 and 0x60, and emplace would then ignore
            // the curly quotes 0x2019 and 0x2018 from kNamed.
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || code == 39 || code == 96)
                continue;
            t->emplace(kStandardStrings[code - 31], code);
        }
        // The ASCII apostrophe and backquote go by these names, filling the two codes skipped
        // above.
        t->emplace("quotesingle", 0x27);
        t->emplace("grave", 0x60);
        for (const NameRow& r : kNamed)
            t->emplace(r.name, r.code);
        for (size_t i = 0; i < std::size(kLatinUpper); ++i) {
            // The gaps fall on U+00C6, U+00D7 and U+00D8, and at +0x20 on U+00E6, U+00F7 and
            // U+00F8; those characters have their rows in kNamed. AE could not be derived here,
            // since lowering its first letter alone gives "aE".
            if (!*kLatinUpper[i])
                continue;
            std::string upper = kLatinUpper[i];
            // Eacute is entry 9: 0xC0 + 9 gives 0xC9, and its small letter below gets 0xE9.
            t->emplace(upper, 0xC0 + static_cast<uint32_t>(i));
            // The small letters are the capitals' names in lower case at +0x20.
            std::string lower = upper;
            lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
            t->emplace(lower, 0xE0 + static_cast<uint32_t>(i));
        }
        // U+00FF has no capital 0x20 below it, as U+00DF is germandbls, so it needs its own row;
        // Ydieresis is U+0178 in kNamed.
        t->emplace("ydieresis", 0xFF);
        for (size_t i = 0; i < std::size(kGreek); ++i) {
            if (!*kGreek[i])
                continue;
            std::string upper = kGreek[i];
            t->emplace(upper, 0x391 + static_cast<uint32_t>(i));
            std::string lower = upper;
            lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
            if (lower != "mu")  // "mu" is the micro sign
                t->emplace(lower, 0x3B1 + static_cast<uint32_t>(i));
        }
        return t;
    }();
    return *table;
}

// Reads the whole string as hex digits of either case, up to eight, which is what fits 32 bits. On
// failure out keeps its old value, so callers test the result before they use it.
bool hex_value(std::string_view digits, uint32_t& out)
{
    if (digits.empty() || digits.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

}  // namespace

// The forms are tried in turn, and a form that does not fit falls through to the next: "union"
// starts with u, but "nion" is not hex, so the table answers with 0x222A. Returns 0 for a name
// that none of them reads.
uint32_t unicode_for_glyph_name(std::string_view name)
{
    uint32_t v = 0;
    // One printable character names itself; this is what covers the letters A to Z and a to z,
    // which the table lacks.
    if (name.size() == 1 && name[0] >= 0x20 && name[0] <= 0x7E)
        return static_cast<unsigned char>(name[0]);
    // uni20AC gives 0x20AC. Longer names with several groups fail the length test and are left to
    // append_component. Value 0 is refused because it means unknown.
    if (name.size() == 7 && name.substr(0, 3) == "uni" && hex_value(name.substr(3), v) && v > 0)
        return v;
    // u followed by four to six hex digits, as in u1F600, which reaches beyond the four digits of
    // the uni form.
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u' && hex_value(name.substr(1), v) && v > 0)
        return v;
    const auto& table = name_table();
    auto it = table.find(std::string(name));
    if (it != table.end())
        return it->second;
    // G followed by one to four hex digits is read as a character code: G41 gives 0x41, the letter
    // A. Values below 32 and from 127 to 159 are control codes and give 0, so G1F and G7F stay
    // unknown.
    if (name.size() >= 2 && name.size() <= 5 && name[0] == 'G' && hex_value(name.substr(1), v) && v >= 32 &&
        v < 0x10000 && !(v >= 127 && v <= 159))
        return v;
    return 0;
}

namespace {

// Kept apart from name_table: unicode_for_glyph_name does not search it, so "ff" gives 0 there and
// 0xFB00 through text_code_point. Built once and never deleted, like the other table.
const std::unordered_map<std::string, uint32_t>& text_name_table()
{
    static const std::unordered_map<std::string, uint32_t>* table = [] {
        auto* t = new std::unordered_map<std::string, uint32_t>();
        // The position is the offset from U+0100, so the list must stay complete and in order:
        // Eogonek is entry 24 and gets 0x118.
        for (size_t i = 0; i < std::size(kLatinExtendedA); ++i)
            t->emplace(kLatinExtendedA[i], 0x100 + static_cast<uint32_t>(i));
        for (const NameRow& r : kTextNamed)
            t->emplace(r.name, r.code);
        return t;
    }();
    return *table;
}

// One name without suffix or components: its code point, 0 when unknown.
uint32_t text_code_point(std::string_view name)
{
    // The other table wins; this one is asked just for names that are still at 0. Scaron, present
    // in both, is answered by the first.
    if (uint32_t u = unicode_for_glyph_name(name))
        return u;
    const auto& table = text_name_table();
    auto it = table.find(std::string(name));
    return it == table.end() ? 0 : it->second;
}

// One component: a name, or "uni" with groups of four hex digits.
bool append_component(std::string& out, std::string_view name)
{
    if (uint32_t u = text_code_point(name)) {
        append_utf8(out, u);
        return true;
    }
    // uni00660069 has 11 characters, 8 after the prefix, and so two groups: 0x66 and 0x69, the
    // text "fi".
    if (name.size() > 7 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0) {
        // Groups collect here first, so a bad group later in the name leaves out untouched.
        std::string spelled;
        for (size_t at = 3; at < name.size(); at += 4) {
            uint32_t v = 0;
            // Each group is a code point by itself. Surrogates are refused, not paired, as half a
            // pair has no valid UTF-8 form.
            if (!hex_value(name.substr(at, 4), v) || v == 0 || (v >= 0xD800 && v <= 0xDFFF))
                return false;
            append_utf8(spelled, v);
        }
        out += spelled;
        return true;
    }
    return false;
}

}  // namespace

// Gives UTF-8 text, or an empty string if the name, or any one part of it, is unknown: a ligature
// is never returned with letters missing. "T_h.liga" fails as a whole, loses its suffix and gives
// "Th".
std::string text_for_glyph_name(std::string_view name)
{
    std::string out;
    if (name.empty())
        return out;
    // The whole name goes first because "." and "_" are names of single characters that the
    // splitting below would reduce to nothing.
    if (append_component(out, name))
        return out;
    out.clear();
    // Without a dot, find returns npos and substr keeps all of the name. A name starting with a
    // dot, such as .notdef, has an empty base and no text.
    const std::string_view base = name.substr(0, name.find('.'));
    if (base.empty())
        return out;
    size_t from = 0;
    // The end counts as a position: for "f_" the second pass starts at 2, equal to the size, finds
    // an empty part and rejects the name. Doubled and leading underscores are rejected the same
    // way.
    while (from <= base.size()) {
        const size_t to = std::min(base.find('_', from), base.size());
        if (to == from || !append_component(out, base.substr(from, to - from)))
            return std::string();
        from = to + 1;
    }
    return out;
}

// Sid 34 gives "A". Numbers past 390 belong to a CFF font's own strings and give null, so the
// result needs a test before use.
const char* cff_standard_string(int sid) { return sid >= 0 && sid <= 390 ? kStandardStrings[sid] : nullptr; }

// Unlike cff_standard_string it gives an empty string, not null, where there is no name, so the
// result can be read without a null test.
const char* standard_encoding_name(int code)
{
    // Each code's standard string (0 for none), so that filling an encoding
    // looks each code up once instead of searching the high codes.
    static constexpr std::array<uint16_t, 256> kByCode = [] {
        // Zero can mark an unnamed code because entry 0 is .notdef, which no code here is given.
        std::array<uint16_t, 256> t{};
        // These follow StandardEncoding, not ASCII: code 39 gives entry 8, quoteright, and code 96
        // entry 65, quoteleft.
        for (int c = 32; c <= 126; ++c)
            t[static_cast<size_t>(c)] = static_cast<uint16_t>(c - 31);
        // Code 161 gets SID 96, exclamdown, and code 251 gets SID 149, germandbls. The count must
        // match the array's length; as the table is computed at compile time, an index past the
        // end would not compile.
        for (int i = 0; i < 54; ++i)
            t[kStandardHighCodes[i]] = static_cast<uint16_t>(96 + i);
        return t;
    }();
    if (code < 0 || code > 255 || kByCode[static_cast<size_t>(code)] == 0)
        return "";
    return kStandardStrings[kByCode[static_cast<size_t>(code)]];
}

}  // namespace pdft
