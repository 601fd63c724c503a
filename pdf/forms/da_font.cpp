/*
 * Carries a /DA string through to text that can be drawn in the font it names. resolve_da_font
 * reads the name with parse_da and searches for the font, and its DaFontRef supplies both the
 * dictionary for load_font_codes and the /Resources text from font_resource_text. load_font_codes
 * has to fill a FontCodes before encode_text or text_width can use it. text_width and literal_text
 * take the bytes encode_text produced, not the UTF-8 value.
 */
#include "pdf/forms/da_font.h"

#include <cmath>
#include <cstdio>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/unparse.h"
#include "pdf/text/text_font.h"
#include "platform/tolvendi/code_point.h"

namespace pdfform {

// The fourteen standard names map to themselves, followed by fourteen short form names. Case
// matters in the lookup: "HeBo" is bold, "HeBO" is bold oblique.
const StandardFaceName standard_face_names[28] = {
    {"Helvetica", "Helvetica"},
    {"Helvetica-Bold", "Helvetica-Bold"},
    {"Helvetica-Oblique", "Helvetica-Oblique"},
    {"Helvetica-BoldOblique", "Helvetica-BoldOblique"},
    {"Courier", "Courier"},
    {"Courier-Bold", "Courier-Bold"},
    {"Courier-Oblique", "Courier-Oblique"},
    {"Courier-BoldOblique", "Courier-BoldOblique"},
    {"Times-Roman", "Times-Roman"},
    {"Times-Bold", "Times-Bold"},
    {"Times-Italic", "Times-Italic"},
    {"Times-BoldItalic", "Times-BoldItalic"},
    {"Symbol", "Symbol"},
    {"ZapfDingbats", "ZapfDingbats"},
    {"Helv", "Helvetica"},
    {"HeBo", "Helvetica-Bold"},
    {"HeOb", "Helvetica-Oblique"},
    {"HeBO", "Helvetica-BoldOblique"},
    {"Cour", "Courier"},
    {"CoBo", "Courier-Bold"},
    {"CoOb", "Courier-Oblique"},
    {"CoBO", "Courier-BoldOblique"},
    {"TiRo", "Times-Roman"},
    {"TiBo", "Times-Bold"},
    {"TiIt", "Times-Italic"},
    {"TiBI", "Times-BoldItalic"},
    {"Symb", "Symbol"},
    {"ZaDb", "ZapfDingbats"},
};

namespace {

// The font entry `name` of a resource dictionary's /Font, or null.
QPDFObjectHandle font_entry(QPDFObjectHandle resources, const std::string& name)
{
    // Both type checks let callers pass a missing resource dictionary; the null that results makes
    // take_font return false and the search go on.
    if (!resources.isDictionary())
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (!fonts.isDictionary())
        return QPDFObjectHandle::newNull();
    return fonts.getKey(name);
}

// Records a dictionary found under a resource table; true when it decides.
bool take_font(DaFontRef& ref, QPDFObjectHandle entry, QPDFObjectHandle resources)
{
    if (!entry.isDictionary())
        return false;
    // A composite font ends the search without being accepted: `found` stays false and `missing`
    // keeps the name, so no later table or standard face is tried in its place.
    if (is_composite_font(entry)) {
        ref.composite = true;
        return true;
    }
    ref.found = true;
    ref.font = entry;
    // The whole resource dictionary is kept, not just the font, because font_resource_text later
    // refers to it or writes it out.
    ref.resources = resources;
    ref.missing.clear();
    return true;
}

// The normal appearance's /Resources of a stored widget, or null.
QPDFObjectHandle widget_resources(pdfm::Doc& doc, const Widget& w)
{
    if (!doc.qpdf)
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle obj = doc.qpdf->getObject(w.objgen);
    if (!obj.isDictionary())
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle ap = obj.getKey("/AP");
    if (!ap.isDictionary())
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle n = ap.getKey("/N");
    // Only a single-stream /N has resources to offer here; a dictionary of states gives null.
    if (!n.isStream())
        return QPDFObjectHandle::newNull();
    return n.getDict().getKey("/Resources");
}

}  // namespace

DaSpec parse_da(std::string_view da)
{
    DaSpec spec;
    pdfc::ContentList list = pdfc::parse_bytes(da.data(), da.size());
    for (const pdfc::Op& op : list.ops) {
        // The loop does not stop at a match, so the last usable Tf wins, as it would when drawing:
        // "/Helv 12 Tf /Cour 0 Tf" gives "/Cour" and 0. A Tf with unusable operands leaves the
        // earlier result standing.
        if (op.code != pdfc::op::Tf || op.operands.size() < 2)
            continue;
        // Operands are taken from the end, so stray ones in front of the name do no harm.
        const pdfc::Operand& name = op.operands[op.operands.size() - 2];
        const pdfc::Operand& size = op.operands.back();
        if (!name.is_name() || !size.is_number())
            continue;
        spec.found = true;
        spec.font = name.text;
        spec.size = size.number;
    }
    return spec;
}

bool is_composite_font(QPDFObjectHandle font)
{
    if (!font.isDictionary())
        return false;
    // A /Subtype that is absent or not a name counts as not composite.
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    if (!subtype.isName())
        return false;
    std::string s = subtype.getName();
    return s == "/Type0" || s == "/Type3";
}

std::string standard_font_dict(std::string_view face)
{
    std::string out = "<< /Type /Font /Subtype /Type1 /BaseFont /";
    // Written straight after the slash with no escaping, so the face must already be a plain PDF
    // name, as those in the table are.
    out += face;
    // These two faces have their own built-in encodings; WinAnsi names Latin glyphs that they do
    // not contain.
    if (face != "Symbol" && face != "ZapfDingbats")
        out += " /Encoding /WinAnsiEncoding";
    out += " >>";
    return out;
}

DaFontRef resolve_da_font(pdfm::Doc& doc, QPDFObjectHandle acroform, std::string_view da,
                          const std::vector<Widget>& widgets)
{
    DaFontRef ref;
    ref.font = QPDFObjectHandle::newNull();
    ref.resources = QPDFObjectHandle::newNull();
    DaSpec spec = parse_da(da);
    // Without a usable Tf both `name` and `missing` stay empty, which tells this case from a named
    // font that was not found.
    if (!spec.found)
        return ref;
    ref.name = spec.font;
    // Set before the search so that each unsuccessful way out reports the name; it is cleared only
    // where a font is accepted.
    ref.missing = spec.font;

    try {
        if (acroform.isDictionary()) {
            QPDFObjectHandle dr = acroform.getKey("/DR");
            if (take_font(ref, font_entry(dr, spec.font), dr))
                return ref;
        }
    } catch (const std::exception&) {
        // An unreadable /DR holds no font.
    }

    for (const Widget& w : widgets) {
        try {
            QPDFObjectHandle res = widget_resources(doc, w);
            if (take_font(ref, font_entry(res, spec.font), res))
                return ref;
        } catch (const std::exception&) {
            continue;
        }
    }

    // Drops one leading slash to match the table, "/Helv" becoming "Helv"; the empty test comes
    // first because the next one reads character 0.
    std::string bare = spec.font.substr(spec.font.empty() || spec.font[0] != '/' ? 0 : 1);
    for (const StandardFaceName& row : standard_face_names) {
        if (bare != row.name)
            continue;
        try {
            QPDFObjectHandle dict =
                QPDFObjectHandle::parse(&doc.scratch(), standard_font_dict(row.face), "");
            if (!dict.isDictionary())
                return ref;
            // `resources` stays null for a standard face, so font_resource_text goes by the
            // `standard` flag and builds a font table from `name` and `face`.
            ref.font = dict;
            ref.found = true;
            ref.standard = true;
            ref.face = row.face;
            ref.missing.clear();
        } catch (const std::exception&) {
        }
        return ref;
    }
    return ref;
}

size_t utf8_decode(std::string_view text, size_t pos, uint32_t& code_point)
{
    if (pos >= text.size())
        return 0;
    const tolvendi::Utf8Step step = tolvendi::next_utf8(text.substr(pos), tolvendi::Utf8Forms::bits_only);
    // Zero means no progress, and `code_point` is left untouched; a caller that loops has to move
    // on by itself, as encode_text does.
    if (!step.valid)
        return 0;
    code_point = step.code_point;
    return step.length;
}

bool load_font_codes(QPDFObjectHandle font, FontCodes& out)
{
    // The map and the decoder are reset here but ascent and descent are not, so `out` has to come
    // in holding its defaults.
    out.codes.clear();
    out.text_font.reset();
    // A non-dictionary gives a decoder that reads nothing: no font.
    if (!font.isDictionary())
        return false;
    try {
        out.text_font = pdft::text_font_for(font);
    } catch (const std::exception&) {
        out.text_font.reset();
    }
    if (!out.text_font)
        return false;
    // Counts down so that the lowest code is written last and wins: if 160 and 32 both show a
    // space, the map ends with 32.
    for (int code = 255; code >= 0; --code) {
        const std::string& text = out.text_font->texts[static_cast<size_t>(code)];
        if (text.empty())
            continue;
        uint32_t cp = 0;
        size_t len = utf8_decode(text, 0, cp);
        // Only a code that shows exactly one code point can be looked up by character; one whose
        // text is the two letters "fi" gets no entry.
        if (len != 0 && len == text.size())
            out.codes[cp] = static_cast<uint8_t>(code);
    }
    try {
        QPDFObjectHandle fd = font.getKey("/FontDescriptor");
        if (fd.isDictionary()) {
            QPDFObjectHandle a = fd.getKey("/Ascent");
            QPDFObjectHandle d = fd.getKey("/Descent");
            if (a.isNumber() && d.isNumber()) {
                double av = a.getNumericValue();
                double dv = d.getNumericValue();
                // Taken as a pair or not at all: 750 and -250 pass, while 750 with a descent of
                // 250 leaves both defaults in place.
                if (av > 0 && av <= 1200 && dv >= -600 && dv < 0) {
                    out.ascent = av;
                    out.descent = dv;
                }
            }
        }
    } catch (const std::exception&) {
        // An unreadable descriptor keeps the defaults.
    }
    return true;
}

std::string encode_text(std::string_view value, const FontCodes& codes, int64_t& dropped)
{
    std::string out;
    // Enough for the whole result, since each output byte uses up at least one input byte.
    out.reserve(value.size());
    size_t pos = 0;
    while (pos < value.size()) {
        uint32_t cp = 0;
        size_t len = utf8_decode(value, pos, cp);
        // Skips a single byte so that decoding can pick up again at the next one: "A", a stray
        // 0xFF and "B" give "AB" and add one to `dropped`, which is never zeroed here.
        if (len == 0) {
            ++dropped;
            ++pos;
            continue;
        }
        pos += len;
        // Line breaks bypass the map, as a font need not have codes for them.
        if (cp == 13 || cp == 10) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        auto it = codes.codes.find(cp);
        if (it == codes.codes.end()) {
            ++dropped;
            continue;
        }
        out.push_back(static_cast<char>(it->second));
    }
    return out;
}

double text_width(std::string_view encoded, const FontCodes& codes)
{
    double sum = 0;
    for (char ch : encoded) {
        // Stays negative when there is no font, which selects the 500 below just as a negative or
        // non-finite table entry does. Widths of 600 and -1 add up to 1100.
        double w = -1;
        if (codes.text_font)
            w = codes.text_font->widths[static_cast<unsigned char>(ch)];
        sum += (w < 0 || !std::isfinite(w)) ? 500.0 : w;
    }
    return sum;
}

std::string literal_text(std::string_view encoded)
{
    std::string out = "(";
    for (char ch : encoded) {
        // The unsigned copy keeps bytes of 128 and up from testing as below 32 where char is
        // signed.
        auto b = static_cast<unsigned char>(ch);
        if (ch == '(' || ch == ')' || ch == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            // A bare carriage return inside a PDF literal string is read back as a line feed, so
            // it has to be escaped to survive.
            out += "\\r";
        } else if (b < 32) {
            char buf[8];
            // Three digits keep a following digit out of the escape: byte 1 and then "2" gives
            // "\0012", read as byte 1 and "2".
            std::snprintf(buf, sizeof buf, "\\%03o", b);
            out += buf;
        } else {
            out.push_back(ch);
        }
    }
    out.push_back(')');
    return out;
}

bool font_resource_text(const DaFontRef& ref, std::string& out)
{
    out.clear();
    if (ref.standard) {
        out = "<< /Font << " + ref.name + " " + standard_font_dict(ref.face) + " >> >>";
        return true;
    }
    QPDFObjectHandle res = ref.resources;
    // Tested before isDictionary, which is also true of a reference to a dictionary; the other
    // order would copy shared resources in full instead of writing something like "12 0 R".
    if (res.isIndirect()) {
        QPDFObjGen og = res.getObjGen();
        out = std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " R";
        return true;
    }
    if (res.isDictionary()) {
        out = pdfm::unparse_whole(res);
        return true;
    }
    // Reached when no font was accepted, since `resources` is then still null.
    return false;
}

}  // namespace pdfform
