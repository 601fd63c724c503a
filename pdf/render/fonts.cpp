// Font records: which glyph of which typeface each code of a font draws,
// with its width. Built once per font object (kept in the document's font
// cache) from the font's encoding, character maps and program.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <map>
#include <stdexcept>

#include "gfx/data.h"
#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/embed_font.h"
#include "pdf/fonts/font_cache.h"
#include "pdf/fonts/font_names.h"
#include "pdf/fonts/predefined_cmaps.h"
#include "pdf/fonts/type1_reader.h"
#include "pdf/render/fonts.h"
#include "pdf/render/interp.h"
#include "pdf/text/cff_encoding.h"
#include "pdf/text/encodings.h"
#include "pdf/text/glyph_names.h"
#include "pdf/text/to_unicode.h"

namespace pdfi::detail {

namespace {

const uint16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

enum class BaseEncoding { None, Standard, WinAnsi, MacRoman, Builtin };

BaseEncoding encoding_by_name(const std::string& n)
{
    if (n == "/WinAnsiEncoding")
        return BaseEncoding::WinAnsi;
    if (n == "/MacRomanEncoding")
        return BaseEncoding::MacRoman;
    if (n == "/StandardEncoding" || n == "/MacExpertEncoding" || n == "/PDFDocEncoding")
        return BaseEncoding::Standard;
    return BaseEncoding::None;
}

uint32_t base_unicode(BaseEncoding e, int code)
{
    switch (e) {
    case BaseEncoding::WinAnsi: {
        uint32_t u = pdfm::winansi_to_unicode(code);
        // Codes WinAnsi leaves undefined still show their ASCII and bullet readings.
        if (u == 0 && code >= 32 && code < 127)
            u = static_cast<uint32_t>(code);
        return u;
    }
    case BaseEncoding::MacRoman:
        return code < 128 ? (code >= 32 ? static_cast<uint32_t>(code) : 0) : kMacRomanHigh[code - 128];
    case BaseEncoding::Standard: {
        const char* name = pdft::standard_encoding_name(code);
        return name && *name ? pdft::unicode_for_glyph_name(name) : 0;
    }
    default:
        return 0;
    }
}

std::string base_name(BaseEncoding e, int code)
{
    if (e == BaseEncoding::Standard) {
        const char* name = pdft::standard_encoding_name(code);
        return name ? name : "";
    }
    return {};
}

// The glyph name Latin encodings give a code point: among the standard
// strings (which hold every name of the standard, WinAnsi and MacRoman
// encodings but the euro's); "" when none.
const std::string& latin_glyph_name(uint32_t u)
{
    static const std::unordered_map<uint32_t, std::string> names = [] {
        std::unordered_map<uint32_t, std::string> m;
        for (int sid = 1; const char* n = pdft::cff_standard_string(sid); ++sid)
            if (uint32_t cp = pdft::unicode_for_glyph_name(n))
                m.emplace(cp, n);
        m.emplace(0x20AC, "Euro");
        return m;
    }();
    static const std::string none;
    auto it = names.find(u);
    return it == names.end() ? none : it->second;
}

// The MacRoman code of a code point (TrueType (1,0) lookups), or -1.
int mac_code_of(uint32_t u)
{
    if (u >= 32 && u < 127)
        return static_cast<int>(u);
    for (int i = 0; i < 128; ++i)
        if (kMacRomanHigh[i] == u)
            return 128 + i;
    return -1;
}

QPDFObjectHandle key(QPDFObjectHandle d, const char* k)
{
    return d.isDictionary() ? d.getKey(k) : QPDFObjectHandle::newNull();
}

std::string name_of(QPDFObjectHandle o) { return o.isName() ? o.getName() : std::string(); }

// TrueType character maps of a typeface, by (platform, encoding).
struct TrueTypeCmaps {
    std::map<uint32_t, uint16_t> ms_unicode, ms_symbol, mac_roman;
    bool has_ms_unicode = false, has_ms_symbol = false, has_mac = false;
};

TrueTypeCmaps read_cmaps(const gfx::Typeface& tf)
{
    TrueTypeCmaps out;
    std::vector<uint8_t> table = tf.tableData(gfx::fontTableTag('c', 'm', 'a', 'p'));
    if (table.size() < 4)
        return out;
    const std::string bytes(table.begin(), table.end());
    auto u16 = [&](size_t at) -> int {
        return at + 2 <= bytes.size() ? (static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1])) : -1;
    };
    auto u32 = [&](size_t at) -> int64_t {
        return at + 4 <= bytes.size() ? (int64_t(u16(at)) << 16 | u16(at + 2)) : -1;
    };
    const int count = u16(2);
    for (int i = 0; i < count && i < 64; ++i) {
        const size_t rec = 4 + static_cast<size_t>(i) * 8;
        const int platform = u16(rec), encoding = u16(rec + 2);
        const int64_t offset = u32(rec + 4);
        if (platform < 0 || offset < 0 || static_cast<size_t>(offset) >= bytes.size())
            continue;
        std::map<uint32_t, uint16_t>* into = nullptr;
        if (platform == 3 && (encoding == 1 || encoding == 10) && !out.has_ms_unicode) {
            into = &out.ms_unicode;
            out.has_ms_unicode = true;
        } else if (platform == 3 && encoding == 0 && !out.has_ms_symbol) {
            into = &out.ms_symbol;
            out.has_ms_symbol = true;
        } else if (platform == 1 && encoding == 0 && !out.has_mac) {
            into = &out.mac_roman;
            out.has_mac = true;
        } else if (platform == 0 && !out.has_ms_unicode) {
            into = &out.ms_unicode;
            out.has_ms_unicode = true;
        }
        if (into)
            pdfm::read_cmap_subtable(bytes, static_cast<size_t>(offset), *into);
    }
    return out;
}

