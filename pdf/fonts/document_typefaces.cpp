/*
 * Gives the text engine a typeface for the embedded fonts on a document's live pages, under family
 * names that begin with the document's token. The registration walk takes a cached program per
 * font, builds its typeface on first need and keeps the result in that cache entry, so later pages
 * and later calls reuse it. The helpers above the walk supply what the typeface is built from: a
 * base name and, for some composite fonts, a Unicode to glyph map. Removal works on the token
 * prefix alone and needs no record of what was registered.
 */
#include "pdf/fonts/document_typefaces.h"

#include <exception>
#include <map>
#include <set>

#include "gfx/font_manager.h"
#include "pdf/core/doc.h"
#include "pdf/render/font_census.h"
#include "platform/tolvendi/code_point.h"

namespace pdfm {

namespace {

// Gives an empty string for a missing entry or one of another type, so callers can compare the
// result directly and a malformed font simply matches nothing.
std::string name_of(QPDFObjectHandle o) { return o.isName() ? o.getName() : std::string(); }

// The BaseFont the typeface is made under: the descendant's for a Type 0
// font, else the font's own; slash and subset tag removed.
std::string typeface_base_name(QPDFObjectHandle font)
{
    std::string base;
    if (name_of(font.getKey("/Subtype")) == "/Type0")
        base = name_of(pdff::descendant_font(font).getKey("/BaseFont"));
    // Also reached for a Type 0 font whose descendant has no name under /BaseFont.
    if (base.empty())
        base = name_of(font.getKey("/BaseFont"));
    if (!base.empty() && base[0] == '/')
        base.erase(0, 1);
    return strip_subset_tag(base);
}

// The CID -> glyph array of a CIDFontType2 descendant: a stream's big-endian
// 16-bit glyph ids; /Identity or no entry give the identity (empty array).
// False when the entry is anything else or the stream does not decode.
bool cid_to_gid_of(QPDFObjectHandle descendant, std::vector<uint16_t>& out)
{
    QPDFObjectHandle m = descendant.getKey("/CIDToGIDMap");
    if (m.isNull() || (m.isName() && m.getName() == "/Identity"))
        return true;
    if (!m.isStream())
        return false;
    try {
        const std::string bytes = decode_stream_bounded(m, qpdf_dl_generalized, 1u << 20);
        out.reserve(bytes.size() / 2);
        // The bytes go through uint8_t because a plain char may be signed and would smear its sign
        // over the high byte. Bytes 0x01 0x2C give glyph 300; an odd last byte is dropped.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<uint16_t>((static_cast<uint8_t>(bytes[i]) << 8) |
                                                static_cast<uint8_t>(bytes[i + 1])));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The Unicode map a font's typeface is given (empty: its own character map
// serves) and whether the typeface must map the codes to these very glyphs.
pdff::CodeMap unicode_map_of(QPDFObjectHandle font, bool* check)
{
    // Each early return hands back this map still empty, which the caller passes on as a null map
    // pointer.
    pdff::CodeMap map;
    *check = false;
    // Bare CFF programs and symbolic TrueType fonts map through the text
    // decoder's codes; that decoder belongs to the text layer, so they keep
    // their own character maps until it is in.
    if (name_of(font.getKey("/Subtype")) != "/Type0")
        return map;
    const std::string encoding = name_of(font.getKey("/Encoding"));
    // Under the two Identity encodings a two-byte code is the CID itself, so the codes of
    // /ToUnicode can be used as CIDs. With another CMap they could not.
    if (encoding != "/Identity-H" && encoding != "/Identity-V")
        return map;
    QPDFObjectHandle descendant = pdff::descendant_font(font);
    if (!descendant.isDictionary() || name_of(descendant.getKey("/Subtype")) != "/CIDFontType2")
        return map;
    std::vector<uint16_t> cid_to_gid;
    if (!cid_to_gid_of(descendant, cid_to_gid))
        return map;
    QPDFObjectHandle to_unicode = font.getKey("/ToUnicode");
    if (!to_unicode.isStream())
        return map;
    if (std::optional<ToUnicodeEntries> entries = read_to_unicode_entries(to_unicode))
        map_cid_unicode(*entries, cid_to_gid, map);
    return map;
}

}  // namespace

std::string document_family_name(const std::string& token, const std::string& name)
{
    return "pdf:" + token + "/" + name;
}

uint32_t decode_single_utf8(std::string_view s)
{
    // The length test rejects trailing characters: the two bytes of U+00E9 are one step of length
    // 2 and pass, while "fi" steps by 1 of 2 and gives 0.
    const tolvendi::Utf8Step step = tolvendi::next_utf8(s);
    return step.valid && step.length == s.size() ? uint32_t(step.code_point) : 0;
}

void map_cid_unicode(const ToUnicodeEntries& to_unicode, const std::vector<uint16_t>& cid_to_gid,
                     pdff::CodeMap& map)
{
    auto add = [&](uint32_t cid, const std::string& text) {
        const uint32_t cp = decode_single_utf8(text);
        // The lower bound also catches the 0 that stands for an unusable text.
        if (cp < 1 || cp > 0xFFFF)
            return;
        uint32_t glyph = 0;
        if (cid_to_gid.empty()) {
            if (cid >= 0x10000)
                return;
            glyph = cid;
        } else {
            // With the array {0, 5, 9}, CID 2 with text "A" maps 0x41 to glyph 9, and CID 3 lies
            // past the end and maps nothing.
            if (cid >= cid_to_gid.size())
                return;
            glyph = cid_to_gid[cid];
        }
        if (glyph != 0)
            map.emplace(cp, static_cast<uint16_t>(glyph));
    };
    // Singles go first because emplace keeps an existing entry: a code point given by both lists
    // takes its glyph from the single mapping.
    for (const auto& [cid, text] : to_unicode.singles)
        add(cid, text);
    for (const auto& [cid, text] : to_unicode.ranges)
        add(cid, text);
}

std::optional<ToUnicodeEntries> read_to_unicode_entries(QPDFObjectHandle) { return std::nullopt; }

int32_t register_document_typefaces(Doc& doc, int token, const TypefaceRegistrar& registrar)
{
    if (!doc.is_open() || !registrar)
        return 0;
    const gfx::FontManager& manager = gfx::FontManager::Default();
    const std::string t = std::to_string(token);
    // Both sets live for one call, so a second call registers the families again, though from
    // typefaces already cached.
    std::set<std::string> names;
    std::set<QPDFObjGen> objects;
    int32_t registered = 0;
    for (const PageRow& row : doc.rows) {
        if (row.deleted)
            continue;
        for (const auto& [slashed, entry] : row.names.font) {
            const std::string name = !slashed.empty() && slashed[0] == '/' ? slashed.substr(1) : slashed;
            try {
                QPDFObjectHandle font = entry.object;
                if (!font.isDictionary())
                    continue;
                const bool indirect = font.isIndirect();
                // An indirect font whose resource name is taken still needs its "#" family. If F1
                // is object 12 on one page and object 30 on the next, the walk registers "#12_0",
                // "F1" and then only "#30_0", three names in all. A direct font has nothing left
                // to register once its name is taken.
                if (names.count(name) && (!indirect || objects.count(font.getObjGen())))
                    continue;
                std::shared_ptr<pdff::CachedFontProgram> program = pdff::font_entry_for(doc, font);
                if (!program->inventory_done) {
                    gfx::TypefaceRef made;
                    if (program->data && program->data->found && program->data->loaded) {
                        pdff::prepare_draw_typeface(*program, font, &manager);
                        bool check = false;
                        const pdff::CodeMap map = unicode_map_of(font, &check);
                        made = pdff::make_typeface(*program->data, &manager, typeface_base_name(font), nullptr,
                                                   map.empty() ? nullptr : &map, check, nullptr,
                                                   &program->direct_typeface);
                    }
                    program->inventory_typeface = made;
                    // Set even when no typeface came out, so a font that cannot give one is not
                    // tried again on each page. An exception before this point leaves it unset.
                    program->inventory_done = true;
                    // Comes last because make_typeface above still reads the program's data.
                    pdff::release_program_bytes(*program);
                }
                const gfx::TypefaceRef& typeface = program->inventory_typeface;
                // Leaves the name unclaimed, so a later font with the same resource name can still
                // take it.
                if (!typeface)
                    continue;
                if (indirect && objects.insert(font.getObjGen()).second) {
                    const QPDFObjGen id = font.getObjGen();
                    registrar(document_family_name(t, "#" + std::to_string(id.getObj()) + "_" +
                                                          std::to_string(id.getGen())),
                              typeface);
                    ++registered;
                }
                if (names.insert(name).second) {
                    registrar(document_family_name(t, name), typeface);
                    ++registered;
                }
            } catch (const std::exception&) {
            }
        }
    }
    return registered;
}

size_t unregister_document_typefaces(int token, const TypefaceRemover& remover)
{
    // The closing slash keeps tokens apart: "pdf:1/" is no prefix of "pdf:12/F1".
    return remover ? remover("pdf:" + std::to_string(token) + "/") : 0;
}

}  // namespace pdfm
