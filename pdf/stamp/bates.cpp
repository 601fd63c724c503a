/*
 * Turns a page range and a start number into one batch of stamps, a single text per page. Every
 * argument is checked first, then a loop formats, builds, anchors and fits each page's element
 * without placing it. Only after the last page has passed does one call to place_stamp_elements
 * get the whole list, so a refusal on any page returns before anything is placed.
 */
#include "pdf/stamp/bates.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"

namespace pdfm {

BatchResult apply_bates(Doc& doc, const BatchRange& range, const BatesSpec& spec)
{
    if (doc.page_order.empty())
        return batch_refusal("bates: the document is not open");
    if (spec.start < 0)
        return batch_refusal("bates: the start number cannot be negative");
    if (spec.digits < 1 || spec.digits > 15)
        return batch_refusal("bates: the digit count must be between 1 and 15");
    if (range.from > 0 && range.to > 0 && range.to < range.from)
        return batch_refusal("bates: the page range starts after it ends");
    // NaN compares false with 0, so the sign tests alone would let it through.
    if (!std::isfinite(spec.margin_h) || !std::isfinite(spec.margin_v) || spec.margin_h < 0 || spec.margin_v < 0)
        return batch_refusal("bates: the margins must be finite and >= 0");
    const std::vector<int32_t> positions = batch_pages(doc, range);
    if (positions.empty())
        return batch_refusal("bates: no page in range");
    // (start + the page count must stay a number that can be written.)
    if (spec.start > INT64_MAX - static_cast<int64_t>(positions.size()))
        return batch_refusal("bates: the start number is too large");

    std::vector<std::vector<StampElement>> elements;
    std::string first, last;
    for (size_t i = 0; i < positions.size(); ++i) {
        const int32_t position = positions[i];
        // A position is a zero-based place in page_order and the row it yields indexes doc.rows;
        // messages take position + 1.
        const int32_t row = doc.page_order[static_cast<size_t>(position)];
        std::string reason;
        if (!stamp_page_eligible(doc, row, position + 1, &reason))
            return batch_refusal("bates: " + reason);
        char number[40];
        // The width is a minimum: start 98 with 3 digits gives 098, 099, 100, and 1000 later
        // simply grows.
        std::snprintf(number, sizeof number, "%0*lld", static_cast<int>(spec.digits),
                      static_cast<long long>(spec.start + static_cast<int64_t>(i)));
        const std::string text = spec.prefix + number + spec.suffix;
        if (i == 0)
            first = text;
        last = text;
        StampElement e;
        std::string error;
        const PageRow& page = doc.rows[static_cast<size_t>(row)];
        if (!make_stamp_element(text, spec.style, e, error, page.rotation))
            return batch_refusal("bates: " + error);
        anchor_stamp_element(page, spec.anchor, e, e.x, e.y, spec.margin_h, spec.margin_v);
        if (!stamp_element_fits(page, e, position + 1, text, spec.margin_h, spec.margin_v, error))
            return batch_refusal("bates: " + error);
        // One list per page, in step with positions.
        elements.push_back({e});
    }
    BatchResult r = place_stamp_elements(doc, positions, "Bates Numbering", "bates", elements);
    if (r.ok) {
        r.first = first;
        r.last = last;
    }
    return r;
}

}  // namespace pdfm