uint16_t find(const std::map<uint32_t, uint16_t>& m, uint32_t code)
{
    auto it = m.find(code);
    return it == m.end() ? 0 : it->second;
}

// A predefined CMap of a character collection whose codes are Unicode
// (UCS-2 or UTF-16 code units): "Uni" + collection + "-UCS2-" or "-UTF16-".
bool unicode_collection_encoding(const std::string& name)
{
    return name.rfind("/Uni", 0) == 0 &&
           (name.find("-UCS2-") != std::string::npos || name.find("-UTF16-") != std::string::npos);
}

// A character every face of the font's collection has (a Hiragana letter,
// a common Han character, a Hangul syllable), read from the descendant's
// /CIDSystemInfo or the predefined encoding's name; 0 for other fonts.
uint32_t collection_probe(QPDFObjectHandle system_info, QPDFObjectHandle encoding)
{
    std::string ordering;
    if (system_info.isDictionary() && system_info.getKey("/Ordering").isString())
        ordering = system_info.getKey("/Ordering").getStringValue();
    const std::string enc = encoding.isName() ? encoding.getName() : std::string();
    auto names = [&](const char* order, std::initializer_list<const char*> prefixes) {
        if (ordering == order)
            return true;
        for (const char* p : prefixes)
            if (enc.rfind(p, 0) == 0)
                return true;
        return false;
    };
    if (names("Japan1", {"/UniJIS", "/90ms", "/90pv", "/83pv", "/Ext-", "/EUC-", "/RKSJ"}) || ordering == "Japan2")
        return 0x3042;
    if (names("GB1", {"/UniGB", "/GBK", "/GBpc", "/GB-", "/GBT"}) || names("CNS1", {"/UniCNS", "/B5", "/ETen", "/HKscs", "/CNS"}))
        return 0x4E2D;
    if (names("Korea1", {"/UniKS", "/KSC"}) || ordering == "KR")
        return 0xD55C;
    return 0;
}

// The installed face standing in for a font.
gfx::TypefaceRef substitute_for(const std::string& base_font, QPDFObjectHandle descriptor, bool* synth_bold)
{
    QPDFObjectHandle d = descriptor.isDictionary() ? descriptor : QPDFObjectHandle::newDictionary();
    gfx::TypefaceRef tf = match_system_typeface(base_font, d);
    if (!tf)
        tf = gfx::FontManager::Default().legacyMakeTypeface("Helvetica", gfx::FontStyle());
    if (synth_bold && tf) {
        const pdff::FaceClass face = pdff::classify_font_face(normalize_font_name(base_font), d);
        *synth_bold = face.weight >= 600 && !tf->isBold();
    }
    return tf;
}

// CFF data of a typeface's 'CFF ' table (installed OpenType substitutes).
pdft::CffEncoding cff_of_typeface(const gfx::Typeface& tf)
{
    std::vector<uint8_t> t = tf.tableData(gfx::fontTableTag('C', 'F', 'F', ' '));
    if (t.empty())
        return {};
    return pdft::read_cff_encoding(t.data(), t.size());
}

void read_widths(QPDFObjectHandle font, FontRef& f, bool* have)
{
    QPDFObjectHandle widths = key(font, "/Widths");
    double first = 0;
    number_of(key(font, "/FirstChar"), first);
    double missing = 0;
    number_of(key(key(font, "/FontDescriptor"), "/MissingWidth"), missing);
    for (int c = 0; c < 256; ++c) {
        f.width[static_cast<size_t>(c)] = static_cast<float>(missing);
        have[c] = false;
    }
    if (!widths.isArray())
        return;
    const int n = widths.getArrayNItems();
    for (int i = 0; i < n && i < 256; ++i) {
        const long code = static_cast<long>(int_in_range(first)) + i;
        if (code < 0 || code > 255)
            continue;
        double w;
        if (number_of(widths.getArrayItem(i), w)) {
            f.width[static_cast<size_t>(code)] = static_cast<float>(w);
            have[code] = true;
        }
    }
}

// The encoding entries of a simple font: per code a glyph name (from
// /Differences or a named table) and a code point.
struct SimpleEncoding {
    BaseEncoding base = BaseEncoding::None;
    bool has_encoding = false;
    std::array<std::string, 256> names;
    std::array<bool, 256> differences{};
};

