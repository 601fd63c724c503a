/*
 * Expands up to six box texts for each page of a range and hands them over as one batch of stamps.
 * Arguments are checked first, then each page's non-empty boxes are expanded, built, anchored and
 * fitted. Placement is a single call after the loop, so a refusal on a late page returns before
 * any stamp is placed.
 */
#include "pdf/stamp/header_footer.h"

#include <cmath>

#include "pdf/core/doc.h"

namespace pdfm {

std::string header_footer_text(const std::string& text, int32_t page, int32_t pages, const std::string& date)
{
    std::string out;
    // One pass from left to right: replacement text is never scanned again, so a date holding
    // {page} is copied as it is. An unknown token gives up only its opening brace, and the scan
    // resumes right after it: on page 3, "{x{page}" becomes "{x3".
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '{') {
            const size_t close = text.find('}', i + 1);
            if (close != std::string::npos) {
                const std::string token = text.substr(i + 1, close - i - 1);
                if (token == "page" || token == "pages" || token == "date") {
                    out += token == "page" ? std::to_string(page) : token == "pages" ? std::to_string(pages) : date;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

BatchResult apply_header_footer(Doc& doc, const BatchRange& range, const HeaderFooterSpec& spec)
{
    if (doc.page_order.empty())
        return batch_refusal("header/footer: the document is not open");
    if (range.from > 0 && range.to > 0 && range.to < range.from)
        return batch_refusal("header/footer: the page range starts after it ends");
    if (!std::isfinite(spec.margin_h) || !std::isfinite(spec.margin_v) || spec.margin_h < 0 || spec.margin_v < 0)
        return batch_refusal("header/footer: the margins must be finite and >= 0");
    const std::vector<int32_t> positions = batch_pages(doc, range);
    if (positions.empty())
        return batch_refusal("header/footer: no page in range");
    bool any = false;
    for (const std::string& box : spec.boxes)
        any = any || !box.empty();
    if (!any)
        return batch_refusal("header/footer: every box is empty");

    // Counts the whole document, not the range: stamping pages 3 to 5 of 10 still gives 10 for
    // {pages}.
    const int32_t pages = static_cast<int32_t>(doc.page_order.size());
    std::vector<std::vector<StampElement>> elements;
    for (const int32_t position : positions) {
        const int32_t row = doc.page_order[static_cast<size_t>(position)];
        std::string reason;
        if (!stamp_page_eligible(doc, row, position + 1, &reason))
            return batch_refusal("header/footer: " + reason);
        const PageRow& page = doc.rows[static_cast<size_t>(row)];
        std::vector<StampElement> list;
        for (int32_t k = 0; k < 6; ++k) {
            const std::string& box = spec.boxes[static_cast<size_t>(k)];
            if (box.empty())
                continue;
            const std::string text = header_footer_text(box, position + 1, pages, spec.date);
            // A box holding just {date} expands to nothing when the date is empty.
            if (text.empty())
                continue;
            StampElement e;
            std::string error;
            if (!make_stamp_element(text, spec.style, e, error, page.rotation))
                return batch_refusal("header/footer: " + error);
            anchor_stamp_element(page, k, e, e.x, e.y, spec.margin_h, spec.margin_v);
            if (!stamp_element_fits(page, e, position + 1, text, spec.margin_h, spec.margin_v, error))
                return batch_refusal("header/footer: " + error);
            list.push_back(e);
        }
        // Pushed even when the list is empty, so that elements stays in step with positions.
        elements.push_back(std::move(list));
    }
    return place_stamp_elements(doc, positions, "Header and Footer", "header/footer", elements);
}

}  // namespace pdfm
