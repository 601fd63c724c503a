/*
 * Builds the decoder that turns a PDF font's codes into glyph ids, Unicode text and advances.
 * page_text_font returns the document's kept decoder or calls build_text_font, which reads the
 * encoding, the font program and ToUnicode first and then hands a Type 3 font to build_type3 and a
 * simple font to build_simple. Type 0 fonts get their width and CID tables instead, and
 * unmapped_cid_text later reads those for CIDs without a ToUnicode entry. The helpers fill one
 * shared TextFont step by step, so order matters: glyph names and ids must exist before texts, and
 * texts before the character-to-code map.
 */
#include "pdf/text/text_font.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/font_cache.h"
#include "pdf/fonts/font_names.h"
#include "pdf/fonts/predefined_cmaps.h"
#include "pdf/fonts/std14_widths.h"
#include "pdf/fonts/type1_cff.h"
#include "pdf/render/fonts.h"
#include "pdf/text/glyph_names.h"
#include "pdf/text/width_provider.h"

namespace pdft {

namespace {

QPDFObjectHandle key_of(QPDFObjectHandle dict, const char* key)
{
    // A missing or mistyped parent yields a null object, so lookups can be chained, as in
    // key_of(key_of(font, "/X"), "/Y"), with only the final type tested.
    if (!dict.isDictionary())
        return QPDFObjectHandle::newNull();
    return dict.getKey(key);
}

std::string name_of(QPDFObjectHandle o)
{
    // The name keeps its leading slash, which is why comparisons here are written as "/Type0" and
    // why callers cut one character before storing a name.
    return o.isName() ? o.getName() : std::string();
}

bool number_of(QPDFObjectHandle o, double& out)
{
    // `out` is written only on success, so a caller can preload a default and ignore the result,
    // as build_type3 does with its matrix entries. Infinite and NaN values count as no number,
    // which keeps them out of the width tables.
    if (!o.isNumber())
        return false;
    const double v = o.getNumericValue();
    if (!std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The decoded /ToUnicode stream; empty when it cannot be decoded.
std::string to_unicode_bytes(QPDFObjectHandle stream, pdfm::Doc* doc)
{
    // With a document the decoded bytes come through its resource cache, and a null buffer becomes
    // an empty map. Without one the size is capped by kMaxToUnicodeBytes. Both callers wrap this
    // in their own try, so a failure costs only the ToUnicode map and not the rest of the font.
    if (doc) {
        std::shared_ptr<Buffer> data = pdfm::Doc::cached_resource(*doc, stream, qpdf_dl_generalized);
        if (!data)
            return {};
        return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    return pdfm::decode_stream_bounded(stream, qpdf_dl_all, kMaxToUnicodeBytes);
}

// /W mixes two forms: a first CID with a list of widths, and a first CID, a last CID and one width
// for all between. [10 [500 600] 20 22 700] gives CID 10 width 500, 11 width 600, and 20, 21 and
// 22 width 700. A repeated CID takes the later width. An entry fitting neither form ends the
// reading, and what was stored before it stays.
void read_cid_widths(QPDFObjectHandle d, TextFont& f)
{
    double dw;
    if (number_of(key_of(d, "/DW"), dw))
        f.default_width = dw;
    QPDFObjectHandle w = key_of(d, "/W");
    if (!w.isArray())
        return;
    const int n = w.getArrayNItems();
    // One budget is shared by the whole array, so many small ranges cannot together grow the map
    // past kMaxCidWidthEntries.
    size_t budget = kMaxCidWidthEntries;
    int i = 0;
    while (i < n && budget > 0) {
        double first;
        if (!number_of(w.getArrayItem(i), first))
            return;
        const int64_t c = static_cast<int64_t>(first);
        if (i + 1 < n && w.getArrayItem(i + 1).isArray()) {
            QPDFObjectHandle list = w.getArrayItem(i + 1);
            const int m = list.getArrayNItems();
            int64_t index = 0;
            for (int k = 0; k < m && budget > 0; ++k) {
                double width;
                if (!number_of(list.getArrayItem(k), width))
                    continue;
                const int64_t cid = c + index++;
                // CIDs are computed in 64 bits and checked here because the map's keys are 32-bit;
                // without the check the cast would fold a large CID onto an unrelated one.
                if (cid >= INT32_MIN && cid <= INT32_MAX) {
                    f.cid_widths[static_cast<int32_t>(cid)] = width;
                    --budget;
                }
            }
            i += 2;
            continue;
        }
        double last, width;
        if (i + 2 < n && number_of(w.getArrayItem(i + 1), last) && number_of(w.getArrayItem(i + 2), width)) {
            const int64_t l = static_cast<int64_t>(last);
            // `count` advances even for CIDs outside the 32-bit range, so the loop ends after
            // 65,536 steps whatever the array claims. A range from 0 to 100000 therefore sets CIDs
            // 0 to 65535 only.
            for (int64_t k = c, count = 0; k <= l && count < 65536 && budget > 0; ++k, ++count) {
                if (k >= INT32_MIN && k <= INT32_MAX) {
                    f.cid_widths[static_cast<int32_t>(k)] = width;
                    --budget;
                }
            }
            i += 3;
            continue;
        }
        return;
    }
}

// Entries a /CIDToGIDMap stream gives at most (two bytes a CID).
constexpr uint64_t kMaxCidToGidBytes = uint64_t(2) << 16;

// An absent map or /Identity leaves cid_to_gid_identity true and only switches cid_text_from_cmap
// on. Any other non-stream value, or a stream that fails to decode, returns early with that flag
// still false, so unmapped_cid_text does not consult the cmap for this font.
void read_cid_to_gid(QPDFObjectHandle map, TextFont& f)
{
    if (map.isStream()) {
        std::string bytes;
        try {
            bytes = pdfm::decode_stream_bounded(map, qpdf_dl_generalized, kMaxCidToGidBytes);
        } catch (const std::exception&) {
            return;  // a map that cannot be read spells nothing
        }
        // Entries are big-endian byte pairs indexed by CID: bytes 01 02 at offset 6 make CID 3
        // glyph 258. The halving drops an odd last byte, which also keeps the read at 2 * i + 1
        // inside the buffer.
        f.cid_to_gid.resize(bytes.size() / 2);
        for (size_t i = 0; i < f.cid_to_gid.size(); ++i)
            f.cid_to_gid[i] = static_cast<uint16_t>(static_cast<unsigned char>(bytes[2 * i]) << 8 |
                                                    static_cast<unsigned char>(bytes[2 * i + 1]));
        f.cid_to_gid_identity = false;
    } else if (!map.isNull() && !(map.isName() && map.getName() == "/Identity")) {
        return;
    }
    f.cid_text_from_cmap = true;
}

// A number sets the current code and each following name takes the next one: [65 /B /C 200 /x]
// names code 65 B, 66 C and 200 x. Codes not mentioned keep the name the base encoding gave them.
// Names met while the code is outside 0..255 are ignored until another number brings it back.
void read_differences(QPDFObjectHandle diffs, GlyphNameArray& names)
{
    if (!diffs.isArray())
        return;
    int64_t code = 0;
    const int n = diffs.getArrayNItems();
    for (int i = 0; i < n; ++i) {
        QPDFObjectHandle item = diffs.getArrayItem(i);
        double v;
        if (number_of(item, v)) {
            // The clamp comes before the cast because converting a double that does not fit a
            // 64-bit integer is undefined behaviour.
            code = static_cast<int64_t>(std::trunc(std::max(-1e18, std::min(1e18, v))));
        } else if (item.isName() && code >= 0 && code <= 255) {
            names[code] = item.getName().substr(1);
            ++code;
        }
    }
}

uint16_t cmap_gid(const TrueTypeCmap& cmap, uint32_t code)
{
    // 0 stands for an absent code as well as for glyph 0, so callers can treat it as "not found"
    // and try their next source.
    auto it = cmap.gid_by_code.find(code);
    return it == cmap.gid_by_code.end() ? 0 : it->second;
}

// A glyph name of one to three letters and the code itself in decimal
// ("a65", "g97", "cid32" at codes 65, 97 and 32): names some writers give
// every glyph of a font.
bool names_its_code(std::string_view name, int code)
{
    size_t letters = 0;
    while (letters < name.size() && letters < 4 &&
           ((name[letters] >= 'a' && name[letters] <= 'z') || (name[letters] >= 'A' && name[letters] <= 'Z')))
        ++letters;
    // Letter counting stops at four, enough to reject longer prefixes. At most three digits may
    // follow, so the sum below stays under 1000 and cannot overflow. "a65" passes at code 65,
    // while "space" and a bare "A" do not.
    if (letters == 0 || letters > 3 || letters == name.size() || name.size() - letters > 3)
        return false;
    int v = 0;
    for (size_t i = letters; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        v = v * 10 + (name[i] - '0');
    }
    return v == code;
}

// Each one-byte code's text: its ToUnicode entry, else its glyph name, else
// (TrueType programs that are not symbolic) its glyph's character in the
// program's cmap; a code whose name spells nothing but is the code in
// decimal is read as its Latin-1 character, and so is any printable ASCII
// code of a Type 3 font (`own_codes`), whose glyph names are its own.
void fill_simple_texts(TextFont& f, bool symbolic, bool own_codes = false)
{
    for (int c = 0; c < 256; ++c) {
        std::string& text = f.texts[c];
        text.clear();
        // A mapping rejected by unusable_mapping falls through to the glyph name, as if ToUnicode
        // had no entry. The next branch assigns `text` inside its condition, so a name that spells
        // nothing leaves it empty and the cmap gets its turn.
        if (auto [found, mapped] = f.to_unicode.lookup(c); found && !unusable_mapping(mapped)) {
            text.assign(mapped);
        } else if (!f.glyph_names[c].empty() && !(text = text_for_glyph_name(f.glyph_names[c])).empty()) {
            // Spelled by its glyph name.
        } else if (f.gids[c] != 0 && f.cmap.ok && !symbolic && !f.cmap.symbol) {
            if (uint32_t v = f.cmap.unicode_for_gid(f.gids[c]))
                append_utf8(text, v);
        }
        const std::string& name = f.glyph_names[c];
        const bool printable = (c >= 0x20 && c < 0x7F) || c >= 0xA0;
        // This comes last so that a real spelling wins over the code itself. Requiring a glyph
        // name keeps codes the encoding leaves out without text.
        if (text.empty() && printable && !name.empty() &&
            (names_its_code(name, c) || (own_codes && c > 0x20 && c < 0x7F)))
            append_utf8(text, static_cast<uint32_t>(c));
        if (text.size() == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F))
            text.clear();
    }
}

// A Type 3 font's tables: glyph names from /Encoding (its differences over
// the named base, if any), texts as a simple font's, and /Widths in glyph
// space carried to thousandths of text space through /FontMatrix.
void build_type3(QPDFObjectHandle font, TextFont& f)
{
    QPDFObjectHandle enc = key_of(font, "/Encoding");
    if (enc.isName()) {
        fill_simple_encoding(enc.getName(), f.glyph_names);
    } else if (enc.isDictionary()) {
        QPDFObjectHandle be = key_of(enc, "/BaseEncoding");
        if (be.isName())
            fill_simple_encoding(be.getName(), f.glyph_names);
        read_differences(key_of(enc, "/Differences"), f.glyph_names);
    }
    // The glyph names have to be complete by now, since the texts are derived from them.
    // build_text_font fills to_unicode before calling this function for the same reason.
    fill_simple_texts(f, false, true);

    // `a` scales advances and `d` scales heights; each keeps 0.001 when its matrix entry is
    // missing or not a number. With both at 0.01, a width of 60 becomes 60 * 0.01 * 1000 = 600,
    // and a box from -20 to 80 gives a height of 100 * 0.01 = 1.
    double a = 0.001, d = 0.001;
    QPDFObjectHandle fm = key_of(font, "/FontMatrix");
    if (fm.isArray() && fm.getArrayNItems() == 6) {
        double v;
        if (number_of(fm.getArrayItem(0), v))
            a = v;
        if (number_of(fm.getArrayItem(3), v))
            d = v;
    }
    // The glyphs' height in text space per unit of font size: the bounding
    // box's height through the matrix (1 when the box says nothing).
    QPDFObjectHandle bbox = key_of(font, "/FontBBox");
    double y0 = 0, y1 = 0;
    if (bbox.isArray() && bbox.getArrayNItems() == 4 && number_of(bbox.getArrayItem(1), y0) &&
        number_of(bbox.getArrayItem(3), y1)) {
        const double height = std::fabs((y1 - y0) * d);
        // An all-zero box gives height 0 and lands outside this range, so size_scale keeps its
        // default of 1 and sizes do not collapse to nothing.
        if (height >= 0.05 && height <= 20)
            f.size_scale = height;
    }
    QPDFObjectHandle first_char = key_of(font, "/FirstChar");
    QPDFObjectHandle widths = key_of(font, "/Widths");
    f.has_widths = first_char.isInteger() && widths.isArray();
    // Replaces the -1 set by the constructor: no width provider is asked for a Type 3 font, so a
    // code without a width advances by 0.
    f.widths.fill(0);
    if (!f.has_widths)
        return;
    const int64_t first = first_char.getIntValue();
    const int n = widths.getArrayNItems();
    // Leaves when no array entry can fall on a code in 0..255. A negative /FirstChar is still
    // usable if the array reaches code 0: with -2 and five widths, the last three belong to codes
    // 0, 1 and 2. The check also keeps first + i from overflowing.
    if (first > 255 || first <= -static_cast<int64_t>(n))
        return;
    for (int i = 0; i < n; ++i) {
        const int64_t code = first + i;
        if (code > 255)
            break;
        double w;
        // The absolute value keeps the advance positive under a mirroring matrix. The product is
        // tested too, because two finite factors can still multiply to infinity.
        if (code >= 0 && number_of(widths.getArrayItem(i), w) && std::isfinite(w * a * 1000))
            f.widths[code] = std::fabs(w * a * 1000);
    }
}

void build_simple(QPDFObjectHandle font, QPDFObjectHandle descriptor, TextFont& f)
{
    // Glyph names: the base encoding, then /Encoding.
    std::string base = "/StandardEncoding";
    // Only a font without its own program starts from the encoding suggested by its name.
    if (!f.has_program)
        if (std::optional<std::string> builtin = builtin_encoding_for(f.basefont))
            base = *builtin;
    fill_simple_encoding(base, f.glyph_names);
    QPDFObjectHandle enc = key_of(font, "/Encoding");
    // An embedded Type 1 or CFF program's own encoding is the base when the
    // font names none (no /Encoding, or differences without a
    // /BaseEncoding): the symbol fonts of TeX place their glyphs there.
    // Codes it leaves out keep their standard names.
    const bool names_base = enc.isName() || (enc.isDictionary() && key_of(enc, "/BaseEncoding").isName());
    if (!names_base && f.program_decoded && !f.cff.cid_keyed && !f.cff.gid_by_code.empty()) {
        // Inverts name -> glyph so that the program's code -> glyph table can be turned into code
        // -> name. Where several names share a glyph the first one met is kept. The pointers refer
        // into f.cff.gid_by_name, which must not change while this map is in use.
        std::unordered_map<uint16_t, const std::string*> name_of_gid;
        for (const auto& [name, gid] : f.cff.gid_by_name)
            name_of_gid.emplace(gid, &name);
        for (const auto& [code, gid] : f.cff.gid_by_code)
            if (code < 256)
                if (auto it = name_of_gid.find(gid); it != name_of_gid.end())
                    f.glyph_names[code] = *it->second;
    }
    // Applied after the program's own encoding so that what the font dictionary says overrides it,
    // with /Differences last of all.
    if (enc.isName()) {
        fill_simple_encoding(enc.getName(), f.glyph_names);
    } else if (enc.isDictionary()) {
        QPDFObjectHandle be = key_of(enc, "/BaseEncoding");
        if (be.isName())
            fill_simple_encoding(be.getName(), f.glyph_names);
        read_differences(key_of(enc, "/Differences"), f.glyph_names);
    }

    // Symbolic for glyph lookup.
    bool symbolic = false;
    QPDFObjectHandle flags = key_of(descriptor, "/Flags");
    if (f.cmap.ok && flags.isInteger()) {
        const int64_t bits = flags.getIntValue() & 0xFF;
        // Bit value 4 is the Symbolic flag and 32 the Nonsymbolic one. Flags of 4 count as
        // symbolic; 36, with both set, does not.
        symbolic = (bits & 4) != 0 && (bits & 32) == 0;
    }

    // Glyph ids.
    for (int c = 0; c < 256; ++c) {
        const std::string& name = f.glyph_names[c];
        uint16_t gid = 0;
        // Sources are tried from most to least specific, and glyph 0 means "keep looking": the CFF
        // name, the CFF code, then the TrueType cmap. For a TrueType program the CFF tables are
        // empty and the first two steps find nothing.
        if (!name.empty() && !f.cff.gid_by_name.empty()) {
            auto it = f.cff.gid_by_name.find(name);
            if (it != f.cff.gid_by_name.end())
                gid = it->second;
        }
        if (gid == 0) {
            auto it = f.cff.gid_by_code.find(static_cast<uint16_t>(c));
            if (it != f.cff.gid_by_code.end())
                gid = it->second;
        }
        // Symbol fonts commonly place their glyphs at 0xF000 plus the code, so code 65 is looked
        // up at 0xF041 and then at 65. For a symbolic font this precedes the Unicode lookup by
        // name, since its standard glyph names may not describe what the program draws.
        if (gid == 0 && symbolic) {
            gid = cmap_gid(f.cmap, 0xF000 + c);
            if (gid == 0)
                gid = cmap_gid(f.cmap, c);
        }
        if (gid == 0 && !name.empty() && f.cmap.ok)
            if (uint32_t u = unicode_for_glyph_name(name))
                gid = cmap_gid(f.cmap, u);
        // Last resort, also for fonts not flagged symbolic: the code is tried directly once
        // neither its name nor its character led to a glyph.
        if (gid == 0 && f.cmap.ok) {
            gid = cmap_gid(f.cmap, 0xF000 + c);
            if (gid == 0)
                gid = cmap_gid(f.cmap, c);
        }
        f.gids[c] = gid;
    }

    // Needs the glyph ids from the loop above, because a code without a usable name is spelled by
    // looking its glyph up backwards in the cmap.
    fill_simple_texts(f, symbolic);

    // Widths.
    QPDFObjectHandle first_char = key_of(font, "/FirstChar");
    QPDFObjectHandle widths = key_of(font, "/Widths");
    f.has_widths = first_char.isInteger() && widths.isArray();
    double missing;
    // A negative value marks a width still to be found further down. With a /Widths array, codes
    // outside it get 0 unless /MissingWidth says otherwise, and 0 counts as given, so the provider
    // is not asked for them.
    const double fallback = number_of(key_of(descriptor, "/MissingWidth"), missing) ? missing
                            : f.has_widths                                          ? 0.0
                                                                                    : -1.0;
    f.widths.fill(fallback);
    if (f.has_widths) {
        const int64_t first = first_char.getIntValue();
        const int n = widths.getArrayNItems();
        if (first <= 255 && first > -static_cast<int64_t>(n))
            for (int i = 0; i < n; ++i) {
                const int64_t code = first + i;
                if (code > 255)
                    break;
                double w;
                if (code >= 0 && number_of(widths.getArrayItem(i), w))
                    f.widths[code] = w;
            }
    }

    // Encoder, first pass: the lowest code with a glyph and a width.
    auto encode = [&](bool need_gid) {
        for (int c = 0; c < 256; ++c) {
            const int64_t u = single_code_point(f.texts[c]);
            if (u < 0 || (need_gid && f.gids[c] == 0) || !(f.widths[c] > 0))
                continue;
            // emplace keeps the first entry, so the lowest code wins when several spell the same
            // character, and a second pass adds only characters not yet present.
            f.code_for_unicode.emplace(static_cast<uint32_t>(u), c);
        }
    };
    // Runs before the missing widths are filled in, so a character is first tied to a code whose
    // width the font itself gives.
    encode(true);

    // Widths the font does not give: the width provider, then the
    // standard-14 tables.
    const int16_t* std14 = pdfm::standard14_widths(f.basefont);
    WidthProvider provider;
    bool provider_read = false;
    for (int c = 0; c < 256; ++c) {
        if (f.widths[c] >= 0)
            continue;
        const int64_t u = single_code_point(f.texts[c]);
        if (u < 0)
            continue;
        // The provider is fetched at the first code that needs it, so a font that gives all its
        // widths never asks for one.
        if (!provider_read) {
            provider = width_provider();
            provider_read = true;
        }
        double w = provider ? provider(f.basefont, static_cast<uint32_t>(u)) : -1;
        if (w < 0) {
            w = 0;
            // The table starts at code point 32, so "A" (65) is entry 33. Values below 1 count as
            // absent, and the code then keeps its negative width, which also keeps it out of the
            // encoder.
            if (std14 && u >= 32 && u <= 255 && std14[u - 32] >= 1)
                w = std14[u - 32];
        }
        if (w > 0)
            f.widths[c] = w;
    }

    // Without a program every glyph id is 0, so the first pass stored nothing. This pass drops the
    // glyph requirement and uses the widths just filled in, which lets a standard-14 font that is
    // not embedded still encode text.
    if (!f.vertical && !f.program_decoded && !f.has_program && std14) {
        f.std14_metrics = true;
        encode(false);
    }
}

}  // namespace

TextFontRef build_text_font(QPDFObjectHandle font, const pdff::CachedFontData* program, pdfm::Doc* doc)
{
    // Created outside the try so that an exception midway still returns the fields read up to that
    // point.
    auto f = std::make_shared<TextFont>();
    try {
        if (!font.isDictionary())
            return f;
        if (font.isIndirect())
            f->font_key = std::to_string(font.getObjectID()) + "_" + std::to_string(font.getGeneration());
        const std::string subtype = name_of(key_of(font, "/Subtype"));
        const std::string basefont = name_of(key_of(font, "/BaseFont"));
        // The empty case is kept apart because substr(1) on an empty string throws, which would
        // end the build before the subtype is looked at.
        f->basefont = basefont.empty() ? basefont : basefont.substr(1);
        if (subtype == "/Type3") {
            f->kind = FontKind::type3;
            QPDFObjectHandle tu = key_of(font, "/ToUnicode");
            if (tu.isStream()) {
                try {
                    f->to_unicode = parse_to_unicode(to_unicode_bytes(tu, doc));
                } catch (const std::exception&) {
                    f->to_unicode = ToUnicodeMap();
                }
            }
            build_type3(font, *f);
            return f;
        }
        // For a Type 0 font `d` becomes the descendant, which holds the descriptor, widths,
        // /CIDToGIDMap and /CIDSystemInfo, while /Encoding and /ToUnicode stay with the outer
        // font. For a simple font both are the same dictionary.
        QPDFObjectHandle d = font;
        if (subtype == "/Type0") {
            f->kind = FontKind::type0;
            QPDFObjectHandle desc = key_of(font, "/DescendantFonts");
            if (desc.isArray() && desc.getArrayNItems() >= 1)
                d = desc.getArrayItem(0);
            QPDFObjectHandle enc = key_of(font, "/Encoding");
            if (enc.isName()) {
                const std::string e = enc.getName();
                f->identity = e == "/Identity-H" || e == "/Identity-V";
                f->vertical = e.size() > 2 && e.compare(e.size() - 2, 2, "-V") == 0;
                // "/UniJIS-UCS2-H" matches here and gets no code_map, whereas a name such as
                // "/90ms-RKSJ-H" is looked up as a predefined CMap.
                f->unicode_codes = e.rfind("/Uni", 0) == 0 &&
                                   (e.find("-UCS2-") != std::string::npos || e.find("-UTF16-") != std::string::npos);
                if (!f->identity && !f->unicode_codes)
                    f->code_map = pdff::predefined_cmap(e.substr(1));
            } else if (enc.isStream()) {
                f->code_map = pdfi::detail::parse_cmap_stream(enc, 0);
                if (f->code_map) {
                    f->vertical = f->code_map->vertical;
                    // An embedded CMap marked as identity counts as such only when it has no
                    // entries of its own; otherwise those would be bypassed.
                    f->identity = f->code_map->identity && f->code_map->ranges.empty() && f->code_map->spaces.empty();
                }
            }
        } else if (subtype == "/Type1" || subtype == "/MMType1" || subtype == "/TrueType" || subtype == "/OpenType") {
            // OpenType: a subtype some writers give a simple font whose
            // program is OpenType; it is read as TrueType.
            f->kind = FontKind::simple;
        }

        QPDFObjectHandle descriptor = key_of(d, "/FontDescriptor");
        const pdff::FaceClass face = pdff::classify_font_face(f->basefont, descriptor);
        f->weight = face.weight;
        f->italic = face.italic;

        // Declared outside the branch because `program` may point at it for the rest of the build.
        pdff::CachedFontData loaded;
        if (!program) {
            loaded = pdff::read_embedded_program(descriptor, true);
            program = &loaded;
        }
        const std::vector<uint8_t>& bytes = program->bytes;
        f->has_program = f->program_usable = !bytes.empty();
        if (!bytes.empty()) {
            if (program->bare_cff) {
                f->cff = read_cff_encoding(bytes.data(), bytes.size());
                f->program_decoded = f->cff.ok;
            } else if (program->type1) {
                // A Type 1 program is used through the CFF data its loader provides, so the same
                // name and code tables serve both formats. If that fails, program_usable is
                // withdrawn although has_program stays true.
                std::shared_ptr<const pdft1::Type1Font> t1 = pdff::load_type1_program(bytes);
                if (t1 && t1->ok && !t1->cff.empty()) {
                    f->cff = read_cff_encoding(t1->cff.data(), t1->cff.size());
                    f->program_decoded = f->cff.ok;
                }
                f->program_usable = f->program_decoded;
            } else if (program->key == "/FontFile2" || program->key == "/FontFile3") {
                f->cmap = read_truetype_cmap(bytes.data(), bytes.size(), CmapPriority::text);
                f->program_decoded = f->cmap.ok;
                f->cmap.unicode_for_gid(0);  // fills the reverse map before the decoder is shared
            }
        }

        QPDFObjectHandle tu = key_of(font, "/ToUnicode");
        if (tu.isStream()) {
            try {
                f->to_unicode = parse_to_unicode(to_unicode_bytes(tu, doc));
            } catch (const std::exception&) {
                f->to_unicode = ToUnicodeMap();
            }
        }

        if (f->kind == FontKind::type0) {
            read_cid_widths(d, *f);
            // A CFF program in an OpenType wrapper brings a cmap as well;
            // its glyphs are numbered by CID unless /CIDToGIDMap says otherwise.
            if (f->cmap.ok && !f->cmap.symbol &&
                (name_of(key_of(d, "/Subtype")) == "/CIDFontType2" || (!f->cff.cid_keyed && program->key == "/FontFile3")))
                read_cid_to_gid(key_of(d, "/CIDToGIDMap"), *f);
            // A /ToUnicode given as a name is not a stream and was skipped above; here an Identity
            // name marks the CIDs as Unicode.
            const std::string tu_name = name_of(tu);
            QPDFObjectHandle info = key_of(d, "/CIDSystemInfo");
            // Text strings: some writers store them as UTF-16 with a byte order mark.
            QPDFObjectHandle registry = key_of(info, "/Registry"), ordering = key_of(info, "/Ordering");
            const std::string order = registry.isString() && registry.getUTF8Value() == "Adobe" && ordering.isString()
                                          ? ordering.getUTF8Value()
                                          : std::string();
            // Ordering "Identity" is trusted as Unicode only without a program, since with one the
            // CIDs may merely number its glyphs. The collection map is then fetched just for fonts
            // that neither this nor unicode_codes covers.
            f->cid_is_unicode = tu_name == "/Identity-H" || tu_name == "/Identity-V" || order == "UCS" ||
                                (order == "Identity" && !f->has_program);
            if (!f->cid_is_unicode && !f->unicode_codes)
                f->collection_text = pdff::collection_to_unicode(order);
            return f;
        }
        if (f->kind != FontKind::simple)
            return f;
        build_simple(font, descriptor, *f);
    } catch (const std::exception&) {
        // What was read stays; a decoder is always returned.
    }
    return f;
}

bool unusable_mapping(std::string_view text)
{
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, in which case bytes from 0x80 up would compare as negative and
        // pass for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F && c < 0x80)
            return false;
        // White space a writer chose (a tab for the space glyph, as Qt's
        // PDF writer maps it) is text, not damage.
        if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            return false;
        if (c >= 0x80) {
            // Only the three UTF-8 bytes of U+FFFD are skipped; any other non-ASCII byte makes the
            // mapping usable. A control character followed by "A" is usable as well, because one
            // readable character is enough.
            if (text.compare(i, 3, "\xEF\xBF\xBD") == 0) {
                i += 2;
                continue;
            }
            return false;
        }
    }
    return true;
}

std::string unmapped_cid_text(const TextFont& font, uint32_t cid)
{
    std::string text;
    if (font.cid_text_from_cmap) {
        const uint32_t gid = font.cid_to_gid_identity ? cid : cid < font.cid_to_gid.size() ? font.cid_to_gid[cid] : 0;
        // The upper bound matters for an identity map, where the glyph id is the CID itself:
        // 0x10041 would otherwise be cut to 0x41 and spell the wrong glyph. A glyph the cmap has
        // no character for falls through to the sources below.
        if (gid != 0 && gid <= 0xFFFF)
            if (const uint32_t u = font.cmap.unicode_for_gid(static_cast<uint16_t>(gid))) {
                append_utf8(text, u);
                return text;
            }
    }
    if (font.cid_is_unicode && cid >= 0x20 && !(cid >= 0x7F && cid < 0xA0) && !(cid >= 0xD800 && cid <= 0xDFFF))
        append_utf8(text, cid);
    else if (font.collection_text)
        if (auto [found, mapped] = font.collection_text->lookup(cid); found && !unusable_mapping(mapped))
            text.assign(mapped);
    return text;
}

TextFontRef text_font_for(QPDFObjectHandle font)
{
    return build_text_font(font, nullptr, nullptr);
}

TextFontRef page_text_font(pdfm::Doc& doc, QPDFObjectHandle font, bool* hit)
{
    // Object numbers are unique only within one file, so a font owned by another QPDF could
    // collide with a cached entry. Direct fonts have no number to serve as a key.
    const bool cacheable = font.isIndirect() && doc.qpdf && font.getOwningQPDF() == doc.qpdf.get();
    if (!cacheable) {
        if (hit)
            *hit = false;
        return build_text_font(font, nullptr, &doc);
    }
    auto& map = pdff::document_font_cache(doc).text_fonts;
    const QPDFObjGen og = font.getObjGen();
    if (auto it = map.find(og); it != map.end()) {
        if (hit)
            *hit = true;
        return it->second;
    }
    if (hit)
        *hit = false;
    // The program is read for the decoder: the renderer's entry may have
    // released its bytes once its typefaces were made.
    const pdff::CachedFontData program = pdff::load_font_data(font, true);
    TextFontRef built = build_text_font(font, &program, &doc);
    // A decoder whose build stopped partway is kept too, since build_text_font returns it
    // normally; later calls get the same object and do not retry.
    map.emplace(og, built);
    return built;
}

}  // namespace pdft