SimpleEncoding read_encoding(QPDFObjectHandle font)
{
    SimpleEncoding e;
    QPDFObjectHandle enc = key(font, "/Encoding");
    if (enc.isName()) {
        e.base = encoding_by_name(enc.getName());
        e.has_encoding = e.base != BaseEncoding::None;
    } else if (enc.isDictionary()) {
        e.has_encoding = true;
        e.base = encoding_by_name(name_of(enc.getKey("/BaseEncoding")));
        QPDFObjectHandle diffs = enc.getKey("/Differences");
        if (diffs.isArray()) {
            int64_t code = 0;
            const int n = diffs.getArrayNItems();
            for (int i = 0; i < n && i < 4096; ++i) {
                QPDFObjectHandle item = diffs.getArrayItem(i);
                double v;
                if (number_of(item, v)) {
                    code = int_in_range(v);
                } else if (item.isName()) {
                    if (code >= 0 && code < 256) {
                        e.names[static_cast<size_t>(code)] = item.getName().substr(1);
                        e.differences[static_cast<size_t>(code)] = true;
                    }
                    ++code;
                }
            }
        }
    }
    for (int c = 0; c < 256; ++c)
        if (!e.differences[static_cast<size_t>(c)] && e.base == BaseEncoding::Standard)
            e.names[static_cast<size_t>(c)] = base_name(BaseEncoding::Standard, c);
    return e;
}

// The characters under the numbered names of the Adobe glyph list, which
// Windows drivers write in /Differences: the Cyrillic letters ("afii10017"
// is U+0410) and a few signs; 0 for other names.
uint32_t numbered_glyph_unicode(const std::string& n)
{
    if (n.size() != 9 || n.compare(0, 4, "afii") != 0)
        return 0;
    int k = 0;
    for (size_t i = 4; i < 9; ++i) {
        if (n[i] < '0' || n[i] > '9')
            return 0;
        k = k * 10 + (n[i] - '0');
    }
    // 10017..10049 the capitals (Io after Ie) and 10065..10097 the small
    // letters alike; 10050..10062 and 10098..10110 the letters of the other
    // Cyrillic alphabets.
    static const uint16_t kOtherCapitals[13] = {0x490, 0x402, 0x403, 0x404, 0x405, 0x406, 0x407,
                                                0x408, 0x409, 0x40A, 0x40B, 0x40C, 0x40E};
    static const uint16_t kOtherSmall[13] = {0x491, 0x452, 0x453, 0x454, 0x455, 0x456, 0x457,
                                             0x458, 0x459, 0x45A, 0x45B, 0x45C, 0x45E};
    auto russian = [](int i, uint32_t first, uint32_t io) -> uint32_t {
        return i == 6 ? io : first + static_cast<uint32_t>(i < 6 ? i : i - 1);
    };
    if (k >= 10017 && k <= 10049)
        return russian(k - 10017, 0x410, 0x401);
    if (k >= 10065 && k <= 10097)
        return russian(k - 10065, 0x430, 0x451);
    if (k >= 10050 && k <= 10062)
        return kOtherCapitals[k - 10050];
    if (k >= 10098 && k <= 10110)
        return kOtherSmall[k - 10098];
    switch (k) {
    case 10145: return 0x40F;
    case 10193: return 0x45F;
    case 10146: return 0x462;
    case 10194: return 0x463;
    case 10147: return 0x472;
    case 10195: return 0x473;
    case 10148: return 0x474;
    case 10196: return 0x475;
    case 10846: return 0x4D9;
    case 61352: return 0x2116;
    case 208: return 0x2015;
    case 57636: return 0x20AA;
    case 61248: return 0x2105;
    case 61289: return 0x2113;
    default: return 0;
    }
}

// The one code point a UTF-8 text spells, 0 for none or several.
uint32_t single_code_point(const std::string& t)
{
    const int64_t u = pdft::single_code_point(t);
    return u < 0 ? 0 : static_cast<uint32_t>(u);
}

// The code point of a glyph name: its code point in the glyph-name table;
// else the numbered names of the glyph list; else the one character the
// text layer reads in it (the f ligatures, the mathematical names of TeX's
// fonts, a name with a suffix such as "a.sc").
uint32_t glyph_name_unicode(const std::string& n)
{
    if (uint32_t u = pdft::unicode_for_glyph_name(n))
        return u;
    if (uint32_t u = numbered_glyph_unicode(n))
        return u;
    return single_code_point(pdft::text_for_glyph_name(n));
}

uint32_t unicode_of(const SimpleEncoding& e, int c, BaseEncoding fallback)
{
    const std::string& n = e.names[static_cast<size_t>(c)];
    if (!n.empty())
        return glyph_name_unicode(n);
    return base_unicode(e.base != BaseEncoding::None ? e.base : fallback, c);
}

// Glyph names some producers write for glyphs without a name of their own:
// "g" or "gid" and the glyph id in decimal ("g5167", "gid42"); 0 otherwise.
uint16_t glyph_id_from_name(const std::string& n, int glyph_count)
{
    const size_t start = n.rfind("gid", 0) == 0 ? 3 : (n.rfind('g', 0) == 0 ? 1 : 0);
    if (start == 0 || n.size() == start || n.size() > start + 5)
        return 0;
    int id = 0;
    for (size_t i = start; i < n.size(); ++i) {
        if (n[i] < '0' || n[i] > '9')
            return 0;
        id = id * 10 + (n[i] - '0');
    }
    return id > 0 && id < glyph_count ? static_cast<uint16_t>(id) : 0;
}

