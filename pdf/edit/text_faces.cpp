/*
 * Finds or creates the font that an edit writes page text with. find_page_font searches the fonts
 * the page already has, while mint_standard_font and embed_face_font create new ones. Both
 * creators build a live QPDF object first, read it back through the text font reader, and then
 * mint the object texts and append the changes. A refusal fills `result` and returns before
 * `changes` or `out` is touched, so a caller can drop a failed attempt without undoing entries in
 * either.
 */
#include "pdf/edit/text_faces.h"

#include <cstdio>
#include <exception>

#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/edit/page.h"
#include "pdf/edit/resources.h"
#include "pdf/edit/text_bytes.h"
#include "pdf/text/text_font.h"

namespace pdfw {

namespace {

bool contains(const std::string& s, const char* part)
{
    return s.find(part) != std::string::npos;
}

// Enters a minted font under a fresh "/VX_F" name of the row.
std::string add_font_resource(pdfm::Doc& doc, int32_t row, QPDFObjectHandle live, int32_t font_row,
                              std::vector<pdfm::Change>& changes)
{
    const std::string name = mint_resource_name(doc.rows[static_cast<size_t>(row)].names.font, "/VX_F");
    changes.push_back(add_resource_change(doc, row, pdfm::res_font, name, live, live.getObjGen(), false, font_row));
    return name;
}

// `text` with the reference to object `number` written as null.
std::string unreferenced(std::string text, int32_t number)
{
    // The leading blank keeps object 12 from matching inside " 112 0 R". Only the first match is
    // replaced, and a text without the reference comes back unchanged. The reference has to go
    // because embed_face_font parses the text without a QPDF that could resolve it; the real
    // object is put under its key afterwards.
    const std::string ref = " " + std::to_string(number) + " 0 R";
    const size_t at = text.find(ref);
    if (at != std::string::npos)
        text.replace(at, ref.size(), " null");
    return text;
}

}  // namespace

bool font_is_authorable(const pdft::TextFont& font)
{
    // The restriction to simple fonts is also what lets find_page_font store each character code
    // in a single byte.
    return font.kind == pdft::FontKind::simple && !font.vertical &&
           ((font.program_decoded && font.has_widths) || font.std14_metrics);
}

FaceTraits face_traits(const std::string& base_font)
{
    std::string name = !base_font.empty() && base_font[0] == '/' ? base_font.substr(1) : base_font;
    // The length test makes index 6 readable and guarantees that something remains after the tag:
    // "ABCDEF+Arial-BoldMT" becomes "Arial-BoldMT".
    if (name.size() >= 8 && name[6] == '+')
        name.erase(0, 7);
    FaceTraits t;
    // Styles are looked for in the whole name, before the family is cut off, and the tests are
    // case-sensitive.
    t.bold = contains(name, "Bold") || contains(name, "bold");
    t.italic = contains(name, "Italic") || contains(name, "Oblique") || contains(name, "-It");
    // The family ends at the first hyphen or comma, or at the end of the name when there is
    // neither. "TimesNewRoman,Bold" gives "TimesNewRoman", which the prefix test below maps to
    // Times; "Georgia-Bold" keeps "Georgia" and is not standard.
    const std::string part = name.substr(0, name.find_first_of("-,"));
    t.standard = true;
    if (part.starts_with("Helvetica") || part.starts_with("Arial"))
        t.family = "Helvetica";
    else if (part.starts_with("Times"))
        t.family = "Times";
    else if (part.starts_with("Courier"))
        t.family = "Courier";
    else {
        t.family = part;
        t.standard = false;
    }
    return t;
}

bool find_page_font(pdfm::Doc& doc, int32_t row, const std::vector<uint32_t>& code_points,
                    const std::string& exclude, const std::string& wanted, AuthoringFont& out, int32_t* score)
{
    // Starting below zero lets a font that scores 0 still qualify. A row out of range skips the
    // search, so it reports -1 and false.
    int32_t best = -1;
    if (row >= 0 && static_cast<size_t>(row) < doc.rows.size()) {
        const FaceTraits want = face_traits(wanted);
        // Copied: building a decoder may read the document.
        const pdfm::NameTable fonts = doc.rows[static_cast<size_t>(row)].names.font;
        for (const auto& [name, entry] : fonts) {
            if (name == exclude)
                continue;
            pdft::TextFontRef font = pdft::page_text_font(doc, entry.object);
            if (!font_is_authorable(*font))
                continue;
            std::string encoded;
            bool spelled = true;
            // One unmapped code point rules the font out. With no code points at all, every
            // authorable font passes with an empty encoding.
            for (const uint32_t cp : code_points) {
                const auto it = font->code_for_unicode.find(cp);
                if (it == font->code_for_unicode.end()) {
                    spelled = false;
                    break;
                }
                encoded += static_cast<char>(it->second);
            }
            if (!spelled)
                continue;
            int32_t s = 0;
            if (!wanted.empty()) {
                const FaceTraits have = face_traits(font->basefont);
                // The weights rank family above both styles together: for "Helvetica-Bold",
                // "Arial-BoldMT" scores 4+2+1 = 7 and "Times-Roman" scores 2, for the matching
                // lack of italic.
                s = (have.family == want.family ? 4 : 0) + (have.italic == want.italic ? 2 : 0) +
                    (have.bold == want.bold ? 1 : 0);
            }
            // The strict comparison keeps the earlier font on a tie. Name, decoder and encoded
            // text are replaced together, so they always describe the same font.
            if (s > best) {
                best = s;
                out.name = name;
                out.decoder = font;
                out.encoded = std::move(encoded);
            }
        }
    }
    if (score)
        *score = best;
    return best >= 0;
}

WbResult missing_glyph_refusal(uint32_t code_point, const std::string& context)
{
    char buf[16];
    // Four digits are the minimum, not the limit: U+0041, but U+1F600. The buffer has room for all
    // eight digits of a 32-bit value.
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(code_point));
    return refusal(WbKind::font_mint_unavailable,
                   std::string(buf) + " is in no usable /Font of the page (" + context +
                       "), and the standard-face mint cannot spell it either (CO-1241 mints a base-14 Helvetica "
                       "over WinAnsiEncoding; embedding a TrueType/CFF subset for text beyond cp1252 is future work)");
}

