/*
 * Writes a piece of text onto a page as a self-contained text object, inserted as one verified
 * edit. The string is decoded to code points, which a font must cover: the font the caller names,
 * else one found on the page, else a minted standard font. The font's byte codes, the colour and a
 * matrix that cancels the surrounding transform are then written as content-stream text, parsed
 * back into ops and passed to verify_and_commit with a check on the result.
 */
#include "pdf/edit/insert_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/edit/resources.h"
#include "pdf/edit/text_bytes.h"
#include "pdf/edit/text_faces.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"
#include "pdf/text/text_font.h"

namespace pdfw {

namespace {

// Names a code point for a refusal message, padded to at least four hex digits: 0x41 gives U+0041
// and 0x1F600 gives U+1F600.
std::string u_plus(uint32_t cp)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

}  // namespace

WbResult insert_text_object(pdfm::Doc& doc, int32_t row, const InsertTextSpec& spec)
{
    Prepared page;
    WbResult result;
    if (!prepare_page(doc, row, page, result))
        return result;
    if (spec.text.empty())
        return refusal(WbKind::text_range_invalid, "insert text is empty");
    std::vector<uint32_t> cps;
    if (!decode_utf8(spec.text, cps))
        return refusal(WbKind::text_range_invalid, "insert text is not valid UTF-8");
    if (!std::isfinite(spec.size) || !(spec.size > 0))
        return refusal(WbKind::bad_geometry, "font size must be finite and > 0");
    if (!std::isfinite(spec.x) || !std::isfinite(spec.y))
        return refusal(WbKind::bad_geometry, "baseline origin must be finite");

    const char* paint_op = nullptr;
    size_t components = 0;
    // Picks the fill operator and the number of operands it takes; the count is checked against
    // the caller's components below, as a wrong number would make the operator malformed.
    switch (spec.colour.kind) {
    case colr::ColorKind::DeviceGray:
        paint_op = "g";
        components = 1;
        break;
    case colr::ColorKind::DeviceRGB:
        paint_op = "rg";
        components = 3;
        break;
    case colr::ColorKind::DeviceCMYK:
        paint_op = "k";
        components = 4;
        break;
    default:
        return refusal(WbKind::unsupported_paint, "insert_text emits device colour ops only in v1 (non-device text "
                                                  "paint is the P7 text-paint work)");
    }
    const std::vector<double>& comps = spec.colour.components;
    if (comps.size() != components ||
        !std::all_of(comps.begin(), comps.end(), [](double v) { return std::isfinite(v); }))
        return refusal(WbKind::unsupported_paint, "colour component list does not match the device space");

    AuthoringFont font;
    std::vector<pdfm::Change> changes;
    bool minted = false;
    // A named font is binding: if it is absent, unusable or lacks a character, the edit is refused
    // and no other font is tried. The search and the minting serve an empty name.
    if (!spec.font.empty()) {
        const pdfm::NameTable& fonts = doc.rows[static_cast<size_t>(row)].names.font;
        const auto it = fonts.find(spec.font);
        if (it == fonts.end())
            return refusal(WbKind::glyph_missing, "no page /Font named " + spec.font);
        pdft::TextFontRef decoder = pdft::page_text_font(doc, it->second.object);
        if (!font_is_authorable(*decoder))
            return refusal(WbKind::text_unsupported,
                           spec.font + " is not usable for authoring (needs a simple, non-vertical font with "
                                       "decodable program tables and author /Widths, or a non-embedded standard-14 "
                                       "alias)");
        for (const uint32_t cp : cps) {
            const auto code = decoder->code_for_unicode.find(cp);
            if (code == decoder->code_for_unicode.end())
                return refusal(WbKind::glyph_missing, spec.font + " does not cover " + u_plus(cp));
            // Codes are appended in text order, one byte per code point, as a simple font reads
            // them.
            font.encoded += static_cast<char>(code->second);
        }
        font.name = spec.font;
        font.decoder = std::move(decoder);
    } else if (!find_page_font(doc, row, cps, "", "", font)) {
        // Minting adds its changes to `changes`, which must reach the commit along with the ops
        // that use the font.
        if (!mint_standard_font(doc, row, page, cps, false, "no page /Font covers the whole text", "", font, changes,
                                result))
            return result;
        minted = true;
    }

    int32_t index = 0;
    pdfc::Matrix inverse{};
    if (!insertion_point(page, spec.anchor, false, index, inverse, result))
        return result;
    const pdfc::Matrix& m = inverse;
    // Carries the baseline origin through the cancelling matrix. If that halves both axes, (72,
    // 700) becomes (36, 350), which the page's doubled scale brings back to (72, 700).
    const double e = m[0] * spec.x + m[2] * spec.y + m[4];
    const double f = m[1] * spec.x + m[3] * spec.y + m[5];

    // Adding 0.0 turns a negative zero into plain zero, so no "-0" is written.
    auto num = [](double v) { return pdfc::format_number(v + 0.0); };
    // Text state outlives ET, so spacing, scaling, leading, rise and render mode are set to their
    // defaults here; values left by earlier text would otherwise alter this one. The q and Q pair
    // keeps these settings and the colour from leaking into what follows.
    std::string text = "q\nBT\n" + font.name + " " + num(spec.size) + " Tf\n0 Tc 0 Tw 100 Tz 0 TL 0 Ts 0 Tr\n";
    for (const double c : comps)
        text += num(c) + " ";
    text += std::string(paint_op) + "\n";
    // The matrix holds the cancelling scale and rotation, so Tf can keep the requested size
    // unchanged, which the verifier compares.
    text += num(m[0]) + " " + num(m[1]) + " " + num(m[2]) + " " + num(m[3]) + " " + num(e) + " " + num(f) + " Tm\n";
    text += pdf_literal(font.encoded) + " Tj\nET\nQ\n";
    // Without a separator the last token of the op before could run into the leading "q" and read
    // as one.
    if (index > 0 && needs_separator(page.ops()[static_cast<size_t>(index - 1)].span(), text))
        text.insert(0, "\n");
    std::vector<pdfc::Op> ops;
    if (!parse_ops(text, ops))
        return refusal(WbKind::verify_failed, "authored text object did not parse");
    const int32_t inserted = static_cast<int32_t>(ops.size());

    int32_t census = 0;
    for (const pdfc::CObj& o : page.segmentation.objects)
        census += pdfc::is_selectable(o.kind);
    std::string found_key;
    const std::string font_name = font.name;
    const double size = spec.size;
    // Accepts the edit if the inserted ops form exactly one Text object, the page gains one
    // selectable object, and the font name and size are those asked for.
    Verifier verify = [&](const pdfc::ContentList&, const pdfc::Segmentation& seg, WbResult* r) {
        const pdfc::CObj* placed = nullptr;
        int32_t count = 0;
        for (const pdfc::CObj& o : seg.objects) {
            count += pdfc::is_selectable(o.kind);
            if (o.kind == pdfc::kind::Text && o.first >= index && o.end <= index + inserted) {
                if (placed) {
                    *r = refusal(WbKind::verify_failed, "inserted ops segmented as more than one Text");
                    return false;
                }
                placed = &o;
            }
        }
        if (!placed) {
            *r = refusal(WbKind::verify_failed, "inserted ops did not segment as a Text object");
            return false;
        }
        if (count != census + 1) {
            *r = refusal(WbKind::verify_failed, "insert changed the selectable census beyond the one new Text");
            return false;
        }
        const double got = placed->state.font_size;
        // The tolerance is relative for sizes above 1 and absolute below: size 12 allows 1.2e-8,
        // size 0.5 allows 1e-9.
        if (placed->state.font_name != font_name ||
            std::fabs(got - size) > 1e-9 * std::max({1.0, std::fabs(got), std::fabs(size)})) {
            *r = refusal(WbKind::verify_failed, "inserted Text did not resolve to the requested font/size");
            return false;
        }
        found_key = placed->key;
        return true;
    };
    result = verify_and_commit(doc, row, page, index, index, std::move(ops), "Insert Text", verify, -1, changes);
    if (result.ok) {
        // Set only after a successful commit; the caller learns the new object's key, the font
        // used and whether it had to be minted.
        result.new_key = found_key;
        result.aux_name = font.name;
        result.minted = minted;
    }
    return result;
}

}  // namespace pdfw
