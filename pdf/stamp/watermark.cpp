/*
 * Puts one text on the pages of a range as a watermark, and finds, counts and removes the
 * watermarks that carry the batch key. Placing sorts the range into pages that can and cannot be
 * stamped, builds one element per usable page, then hands them to the page-content stamper or
 * mints a form and an annotation per page. Finding has two halves, annotations stored in the file
 * and rows minted in the session, and counting and removal add the two together. The annotation
 * and removal paths gather their changes first and commit them as one step.
 */
#include "pdf/stamp/watermark.h"

#include <algorithm>
#include <cmath>

#include "pdf/annot/annot.h"
#include "pdf/annot/detail.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"

namespace pdfm {

namespace {

// One step with the changes, or "watermark: nothing to place".
BatchResult commit_batch_changes(Doc& doc, const std::string& label, std::vector<Change> changes, int32_t pages)
{
    // Refused here so that the history gets no step without changes.
    if (changes.empty())
        return batch_refusal("watermark: nothing to place");
    // A throw from the history becomes a refusal carrying its message, so callers handle one kind
    // of failure.
    try {
        Doc::history(doc).commit(doc, Step{label, std::move(changes)});
    } catch (const std::exception& e) {
        return batch_refusal(std::string("watermark: the step could not be recorded: ") + e.what());
    }
    BatchResult r;
    r.ok = true;
    r.label = label;
    r.pages = pages;
    return r;
}

}  // namespace

// The subtype alone is not enough: a /Watermark annotation without /VXBatch is left alone. The
// key's presence decides, not its value. A null or other non-dictionary gives false.
bool is_removable_watermark(QPDFObjectHandle a)
{
    if (!a.isDictionary())
        return false;
    QPDFObjectHandle subtype = a.getKey("/Subtype");
    return subtype.isName() && subtype.getName() == "/Watermark" && a.hasKey("/VXBatch");
}

// `row` indexes doc.rows, not the page order; one out of range gives an empty list.
std::vector<QPDFObjGen> file_watermarks(Doc& doc, int32_t row)
{
    std::vector<QPDFObjGen> out;
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return out;
    PageRow& page = doc.rows[static_cast<size_t>(row)];
    try {
        QPDFObjectHandle annots = page.page.isDictionary() ? page.page.getKey("/Annots") : QPDFObjectHandle::newNull();
        if (!annots.isArray())
            return out;
        for (QPDFObjectHandle a : annots.getArrayAsVector()) {
            // Removal names a stored annotation by its object number, which a direct one does not
            // have, so direct ones are passed over.
            if (!a.isIndirect() || !is_removable_watermark(a))
                continue;
            const QPDFObjGen og = a.getObjGen();
            // Annotations in hidden_annots are already off the page; listing them again would
            // inflate the count and let removal hide them twice.
            if (std::find(page.hidden_annots.begin(), page.hidden_annots.end(), og) == page.hidden_annots.end())
                out.push_back(og);
        }
    } catch (const std::exception&) {
    }
    return out;
}

std::vector<int32_t> minted_watermarks(Doc& doc, int32_t row)
{
    std::vector<int32_t> out;
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return out;
    for (int32_t index : doc.rows[static_cast<size_t>(row)].session_annots) {
        // Rows that are no longer live are dropped before their text is parsed, so a watermark
        // taken off earlier is not found again.
        if (!annot_detail::live_row(doc, index))
            continue;
        // A minted row holds its object as PDF text, so it is parsed back to pass the same test as
        // stored annotations. The try sits inside the loop: a row that does not parse is left out
        // and the later ones are still looked at.
        try {
            QPDFObjectHandle d =
                annot_detail::parse_session(doc, doc.minted[static_cast<size_t>(index)].text, "pdfm::wmark");
            if (is_removable_watermark(d))
                out.push_back(index);
        } catch (const std::exception&) {
        }
    }
    return out;
}

BatchResult apply_watermark(Doc& doc, const BatchRange& range, const WatermarkSpec& spec)
{
    if (doc.page_order.empty())
        return batch_refusal("watermark: the document is not open");
    if (spec.text.empty())
        return batch_refusal("watermark: there is no text to place");
    // Catches NaN and infinity as well as zero and negatives, since the factor goes straight into
    // the font size below.
    if (!std::isfinite(spec.scale) || !(spec.scale > 0))
        return batch_refusal("watermark: the scale must be finite and > 0");
    // The order is checked when both ends are 1 or more: 5 to 3 is refused here, while 5 to 0 is
    // left to batch_pages.
    if (range.from >= 1 && range.to >= 1 && range.to < range.from)
        return batch_refusal("watermark: the page range starts after it ends");
    const std::vector<int32_t> positions = batch_pages(doc, range);
    if (positions.empty())
        return batch_refusal("watermark: no page in range");

    // Positions are zero-based indexes into page_order, but `skipped` and the eligibility check
    // use one-based page numbers, so position 4 is reported as page 5. The first reason is kept to
    // explain the refusal when no page is usable.
    std::vector<int32_t> eligible, skipped;
    std::string first_reason;
    for (const int32_t position : positions) {
        std::string reason;
        if (stamp_page_eligible(doc, doc.page_order[static_cast<size_t>(position)], position + 1, &reason)) {
            eligible.push_back(position);
        } else {
            skipped.push_back(position + 1);
            if (first_reason.empty())
                first_reason = reason;
        }
    }
    if (eligible.empty())
        return batch_refusal("watermark: " + first_reason);

    // Scaled once, outside the loop, so the factor does not build up from page to page: size 40
    // with scale 1.5 is 60 throughout.
    StampStyle style = spec.style;
    style.size *= spec.scale;
    std::vector<std::vector<StampElement>> elements;
    for (const int32_t position : eligible) {
        const PageRow& page = doc.rows[static_cast<size_t>(doc.page_order[static_cast<size_t>(position)])];
        StampElement e;
        std::string error;
        // The page's own rotation is added to the requested one: 45 degrees on a page with
        // rotation 90 is built at 135. One failure here refuses the whole command before a page
        // has been changed.
        if (!make_stamp_element(spec.text, style, e, error, spec.rotation + page.rotation))
            return batch_refusal("watermark: " + error);
        anchor_stamp_element(page, static_cast<int32_t>(spec.anchor), e, e.x, e.y, spec.margin_h, spec.margin_v);
        e.at_start = spec.medium == watermark_under;
        // One inner list per eligible page, in the same order, so elements[i] belongs to
        // eligible[i]; the annotation path relies on that pairing.
        elements.push_back({e});
    }

    BatchResult r;
    if (spec.medium == watermark_over || spec.medium == watermark_under) {
        r = place_stamp_elements(doc, eligible, "Watermark", "watermark", elements);
    } else {
        std::string bytes, error;
        to_latin1(spec.text, bytes, error);  // (the element above converted it already)
        std::vector<Change> changes;
        for (size_t i = 0; i < eligible.size(); ++i) {
            const StampElement& e = elements[i].front();
            const int32_t row = doc.page_order[static_cast<size_t>(eligible[i])];
            const auto num = [](double v) { return pdfc::format_number(v); };
            const std::string form = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 " + num(e.width) +
                                     " " + num(e.height) + " ] /Resources " + e.resources + " /Length " +
                                     std::to_string(e.content.size()) + " >>";
            // The annotation's /AP has to name the form by number before the form exists. The
            // number is asked for first and the form is minted next, so that it takes that number;
            // minting another object in between would make /N point at the wrong one.
            const int32_t n = annot_detail::next_number(doc);
            // /Rect is the element's corner plus its size: x 100, y 200, width 300 and height 40
            // give [ 100 200 400 240 ]. The /VXBatch key is what lets is_removable_watermark find
            // the annotation again.
            const std::string annot = "<< /Type /Annot /Subtype /Watermark /F 4 /Rect [ " + num(e.x) + " " +
                                      num(e.y) + " " + num(e.x + e.width) + " " + num(e.y + e.height) +
                                      " ] /VXBatch (CO-966) /Contents " + pdf_literal(bytes) + " /AP << /N " +
                                      std::to_string(n) + " 0 R >> >>";
            const int32_t form_row = Doc::mint_object(doc, form, e.content, true);
            const int32_t annot_row = Doc::mint_object(doc, annot, std::string(), false);
            // Three changes per page: the form and the annotation are switched on, then the
            // annotation is listed on its page.
            changes.push_back(annot_detail::show_change(form_row));
            changes.push_back(annot_detail::show_change(annot_row));
            changes.push_back(annot_detail::list_change(row, annot_row));
        }
        r = commit_batch_changes(doc, "Watermark", std::move(changes), static_cast<int32_t>(eligible.size()));
    }
    // The skipped pages are reported on success; a refusal carries its reason in the message
    // instead.
    if (r.ok)
        r.skipped = skipped;
    return r;
}

int64_t count_removable_watermarks(Doc& doc, const BatchRange& range)
{
    int64_t count = 0;
    for (const int32_t position : batch_pages(doc, range)) {
        const int32_t row = doc.page_order[static_cast<size_t>(position)];
        count += static_cast<int64_t>(file_watermarks(doc, row).size() + minted_watermarks(doc, row).size());
    }
    return count;
}

BatchResult remove_watermarks(Doc& doc, const BatchRange& range)
{
    if (doc.page_order.empty())
        return batch_refusal("watermark: the document is not open");
    const std::vector<int32_t> positions = batch_pages(doc, range);
    if (positions.empty())
        return batch_refusal("watermark: no page in range");
    std::vector<Change> changes;
    int32_t pages = 0;
    for (const int32_t position : positions) {
        const int32_t row = doc.page_order[static_cast<size_t>(position)];
        bool counted = false;
        for (const QPDFObjGen& og : file_watermarks(doc, row)) {
            changes.push_back(annot_detail::hide_stored_change(row, og));
            counted = true;
        }
        // Session watermarks are switched off one index at a time, so a refusal for one leaves the
        // others on the page removable.
        for (const int32_t index : minted_watermarks(doc, row)) {
            std::vector<Change> more;
            std::string refusal;
            if (!switch_off_session_annotations(doc, row, {index}, &more, &refusal))
                continue;
            changes.insert(changes.end(), more.begin(), more.end());
            counted = true;
        }
        // Counts pages, not watermarks: a page that loses three adds 1.
        pages += counted ? 1 : 0;
    }
    if (changes.empty())
        return batch_refusal(
            "watermark: there is no removable watermark in range (one added as page content cannot be removed at all)");
    return commit_batch_changes(doc, "Remove Watermark", std::move(changes), pages);
}

}  // namespace pdfm