bool is_symbolic(QPDFObjectHandle descriptor)
{
    double flags = 0;
    if (!number_of(key(descriptor, "/Flags"), flags))
        return false;
    const auto f = static_cast<long long>(int_in_range(flags));
    return (f & 4) != 0 && (f & 32) == 0;
}

std::string base_font_of(QPDFObjectHandle font)
{
    std::string n = name_of(key(font, "/BaseFont"));
    if (!n.empty() && n[0] == '/')
        n.erase(0, 1);
    return n;
}

// Fills substitute glyphs of a simple font from its encoding.
void map_substitute(FontRef& f, const SimpleEncoding& enc, const std::string& base_font, RenderStats* stats)
{
    if (!f.substitute)
        return;
    const gfx::Typeface& tf = *f.substitute;
    std::string lower = normalize_font_name(base_font);
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool dingbats = lower.find("dingbat") != std::string::npos;
    const bool symbol_font = lower.find("symbol") != std::string::npos || dingbats;
    pdft::CffEncoding builtin;
    bool builtin_read = false;
    // The face's own character map is either by Unicode (it has the glyph
    // of code 0x22 or 0x21, the universal quantifier or the first dingbat,
    // at that character's code point) or, as the installed symbol faces
    // keep it, by the font's codes.
    const std::array<uint32_t, 256>& builtin_unicode = dingbats ? pdft::zapf_dingbats_table() : pdft::symbol_table();
    const bool unicode_face = symbol_font && tf.charToGlyph(builtin_unicode[dingbats ? 0x21 : 0x22]) != 0;
    for (int c = 0; c < 256; ++c) {
        const std::string& n = enc.names[static_cast<size_t>(c)];
        uint16_t g = 0;
        if (symbol_font && !enc.differences[static_cast<size_t>(c)] &&
            (enc.base == BaseEncoding::None || enc.base == BaseEncoding::Standard)) {
            // Symbol and Dingbats without their own names: the installed
            // face's built-in encoding.
            if (!builtin_read) {
                builtin = cff_of_typeface(tf);
                builtin_read = true;
            }
            auto it = builtin.gid_by_code.find(static_cast<uint16_t>(c));
            if (it != builtin.gid_by_code.end())
                g = it->second;
            // Else the character the face's encoding gives the code, through
            // its map (never a standard encoding's character: 0xB4 is the
            // multiplication sign, not a centred dot).
            if (!g && unicode_face && builtin_unicode[static_cast<size_t>(c)])
                g = tf.charToGlyph(builtin_unicode[static_cast<size_t>(c)]);
            if (!g)
                g = tf.charToGlyph(0xF000u + static_cast<uint32_t>(c));
            if (!g && !unicode_face)
                g = tf.charToGlyph(static_cast<uint32_t>(c));
        }
        if (!g && !n.empty() && tf.hasGlyphNames()) {
            g = tf.glyphForName(n);
            if (g && stats)
                stats->glyphs_named_ctfont++;
        }
        if (!g) {
            const uint32_t u = unicode_of(enc, c, BaseEncoding::Standard);
            if (u)
                g = tf.charToGlyph(u);
        }
        if (!g && symbol_font)
            g = tf.charToGlyph(0xF000u + static_cast<uint32_t>(c));
        f.substitute_glyph[static_cast<size_t>(c)] = g;
        if (!g && n.empty() && !unicode_of(enc, c, BaseEncoding::Standard))
            f.no_count[static_cast<size_t>(c)] = true;
    }
}

// The font's embedded program from the document's font cache, ready to draw
// (into `f` when it loads); null when it cannot be read.
std::shared_ptr<pdff::CachedFontProgram> load_program(pdfm::Doc& doc, QPDFObjectHandle font, FontRef& f)
{
    std::shared_ptr<pdff::CachedFontProgram> entry;
    try {
        entry = pdff::font_entry_for(doc, font);
        pdff::prepare_draw_typeface(*entry, font, &gfx::FontManager::Default());
    } catch (const std::exception&) {
        entry.reset();
    }
    if (entry && entry->typeface) {
        f.typeface = entry->typeface;
        f.has_program = true;
    }
    return entry;
}

