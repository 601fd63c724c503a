// The font a form field's default appearance (/DA) names: reading the name
// and size out of /DA, finding the font where a reader looks for it (the
// form's /DR, then each widget's normal appearance resources, then a
// standard face for the standard and conventional form font names), and
// what an appearance generator draws with: the Unicode-to-code map of a
// single-byte font, the codes' widths, ascent and descent, and the
// encoding, measuring and quoting of text in those codes.
//
// Pure functions of the document's objects and their arguments: nothing is
// cached, nothing throws out of them, nothing here refuses (the appearance
// generators turn the results into refusals).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/qpdf.h"
#include "pdf/forms/widget.h"

namespace pdfm {
class Doc;
}
namespace pdft {
struct TextFont;
}

namespace pdfform {

// What /DA says.
struct DaSpec {
    // A Tf with a name and a number as its last two operands was found.
    bool found = false;
    // The font resource name with its slash ("/Helv").
    std::string font;
    // 0 or less asks for automatic sizing.
    double size = 0;
};

// Where the /DA font was found.
struct DaFontRef {
    // A font dictionary was found (or made) and is not composite.
    bool found = false;
    QPDFObjectHandle font = QPDFObjectHandle::newNull();
    // /AcroForm /DR or a widget appearance's /Resources; null for a
    // standard face.
    QPDFObjectHandle resources = QPDFObjectHandle::newNull();
    // The /DA font name while no font is found; empty once one is.
    std::string missing;
    // The font found is /Type0 or /Type3.
    bool composite = false;
    // No resource holds the font; a standard face stands in.
    bool standard = false;
    // The /DA font name with its slash.
    std::string name;
    // The standard face's base font when `standard`, else empty.
    std::string face;
};

// Text widths and codes of a single-byte font.
struct FontCodes {
    // Null when the font cannot be read: every width then counts 500.
    std::shared_ptr<const pdft::TextFont> text_font;
    // Code point -> the lowest single-byte code that shows it.
    std::map<uint32_t, uint8_t> codes;
    // Thousandths of the text size; the defaults stay unless the font's
    // descriptor gives a sensible pair.
    double ascent = 718;
    double descent = -207;
};

struct StandardFaceName {
    const char* name;
    const char* face;
};
// The /DA names (without slash) that fall back to a standard face, in
// lookup order; exact byte comparison.
extern const StandardFaceName standard_face_names[28];

DaSpec parse_da(std::string_view da);

// Never throws; a widget whose lookup throws is passed over.
DaFontRef resolve_da_font(pdfm::Doc& doc, QPDFObjectHandle acroform, std::string_view da,
                          const std::vector<Widget>& widgets);

// /Subtype is the name /Type0 or /Type3.
bool is_composite_font(QPDFObjectHandle font);

// The text of a Type1 font dictionary for a standard face (WinAnsi except
// for Symbol and ZapfDingbats).
std::string standard_font_dict(std::string_view face);

// Fills `out` from a font dictionary; false (and an empty map) when no text
// font can be built from it. `out`'s ascent and descent hold the defaults.
bool load_font_codes(QPDFObjectHandle font, FontCodes& out);

// Decodes one UTF-8 sequence at `pos`: its length 1 to 4, or 0 when it is
// malformed or runs past the end (overlong forms and surrogates pass).
size_t utf8_decode(std::string_view text, size_t pos, uint32_t& code_point);

// One code per shown character; CR and LF kept as they are; characters the
// font cannot show and malformed bytes are dropped and counted.
std::string encode_text(std::string_view value, const FontCodes& codes, int64_t& dropped);

// Sum of the codes' widths in thousandths of the text size (500 for a code
// without a width).
double text_width(std::string_view encoded, const FontCodes& codes);

// The PDF literal string "(...)" of encoded text, for Tj.
std::string literal_text(std::string_view encoded);

// The /Resources value of an appearance drawn with a resolved font: a
// standard face's own font table, a reference to an indirect resource
// dictionary, or a direct one in full. False when there is none; the caller
// then refuses with "no resource dictionary carries the /DA font " + name.
bool font_resource_text(const DaFontRef& ref, std::string& out);

}  // namespace pdfform
