// The text a page's content shows: its text objects (BT ... ET, also inside
// form XObjects), one run per showing operator, one glyph per shown code,
// with page-space positions, and the counters of what could not be read.
//
// Page space is the page's default user space (no /Rotate, no crop box).
// The walk runs on the caller's thread under the document lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/text/text_font.h"

namespace pdfm {
class Doc;
}
namespace pdfc {
struct Segmentation;
}

namespace pdft {

// Forms nested below the page that the walk enters (depth 0..8 honour Do).
inline constexpr int kMaxTextFormDepth = 8;
// Saved states (q) a content stream keeps; deeper q ... Q pairs change nothing.
inline constexpr size_t kMaxTextStateDepth = 1024;
// Glyphs, and runs, one extraction records at most; the walk then stops
// with what it has (forms drawn many times over could otherwise fill memory
// well within the operator budget).
inline constexpr int64_t kMaxPageTextGlyphs = int64_t(1) << 20;
// Forms one extraction enters by default: as many as a render of the page
// draws. The forms past it are left unread and counted, so that a caller
// that must see every glyph can refuse.
inline constexpr int64_t kMaxTextForms = 100'000;

struct RunGlyph {
    // The byte (simple fonts) or the big-endian two-byte code (Type 0).
    int32_t code = 0;
    uint16_t gid = 0;
    std::string text;
    // Origin in page space: text-space (0, rise) at this glyph.
    double x = 0;
    double y = 0;
    // Displacement in text space, scaled by size and horizontal scaling.
    double advance = 0;
    // String element of the TJ array (0 for Tj, ' and ").
    int32_t element = 0;
    int32_t byte_offset = 0;
};

struct Run {
    // Showing operator in the page's operator list; -1 inside forms.
    int32_t op = -1;
    // pdfc::op code: Tj, TJ, ' or ".
    int32_t op_kind = 0;
    // The Tf resource name (with its "/").
    std::string font_name;
    TextFontRef font;
    double size = 0;
    double char_spacing = 0;
    double word_spacing = 0;
    double horizontal_scale = 100;
    double rise = 0;
    double leading = 0;
    int32_t render_mode = 0;
    // 0 after g, 1 after rg, 2 after k, 11 after cs.
    int32_t fill_kind = 0;
    std::string fill_space;
    std::vector<double> fill;
    std::string fill_pattern;
    std::vector<RunGlyph> glyphs;
    // Text-to-page matrix at the start of the show (a b c d e f).
    std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
    bool matrix_set = false;
    // Drawn inside optional content the document's default view hides (a
    // marked-content section or a form): kept for the tools that must see
    // every glyph the file holds, left out of the glyph table.
    bool hidden = false;
};

struct TextObject {
    // Key of the Text content object holding this BT; empty inside forms or
    // without a segmentation.
    std::string key;
    bool in_form = false;
    // Drawn by the normal appearance of an annotation (a form field, a
    // signature, a text box), after the page's content; in_form as well.
    bool in_annotation = false;
    int32_t bt_op = -1;
    std::vector<Run> runs;
};

struct ExtractStats {
    int64_t glyphs = 0;
    int64_t glyphs_no_unicode = 0;
    int64_t glyphs_no_gid = 0;
    int64_t type3_shows = 0;
    int64_t vertical_shows = 0;
    int64_t fonts_undecodable = 0;
    int64_t forms_recursed = 0;
    int64_t fonts_built = 0;
    int64_t font_cache_hits = 0;
    int64_t forms_parsed = 0;
    int64_t form_cache_hits = 0;
    // Forms not entered because the walk had entered its bound of forms
    // (max_forms of extract_page_runs).
    int64_t forms_over_bound = 0;
    // 1 when the walk stopped at its budget of operators, runs or glyphs.
    int64_t budget_spent = 0;
};

struct PageText {
    // In the order their ET was reached (a form's where its Do was walked).
    std::vector<TextObject> objects;
    ExtractStats stats;
};

// The text of page row `row`. `segmentation` (optional) gives the text
// objects their keys. An unknown row gives an empty result; content the page
// parser refuses gives the text of the operators before the point where it
// cannot be read on, without keys or operator indices (op and bt_op -1, as
// nothing there can be edited). A form already on the walk's path is not entered again,
// one extraction enters at most `max_forms` forms (counting
// those past it in forms_over_bound), and walks at most the renderer's
// operator budget and records at most kMaxPageTextGlyphs glyphs and as many
// runs, then returns what it has (budget_spent 1). With `annotations`, the text objects the normal appearances
// of the page's annotations draw (as the page is drawn: the session's
// fields as filled and annotations added, hidden and no-view ones, closed
// popups and those optional content hides left out) follow the content's,
// in the page's list order. Never throws.
PageText extract_page_runs(pdfm::Doc& doc, int32_t row, const pdfc::Segmentation* segmentation,
                           bool annotations = false, int64_t max_forms = kMaxTextForms);

// The run's glyph texts joined.
std::string run_text(const Run& run);
// The runs' texts, a space before every run after the first once the text
// is not empty.
std::string text_object_text(const TextObject& object);
// The page's text with line feeds and spaces guessed from glyph positions;
// a line feed after each text object.
std::string page_plain_text(const PageText& page);
// "glyphs=12 glyphs_no_unicode=2" (non-zero counters) or "clean".
std::string stats_summary(const ExtractStats& stats);

}  // namespace pdft
