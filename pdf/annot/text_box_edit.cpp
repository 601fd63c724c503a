/*
 * Builds a text box as an appearance stream plus the /FreeText dictionary that names it, and
 * commits the result as one history step. add_text_box and edit_text_box share the same path:
 * prepare picks the face and lays out the content, font_number supplies the font object, and
 * text_box_texts writes both dictionaries. prepare runs before anything is minted, so a refused
 * font or character leaves no objects behind. Object numbers are written into the texts before the
 * objects exist, so the order of minting must match the order in which the numbers are worked out.
 */
#include "pdf/annot/text_box_edit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "pdf/annot/detail.h"
#include "pdf/annot/text_box_fonts.h"
#include "pdf/annot/text_box_layout.h"
#include "pdf/annot/writers.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"

namespace pdfm {

namespace {

using annot_detail::page_turn;
using annot_detail::refuse;
using annot_detail::shown_size;
using pdfc::format_number;

// What prepare hands back. Size and align are the values after defaults are applied, and the
// callers write these, not the ones in the spec, so that /DA and /Q agree with the drawn content.
struct Prepared {
    ChosenFace face;
    std::string content;
    double size = 12;
    int32_t align = 0;
};

// Checks the face and the text and lays the content out; the refusal
// otherwise. `glyph_tail` ends the glyph refusal.
bool prepare(const AnnotRect& rect, int32_t turn, const TextBoxSpec& spec, const char* glyph_tail, Prepared& p,
             std::string& refusal)
{
    if (!choose_face(spec.family, p.face, refusal))
        return false;
    std::string encoded, bad;
    // Encoding comes before the glyph check and the wrapping because both work on the one-byte
    // codes. `bad` receives the offending character from whichever check fails.
    if (!encode_win_ansi(spec.text, encoded, bad)) {
        refusal = "pdf: the text box font (" + p.face.base_font + ") cannot write '" + bad +
                  "' — the character is outside its encoding";
        return false;
    }
    if (!check_face_glyphs(p.face, encoded, bad)) {
        refusal = "pdf: '" + p.face.requested_family + "' has no glyph for '" + bad + "'" + glyph_tail;
        return false;
    }
    // The comparison is false for NaN too, which therefore also gives 12.
    p.size = spec.size > 0 ? spec.size : 12;
    // Layout uses the size as the page shows it. On a page turned by 90 a rectangle 50 wide and
    // 200 high is laid out as 200 by 50.
    const auto [w, h] = shown_size(rect, turn);
    const WidthEm width = face_width_em(p.face);
    // Wrapping leaves 4 units of the width free and never goes below 1: a box 100 wide wraps at
    // 96, and one 3 wide wraps at 1 instead of -1.
    const std::vector<std::string> lines = wrap_text_box(encoded, width, p.size, std::max(w - 4, 1.0));
    TextBoxStyle st;
    if (p.face.embedded) {
        // The font gives its cap height in thousandths of an em, so 716 becomes 0.716. A value
        // outside 0.2 to 1.4, such as 0 from a font that states none, leaves the style's own
        // default in place.
        const double k = p.face.font.capHeight / 1000;
        if (k > 0.2 && k < 1.4)
            st.cap = k;
    }
    // Compared while still unsigned, so a huge value becomes 0 and cannot turn negative in the
    // cast.
    p.align = spec.align < 3 ? static_cast<int32_t>(spec.align) : 0;
    st.stroke = spec.stroke;
    st.align = p.align;
    st.width = w;
    st.height = h;
    st.size = p.size;
    st.r = spec.color[0];
    st.g = spec.color[1];
    st.b = spec.color[2];
    st.stroke_r = spec.stroke_color[0];
    st.stroke_g = spec.stroke_color[1];
    st.stroke_b = spec.stroke_color[2];
    // Takes the same measure that wrapped the lines, so that placing a line and breaking it rest
    // on the same widths.
    p.content = text_box_content(lines, st, width);
    return true;
}

// The font dictionary's number (0 for a standard face), adding the
// activation of newly minted font objects to `changes`.
int32_t font_number(Doc& doc, const ChosenFace& face, std::vector<Change>& changes)
{
    // A standard face needs no object of its own; 0 makes text_box_texts write its font dictionary
    // inline.
    if (!face.embedded)
        return 0;
    // text_box_font_objects reports through a Step, so a temporary one collects the changes and
    // they join the caller's list. The font is then switched on in the same history step as the
    // box that uses it.
    Step step;
    const int32_t n = text_box_font_objects(doc, face, step);
    for (Change& c : step.changes)
        changes.push_back(std::move(c));
    return n;
}

}  // namespace

// Only builds strings and leaves the document alone. `stream_length` has to be the exact byte
// count of the content stored with the appearance, and `turn` the one its layout used, or /Length
// and /BBox would not fit it.
void text_box_texts(int32_t appearance, const AnnotRect& rect, std::string_view text, size_t stream_length,
                    const std::string& base_font, const std::string& resource_name, int32_t align, int32_t font,
                    double size, const Rgb& color, const std::string& requested_family, std::string& annotation,
                    std::string& appearance_dict, int32_t turn)
{
    const auto [w, h] = shown_size(rect, turn);
    const std::string font_entry =
        font < 1 ? "<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font + " /Encoding /WinAnsiEncoding >>"
                 : std::to_string(font) + " 0 R";
    // On a turned page the appearance is turned back, so that its text reads
    // upright where the page is shown.
    const char* matrix = annot_detail::turned_back_matrix(turn);
    appearance_dict = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 " + format_number(w) + " " +
                      format_number(h) + " ]" + matrix + " /Resources << /Font << /F1 " + font_entry + " >> >> /Length " +
                      std::to_string(stream_length) + " >>";
    // The font goes by two names: the content stream finds it as /F1 in the appearance's own
    // resources, while /DA uses the resource name, such as /Helv.
    const std::string da = format_number(color[0]) + " " + format_number(color[1]) + " " + format_number(color[2]) +
                           " rg /" + resource_name + " " + format_number(size) + " Tf";
    annotation = "<< /Type /Annot /Subtype /FreeText /F 4 /Rect [ " + format_number(rect[0]) + " " +
                 format_number(rect[1]) + " " + format_number(rect[2]) + " " + format_number(rect[3]) +
                 " ] /Contents " + hex_text_string(text) + " /DA " + literal_string(da);
    // An embedded face needs /DR so that the name in /DA leads to its font object. /VXFontFamily
    // keeps the family as it was asked for, since the other names come from the font program and
    // can differ from it.
    if (font > 0)
        annotation += " /DR << /Font << /" + resource_name + " " + std::to_string(font) + " 0 R >> >> /VXFontFamily " +
                      literal_string(requested_family);
    annotation += " /Q " + std::to_string(align) + " /AP << /N " + std::to_string(appearance) + " 0 R >> >>";
}

// Gets the number by parsing the text rather than searching it. "/AP << /N 12 0 R >>" gives 12; a
// direct /N, a missing /AP or text that does not parse gives 0.
int32_t text_box_appearance_number(Doc& doc, const std::string& dictionary_text)
{
    try {
        // The parser needs an owning QPDF to accept references such as "12 0 R"; the scratch
        // document serves as that owner.
        QPDFObjectHandle d = QPDFObjectHandle::parse(&doc.scratch(), dictionary_text, "pdfm::freetext-ap");
        if (!d.isDictionary())
            return 0;
        QPDFObjectHandle ap = d.getKey("/AP");
        if (!ap.isDictionary())
            return 0;
        QPDFObjectHandle n = ap.getKey("/N");
        return n.isIndirect() ? n.getObjectID() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

AnnotEditResult add_text_box(Doc& doc, int page, const AnnotRect& rect, const TextBoxSpec& spec)
{
    try {
        // The row lookup below relies on this test, and the negative case is caught before the
        // cast to an unsigned type.
        if (page < 0 || static_cast<size_t>(page) >= doc.rows.size())
            return refuse("pdf: text box added to a page that does not exist");
        const PageRow& row = doc.rows[static_cast<size_t>(page)];
        if (row.deleted)
            return refuse("pdf: text box added to a deleted page");
        if (row.added_in_session)
            return refuse("pdf: text boxes on session-added pages are not yet supported (save first, then reopen)");
        // Written as a negated "greater than" so that NaN coordinates are refused along with empty
        // rectangles. Swapped corners are refused too, not put in order.
        if (!(rect[2] > rect[0] && rect[3] > rect[1]))
            return refuse("pdf: text box rectangle is degenerate");
        if (spec.text.empty())
            return refuse("pdf: text box has no text");
        Prepared p;
        std::string refusal;
        // Read once and passed to both prepare and text_box_texts, so that the layout, /BBox and
        // /Matrix agree.
        const int32_t turn = page_turn(doc, page);
        if (!prepare(rect, turn, spec, " — the character would come out as an empty box, so the text box was not added",
                     p, refusal))
            return refuse(refusal);
        std::vector<Change> changes;
        // Must come before the appearance number is worked out, because minting a font adds rows
        // to doc.minted. With 5 rows there and 3 added for the font, the appearance gets index 8
        // and the annotation 9.
        const int32_t font = font_number(doc, p.face, changes);
        const int32_t ap_number = doc.minted_number(static_cast<int32_t>(doc.minted.size()));
        std::string annotation, ap_dict;
        text_box_texts(ap_number, rect, spec.text, p.content.size(), p.face.base_font, p.face.resource_name, p.align,
                       font, p.size, spec.color, p.face.requested_family, annotation, ap_dict, turn);
        // The first object minted after ap_number was taken, which makes that number its own.
        // Minting the annotation first would leave /AP pointing at the wrong object.
        const int32_t ap_row = Doc::mint_object(doc, ap_dict, p.content, true);
        const int32_t annot_row = Doc::mint_object(doc, annotation, "", false);
        // The new objects take effect through these changes, which are committed together, so the
        // font, appearance, annotation and page entry form one step.
        changes.push_back(annot_detail::show_change(ap_row));
        changes.push_back(annot_detail::show_change(annot_row));
        changes.push_back(annot_detail::list_change(page, annot_row));
        return annot_detail::commit(doc, "Add Text Box", std::move(changes), doc.minted_number(annot_row));
    } catch (const std::exception& e) {
        return refuse(annot_detail::failure_text(e));
    }
}

// The rectangle comes from the listed row, so an edit changes the text and style but not the
// place. Each branch makes its own checks before it calls font_number, so a refusal there mints
// nothing.
AnnotEditResult edit_text_box(Doc& doc, int page, const TextBoxRow& row, const TextBoxSpec& spec)
{
    try {
        if (page < 0 || static_cast<size_t>(page) >= doc.rows.size())
            return refuse("pdf: text box edited on a page that does not exist");
        if (spec.text.empty())
            return refuse("pdf: text box has no text");
        const AnnotRect& rect = row.rect;
        if (!(rect[2] > rect[0] && rect[3] > rect[1]))
            return refuse("pdf: text box rectangle is degenerate");
        Prepared p;
        std::string refusal;
        const int32_t turn = page_turn(doc, page);
        if (!prepare(rect, turn, spec,
                     " — the character would come out as an empty box, so the text box was left as it was", p, refusal))
            return refuse(refusal);

        if (row.minted) {
            // The row may have been listed some time ago, so its object is looked up again and
            // must still be live.
            const int32_t annot_row = doc.minted_index_of(row.obj_num);
            if (annot_row < 0 || !doc.minted[static_cast<size_t>(annot_row)].live)
                return refuse("pdf: the session text box has no minted object to re-author");
            const int32_t ap_number = text_box_appearance_number(doc, doc.minted[static_cast<size_t>(annot_row)].text);
            // A number below 1 becomes -1 without a lookup, so the next test covers both "no
            // appearance named" and "not a minted object". It also asks for a stream, since new
            // content is about to be written to it.
            const int32_t ap_row = ap_number < 1 ? -1 : doc.minted_index_of(ap_number);
            if (ap_row < 0 || !doc.minted[static_cast<size_t>(ap_row)].is_stream)
                return refuse("pdf: the session text box does not name its appearance, so it cannot be re-authored");
            std::vector<Change> changes;
            const int32_t font = font_number(doc, p.face, changes);
            std::string annotation, ap_dict;
            text_box_texts(ap_number, rect, spec.text, p.content.size(), p.face.base_font, p.face.resource_name,
                           p.align, font, p.size, spec.color, p.face.requested_family, annotation, ap_dict, turn);
            // Both texts are replaced whole. The annotation still names the same appearance
            // number, and the dictionary with its new /Length changes in the same step as the
            // content it describes.
            changes.push_back(annot_detail::dictionary_change(doc, annot_row, annotation));
            changes.push_back(annot_detail::stream_change(doc, ap_row, ap_dict, p.content));
            return annot_detail::commit(doc, "Edit Text Box", std::move(changes), row.obj_num);
        }

        // A (0, 0) reference marks a box with no indirect object, which leaves nothing for
        // hide_stored_change to name.
        if (row.annot_ref.getObj() == 0 && row.annot_ref.getGen() == 0)
            return refuse("pdf: the text box has no on-disk object to replace");
        std::vector<Change> changes;
        const int32_t font = font_number(doc, p.face, changes);
        // As in add_text_box, taken after the font is minted and just before the appearance is.
        const int32_t ap_number = doc.minted_number(static_cast<int32_t>(doc.minted.size()));
        std::string annotation, ap_dict;
        text_box_texts(ap_number, rect, spec.text, p.content.size(), p.face.base_font, p.face.resource_name, p.align,
                       font, p.size, spec.color, p.face.requested_family, annotation, ap_dict, turn);
        const int32_t ap_row = Doc::mint_object(doc, ap_dict, p.content, true);
        // The replacement is written only from the spec and the row's rectangle; other keys of the
        // stored dictionary are not carried over.
        const int32_t annot_row = Doc::mint_object(doc, annotation, "", false);
        // Hiding the old box and listing the new one belong to the same step, so the page does not
        // end up with both or neither.
        changes.push_back(annot_detail::hide_stored_change(page, row.annot_ref));
        changes.push_back(annot_detail::show_change(ap_row));
        changes.push_back(annot_detail::show_change(annot_row));
        changes.push_back(annot_detail::list_change(page, annot_row));
        return annot_detail::commit(doc, "Edit Text Box", std::move(changes), doc.minted_number(annot_row));
    } catch (const std::exception& e) {
        return refuse(annot_detail::failure_text(e));
    }
}

}  // namespace pdfm
