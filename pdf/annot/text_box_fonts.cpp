/*
 * Turns a family name into a usable face and supplies what a text box needs to write in it.
 * choose_face tries the standard faces by name, then an embedded program, and the ChosenFace it
 * fills drives the width measure, the glyph check and the font objects. Text has to pass through
 * encode_win_ansi first, because the measure and the glyph check take one-byte codes. The
 * character tables in encode_win_ansi and char_of_byte mirror each other and must be changed
 * together. The document is touched only in text_box_font_objects.
 */
#include "pdf/annot/text_box_fonts.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "platform/tolvendi/code_point.h"

namespace pdfm {

namespace {

// The values index the first dimension of kFaces, so both must keep the same order.
enum class Family { helvetica, times, courier };

struct Prefix {
    const char* text;
    Family family;
};

// The first match decides, so longer names stand before their own beginnings. With "times" ahead
// of "timesnewroman", Times New Roman would leave "newroman", which is no style word, and be
// rejected. Entries must be lower-case letters only, like the normalised name.
constexpr Prefix kPrefixes[] = {
    {"timesnewroman", Family::times}, {"couriernew", Family::courier}, {"helvetica", Family::helvetica},
    {"arial", Family::helvetica},     {"times", Family::times},       {"courier", Family::courier},
};

// Only bold, italic and oblique affect the style; the other words are accepted and dropped. Order
// does not matter, as the longest match is taken.
constexpr const char* kStyleWords[] = {"psmt",  "ps",    "mt",   "std",  "regular", "roman",
                                       "plain", "normal", "bold", "italic", "oblique"};

// Base font and resource name by family and style (regular, bold, italic,
// bold italic).
constexpr const char* kFaces[3][4][2] = {
    {{"Helvetica", "Helv"}, {"Helvetica-Bold", "HeBo"}, {"Helvetica-Oblique", "HeOb"},
     {"Helvetica-BoldOblique", "HeBO"}},
    {{"Times-Roman", "TiRo"}, {"Times-Bold", "TiBo"}, {"Times-Italic", "TiIt"}, {"Times-BoldItalic", "TiBI"}},
    {{"Courier", "Cour"}, {"Courier-Bold", "CoBo"}, {"Courier-Oblique", "CoOb"}, {"Courier-BoldOblique", "CoBO"}},
};

// Keeps only the letters, in lower case, then splits them into a family and style words.
// "Arial-BoldMT" becomes "arialboldmt", read as arial + bold + mt, and gives Helvetica-Bold. The
// face is written only on success.
bool standard_face(std::string_view family, ChosenFace& face)
{
    std::string norm;
    for (char ch : family)
        if (std::isalpha(static_cast<unsigned char>(ch)))
            norm.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    for (const Prefix& p : kPrefixes) {
        const size_t plen = std::strlen(p.text);
        if (norm.compare(0, plen, p.text) != 0)
            continue;
        std::string_view rest = std::string_view(norm).substr(plen);
        bool bold = false, italic = false;
        while (!rest.empty()) {
            size_t best = 0;
            const char* word = nullptr;
            for (const char* w : kStyleWords) {
                const size_t wl = std::strlen(w);
                if (wl > best && rest.substr(0, wl) == w) {
                    best = wl;
                    word = w;
                }
            }
            // One unknown word rejects the whole name, so "Arial Narrow" is not replaced by
            // Helvetica and choose_face goes on to look for a program to embed.
            if (!word)
                return false;
            bold = bold || std::strcmp(word, "bold") == 0;
            italic = italic || std::strcmp(word, "italic") == 0 || std::strcmp(word, "oblique") == 0;
            rest.remove_prefix(best);
        }
        // Gives the second index of kFaces: 0 regular, 1 bold, 2 italic, 3 both.
        const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
        face.embedded = 0;
        face.base_font = kFaces[static_cast<int>(p.family)][style][0];
        face.resource_name = kFaces[static_cast<int>(p.family)][style][1];
        return true;
    }
    return false;
}

// The Unicode character of a WinAnsi byte as the encoding maps it.
std::string char_of_byte(unsigned char b)
{
    // Bytes not listed below stand for the code point of the same value, which holds for 0x20 to
    // 0x7E and 0xA0 to 0xFF, the ranges encode_win_ansi passes through unchanged.
    uint32_t cp = b;
    switch (b) {
    case 0x96: cp = 0x2013; break;
    case 0x97: cp = 0x2014; break;
    case 0x91: cp = 0x2018; break;
    case 0x92: cp = 0x2019; break;
    case 0x93: cp = 0x201C; break;
    case 0x94: cp = 0x201D; break;
    case 0x95: cp = 0x2022; break;
    case 0x85: cp = 0x2026; break;
    case 0x80: cp = 0x20AC; break;
    case 0x99: cp = 0x2122; break;
    default: break;
    }
    return tolvendi::utf8_of(cp);
}

}  // namespace

bool choose_face(std::string_view family, ChosenFace& face, std::string& refusal)
{
    refusal.clear();
    if (family.empty()) {
        face.embedded = 0;
        face.base_font = "Helvetica";
        face.resource_name = "Helv";
        return true;
    }
    // Tried first, so a name such as Arial uses a standard face and never causes a program to be
    // embedded.
    if (standard_face(family, face))
        return true;
    const std::string name(family);
    EmbeddedFontResult loaded;
    int32_t code = 0;
    std::string message;
    if (embeddable_font_for_family(name, loaded, code, message)) {
        face.embedded = 1;
        face.base_font = loaded.baseFontName;
        face.resource_name = loaded.baseFontName;
        face.requested_family = name;
        face.font = std::move(loaded.font);
        return true;
    }
    // The code picks the wording. Only the last form has a text of its own for an empty message.
    if (code == embed_no_reader)
        refusal = "pdf: '" + name +
                  "' is not one of the built-in PDF fonts (Helvetica, Times, Courier and their bold/italic styles), "
                  "and " +
                  message;
    else if (code == embed_refused)
        refusal = "pdf: '" + name + "' cannot be embedded in this PDF — " + message;
    else
        refusal = "pdf: '" + name + "' cannot be used in a text box — " +
                  (message.empty() ? std::string("the system did not hand over a font program for that family")
                                   : message);
    return false;
}

// Runs the full choice and drops the face, so for a family that is not standard it costs as much
// as choose_face.
std::string text_box_font_refusal(std::string_view family)
{
    ChosenFace face;
    std::string refusal;
    if (choose_face(family, face, refusal))
        return {};
    if (refusal.compare(0, 5, "pdf: ") == 0)
        refusal.erase(0, 5);
    return refusal;
}

// The embedded measure is made from a pointer into `face`; prepare keeps that face in place for as
// long as it uses the measure.
WidthEm face_width_em(const ChosenFace& face)
{
    if (face.embedded)
        return width_em_for_face(&face.font, face.base_font);
    if (face.base_font == "Helvetica") {
        const int16_t* table = standard14_widths("Helvetica");
        // Captures the table pointer by value. Without a table each byte counts 556, so two
        // characters measure 1.112 em.
        return [table](const std::string& text) {
            double sum = 0;
            for (char ch : text) {
                const auto b = static_cast<unsigned char>(ch);
                sum += (table && b >= 32 && b <= 126) ? table[b - 32] : 556;
            }
            return sum / 1000;
        };
    }
    return width_em_for(face.base_font);
}

bool encode_win_ansi(std::string_view text, std::string& encoded, std::string& offending)
{
    encoded.clear();
    offending.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        const tolvendi::Utf8Step step = tolvendi::next_utf8(text.substr(pos), tolvendi::Utf8Forms::bits_only);
        if (!step.valid) {
            // What the lead byte announces, as far as the text goes.
            const auto b = static_cast<unsigned char>(text[pos]);
            // Sizes the piece shown in the refusal: 0xE2 announces 3 bytes, a stray 0x80 counts as
            // 1. substr stops at the end of the text, so a character cut off after two bytes
            // yields just those two.
            const size_t announced = b < 0xC0 || b > 0xF7 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            offending = std::string(text.substr(pos, announced));
            return false;
        }
        const size_t len = step.length;
        const uint32_t cp = step.code_point;
        int out = -1;
        // Other control characters, and 0x7F to 0x9F, match no case and are refused. A CR LF pair
        // comes out as two line feeds.
        if (cp == 0x09)
            out = 0x20;
        else if (cp == 0x0D || cp == 0x0A)
            out = 0x0A;
        else if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF))
            out = static_cast<int>(cp);
        else {
            switch (cp) {
            case 0x2013: out = 0x96; break;
            case 0x2014: out = 0x97; break;
            case 0x2018: out = 0x91; break;
            case 0x2019: out = 0x92; break;
            case 0x201C: out = 0x93; break;
            case 0x201D: out = 0x94; break;
            case 0x2022: out = 0x95; break;
            case 0x2026: out = 0x85; break;
            case 0x20AC: out = 0x80; break;
            case 0x2122: out = 0x99; break;
            default: break;
            }
        }
        // On failure `encoded` still holds what was converted so far, so it is meaningful only
        // after a true result.
        if (out < 0) {
            offending = std::string(text.substr(pos, len));
            return false;
        }
        // One byte goes out however many came in: the euro sign takes three bytes in UTF-8 and
        // becomes 0x80.
        encoded.push_back(static_cast<char>(out));
        pos += len;
    }
    return true;
}