void build_simple(pdfm::Doc& doc, QPDFObjectHandle font, FontRef& f, RenderStats* stats)
{
    const std::string base_font = base_font_of(font);
    QPDFObjectHandle descriptor = key(font, "/FontDescriptor");
    const std::string subtype = name_of(key(font, "/Subtype"));
    SimpleEncoding enc = read_encoding(font);
    bool have_width[256];
    read_widths(font, f, have_width);

    std::shared_ptr<pdff::CachedFontProgram> entry = load_program(doc, font, f);
    const bool symbolic = is_symbolic(descriptor);

    if (f.has_program) {
        const pdff::CachedFontData& data = *entry->data;
        const gfx::Typeface& tf = *f.typeface;
        // A program of CFF outlines picks its glyphs by the names of its
        // charset, the way a Type 1 program does: bare, converted from Type 1,
        // or wrapped in OpenType under a font that is not TrueType (whose
        // 'cmap' is then not read: the font's encoding names the glyphs).
        pdft::CffEncoding cenc;
        bool by_charset = data.type1 || data.bare_cff;
        if (by_charset) {
            const std::vector<uint8_t>& cff = data.type1 ? entry->type1_cff : data.bytes;
            cenc = pdft::read_cff_encoding(cff.data(), cff.size());
        } else if (subtype != "/TrueType" && tf.format() != gfx::FontFormat::TrueType) {
            cenc = cff_of_typeface(tf);
            by_charset = cenc.ok && !cenc.cid_keyed;
        }
        if (by_charset) {
            // Code points of the program's glyph names, for named encodings.
            std::unordered_map<uint32_t, uint16_t> by_unicode;
            // (Suffixed names such as "a.sc" are variants: they never stand
            // for the character itself.)
            for (const auto& [n, g] : cenc.gid_by_name)
                if (uint32_t u = n.find('.') == std::string::npos ? glyph_name_unicode(n) : 0)
                    by_unicode.emplace(u, g);
            const bool use_builtin = !enc.has_encoding || (symbolic && enc.base == BaseEncoding::None);
            // A built-in encoding of the program's own is the whole base
            // encoding, as it is for differences without a base encoding
            // over an embedded program whatever its flags: a code it leaves
            // out (and no difference names) is .notdef, not the standard
            // encoding's character.
            const bool own_encoding_only =
                (use_builtin || enc.base == BaseEncoding::None) && !cenc.gid_by_code.empty();
            for (int c = 0; c < 256; ++c) {
                uint16_t g = 0;
                const std::string& n = enc.names[static_cast<size_t>(c)];
                if (!n.empty()) {
                    auto it = cenc.gid_by_name.find(n);
                    if (it != cenc.gid_by_name.end())
                        g = it->second;
                }
                if (!g && (use_builtin || n.empty() || !enc.differences[static_cast<size_t>(c)])) {
                    if (use_builtin || enc.base == BaseEncoding::None) {
                        auto it = cenc.gid_by_code.find(static_cast<uint16_t>(c));
                        if (it != cenc.gid_by_code.end() && it->second) {
                            g = it->second;
                            f.cff_encoded[static_cast<size_t>(c)] = true;
                        }
                    }
                }
                if (!g && !(own_encoding_only && !enc.differences[static_cast<size_t>(c)])) {
                    const uint32_t u = unicode_of(enc, c, BaseEncoding::Standard);
                    if (u) {
                        auto it = by_unicode.find(u);
                        if (it != by_unicode.end())
                            g = it->second;
                    }
                }
                if (!g) {
                    // A name the program lacks: the code in the program's own
                    // encoding (symbol and dingbat faces written under a named
                    // encoding, subsets whose differences name glyphs they
                    // dropped). A glyph drawn beats a blank.
                    auto it = cenc.gid_by_code.find(static_cast<uint16_t>(c));
                    if (it != cenc.gid_by_code.end() && it->second) {
                        g = it->second;
                        f.cff_encoded[static_cast<size_t>(c)] = true;
                    }
                }
                if (!g && !cenc.ok) {
                    // The CFF charset could not be read: the wrapped face's own map.
                    const uint32_t u = unicode_of(enc, c, BaseEncoding::Standard);
                    if (u)
                        g = tf.charToGlyph(u);
                }
                f.glyph[static_cast<size_t>(c)] = g;
                if (!g && n.empty() && !cenc.gid_by_code.count(static_cast<uint16_t>(c)) &&
                    !unicode_of(enc, c, BaseEncoding::None))
                    f.no_count[static_cast<size_t>(c)] = true;
            }
        } else if (tf.format() == gfx::FontFormat::TrueType || subtype == "/TrueType") {
            TrueTypeCmaps cm = read_cmaps(tf);
            const bool by_symbol = symbolic || !cm.has_ms_unicode;
            for (int c = 0; c < 256; ++c) {
                uint16_t g = 0;
                const std::string& n = enc.names[static_cast<size_t>(c)];
                const bool named = enc.differences[static_cast<size_t>(c)] || enc.base != BaseEncoding::None;
                if (named && cm.has_ms_unicode) {
                    const uint32_t u = unicode_of(enc, c, BaseEncoding::Standard);
                    if (u)
                        g = find(cm.ms_unicode, u);
                }
                // A symbolic font's (1,0) table is indexed by the code itself
                // (below); a name's place in Mac Roman only finds glyphs in the
                // table of a font that is not symbolic.
                if (!g && named && cm.has_mac && !symbolic) {
                    const uint32_t u = unicode_of(enc, c, BaseEncoding::Standard);
                    const int mc = u ? mac_code_of(u) : -1;
                    if (mc >= 0)
                        g = find(cm.mac_roman, static_cast<uint32_t>(mc));
                }
                if (!g && !n.empty() && tf.hasGlyphNames())
                    g = tf.glyphForName(n);
                if (!g && !n.empty() && !unicode_of(enc, c, BaseEncoding::Standard))
                    g = glyph_id_from_name(n, tf.glyphCount());
                if (!g && (by_symbol || !named)) {
                    if (cm.has_ms_symbol) {
                        for (uint32_t prefix : {0xF000u, 0xF100u, 0xF200u, 0u}) {
                            g = find(cm.ms_symbol, prefix + static_cast<uint32_t>(c));
                            if (g) {
                                if (stats && prefix)
                                    stats->glyphs_symbolic_recoded++;
                                break;
                            }
                        }
                    }
                    if (!g && cm.has_mac)
                        g = find(cm.mac_roman, static_cast<uint32_t>(c));
                    if (!g && cm.has_ms_unicode && !named)
                        g = find(cm.ms_unicode, base_unicode(BaseEncoding::Standard, c));
                    // Symbolic programs whose only map is a (3,1) table keep
                    // their glyphs at the private-use codes of a (3,0) one.
                    if (!g && symbolic && cm.has_ms_unicode) {
                        for (uint32_t prefix : {0xF000u, 0xF100u, 0xF200u}) {
                            g = find(cm.ms_unicode, prefix + static_cast<uint32_t>(c));
                            if (g) {
                                if (stats)
                                    stats->glyphs_symbolic_recoded++;
                                break;
                            }
                        }
                    }
                }
                const bool no_maps = !cm.has_ms_unicode && !cm.has_ms_symbol && !cm.has_mac;
                if (!g && no_maps && n.empty() && tf.hasGlyphNames()) {
                    // No character map: the glyph the program's own names give
                    // the code's name in the base encoding (standard when none).
                    const std::string& latin = latin_glyph_name(unicode_of(enc, c, BaseEncoding::Standard));
                    if (!latin.empty())
                        g = tf.glyphForName(latin);
                }
                if (!g && no_maps) {
                    // Nor names: codes are glyph ids.
                    if (c < tf.glyphCount()) {
                        g = static_cast<uint16_t>(c);
                        if (stats)
                            stats->glyphs_tt_bycode++;
                    }
                }
                f.glyph[static_cast<size_t>(c)] = g;
            }
        } else {
            // OpenType with its own character map.
            for (int c = 0; c < 256; ++c) {
                uint16_t g = 0;
                const std::string& n = enc.names[static_cast<size_t>(c)];
                if (!n.empty() && tf.hasGlyphNames())
                    g = tf.glyphForName(n);
                if (!g) {
                    const uint32_t u = unicode_of(enc, c, symbolic ? BaseEncoding::None : BaseEncoding::Standard);
                    if (u)
                        g = tf.charToGlyph(u);
                }
                if (!g)
                    g = tf.charToGlyph(0xF000u + static_cast<uint32_t>(c));
                f.glyph[static_cast<size_t>(c)] = g;
            }
        }
        entry->renderer_done = true;
        pdff::release_program_bytes(*entry);
    } else {
        f.substitute = substitute_for(base_font, descriptor, &f.substitute_bold);
        map_substitute(f, enc, base_font, stats);
    }

    // A font without widths advances by the drawing face (its own program or
    // the stand-in); a code its own program gives no glyph draws that
    // program's .notdef and advances by it. One with a /Widths array gives
    // the codes it leaves out the descriptor's /MissingWidth (0 when none),
    // read above, whichever face draws them: arrays shorter than their range
    // and codes beyond /LastChar keep that width.
    const gfx::TypefaceRef& metrics = f.has_program ? f.typeface : f.substitute;
    const bool any_width = std::any_of(have_width, have_width + 256, [](bool b) { return b; });
    if (metrics && !any_width) {
        for (int c = 0; c < 256; ++c) {
            const uint16_t g = f.has_program ? f.glyph[static_cast<size_t>(c)] : f.substitute_glyph[static_cast<size_t>(c)];
            if (g || f.has_program)
                f.width[static_cast<size_t>(c)] = static_cast<float>(metrics->glyphAdvance(g, 1000));
        }
    }
}

