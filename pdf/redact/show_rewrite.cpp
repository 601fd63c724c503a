/*
 * Builds the text of a replacement TJ array from the operator's strings and the list of glyph
 * edits. rewrite_show checks the operands, derives the scale that turns text-space advances into
 * TJ numbers, and feeds the elements in order to a Body. Body holds back a displacement and a run
 * of kept bytes; when both are waiting, the displacement comes first, and the flushes write them
 * in that order. What ' and " do besides showing text goes in front as a prefix.
 */
#include "pdf/redact/show_rewrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pdf/content/pdfc.h"
#include "pdf/text/page_runs.h"

namespace pdfm {

namespace {

// The new TJ array's elements, with the displacement and kept bytes still to write.
class Body {
public:
    explicit Body(double scale) : scale_(scale) {}

    void flush_displacement()
    {
        if (pending_ == 0)
            return;
        // TJ subtracts n/1000 times the scale from the position, hence the minus sign: an advance
        // of 6 at scale 12 gives -500, which moves 6 forward.
        const double n = pending_ * -1000 / scale_;
        pending_ = 0;
        if (std::isfinite(n) && std::fabs(n) >= 1e-9)
            text_ += pdfc::format_number(n) + " ";
    }
    void flush_kept()
    {
        if (kept_.empty())
            return;
        flush_displacement();
        text_ += "(";
        for (const unsigned char c : kept_) {
            if (c == '(' || c == ')' || c == '\\') {
                text_ += '\\';
                text_ += char(c);
            } else if (c < 0x20 || c > 0x7E) {
                // Three octal digits each time, so a digit that follows is not read into the
                // escape: byte 5 before '1' gives \0051.
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", unsigned(c));
                text_ += octal;
            } else {
                text_ += char(c);
            }
        }
        text_ += ") ";
        kept_.clear();
    }
    void other_element(std::string_view source)
    {
        // No kept bytes can be waiting here, since string_element ends by flushing them.
        flush_displacement();
        text_ += source;
        text_ += " ";
    }
    // One string element with the edits of its glyphs.
    void string_element(const std::string& bytes, uint32_t element, const std::vector<GlyphEdit>& edits)
    {
        std::vector<const GlyphEdit*> mine;
        for (const GlyphEdit& e : edits)
            if (e.element == element)
                mine.push_back(&e);
        std::stable_sort(mine.begin(), mine.end(),
                         [](const GlyphEdit* a, const GlyphEdit* b) { return a->byte_offset < b->byte_offset; });
        const int64_t size = int64_t(bytes.size());
        int64_t cursor = 0;
        for (const GlyphEdit* e : mine) {
            const int64_t offset = e->byte_offset;
            if (offset > size)
                break;
            if (offset > cursor) {  // bytes no glyph claims stay
                kept_.append(bytes, size_t(cursor), size_t(offset - cursor));
                cursor = offset;
            }
            // A glyph overlapping the one before it keeps only its own further bytes.
            const int64_t from = std::max<int64_t>(offset, cursor);
            // With glyphs at 0 and 1 of two bytes each, the second starts at 2 and moves the
            // cursor to 3, keeping one byte.
            cursor = std::max(cursor, std::min<int64_t>(offset + int64_t(e->byte_count), size));
            if (e->remove) {
                // Kept bytes seen so far precede this gap, so they go out before the advance is
                // added; neighbouring removals then sum into one number.
                flush_kept();
                pending_ += e->advance;
            } else if (cursor > from) {
                kept_.append(bytes, size_t(from), size_t(cursor - from));
            }
        }
        if (cursor < size)
            kept_.append(bytes, size_t(cursor), size_t(size - cursor));
        flush_kept();
    }
    const std::string& text() const { return text_; }

private:
    double scale_;
    double pending_ = 0;
    std::string kept_;
    std::string text_;
};

}  // namespace

std::string rewrite_show(const pdfc::Op& op, const pdft::Run& run, const std::vector<GlyphEdit>& edits, bool& ok,
                         std::string& error)
{
    ok = false;
    const double scale = run.horizontal_scale / 100 * run.size;
    if (!std::isfinite(scale) || std::fabs(scale) < 1e-12) {
        error = "a text operator inside the area has a zero font size or horizontal scale, so the advance of the "
                "removed glyphs cannot be compensated";
        return {};
    }
    const bool tj_array = op.code == pdfc::op::TJ;
    const pdfc::Operand* last = op.operands.empty() ? nullptr : &op.operands.back();
    if (tj_array && (!last || !last->is_array())) {
        error = "a TJ operator has no array operand";
        return {};
    }
    if (!tj_array && (!last || !last->is_string())) {
        error = "a show operator has no string operand";
        return {};
    }
    std::string prefix;
    if (op.code == pdfc::op::quote) {
        // The move to the next line stays even when all glyphs go, as later text depends on it.
        prefix = "T*\n";
    } else if (op.code == pdfc::op::dquote) {
        if (op.operands.size() < 3 || !op.operands[0].is_number() || !op.operands[1].is_number()) {
            error = "a \" operator does not carry its two spacing operands";
            return {};
        }
        // Word and character spacing outlast the operator, so they are set even if the text is
        // gone.
        prefix = std::string(op.operands[0].source()) + " Tw " + std::string(op.operands[1].source()) + " Tc T*\n";
    }

    Body body(scale);
    if (tj_array) {
        for (size_t i = 0; i < last->elements.size(); ++i) {
            const pdfc::Operand& element = last->elements[i];
            if (element.is_string())
                body.string_element(element.text, uint32_t(i), edits);
            else
                body.other_element(element.source());
        }
    } else {
        body.string_element(last->text, 0, edits);
    }
    // An advance after the last kept glyph still moves what the next operator shows.
    body.flush_displacement();
    ok = true;
    return body.text().empty() ? prefix : prefix + "[ " + body.text() + "] TJ\n";
}

}  // namespace pdfm