bool check_face_glyphs(const ChosenFace& face, std::string_view encoded, std::string& offending)
{
    offending.clear();
    if (!face.embedded)
        return true;
    for (char ch : encoded) {
        const auto b = static_cast<unsigned char>(ch);
        // A line feed only breaks lines and is not drawn, so it needs no glyph.
        if (b == 0x0A)
            continue;
        // Glyph 0 is the font's "missing character" shape, so a code mapped to it counts as having
        // no glyph.
        auto it = face.font.codeToGlyph.find(b);
        if (it == face.font.codeToGlyph.end() || it->second == 0) {
            offending = char_of_byte(b);
            return false;
        }
    }
    return true;
}

int32_t text_box_font_objects(Doc& doc, const ChosenFace& face, Step& step)
{
    EmbeddedFontResult font;
    font.baseFontName = face.base_font;
    font.font = face.font;
    std::vector<int32_t> rows;
    const int32_t number = mint_embedded_font(doc, font, &rows);
    // Each newly minted row gets its own change. They are only recorded here, so the caller has to
    // commit the step for the font to take effect.
    for (int32_t row : rows) {
        Change c;
        c.kind = show_minted;
        c.minted_index = row;
        step.changes.push_back(c);
    }
    return number;
}

}  // namespace pdfm