void build_type3(QPDFObjectHandle font, FontRef& f)
{
    f.is_type3 = true;
    f.char_procs = key(font, "/CharProcs");
    f.resources = key(font, "/Resources");
    // A matrix of four or five numbers has no translation (or no vertical
    // one): the numbers given are taken, the translation left out is 0.
    std::vector<double> m = array_numbers(key(font, "/FontMatrix"));
    if (m.size() >= 4) {
        for (size_t i = 0; i < 6; ++i)
            f.font_matrix[i] = i < m.size() ? m[i] : 0;
    }
    SimpleEncoding enc = read_encoding(font);
    // Procedures are found by glyph name: codes the differences leave out
    // take the names of the base encoding (standard when none is named).
    const BaseEncoding base = enc.base != BaseEncoding::None || enc.has_encoding ? enc.base : BaseEncoding::Standard;
    for (int c = 0; c < 256; ++c) {
        std::string& name = f.glyph_name[static_cast<size_t>(c)];
        name = enc.names[static_cast<size_t>(c)];
        if (!name.empty() || enc.differences[static_cast<size_t>(c)])
            continue;
        if (base == BaseEncoding::Standard)
            name = base_name(BaseEncoding::Standard, c);
        else if (base == BaseEncoding::WinAnsi || base == BaseEncoding::MacRoman)
            name = latin_glyph_name(base_unicode(base, c));
    }
    bool have[256];
    read_widths(font, f, have);
    f.widths_from_procs = !key(font, "/Widths").isArray();
}

}  // namespace

