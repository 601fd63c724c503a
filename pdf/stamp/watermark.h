#pragma once
// Watermarks: one stamp text on every page of a range, drawn over the page's
// content, under it, or held in a /Watermark annotation marked /VXBatch
// (the only kind that can be counted and removed later).

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/core/qpdf.h"
#include "pdf/stamp/stamp.h"

namespace pdfm {


enum WatermarkMedium : uint32_t { watermark_over = 0, watermark_under = 1, watermark_annotation = 2 };

struct WatermarkSpec {
    std::string text;
    // Degrees, counter-clockwise.
    double rotation = 45;
    // Multiplies the style's size.
    double scale = 1;
    uint32_t anchor = 6;
    uint32_t medium = watermark_over;
    double margin_h = 0;
    double margin_v = 0;
    StampStyle style;
};

// One "Watermark" step; `skipped` lists the pages of the range that cannot
// be stamped (the command goes on while one page can).
BatchResult apply_watermark(Doc& doc, const BatchRange& range, const WatermarkSpec& spec);
// Removable watermarks on the pages of the range (stored and added).
int64_t count_removable_watermarks(Doc& doc, const BatchRange& range);
// One "Remove Watermark" step taking every removable watermark of the range
// off its page.
BatchResult remove_watermarks(Doc& doc, const BatchRange& range);
// Stored removable watermarks of the page's /Annots not removed yet.
std::vector<QPDFObjGen> file_watermarks(Doc& doc, int32_t row);
// Live minted rows of removable watermarks added to the page.
std::vector<int32_t> minted_watermarks(Doc& doc, int32_t row);
// A dictionary with /Subtype /Watermark and the key /VXBatch.
bool is_removable_watermark(QPDFObjectHandle annotation);

}  // namespace pdfm