bool mint_standard_font(pdfm::Doc& doc, int32_t row, const Prepared& page, const std::vector<uint32_t>& code_points,
                        bool need_metrics, const std::string& context, const std::string& base_font,
                        AuthoringFont& out, std::vector<pdfm::Change>& changes, WbResult& result)
{
    (void)page;
    const std::string base = base_font.empty() ? "/Helvetica" : base_font;
    // This text is what gets minted, while the dictionary built below is what gets read back. Both
    // must describe the same font, so a key changed in one has to be changed in the other.
    const std::string text = "<< /Type /Font /Subtype /Type1 /BaseFont " + base + " /Encoding /WinAnsiEncoding >>";
    std::string encoded;
    // Encoding comes before any object is made, so a character outside WinAnsi is refused without
    // leaving anything behind. The refusal names the first such character.
    for (const uint32_t cp : code_points) {
        const int32_t b = winansi_byte(cp);
        if (b < 0) {
            result = missing_glyph_refusal(cp, context);
            return false;
        }
        encoded += static_cast<char>(b);
    }
    QPDFObjectHandle live;
    try {
        QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
        d.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
        d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
        d.replaceKey("/BaseFont", QPDFObjectHandle::newName(base));
        d.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
        // A live object takes the next number of the file's reading: the
        // open's answers come first.
        pdfm::Doc::finish_open(doc);
        live = doc.qpdf->makeIndirectObject(d);
    } catch (const std::exception& e) {
        result = refusal(WbKind::verify_failed, std::string("session font object failed: ") + e.what());
        return false;
    }
    pdft::TextFontRef font = pdft::text_font_for(live);
    // A base name for which the reader finds no standard metrics is refused here, before anything
    // is minted.
    if (!font->std14_metrics) {
        result = refusal(WbKind::verify_failed, "minted standard font did not read back as authorable");
        return false;
    }
    // encoded[i] belongs to code_points[i] because the loop above added exactly one byte per code
    // point. The cast keeps codes from 0x80 up from becoming negative indexes, and a negative
    // width marks a code without a metric.
    if (need_metrics)
        for (size_t i = 0; i < encoded.size(); ++i)
            if (font->widths[static_cast<unsigned char>(encoded[i])] < 0) {
                result = missing_glyph_refusal(code_points[i],
                                               "the standard tables carry no metric for it and the pen after the "
                                               "span must be compensated");
                return false;
            }
    // Minting waits until every check has passed. The activation is queued ahead of the resource
    // entry that refers to the same row.
    const int32_t font_row = pdfm::Doc::mint_object(doc, text, "", false);
    changes.push_back(activate_minted_change(font_row));
    out.name = add_font_resource(doc, row, live, font_row, changes);
    out.decoder = std::move(font);
    out.encoded = std::move(encoded);
    return true;
}

