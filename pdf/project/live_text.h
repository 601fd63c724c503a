// Live text of a projected page: what the text layer says about each text
// object (its runs and glyphs), and the record the projector keeps for each
// text object of a page: live markup (one tspan per glyph at the glyph's
// place), or a refusal tag and the glyph outlines as SVG path data.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gfx/path.h"
#include "pdf/edit/segment.h"

namespace pdfm {
class Doc;
}

namespace pdfp {

// The font of a run.
struct RunFont {
    // /BaseFont, possibly with a six-letter subset tag and "+".
    std::string base_font;
    // Object number "_" generation of the font dictionary; "" when direct.
    std::string object_key;
    bool type3 = false;
    bool vertical = false;
    // An embedded program was found and loaded.
    bool embedded = false;
    // Above 599 counts as bold.
    int32_t weight = 400;
    bool italic = false;
};

struct RunGlyph {
    // Unicode text of the glyph; may be empty.
    std::string unicode;
    // Origin in page (PDF user) space.
    double x = 0;
    double y = 0;
    // Horizontal displacement in text space.
    double advance = 0;
};

struct TextRun {
    // The run's name for its font (the resource name without its slash).
    std::string font_key;
    std::optional<RunFont> font;
    double font_size = 0;
    pdfc::ColorState fill;
    // Horizontal scaling in percent (100: none).
    double hscale = 100;
    int32_t render_mode = 0;
    std::vector<RunGlyph> glyphs;
    // Text space to page space; its first column is the baseline direction
    // scaled by the run's text-to-page scale.
    bool has_matrix = false;
    pdfc::Matrix matrix = pdfc::kIdentity;
};

// One text object of a page as the text layer reads it.
struct TextGroup {
    std::string key;
    bool excluded = false;
    std::vector<TextRun> runs;
};

// The text groups of page row `row` with the segmentation the projector made.
// The text layer's run extraction fills it; until then it answers no group,
// and every text object of a page is refused "live-no-text-object" and
// projected as its glyph outlines.
std::vector<TextGroup> page_text_groups(pdfm::Doc& doc, int32_t row, const pdfc::Segmentation& segmentation);
using TextGroupSource = std::function<std::vector<TextGroup>(pdfm::Doc&, int32_t, const pdfc::Segmentation&)>;

struct LiveTextRecord {
    // Why the outline capture failed ("text" when the replayer said nothing).
    std::optional<std::string> capture_reason;
    // The capture succeeded and the text draws nothing.
    bool empty_outline = false;
    bool has_bounds = false;
    // Box of the captured outline in page display space.
    pdfc::Bounds bounds{0, 0, 0, 0};
    std::string fill_text;
    std::string outline_path_data;
    std::optional<std::string> refusal;
    std::string tspans;
    std::string font_family;
    std::string font_size;
    std::string font_weight;
    std::string font_style;
    uint64_t glyph_count = 0;
};

// The whole outline data one page may carry (beyond it, none at all).
inline constexpr size_t kOutlineBudgetBytes = 8u << 20;

// Glyph outline path data of a path (page display units): M, L, C and Z
// commands, quadratics and conics written as cubics.
std::string outline_path_data(const gfx::Path& path);

}  // namespace pdfp