uint16_t FontRef::composite_glyph(uint32_t cid) const
{
    if (!cid_to_gid.empty())
        return cid < cid_to_gid.size() ? cid_to_gid[cid] : 0;
    if (!cff_cid_gid.empty()) {
        auto it = cff_cid_gid.find(cid);
        return it == cff_cid_gid.end() ? 0 : it->second;
    }
    if (typeface && static_cast<int>(cid) >= typeface->glyphCount())
        return 0;
    return static_cast<uint16_t>(cid);
}

double FontRef::composite_width(uint32_t cid) const
{
    auto it = widths.find(cid);
    return it == widths.end() ? default_width : it->second;
}

namespace {

void build_composite(pdfm::Doc& doc, QPDFObjectHandle font, FontRef& f, RenderStats* stats)
{
    (void)stats;
    f.composite = true;
    QPDFObjectHandle desc = pdff::descendant_font(font);
    if (!desc.isDictionary())
        desc = QPDFObjectHandle::newDictionary();
    // The code map.
    QPDFObjectHandle enc = key(font, "/Encoding");
    if (enc.isName()) {
        const std::string n = enc.getName();
        f.vertical = n.size() > 2 && n.compare(n.size() - 2, 2, "-V") == 0;
        // A predefined CMap other than Identity: its codespace splits the
        // string into codes of one to four bytes and its ranges give each
        // code its CID. Without the installed resources codes stay two
        // bytes, as Identity's.
        if (n != "/Identity-H" && n != "/Identity-V") {
            f.cmap = pdff::predefined_cmap(n.substr(1));
            if (f.cmap && f.cmap->vertical)
                f.vertical = true;
        }
    } else if (enc.isStream()) {
        f.cmap = parse_cmap_stream(enc, 0);
        if (f.cmap)
            f.vertical = f.cmap->vertical;
    }
    // Widths.
    double dw = 1000;
    if (number_of(desc.getKey("/DW"), dw))
        f.default_width = dw;
    read_cid_widths(desc.getKey("/W"), f.widths);
    if (f.vertical) {
        std::vector<double> dw2 = array_numbers(desc.getKey("/DW2"));
        if (dw2.size() == 2) {
            f.dw2_y = dw2[0];
            f.dw2_w = dw2[1];
        }
        read_cid_vertical_metrics(desc.getKey("/W2"), f.vertical_metrics);
    }
    // The program.
    std::shared_ptr<pdff::CachedFontProgram> entry = load_program(doc, font, f);
    if (entry && entry->typeface) {
        const pdff::CachedFontData& data = *entry->data;
        QPDFObjectHandle map = desc.getKey("/CIDToGIDMap");
        if (map.isStream()) {
            DecodedStream d = decode_stream_data(map, 1 << 20);
            f.cid_to_gid.resize(d.data.size() / 2);
            for (size_t i = 0; i < f.cid_to_gid.size(); ++i)
                f.cid_to_gid[i] = static_cast<uint16_t>(static_cast<uint8_t>(d.data[2 * i]) << 8 |
                                                        static_cast<uint8_t>(d.data[2 * i + 1]));
            if (f.cid_to_gid.empty())
                f.cid_to_gid.push_back(0);
        } else if (data.bare_cff && entry->typeface != entry->direct_typeface) {
            // A CID-keyed program wrapped with its own glyph order: CIDs
            // through its charset.
            pdft::CffEncoding cenc = pdft::read_cff_encoding(data.bytes.data(), data.bytes.size());
            if (cenc.cid_keyed)
                for (const auto& [cid, g] : cenc.gid_by_cid)
                    f.cff_cid_gid.emplace(cid, g.gid);
        } else if (data.type1 && !entry->type1_cff.empty()) {
            // A Type 1 program under a CID font (as some writers keep a
            // simple font's program when they turn its text into two-byte
            // codes): a CID is the index of a glyph in the program's
            // CharStrings order, .notdef trading places with the first. The
            // converted program orders its glyphs otherwise, so each index
            // goes there by name.
            pdft1::Type1Dict t1;
            if (pdft1::read_type1_dict(data.bytes.data(), data.bytes.size(), t1).empty()) {
                std::vector<std::string> names;
                std::map<std::string, bool> seen;
                for (const std::string& n : t1.charstring_names)
                    if (seen.emplace(n, true).second)
                        names.push_back(n);
                auto notdef = std::find(names.begin(), names.end(), ".notdef");
                if (notdef != names.end())
                    std::iter_swap(names.begin(), notdef);
                pdft::CffEncoding cenc = pdft::read_cff_encoding(entry->type1_cff.data(), entry->type1_cff.size());
                if (cenc.ok && !names.empty()) {
                    f.cid_to_gid.resize(names.size(), 0);
                    for (size_t i = 0; i < names.size(); ++i) {
                        auto it = cenc.gid_by_name.find(names[i]);
                        f.cid_to_gid[i] = it == cenc.gid_by_name.end() ? 0 : it->second;
                    }
                }
            }
        }
        entry->renderer_done = true;
        pdff::release_program_bytes(*entry);
    } else {
        f.substitute = substitute_for(base_font_of(font), key(desc, "/FontDescriptor"), &f.substitute_bold);
        QPDFObjectHandle tu = key(font, "/ToUnicode");
        if (tu.isName() && (tu.getName() == "/Identity-H" || tu.getName() == "/Identity-V"))
            f.unicode_identity = true;  // codes are code points
        else
            read_to_unicode(tu, f.to_unicode);
        // The predefined Unicode encodings of the character collections
        // (UniJIS-UCS2-H, UniGB-UTF16-V ...) give each character its code
        // point as its code.
        if (f.to_unicode.empty() && enc.isName() && unicode_collection_encoding(enc.getName()))
            f.unicode_identity = true;
        // Other codes of an Adobe collection: their CIDs through the
        // collection's map, when its resources are installed.
        QPDFObjectHandle info = desc.getKey("/CIDSystemInfo");
        if (f.to_unicode.empty() && !f.unicode_identity && info.isDictionary() &&
            info.getKey("/Ordering").isString())
            f.collection_unicode = pdff::collection_to_unicode(info.getKey("/Ordering").getStringValue());
        const uint32_t probe = collection_probe(desc.getKey("/CIDSystemInfo"), enc);
        if (probe) {
            // A stand-in its name leads to (a Latin face) lacks the
            // collection's characters: a face that has them, if one is
            // installed, else the default sans-serif face, whose .notdef
            // (a box, where the Latin faces' is empty) shows each character
            // as the readers show it.
            if (!f.substitute || !f.substitute->charToGlyph(probe)) {
                const std::string base = base_font_of(font);
                const pdff::FaceClass face =
                    pdff::classify_font_face(normalize_font_name(base), key(desc, "/FontDescriptor"));
                gfx::FontStyle style;
                style.weight = face.weight;
                const gfx::FontManager& fm = gfx::FontManager::Default();
                gfx::TypefaceRef covering = fm.matchFamilyStyleCharacter(normalize_font_name(base), style, probe);
                if (!covering || !covering->charToGlyph(probe))
                    covering = fm.matchFamilyStyle("sans-serif", style);
                if (covering)
                    f.substitute = covering;
            }
            f.notdef_stands_in = f.substitute != nullptr;
        }
    }
}

}  // namespace