bool embed_face_font(pdfm::Doc& doc, int32_t row, const Prepared& page, const std::string& face_key,
                     FaceProgram& out, std::vector<pdfm::Change>& changes, WbResult& result)
{
    (void)page;
    // Filled locally and moved into `out` only at the end, so a refusal leaves the caller's value
    // alone.
    FaceProgram loaded;
    int32_t code = 0;
    std::string reason;
    if (!pdfm::embeddable_font_for_family(face_key, loaded.face, code, reason)) {
        result = refusal(WbKind::face_unavailable,
                         "'" + face_key + "' cannot be used for the page's own text \u2014 " + reason);
        return false;
    }
    loaded.name = loaded.face.baseFontName;
    // Refers into `loaded`, so it must not be used once `loaded` has been moved from.
    const pdfm::EmbeddedFont& f = loaded.face.font;

    // The next minted numbers: program N+1, descriptor N+2, font N+3.
    const int32_t n = doc.highest_source_object() + static_cast<int32_t>(doc.minted.size());
    // With 120 as the highest source object and two objects already minted, n is 122, and program,
    // descriptor and font are planned as 123, 124 and 125. The numbers are needed now because the
    // descriptor and font texts are written with references to them.
    std::string stream_dict, stream_data, descriptor_text, font_text;
    if (!pdfm::write_embedded_font_objects(f, loaded.face.baseFontName, n + 1, n + 2, stream_dict, stream_data,
                                           descriptor_text, font_text)) {
        result = refusal(WbKind::face_unavailable,
                         "'" + face_key + "' cannot be used for the page's own text \u2014 the font program was not "
                         "prepared for embedding");
        return false;
    }

    QPDFObjectHandle live;
    try {
        // The texts refer to the planned numbers; the live objects take
        // the places of those references.
        pdfm::Doc::finish_open(doc);
        QPDF* q = doc.qpdf.get();
        QPDFObjectHandle program = QPDFObjectHandle::newStream(q, stream_data);
        // The program's own key and the descriptor key chosen below must follow the same isCff
        // test: /FontFile3 takes a stream with an /OpenType subtype, /FontFile2 one whose /Length1
        // gives the size of the font data.
        if (f.isCff)
            program.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/OpenType"));
        else
            program.getDict().replaceKey("/Length1",
                                         QPDFObjectHandle::newInteger(static_cast<long long>(stream_data.size())));
        // The descriptor loses its reference to the program here, and the font loses its reference
        // to the descriptor two steps later; replaceKey then links the live objects in their
        // place.
        QPDFObjectHandle desc = QPDFObjectHandle::parse(unreferenced(descriptor_text, n + 1), "pdfw::face-desc");
        desc.replaceKey(f.isCff ? "/FontFile3" : "/FontFile2", program);
        QPDFObjectHandle font = QPDFObjectHandle::parse(unreferenced(font_text, n + 2), "pdfw::face-font");
        font.replaceKey("/FontDescriptor", q->makeIndirectObject(desc));
        live = q->makeIndirectObject(font);
    } catch (const std::exception& e) {
        result = refusal(WbKind::verify_failed, std::string("session font object failed: ") + e.what());
        return false;
    }
    // Read back while nothing is minted yet, so a face that fails here adds no minted rows.
    if (!font_is_authorable(*pdft::text_font_for(live))) {
        result = refusal(WbKind::verify_failed, "'" + face_key +
                                                    "' was embedded but did not read back as a font this page can "
                                                    "be written with");
        return false;
    }

    // The order is fixed by the plan: each call must receive the number that the other texts
    // already use for it.
    const int32_t program_row = pdfm::Doc::mint_object(doc, stream_dict, stream_data, true);
    const int32_t descriptor_row = pdfm::Doc::mint_object(doc, descriptor_text, "", false);
    const int32_t font_row = pdfm::Doc::mint_object(doc, font_text, "", false);
    // Only the program and descriptor numbers are written into other texts. The font is handed on
    // by its row, so its number needs no check.
    if (doc.minted_number(program_row) != n + 1 || doc.minted_number(descriptor_row) != n + 2) {
        result = refusal(WbKind::verify_failed, "minted font numbering drifted from the plan");
        return false;
    }
    changes.push_back(activate_minted_change(program_row));
    changes.push_back(activate_minted_change(descriptor_row));
    changes.push_back(activate_minted_change(font_row));
    // Replaces the base font name set earlier with the page resource name that the text will
    // select.
    loaded.name = add_font_resource(doc, row, live, font_row, changes);
    out = std::move(loaded);
    return true;
}

}  // namespace pdfw
