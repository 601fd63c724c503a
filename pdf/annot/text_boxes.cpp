/*
 * Text boxes are read into rows in two passes: the annotation dictionary gives text, rectangle,
 * colour, size and alignment, then the normal appearance fills in a missing font family and the
 * outline colour. The page walk hands each annotation it finds to the single-box reader, which has
 * to decide whether the appearance lives in the file or among the session's minted objects.
 * Content strings are not fully parsed; they are cut at white space, and operands are taken by
 * their position before an operator.
 */
#include "pdf/annot/text_boxes.h"

#include <charconv>
#include <cmath>

#include "pdf/annot/detail.h"

namespace pdfm {

using namespace annot_detail;

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

std::vector<std::string_view> split_at_space(std::string_view s)
{
    // The tokens are views into the caller's text, so that text must outlive them.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i]))
            ++i;
        size_t start = i;
        while (i < s.size() && !is_space(s[i]))
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The decimal number a token begins with ([+-]digits[.digits]); 0 when it
// begins with none.
double leading_number(std::string_view t)
{
    // The sign is taken by hand because from_chars accepts no leading plus. Exponents are not
    // scanned: "-1.5e3" gives -1.5, while "+" or "." alone fails to convert and gives 0.
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
    }
    double v = 0;
    if (std::from_chars(t.data() + start, t.data() + i, v).ec != std::errc())
        return 0;
    return negative ? -v : v;
}

// Family fallback and outline colour from an appearance: its dictionary and
// its decoded content.
void read_appearance(TextBoxRow& row, QPDFObjectHandle dict, std::string_view content)
{
    // A family already read from the annotation dictionary wins; the appearance is only a
    // fallback.
    if (row.family.empty())
        row.family = appearance_base_font(dict);
    text_outline_colour(content, row.stroke_set, row.stroke_color);
}

} // namespace

bool is_free_text(QPDFObjectHandle object)
{
    AnnotClass cls;
    return class_of(object, cls) && cls == AnnotClass::text_box;
}

TextBoxRow text_box_row(QPDFObjectHandle d)
{
    TextBoxRow t;
    t.contents = text_of(d.getKey("/Contents"));
    t.rect = rect_of(d);
    QPDFObjectHandle da = d.getKey("/DA");
    if (da.isString()) {
        // The string is kept in a named local because the tokens point into it.
        const std::string s = da.getStringValue();
        const std::vector<std::string_view> tokens = split_at_space(s);
        for (size_t i = 0; i < tokens.size(); ++i) {
            // Operands come before their operator: in "0 0 1 rg" the operator is token 3 and the
            // colour is tokens 0 to 2. The loop runs to the end, so a later rg or Tf replaces an
            // earlier one.
            if (tokens[i] == "rg" && i >= 3) {
                t.color = {leading_number(tokens[i - 3]), leading_number(tokens[i - 2]),
                           leading_number(tokens[i - 1])};
            } else if (tokens[i] == "Tf" && i >= 1) {
                const double size = leading_number(tokens[i - 1]);
                // A zero or negative size leaves the earlier value, or the default, in place.
                if (size > 0)
                    t.font_size = size;
            }
        }
    }
    QPDFObjectHandle q = d.getKey("/Q");
    if (q.isNumber()) {
        // Fractions are cut towards zero, so 1.9 counts as 1; anything outside 0 to 2 leaves the
        // box left-aligned.
        const double v = std::trunc(q.getNumericValue());
        if (v == 0 || v == 1 || v == 2)
            t.align = static_cast<int32_t>(v);
    }
    QPDFObjectHandle family = d.getKey("/VXFontFamily");
    if (family.isString())
        t.family = text_of(family);
    return t;
}

std::string appearance_base_font(QPDFObjectHandle d)
{
    if (!d.isDictionary())
        return {};
    QPDFObjectHandle res = d.getKey("/Resources");
    if (!res.isDictionary())
        return {};
    QPDFObjectHandle fonts = res.getKey("/Font");
    if (!fonts.isDictionary())
        return {};
    QPDFObjectHandle f1 = fonts.getKey("/F1");
    if (!f1.isDictionary())
        return {};
    QPDFObjectHandle base = f1.getKey("/BaseFont");
    if (!base.isName())
        return {};
    return base.getName().substr(1);
}

void text_outline_colour(std::string_view content, bool& stroke_set, Rgb& colour)
{
    // This plain text search spares content without the render mode from being split into tokens.
    if (content.find("2 Tr") == std::string_view::npos)
        return;
    const std::vector<std::string_view> tokens = split_at_space(content);
    // Beginning at 3 guarantees that the three operand lookups stay inside the list.
    for (size_t i = 3; i < tokens.size(); ++i) {
        if (tokens[i] == "RG") {
            colour = {leading_number(tokens[i - 3]), leading_number(tokens[i - 2]),
                      leading_number(tokens[i - 1])};
            stroke_set = true;
            return;
        }
    }
}

TextBoxRow annot_detail::read_text_box(Doc& doc, const Found& f)
{
    TextBoxRow t = text_box_row(f.body);
    set_identity(t, f);
    QPDFObjectHandle ap = f.body.getKey("/AP");
    QPDFObjectHandle n = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
    // A reference is looked up where its object lives: a minted number
    // in the minted table, any other number in the file (an override's
    // body is parsed apart from the file, so its references would not
    // resolve there).
    const int32_t minted_row = minted_row_of(doc, n);
    // A stored annotation may still name a minted appearance, for instance after an override. Its
    // reference is recorded either way, but the file is consulted only when no minted row matches.
    if (!f.minted) {
        if (n.isIndirect()) {
            t.ap_ref = n.getObjGen();
            if (minted_row < 0 && doc.qpdf)
                n = doc.qpdf->getObject(t.ap_ref);
        }
        if (minted_row < 0 && n.isStream()) {
            std::shared_ptr<Buffer> data;
            try {
                data = Doc::cached_resource(doc, n, qpdf_dl_all);
            } catch (const std::exception&) {
                // An appearance that does not decode only loses the
                // outline colour.
            }
            // After a failed decode the content is empty, yet the dictionary is still read, so the
            // font family survives.
            read_appearance(t, n.getDict(),
                            data ? std::string_view(
                                       reinterpret_cast<const char*>(data->getBuffer()),
                                       data->getSize())
                                 : std::string_view());
        }
    }
    // This serves minted annotations and stored ones pointing at a minted stream. The dictionary
    // is parsed from the object's text, while its bytes are used directly as content.
    if (minted_row >= 0) {
        const MintedObject& m = doc.minted[static_cast<size_t>(minted_row)];
        QPDFObjectHandle dict = parse_session(doc, m.text, "pdfm::freetext-ap-read");
        read_appearance(t, dict, m.bytes);
    }
    return t;
}

std::vector<TextBoxRow> read_text_boxes(Doc& doc, int page)
{
    std::vector<TextBoxRow> rows;
    walk_page(doc, page, bit(AnnotClass::text_box), "pdfm::freetext",
              [&](const Found& f) { rows.push_back(read_text_box(doc, f)); });
    return rows;
}

} // namespace pdfm