FontRefPtr build_font_ref(pdfm::Doc& doc, QPDFObjectHandle font, RenderStats* stats)
{
    auto f = std::make_shared<FontRef>();
    try {
        if (!font.isDictionary()) {
            f->substitute = substitute_for("Helvetica", QPDFObjectHandle::newNull(), nullptr);
            SimpleEncoding enc;
            enc.base = BaseEncoding::Standard;
            for (int c = 0; c < 256; ++c)
                enc.names[static_cast<size_t>(c)] = base_name(BaseEncoding::Standard, c);
            map_substitute(*f, enc, "Helvetica", stats);
            if (f->substitute)
                for (int c = 0; c < 256; ++c)
                    if (uint16_t g = f->substitute_glyph[static_cast<size_t>(c)])
                        f->width[static_cast<size_t>(c)] = static_cast<float>(f->substitute->glyphAdvance(g, 1000));
            return f;
        }
        const std::string subtype = name_of(font.getKey("/Subtype"));
        if (subtype == "/Type3")
            build_type3(font, *f);
        else if (subtype == "/Type0")
            build_composite(doc, font, *f, stats);
        else
            build_simple(doc, font, *f, stats);
    } catch (const std::exception&) {
        if (stats)
            stats->malformed_ops++;
    }
    return f;
}

FontRefPtr Interp::font_for(QPDFObjectHandle font_dict)
{
    if (font_dict.isDictionary() && font_dict.isIndirect() && font_dict.getOwningQPDF() == qpdf) {
        auto& records = pdff::document_font_cache(doc).records;
        auto it = records.find(font_dict.getObjGen());
        if (it != records.end() && it->second)
            return it->second;
        FontRefPtr f = build_font_ref(doc, font_dict, &stats);
        records[font_dict.getObjGen()] = f;
        return f;
    }
    // Direct (or foreign) dictionaries: kept for this render only.
    const QPDFObjGen key = font_dict.isDictionary() && font_dict.isIndirect()
                               ? font_dict.getObjGen()
                               : QPDFObjGen(0, static_cast<int>(direct_fonts.size()));
    if (font_dict.isDictionary() && font_dict.isIndirect()) {
        auto it = direct_fonts.find(key);
        if (it != direct_fonts.end())
            return it->second;
    }
    if (!font_dict.isDictionary()) {
        auto it = direct_fonts.find(QPDFObjGen(-1, 0));
        if (it != direct_fonts.end())
            return it->second;
        FontRefPtr f = build_font_ref(doc, font_dict, &stats);
        direct_fonts[QPDFObjGen(-1, 0)] = f;
        return f;
    }
    FontRefPtr f = build_font_ref(doc, font_dict, &stats);
    if (direct_fonts.size() < 4096)
        direct_fonts[key] = f;
    return f;
}

}  // namespace pdfi::detail
