#include "pdf/docx/reading_order.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>

#include "pdf/docx/accents.h"
#include "pdf/text/glyph_table.h"
#include "platform/tolvendi/code_point.h"

namespace pdfdocx {

namespace vt = vxm_pdftext;

namespace {

// A gap along a line wider than this many sizes parts two pieces: wider
// than any word space of justified text, narrower than a column gutter.
constexpr double kGutter = 0.9;
// A narrower gap parts them only where it opens onto a column: other lines
// near it leave it white and begin where the text after it begins.
constexpr double kNarrowGutter = 0.5;
// Lines under each other belong to one block when their baselines are at
// most this many sizes apart.
constexpr double kLineStep = 1.75;
// Pieces on one baseline this many sizes apart at most join where the lines
// just above and below run across the white between them.
constexpr double kSpannedGap = 2.0;
// A gap this many sizes wide parts two pieces whatever the lines near it
// hold: no word space is so wide (a footer's left and right ends).
constexpr double kWideGutter = 6.0;
// Text on both sides of such a gap whose sizes differ by more than this
// factor reads apart too (a large heading beside a small side note).
constexpr double kResized = 1.5;
// A gap narrower than this many sizes that lines this many sizes above and
// below it run across is white between words, not a gutter.
constexpr double kRiverWidth = 1.5;
constexpr double kRiverReach = 2.5;
// A river of justified lines is this many sizes wide at most; the words
// either side of it within this many sizes of it are its lines', and its
// edges spread more than this many sizes over its lines.
constexpr double kRiverGap = 3.0;
constexpr double kRiverWords = 4.0;
constexpr double kRiverRagged = 0.1;
// A paragraph's last line ending this many sizes before a river at most
// closes it from below.
constexpr double kRiverLine = 12.0;
// A justified paragraph of this many lines at least, this many sizes wide,
// is running text, however narrow its column.
constexpr size_t kJustifiedLines = 5;
constexpr double kJustifiedWidth = 8.0;
// Lines farther than this many line steps from a gap are not looked at for its river.
constexpr double kRiverLines = 20;
// Another line's gutter parts a gap this many sizes above or below it at most.
constexpr double kGutterReach = 3 * kLineStep;
// A piece narrower than this many sizes before a narrow gap is a label
// heading the text after it, never a column's line.
constexpr double kLabelWidth = 3.0;
// A line alone narrower than this many sizes, with only such lines beside
// it, is a figure's label.
constexpr double kFigureLabel = 8.0;
// Glyphs this many sizes apart at most along a line touch: a space drawn
// between them has no room of its own.
constexpr double kTouching = 0.05;
// White wider than this many sizes between two glyphs of a line parts
// words; the word spaces of a line differ by this many sizes at most where
// they are alike.
constexpr double kWordGap = 0.2;
constexpr double kEvenGaps = 0.15;
// A list marker joins its item's text this many sizes away at most.
constexpr double kMarkerGap = 3.0;
// A page that paints more thin bars than this has no rules to read by.
constexpr size_t kMaxRules = 2000;

// The code point that ends (or starts) UTF-8 text, 0 for none.
uint32_t reading_code_point(const std::string& s, bool last)
{
    if (s.empty())
        return 0;
    size_t i = last ? s.size() - 1 : 0;
    if (last)
        while (i > 0 && (uint8_t(s[i]) & 0xC0) == 0x80)
            --i;
    return tolvendi::next_utf8(std::string_view(s).substr(i)).code_point;
}

bool reading_letter(uint32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
           (c >= 0x370 && c <= 0x52F);
}

bool reading_lower(uint32_t c)
{
    // The ligatures (ff, fi, fl, ffi, ffl, long st, st) begin lower-case words.
    return (c >= 'a' && c <= 'z') || (c >= 0xFB00 && c <= 0xFB06) || (c >= 0xDF && c <= 0xFF && c != 0xF7) ||
           (c >= 0x100 && c <= 0x24F && (c & 1) == 1) || (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F);
}

bool reading_hyphen(uint32_t c) { return c == '-' || c == 0xAD || c == 0x2010; }

// A list marker or a check mark: a bullet, a dash, an asterisk, a shape, a
// box, a tick or an arrow, or a symbol font's private character.
bool reading_marker_code(uint32_t c)
{
    return c == '-' || c == '*' || c == '+' || c == 0xB7 || (c >= 0x2010 && c <= 0x2027) || c == 0x2043 ||
           (c >= 0x2190 && c <= 0x21FF) || c == 0x2219 || (c >= 0x25A0 && c <= 0x27BF) ||
           (c >= 0xE000 && c <= 0xF8FF) || (c >= 0x1F300 && c <= 0x1F5FF);
}

// Whether the glyphs from `from` to `to` of `glyphs` are a number alone: up
// to six digits or roman numerals, with dots or dashes, or a form's line
// number: digits and a lower-case letter ("39a"), or the letter alone ("b").
bool reading_number_run(const vt::GlyphTable& table, const std::vector<uint64_t>& glyphs, size_t from, size_t to)
{
    size_t chars = 0, digits = 0;
    char last = 0;
    bool lettered = false;
    for (size_t k = from; k < to && k < glyphs.size(); ++k) {
        const vt::Glyph& g = table.glyphs[glyphs[k]];
        if (g.text.empty() || vt::is_blank_text(g.text))
            continue;
        for (const char c : g.text) {
            ++chars;
            if (lettered)
                return false;  // (the letter ends it)
            if (std::isdigit(uint8_t(c)) || std::strchr("ivxlcdmIVXLCDM", c))
                ++digits;
            else if (c >= 'a' && c <= 'z' && (std::isdigit(uint8_t(last)) || chars == 1))
                lettered = true;
            else if (c != '.' && c != '-')
                return false;
            last = c;
        }
    }
    return (digits > 0 || (lettered && chars == 1)) && chars <= 6;
}

struct Frame {
    double dx = 1, dy = 0;
    double along(double x, double y) const { return x * dx + y * dy; }
    double across(double x, double y) const { return y * dx - x * dy; }
};

double reading_size(const vt::Glyph& g) { return g.size > 0 && std::isfinite(g.size) ? g.size : 1.0; }

bool reading_blank(const vt::Glyph& g) { return g.text.empty() || vt::is_blank_text(g.text); }

bool reading_dot(const vt::Glyph& g) { return g.text == "." || g.text == "\xC2\xB7" || g.text == "\xE2\x80\xA6"; }

// Whether the glyph at `k` of `glyphs` goes on with a dot leader: it is a
// dot, and so are the two glyphs with ink before it.
bool reading_in_leader(const vt::GlyphTable& table, const std::vector<uint64_t>& glyphs, size_t k)
{
    if (k >= glyphs.size() || !reading_dot(table.glyphs[glyphs[k]]))
        return false;
    int dots = 0;
    for (size_t j = k; j-- > 0 && dots < 2;) {
        const vt::Glyph& g = table.glyphs[glyphs[j]];
        if (reading_blank(g))
            continue;
        if (!reading_dot(g))
            return false;
        ++dots;
    }
    return dots == 2;
}

// A glyph that draws one list marker or check mark.
bool reading_marker_glyph(const vt::Glyph& g)
{
    const uint32_t c = reading_code_point(g.text, false);
    return c < 0x80 ? g.text.size() == 1 && reading_marker_code(c)
                    : reading_marker_code(c) && reading_code_point(g.text, true) == c;
}

// A piece that is one marker glyph alone (with white around it).
bool reading_marker(const vt::GlyphTable& table, const ReadingLine& line)
{
    const vt::Glyph* only = nullptr;
    for (uint64_t i : line.glyphs) {
        const vt::Glyph& g = table.glyphs[i];
        if (reading_blank(g))
            continue;
        if (only)
            return false;
        only = &g;
    }
    return only && reading_marker_glyph(*only);
}

// The glyph of `line` that is a drop cap: the first with ink, over kResized
// times the size of the three or more after it, set lower than they are
// (it reaches down beside the lines under its own). None when there is none.
const vt::Glyph* reading_drop_cap(const vt::GlyphTable& table, const Frame& f, const ReadingLine& line)
{
    const vt::Glyph* first = nullptr;
    double rest = 0, baseline = 0;
    int n = 0;
    for (uint64_t i : line.glyphs) {
        const vt::Glyph& g = table.glyphs[i];
        if (reading_blank(g))
            continue;
        if (!first) {
            first = &g;
            continue;
        }
        rest = std::max(rest, reading_size(g));
        baseline += f.across(g.x, g.y);
        ++n;
    }
    if (!first || n < 3 || reading_size(*first) <= kResized * rest ||
        f.across(first->x, first->y) > baseline / n - 0.5 * rest)
        return nullptr;
    return first;
}

// A piece's extent from its glyphs (blank ones give no extent unless all are).
// A drop cap adds its width, not its size or its baseline: the line it
// begins is as tall as its text. Its baseline is that of its text: small
// glyphs raised or lowered from it (an exponent, a subscript) do not move it.
void reading_measure(const vt::GlyphTable& table, const Frame& f, ReadingLine& line)
{
    double left = INFINITY, right = -INFINITY, size = 0;
    std::vector<std::pair<double, double>> heights;  // size, across
    int n = 0;
    const vt::Glyph* drop = reading_drop_cap(table, f, line);
    for (const bool blanks : {false, true}) {
        for (uint64_t i : line.glyphs) {
            const vt::Glyph& g = table.glyphs[i];
            if (reading_blank(g) != blanks)
                continue;
            const double a = f.along(g.x, g.y);
            left = std::min(left, a);
            // The glyph's own width: its advance holds the spacing after
            // it (a justified line's last letter reaches into the gutter).
            right = std::max(right, a + (g.width > 0 ? g.width : std::max(g.advance, 0.0)));
            if (&g == drop)
                continue;
            size = std::max(size, reading_size(g));
            heights.emplace_back(reading_size(g), f.across(g.x, g.y));
            ++n;
        }
        if (n > 0)
            break;
    }
    double sum = 0;
    if (n > 0) {
        std::vector<double> sizes;
        for (const auto& [s, a] : heights)
            sizes.push_back(s);
        std::nth_element(sizes.begin(), sizes.begin() + long(sizes.size() / 2), sizes.end());
        const double median = sizes[sizes.size() / 2];
        n = 0;
        for (const auto& [s, a] : heights)
            if (s >= 0.8 * median)
                sum += a, ++n;
    }
    // A number alone, as a contents page's page numbers stand.
    line.number = reading_number_run(table, line.glyphs, 0, line.glyphs.size());
    // Words spaced alike, as running text's are (a justified line's too).
    {
        std::vector<std::pair<double, double>> ink;
        for (uint64_t i : line.glyphs) {
            const vt::Glyph& g = table.glyphs[i];
            if (!reading_blank(g)) {
                const double a = f.along(g.x, g.y);
                ink.emplace_back(a, a + std::max(g.width, 0.0));
            }
        }
        std::sort(ink.begin(), ink.end());
        const double em = size > 0 ? size : 1;
        double lo = INFINITY, hi = -INFINITY;
        int gaps = 0;
        for (size_t k = 1; k < ink.size(); ++k) {
            const double gap = ink[k].first - ink[k - 1].second;
            if (gap > kWordGap * em)
                lo = std::min(lo, gap), hi = std::max(hi, gap), ++gaps;
        }
        line.even = gaps >= 2 && hi - lo <= kEvenGaps * em;
    }
    line.dropped = drop != nullptr;
    line.left = std::isfinite(left) ? left : 0;
    line.right = std::isfinite(right) ? right : line.left;
    line.size = size > 0 ? size : 1;
    line.baseline = n > 0 ? sum / n : 0;
    // A bullet hanging left of its item's text, white between them.
    const vt::Glyph* first = nullptr;
    for (uint64_t i : line.glyphs)
        if (!reading_blank(table.glyphs[i]) &&
            (!first || f.along(table.glyphs[i].x, table.glyphs[i].y) < f.along(first->x, first->y)))
            first = &table.glyphs[i];
    line.text_left = line.left;
    if (first && reading_marker_glyph(*first)) {
        double text = INFINITY;
        for (uint64_t i : line.glyphs)
            if (&table.glyphs[i] != first && !reading_blank(table.glyphs[i]))
                text = std::min(text, f.along(table.glyphs[i].x, table.glyphs[i].y));
        if (std::isfinite(text) && text > f.along(first->x, first->y) + std::max(first->width, 0.0) + 0.25 * line.size)
            line.text_left = text;
    }
}

struct Block {
    std::vector<ReadingLine> lines;
    double left = 0, right = 0, top = 0, bottom = 0, size = 0;
    // The blocks of a box (a stroked outline) in their reading order, which
    // the cuts move as one; `lines` then holds all their lines in that order.
    std::vector<Block> inner;
    void grow()
    {
        left = INFINITY, right = -INFINITY, top = -INFINITY, bottom = INFINITY, size = 0;
        for (const ReadingLine& l : lines) {
            left = std::min(left, l.left);
            right = std::max(right, l.right);
            top = std::max(top, l.baseline + 0.8 * l.size);
            bottom = std::min(bottom, l.baseline - 0.25 * l.size);
            size = std::max(size, l.size);
        }
    }
};

// A rule drawn along the frame's direction: its extent along and where it
// stands across.
struct FrameRule {
    double lo, hi, at;
};

// The page's rules that run along the frame (sorted across): thin across,
// long along.
// Bars that touch each other across make an area (a gradient painted in
// stripes, a shaded box): none of them is a rule unless all together are
// as thin as one.
std::vector<FrameRule> reading_frame_rules(const std::vector<ReadingRule>& rules, const Frame& f)
{
    struct Bar {
        double lo, hi, below, above;
    };
    std::vector<Bar> bars;
    for (const ReadingRule& r : rules) {
        double lo = INFINITY, hi = -INFINITY, below = INFINITY, above = -INFINITY;
        for (const double x : {r.x0, r.x1})
            for (const double y : {r.y0, r.y1}) {
                lo = std::min(lo, f.along(x, y)), hi = std::max(hi, f.along(x, y));
                below = std::min(below, f.across(x, y)), above = std::max(above, f.across(x, y));
            }
        if (std::isfinite(lo) && std::isfinite(hi) && above - below <= 3 && hi - lo >= 20)
            bars.push_back({lo, hi, below, above});
    }
    // So many bars are a drawing (a chart's grid, a pattern), not a table's rules.
    if (bars.size() > kMaxRules)
        return {};
    std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.below < b.below; });
    std::vector<FrameRule> out;
    std::vector<bool> done(bars.size(), false);
    for (size_t i = 0; i < bars.size(); ++i) {
        if (done[i])
            continue;
        // The bars touching this one across, and those touching them.
        std::vector<size_t> area = {i};
        done[i] = true;
        double below = bars[i].below, above = bars[i].above;
        for (size_t k = 0; k < area.size(); ++k)
            for (size_t j = i + 1; j < bars.size() && bars[j].below <= bars[area[k]].above + 1; ++j)
                if (!done[j] && bars[j].lo < bars[area[k]].hi && bars[j].hi > bars[area[k]].lo) {
                    done[j] = true;
                    area.push_back(j);
                    below = std::min(below, bars[j].below), above = std::max(above, bars[j].above);
                }
        if (above - below > 3)
            continue;
        for (size_t k : area)
            out.push_back({bars[k].lo, bars[k].hi, 0.5 * (bars[k].below + bars[k].above)});
    }
    std::sort(out.begin(), out.end(), [](const FrameRule& a, const FrameRule& b) { return a.at < b.at; });
    return out;
}

// The outline of a box in the frame's terms.
struct FrameBox {
    double lo, hi, below, above;
};

// The page's boxes (outlines of stroked rectangles), smallest first.
std::vector<FrameBox> reading_frame_boxes(const std::vector<ReadingRule>& rules, const Frame& f)
{
    std::vector<FrameBox> out;
    for (const ReadingRule& r : rules) {
        if (!r.box)
            continue;
        FrameBox b{INFINITY, -INFINITY, INFINITY, -INFINITY};
        for (const double x : {r.x0, r.x1})
            for (const double y : {r.y0, r.y1}) {
                b.lo = std::min(b.lo, f.along(x, y)), b.hi = std::max(b.hi, f.along(x, y));
                b.below = std::min(b.below, f.across(x, y)), b.above = std::max(b.above, f.across(x, y));
            }
        if (std::isfinite(b.lo) && std::isfinite(b.hi) && std::isfinite(b.below) && std::isfinite(b.above))
            out.push_back(b);
    }
    std::stable_sort(out.begin(), out.end(), [](const FrameBox& a, const FrameBox& b) {
        return (a.hi - a.lo) * (a.above - a.below) < (b.hi - b.lo) * (b.above - b.below);
    });
    return out;
}

// Whether a rule parts a line from the one under it: it runs between them,
// clear of the upper line's descenders and the lower one's letters, and
// reaches past both ends of both (a table's rule under a row, not a word's
// underline).
bool reading_ruled_apart(const std::vector<FrameRule>& rules, const ReadingLine& upper, const ReadingLine& lower)
{
    const double size = std::max(upper.size, lower.size);
    const double left = std::min(upper.left, lower.left), right = std::max(upper.right, lower.right);
    auto from = std::upper_bound(rules.begin(), rules.end(), lower.baseline + 0.6 * lower.size,
                                 [](double at, const FrameRule& r) { return at < r.at; });
    for (auto it = from; it != rules.end() && it->at < upper.baseline; ++it) {
        const FrameRule& r = *it;
        // (A fraction's bar is shorter than a table's rules.)
        if (r.at <= lower.baseline + 0.6 * lower.size || r.lo > left + 0.3 * size || r.hi < right - 0.3 * size ||
            r.hi - r.lo < 10 * size)
            continue;
        // Close under the upper line's baseline only where it reaches far
        // past that line's ends (a table's top rule under its caption).
        const bool far = r.lo < upper.left - size && r.hi > upper.right + size;
        if (r.at < upper.baseline - (far ? 0.05 : 0.2) * upper.size)
            return true;
    }
    return false;
}

// Glyphs with ink of one size on one baseline in a row with the table line's
// glyph `from`, counted from it onwards (`forward`) or back, up to six.
int reading_run_ink(const vt::GlyphTable& table, const vt::Line& line, const std::vector<bool>& mine, const Frame& f,
                    uint64_t from, bool forward)
{
    const vt::Glyph& first = table.glyphs[from];
    const double size = reading_size(first), across = f.across(first.x, first.y);
    int n = 0;
    for (uint64_t i = from; i >= line.first && i <= line.last && i < table.glyphs.size() && n < 6;
         i = forward ? i + 1 : i - 1) {
        const vt::Glyph& g = table.glyphs[i];
        if (mine[i] && !reading_blank(g)) {
            if (std::fabs(reading_size(g) - size) > 0.05 * size || std::fabs(f.across(g.x, g.y) - across) > 0.2 * size)
                break;
            ++n;
        }
        if (i == 0 && !forward)
            break;
    }
    return n;
}

// The pieces of the table's glyphs facing the frame's way: each table line
// cut where it runs backwards or leaves its baseline, and at gaps wider than
// a word space that are gutters: with running text on both sides (four
// glyphs at least), or where such a gutter of another line stands (a short
// last line of a column). Dot leaders and a table of contents' page numbers
// stay on their line. Then pieces on one baseline that touch are joined.
std::vector<ReadingLine> reading_pieces(const vt::GlyphTable& table, const Frame& f, const std::vector<bool>& mine)
{
    struct Cut {
        size_t at;       // index into the line's glyphs where the next piece begins
        bool forced;     // backwards or off the baseline
        double from, to;  // the gap, along
        bool gutter = false;
        bool resized = false;  // the text after it is of another size
        bool river = false;    // white of justified lines lining up, no gutter
    };
    struct Run {
        std::vector<uint64_t> glyphs;
        std::vector<Cut> cuts;
        std::vector<size_t> narrow;  // where gaps of kNarrowGutter to kGutter sizes open
    };
    std::vector<Run> runs;
    // The glyphs of list markers standing alone between two gaps of a line.
    std::vector<uint64_t> lone_markers;
    struct Gutter {
        double from, to, baseline, size;
    };
    std::vector<Gutter> gutters;
    for (const vt::Line& line : table.lines) {
        Run run;
        int64_t last_ink = -1;
        bool spaced = false;  // a blank glyph since the last with ink
        for (uint64_t i = line.first; i <= line.last && i < table.glyphs.size(); ++i) {
            if (!mine[i])
                continue;
            const vt::Glyph& g = table.glyphs[i];
            if (last_ink >= 0 && !reading_blank(g)) {
                const vt::Glyph& p = table.glyphs[size_t(last_ink)];
                const double size = std::max(reading_size(p), reading_size(g));
                const double right = f.along(p.x, p.y) + std::max(p.width, 0.0);
                const double gap = f.along(g.x, g.y) - right;
                const bool backwards = f.along(g.x, g.y) < f.along(p.x, p.y) - 0.5 * size;
                const bool off_line = std::fabs(f.across(g.x, g.y) - f.across(p.x, p.y)) > 0.6 * size;
                // Text of a smaller size set below the baseline is a
                // subscript only when it is short: more than four letters of
                // it (a line of small print under a signature) are a line of
                // their own, unless the larger text is one glyph (a drop cap).
                const bool g_small = reading_size(g) < reading_size(p);
                const double small = std::min(reading_size(p), reading_size(g));
                const double lowered = g_small ? f.across(p.x, p.y) - f.across(g.x, g.y)
                                               : f.across(g.x, g.y) - f.across(p.x, p.y);
                const bool apart =
                    !backwards && !off_line && small < 0.8 * size && lowered > 0.3 * small &&
                    reading_run_ink(table, line, mine, f, g_small ? i : uint64_t(last_ink), g_small) > 4 &&
                    reading_run_ink(table, line, mine, f, g_small ? uint64_t(last_ink) : i, !g_small) > 1;
                if (backwards || off_line || apart)
                    run.cuts.push_back({run.glyphs.size(), true, 0, 0});
                else if (gap > kGutter * size)
                    run.cuts.push_back({run.glyphs.size(), false, right, f.along(g.x, g.y), false,
                                        std::max(reading_size(p), reading_size(g)) >
                                            kResized * std::min(reading_size(p), reading_size(g))});
                else if (gap > kNarrowGutter * size && !spaced && !reading_dot(p) && !reading_dot(g))
                    run.narrow.push_back(run.glyphs.size());
            }
            run.glyphs.push_back(i);
            // A space the text draws is a word space, however wide; the
            // dots of a leader stand apart.
            spaced = reading_blank(g) && (spaced || last_ink >= 0);
            if (!reading_blank(g))
                last_ink = int64_t(i);
        }
        if (run.glyphs.empty())
            continue;
        // Glyphs with ink between the cuts.
        auto inked = [&](size_t from, size_t to) {
            int n = 0;
            for (size_t k = from; k < to; ++k)
                n += !reading_blank(table.glyphs[run.glyphs[k]]);
            return n;
        };
        // Whether the glyphs between the cuts `c` and `c + 1` are a list
        // marker alone (a bullet hanging left of its item's text).
        auto marker_alone = [&](size_t c) {
            const size_t from = run.cuts[c].at, to = c + 1 < run.cuts.size() ? run.cuts[c + 1].at : run.glyphs.size();
            if (inked(from, to) != 1)
                return false;
            for (size_t k = from; k < to; ++k)
                if (!reading_blank(table.glyphs[run.glyphs[k]]))
                    return reading_marker_glyph(table.glyphs[run.glyphs[k]]);
            return false;
        };
        for (size_t c = 0; c < run.cuts.size(); ++c) {
            Cut& cut = run.cuts[c];
            if (cut.forced)
                continue;
            const size_t before = c == 0 ? 0 : run.cuts[c - 1].at;
            // A marker after the gap counts with its item's text after it.
            const size_t next = marker_alone(c) && c + 1 < run.cuts.size() && !run.cuts[c + 1].forced ? c + 1 : c;
            const size_t after = next + 1 < run.cuts.size() ? run.cuts[next + 1].at : run.glyphs.size();
            cut.gutter = inked(before, cut.at) >= 4 && inked(cut.at, after) >= 4 + int(next - c);
        }
        for (size_t k = 0; k + 1 < run.cuts.size(); ++k)
            if (!run.cuts[k].forced && marker_alone(k))
                for (size_t g = run.cuts[k].at; g < run.cuts[k + 1].at; ++g)
                    lone_markers.push_back(run.glyphs[g]);
        runs.push_back(std::move(run));
    }
    std::sort(lone_markers.begin(), lone_markers.end());
    // A gutter is white on the lines above and below it too: a run-in heading
    // followed by a wide space is not one (the next line's words cross it).
    // A gap many sizes wide with nothing above or below the text on one side
    // of it is one all the same (a footer's page number far right of its
    // left end, which stands over a longer line), as is one between text of
    // unlike sizes.
    std::vector<double> baselines;
    for (const Run& run : runs) {
        const vt::Glyph& g = table.glyphs[run.glyphs.front()];
        baselines.push_back(f.across(g.x, g.y));
    }
    // Whether the white of a gap on the run `r` (the middle half of the gap,
    // from `lo` to `hi`) is a river of justified text: lines of the size
    // `size` a line apart above and below it, each white there with words a
    // few sizes before and after the white, run on until a line just above
    // or below crosses it and, on the other side, one crosses it too, a
    // paragraph's short last line ends before it or the column ends, and the words before the white end and those after it
    // begin at places of their own, no column's aligned edge: the wide word
    // spaces of a narrow column's lines of a few words lining up.
    auto river = [&](size_t r, double lo, double hi, double size) {
        struct Step {
            double baseline;
            bool crosses = false;
            bool resized = false;  // text of another size beside the white: not one column's lines
            double end = -INFINITY, begin = INFINITY;  // of the words before and after the white
        };
        std::vector<Step> steps;
        for (size_t o = 0; o < runs.size(); ++o) {
            if (std::fabs(baselines[o] - baselines[r]) > kRiverLines * kLineStep * size)
                continue;
            Step s{baselines[o]};
            bool near_white = false;
            for (uint64_t i : runs[o].glyphs) {
                const vt::Glyph& h = table.glyphs[i];
                if (reading_blank(h))
                    continue;
                const double a = f.along(h.x, h.y), b = a + std::max(h.width, 0.0);
                if (b < lo - kRiverLine * size || a > hi + kRiverWords * size)
                    continue;
                near_white = true;
                s.resized = s.resized || std::fabs(reading_size(h) - size) > 0.15 * size;
                if (a < hi && b > lo)
                    s.crosses = true;
                else if (b <= lo)
                    s.end = std::max(s.end, b);
                else
                    s.begin = std::min(s.begin, a);
            }
            if (near_white)
                steps.push_back(s);
        }
        // One entry a baseline.
        std::sort(steps.begin(), steps.end(), [](const Step& x, const Step& y) { return x.baseline < y.baseline; });
        std::vector<Step> lines;
        for (const Step& s : steps) {
            if (!lines.empty() && s.baseline - lines.back().baseline < 0.3 * size) {
                Step& l = lines.back();
                l.crosses = l.crosses || s.crosses;
                l.resized = l.resized || s.resized;
                l.end = std::max(l.end, s.end);
                l.begin = std::min(l.begin, s.begin);
            } else {
                lines.push_back(s);
            }
        }
        size_t at = 0;
        while (at < lines.size() && std::fabs(lines[at].baseline - baselines[r]) >= 0.3 * size)
            ++at;
        if (at == lines.size() || lines[at].crosses || lines[at].resized)
            return false;
        double end_lo = INFINITY, end_hi = -INFINITY, begin_lo = INFINITY, begin_hi = -INFINITY;
        int white = 0, crossed = 0;
        for (int way : {-1, 1}) {
            for (size_t k = at;;) {
                const Step& l = lines[k];
                if (l.resized)
                    return false;
                if (l.crosses) {
                    ++crossed;
                    break;
                }
                // A paragraph's short last line, its words all before the
                // white, closes it (from below, or from above over the next
                // paragraph's first lines).
                if (k != at && std::isfinite(l.end) && !std::isfinite(l.begin))
                    break;
                if (l.end < lo - kRiverWords * size || !std::isfinite(l.begin))
                    return false;  // white that opens on one side: a column's edge
                if (k != at || way < 0) {
                    ++white;
                    end_lo = std::min(end_lo, l.end), end_hi = std::max(end_hi, l.end);
                    begin_lo = std::min(begin_lo, l.begin), begin_hi = std::max(begin_hi, l.begin);
                }
                // The column's first or last line closes it too.
                const size_t n = way < 0 ? k - 1 : k + 1;
                if ((way < 0 && k == 0) || n >= lines.size() ||
                    std::fabs(lines[n].baseline - l.baseline) > kLineStep * size)
                    break;
                k = n;
            }
        }
        return crossed >= 1 && white >= 2 && end_hi - end_lo > kRiverRagged * size && begin_hi - begin_lo > kRiverRagged * size;
    };
    for (size_t r = 0; r < runs.size(); ++r)
        for (size_t c = 0; c < runs[r].cuts.size(); ++c) {
            Cut& cut = runs[r].cuts[c];
            if (!cut.gutter)
                continue;
            const vt::Glyph& g = table.glyphs[runs[r].glyphs[cut.at]];
            const double size = reading_size(g);
            const double lo = cut.from + 0.25 * (cut.to - cut.from), hi = cut.to - 0.25 * (cut.to - cut.from);
            // The extents of the text before and after the gap, up to the next cuts.
            const size_t first = c == 0 ? 0 : runs[r].cuts[c - 1].at;
            const size_t last = c + 1 < runs[r].cuts.size() ? runs[r].cuts[c + 1].at : runs[r].glyphs.size();
            const vt::Glyph& start = table.glyphs[runs[r].glyphs[first]];
            const vt::Glyph& end = table.glyphs[runs[r].glyphs[last - 1]];
            const double before_lo = f.along(start.x, start.y);
            const double after_hi = f.along(end.x, end.y) + std::max(end.width, 0.0);
            bool middle = false, before_alone = true, after_alone = true;
            bool crossed_above = false, crossed_below = false;  // a line or two away
            std::vector<std::pair<double, double>> ink;  // of the lines near it, across the gap
            for (size_t o = 0; o < runs.size(); ++o) {
                const double apart = std::fabs(baselines[o] - baselines[r]);
                if (o == r || apart > kRiverReach * size || apart < 0.3 * size)
                    continue;
                for (uint64_t i : runs[o].glyphs) {
                    const vt::Glyph& h = table.glyphs[i];
                    // (A list's marker hanging in the white beside its item
                    // runs across no gap: its item begins after it.)
                    if (reading_blank(h) || std::binary_search(lone_markers.begin(), lone_markers.end(), i))
                        continue;
                    const double a = f.along(h.x, h.y), b = a + std::max(h.width, 0.0);
                    if (a < hi && b > lo)
                        (baselines[o] > baselines[r] ? crossed_above : crossed_below) = true;
                    if (apart > 2 * size)
                        continue;
                    middle = middle || (a < hi && b > lo);
                    if (a < cut.to && b > cut.from)
                        ink.emplace_back(a, b);
                    before_alone = before_alone && !(a < cut.from && b > before_lo);
                    after_alone = after_alone && !(a < after_hi && b > cut.to);
                }
            }
            // A gap many sizes wide in which the lines near it leave white
            // a gutter wide, off its middle, is one too (a list in two
            // columns, a long item reaching into the gap after a short one).
            // (That white runs on to the lines near it as a gutter too.)
            double clear_from = cut.from, clear_to = cut.from;
            if (middle && cut.to - cut.from > kWideGutter * size) {
                std::sort(ink.begin(), ink.end());
                double reach = cut.from;
                ink.emplace_back(cut.to, cut.to);
                for (const auto& [a, b] : ink) {
                    if (std::min(a, cut.to) - reach > clear_to - clear_from)
                        clear_from = reach, clear_to = std::min(a, cut.to);
                    reach = std::max(reach, b);
                }
            }
            const bool clear = clear_to - clear_from >= kGutter * size;
            if (middle && !cut.resized)
                cut.gutter = cut.to - cut.from > kWideGutter * size && (before_alone || after_alone || clear);
            // A gap of a justified line's width of word space, white on the
            // lines next to it but run across a line or two above and below
            // (the wide spaces of lines set around inline formulas lining
            // up), is no gutter.
            if (!middle && !cut.resized && cut.to - cut.from < kRiverWidth * size && crossed_above && crossed_below)
                cut.gutter = false;
            // So is one a few word spaces wide in a river of justified
            // lines that lines just above and below it close; nor does
            // another line's gutter run on through it.
            if (!cut.resized && cut.to - cut.from < kRiverGap * size && river(r, lo, hi, size))
                cut.gutter = false, cut.river = true;
            if (cut.gutter)
                gutters.push_back({cut.from, cut.to, baselines[r], size});
            if (cut.gutter && clear)
                gutters.push_back({clear_from, clear_to, baselines[r], size});
        }
    // A gutter runs on up and down the page through the gaps it lies in on
    // the lines near it, line by line (a table's white between columns,
    // through rows whose cells alone make no gutter), never through a dot
    // leader, nor from a few lines away: a table's gutters lower on the page
    // part nothing of a contents line above it.
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t r = 0; r < runs.size(); ++r)
            for (Cut& cut : runs[r].cuts) {
                if (cut.forced || cut.gutter || cut.river || reading_in_leader(table, runs[r].glyphs, cut.at))
                    continue;
                for (size_t g = 0; g < gutters.size(); ++g) {
                    const Gutter& o = gutters[g];
                    const double mid = 0.5 * (o.from + o.to);
                    if (cut.from <= mid && mid <= cut.to &&
                        std::fabs(o.baseline - baselines[r]) <= kGutterReach * o.size) {
                        cut.gutter = grew = true;
                        gutters.push_back({std::max(cut.from, o.from), std::min(cut.to, o.to), baselines[r], o.size});
                        break;
                    }
                }
            }
    }
    std::vector<ReadingLine> pieces;
    for (Run& run : runs) {
        ReadingLine current;
        size_t next = 0, next_narrow = 0;
        for (size_t k = 0; k < run.glyphs.size(); ++k) {
            // Parted here, joined again below unless the gap opens onto a column.
            if (next_narrow < run.narrow.size() && run.narrow[next_narrow] == k) {
                ++next_narrow;
                if (!current.glyphs.empty()) {
                    pieces.push_back(std::move(current));
                    current = {};
                }
            }
            if (next < run.cuts.size() && run.cuts[next].at == k) {
                const Cut& cut = run.cuts[next++];
                // A dot leader's dots stand wide apart; a gutter never runs
                // through one.
                const bool cuts = cut.forced || (cut.gutter && !reading_in_leader(table, run.glyphs, k));
                if (cuts && !current.glyphs.empty()) {
                    pieces.push_back(std::move(current));
                    current = {};
                }
            }
            current.glyphs.push_back(run.glyphs[k]);
        }
        if (!current.glyphs.empty())
            pieces.push_back(std::move(current));
    }
    for (ReadingLine& p : pieces) {
        // A small glyph drawn after a larger one that stands after it
        // along the line (a subscript drawn after the letter that follows
        // it) reads in its place. (Text set right to left keeps the
        // table's order.)
        auto along = [&](uint64_t i) { return f.along(table.glyphs[i].x, table.glyphs[i].y); };
        for (size_t k = 1; k < p.glyphs.size(); ++k) {
            const vt::Glyph& g = table.glyphs[p.glyphs[k]];
            if (reading_blank(g))
                continue;
            size_t to = k;
            while (to > 0 && along(p.glyphs[to - 1]) > along(p.glyphs[k]) + 0.01 &&
                   reading_size(g) < 0.8 * reading_size(table.glyphs[p.glyphs[to - 1]]))
                --to;
            if (to < k)
                std::rotate(p.glyphs.begin() + long(to), p.glyphs.begin() + long(k), p.glyphs.begin() + long(k) + 1);
        }
        reading_measure(table, f, p);
    }
    // Join pieces of one baseline that touch (a word drawn apart from its line).
    std::sort(pieces.begin(), pieces.end(), [](const ReadingLine& a, const ReadingLine& b) {
        return a.baseline != b.baseline ? a.baseline > b.baseline : a.left < b.left;
    });
    auto by_along = [&](ReadingLine& line) {
        std::stable_sort(line.glyphs.begin(), line.glyphs.end(), [&](uint64_t x, uint64_t y) {
            return f.along(table.glyphs[x].x, table.glyphs[x].y) < f.along(table.glyphs[y].x, table.glyphs[y].y);
        });
        reading_measure(table, f, line);
    };
    // The pieces' extents as they were cut, by baseline, for looking up
    // the ones near a place.
    struct Extent {
        double baseline, left, right;
    };
    std::vector<Extent> extents;
    auto near = [&](double baseline, double reach) {
        auto lo = std::lower_bound(extents.begin(), extents.end(), baseline - reach,
                                   [](const Extent& e, double b) { return e.baseline < b; });
        auto hi = std::upper_bound(lo, extents.end(), baseline + reach,
                                   [](double b, const Extent& e) { return b < e.baseline; });
        return std::make_pair(lo, hi);
    };
    // Whether a piece begins after white at least `white` wide on its line.
    auto begins_after_white = [&](const Extent& o, double size, double white) {
        const auto [lo, hi] = near(o.baseline, 0.3 * size);
        for (auto r = lo; r != hi; ++r)
            if (r->right <= o.left + 0.3 * size && r->right > o.left - white && r->left < o.left)
                return false;
        return true;
    };
    // Whether a piece has a line on its baseline ending before the white
    // `white` wide left of it.
    auto ink_before = [&](const Extent& o, double size, double white) {
        const auto [lo, hi] = near(o.baseline, 0.3 * size);
        for (auto r = lo; r != hi; ++r)
            if (r->right <= o.left - white + 0.3 * size && r->left < o.left)
                return true;
        return false;
    };
    // Whether the white from `before` to `next`'s start opens onto a
    // column: two lines near it at least begin where `next` does, after
    // white as wide, and no line near it has ink across the white (two
    // columns set close together, not a wide word space of a justified
    // line). A label of a few letters before the white, the text after it
    // running on over or under it with nothing left of the white, is no
    // column's line: it heads that text (a list's term hanging in the
    // margin beside its item).
    auto opens_column = [&](const ReadingLine& before, const ReadingLine& next) {
        const double from = before.right, size = next.size, mid = 0.5 * (from + next.left);
        if (before.right - before.left < kLabelWidth * size) {
            const auto [lo, hi] = near(next.baseline, kLineStep * size);
            for (auto o = lo; o != hi; ++o)
                if (std::fabs(o->baseline - next.baseline) >= 0.3 * size && o->left >= from &&
                    o->left < next.left + 2 * size && !ink_before(*o, size, o->left - from))
                    return false;
        }
        std::vector<const Extent*> edges;
        const auto [lo, hi] = near(next.baseline, 4 * kLineStep * size);
        for (auto o = lo; o != hi; ++o) {
            const double apart = std::fabs(o->baseline - next.baseline);
            if (apart < 0.3 * size)
                continue;
            if (apart <= 2 * size && o->left < mid && o->right > mid)
                return false;
            if (std::fabs(o->left - next.left) <= 0.3 * size)
                edges.push_back(&*o);
        }
        // A line that begins there counts only where the lines between it
        // and `next` leave the white too: in justified text the wide word
        // spaces of lines a few lines apart may line up, the lines between
        // them running across (a river, not a gutter).
        auto white_between = [&](const Extent& o) {
            const double top = std::max(o.baseline, next.baseline), bottom = std::min(o.baseline, next.baseline);
            const auto [lo, hi] = near(0.5 * (top + bottom), 0.5 * (top - bottom));
            for (auto r = lo; r != hi; ++r)
                if (r->baseline < top - 0.3 * size && r->baseline > bottom + 0.3 * size && r->left < mid &&
                    r->right > mid)
                    return false;
            return true;
        };
        int starts = 0;
        for (const Extent* o : edges)
            starts += begins_after_white(*o, size, next.left - from) && white_between(*o);
        return starts >= 2;
    };
    // Whether the white from `before` to `next` on their baseline, wider
    // than a word space but a few sizes at most, is run across by the lines
    // just above and just below it (an operator drawn apart in a line of
    // running text): no column's gutter, the two read as one line.
    auto spanned = [&](const ReadingLine& before, const ReadingLine& next) {
        const double size = std::max(before.size, next.size), from = before.right, to = next.left;
        if (to - from > kSpannedGap * size || size > kResized * std::min(before.size, next.size))
            return false;
        bool above = false, below = false;
        const auto [lo, hi] = near(next.baseline, 2 * size);
        for (auto o = lo; o != hi; ++o) {
            const double apart = o->baseline - next.baseline;
            if (std::fabs(apart) >= 0.5 * size && o->left < from && o->right > to)
                (apart > 0 ? above : below) = true;
        }
        return above && below;
    };
    // Whether the white from `before` to `next` on their baseline, no wider
    // than a justified line's word space, is as wide as the white between
    // two words of either piece, and a line just above or below runs across
    // it: the word spaces of a justified line are alike (a line of a few
    // words in a narrow column, a paragraph's short last line above it).
    auto justified = [&](const ReadingLine& before, const ReadingLine& next) {
        const double size = std::max(before.size, next.size), from = before.right, to = next.left;
        if (to - from > kRiverWidth * size || size > kResized * std::min(before.size, next.size))
            return false;
        bool alike = false;
        std::vector<std::pair<double, double>> ink;
        for (const ReadingLine* piece : {&before, &next}) {
            ink.clear();
            for (uint64_t i : piece->glyphs) {
                const vt::Glyph& g = table.glyphs[i];
                if (reading_blank(g))
                    continue;
                const double a = f.along(g.x, g.y);
                ink.emplace_back(a, a + std::max(g.width, 0.0));
            }
            std::sort(ink.begin(), ink.end());
            for (size_t k = 1; k < ink.size() && !alike; ++k)
                alike = std::fabs(ink[k].first - ink[k - 1].second - (to - from)) <= 0.1 * size;
        }
        if (!alike)
            return false;
        // (A line's pieces parted at narrow gaps run across together.)
        const auto [lo, hi] = near(next.baseline, 2 * size);
        for (auto o = lo; o != hi; ++o) {
            if (std::fabs(o->baseline - next.baseline) < 0.5 * size || o->left >= from || o->right <= from)
                continue;
            double reach = o->right;
            for (bool grew = true; grew && reach <= to;) {
                grew = false;
                for (auto r = lo; r != hi; ++r)
                    if (std::fabs(r->baseline - o->baseline) < 0.3 * size && r->left > reach - 0.1 * size &&
                        r->left <= reach + kGutter * size && r->right > reach)
                        reach = r->right, grew = true;
            }
            if (reach > to)
                return true;
        }
        return false;
    };
    std::vector<bool> used(pieces.size(), false);
    // A bullet or a check box set apart from its item's text reads with it:
    // it joins the nearest piece to its right on its baseline.
    for (size_t m = 0; m < pieces.size(); ++m) {
        if (!reading_marker(table, pieces[m]))
            continue;
        const ReadingLine& marker = pieces[m];
        size_t best = pieces.size();
        double best_gap = INFINITY;
        for (size_t b = 0; b < pieces.size(); ++b) {
            const ReadingLine& q = pieces[b];
            const double size = std::max(marker.size, q.size);
            const double gap = q.left - marker.right;
            if (b == m || used[b] || std::fabs(q.baseline - marker.baseline) > 0.3 * std::min(marker.size, q.size) ||
                q.left < marker.right ||
                gap > kMarkerGap * size || gap >= best_gap)
                continue;
            best = b, best_gap = gap;
        }
        if (best == pieces.size())
            continue;
        ReadingLine& item = pieces[best];
        item.glyphs.insert(item.glyphs.begin(), marker.glyphs.begin(), marker.glyphs.end());
        by_along(item);
        used[m] = true;
    }
    for (size_t k = 0; k < pieces.size(); ++k)
        if (!used[k])
            extents.push_back({pieces[k].baseline, pieces[k].left, pieces[k].right});
    std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.baseline < b.baseline; });
    std::vector<ReadingLine> joined;
    for (size_t a = 0; a < pieces.size(); ++a) {
        if (used[a])
            continue;
        ReadingLine line = std::move(pieces[a]);
        used[a] = true;
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t b = a + 1; b < pieces.size(); ++b) {
                if (used[b])
                    continue;
                const ReadingLine& q = pieces[b];
                // One baseline within the smaller size's reach: a glyph
                // drawn huge in a piece gives it no reach over the lines near it.
                const double size = std::max(line.size, q.size);
                // Sorted: the rest lie lower. (A superscript sorts before
                // the text it is raised from, which may be two and a half
                // times its size: the reach is that text's.)
                if (line.baseline - q.baseline > 2 * line.size)
                    break;
                // A short piece of a smaller size may stand raised or
                // lowered from the baseline of a larger one it touches: a
                // superscript, a footnote's mark, a subscript.
                const ReadingLine& large = line.size >= q.size ? line : q;
                const ReadingLine& small = line.size >= q.size ? q : line;
                size_t small_ink = 0;
                for (uint64_t i : small.glyphs)
                    small_ink += !reading_blank(table.glyphs[i]);
                const bool smaller = small.size < 0.8 * large.size && small.size >= 0.4 * large.size &&
                                     small_ink <= 4;
                const double offset = (line.size >= q.size ? q.baseline : line.baseline) - large.baseline;
                if (smaller ? (offset < -0.35 * large.size || offset > 0.75 * large.size)
                            : std::fabs(q.baseline - line.baseline) > 0.3 * std::min(line.size, q.size))
                    continue;
                // Touching, not overlapping: text drawn over other text stays apart.
                const double gap = std::max(q.left - line.right, line.left - q.right);
                if (gap < -0.3 * size ||
                    (gap > kGutter * size && !(q.left > line.right ? spanned(line, q) : spanned(q, line)) &&
                     !(q.left > line.right ? justified(line, q) : justified(q, line))))
                    continue;
                if (gap > kNarrowGutter * size &&
                    (q.left > line.right ? opens_column(line, q) : opens_column(q, line)))
                    continue;
                line.glyphs.insert(line.glyphs.end(), q.glyphs.begin(), q.glyphs.end());
                used[b] = true;
                grew = true;
            }
            if (grew)
                by_along(line);
        }
        joined.push_back(std::move(line));
    }
    return joined;
}

// Pieces (top first) grouped into blocks: a piece joins the block whose last
// line lies just above it, of a like size and overlapping it across, unless
// a rule runs between them.
std::vector<Block> reading_blocks(std::vector<ReadingLine> pieces, const std::vector<FrameRule>& rules)
{
    std::stable_sort(pieces.begin(), pieces.end(), [](const ReadingLine& a, const ReadingLine& b) {
        return a.baseline != b.baseline ? a.baseline > b.baseline : a.left < b.left;
    });
    std::vector<Block> blocks;
    // The pieces' extents by baseline, for finding the ones beside a piece.
    std::vector<std::pair<double, std::pair<double, double>>> beside;
    for (const ReadingLine& p : pieces)
        beside.push_back({p.baseline, {p.left, p.right}});
    std::sort(beside.begin(), beside.end());
    // Whether another piece stands on `p`'s baseline beside it, between
    // `from` and `to`: another cell of its row.
    auto cell_beside = [&](const ReadingLine& p, double from, double to) {
        const double reach = 0.3 * p.size;
        auto o = std::lower_bound(beside.begin(), beside.end(), p.baseline - reach,
                                  [](const auto& e, double b) { return e.first < b; });
        for (; o != beside.end() && o->first <= p.baseline + reach; ++o)
            if ((o->second.first >= p.right && o->second.first < to) ||
                (o->second.second <= p.left && o->second.second > from))
                return true;
        return false;
    };
    // Whether `p`, joining `b`, would wrap another block's text: p reaches
    // several sizes past an end of b's lines, and text of another block
    // stands in that white beside them, above p (a footer across the page
    // under a form's rows, the rows begun right of a side heading).
    auto wraps = [&](const Block& b, const ReadingLine& p) {
        const double size = std::max(b.lines.back().size, p.size);
        // (Past the block's ends, so past its last line's too.)
        if (p.left > b.lines.back().left - 3 * size && p.right < b.lines.back().right + 3 * size)
            return false;
        double left = INFINITY, right = -INFINITY, top = -INFINITY;
        for (const ReadingLine& l : b.lines)
            left = std::min(left, l.left), right = std::max(right, l.right), top = std::max(top, l.baseline);
        if (p.left > left - 3 * size && p.right < right + 3 * size)
            return false;
        for (const Block& o : blocks) {
            // (A block's lines run down from its first: most lie wholly
            // above or below that height.)
            if (&o == &b || o.lines.front().baseline <= p.baseline + 0.5 * size ||
                o.lines.back().baseline > top + 0.3 * size)
                continue;
            for (const ReadingLine& l : o.lines)
                if (l.baseline > p.baseline + 0.5 * size && l.baseline <= top + 0.3 * size &&
                    ((l.left >= p.left - 0.3 * size && l.right <= left - size) ||
                     (l.left >= right + size && l.right <= p.right + 0.3 * size)))
                    return true;
        }
        return false;
    };
    for (ReadingLine& p : pieces) {
        Block* best = nullptr;
        double best_step = INFINITY;
        for (Block& b : blocks) {
            const ReadingLine& l = b.lines.back();
            const double size = std::max(l.size, p.size);
            const double step = l.baseline - p.baseline;
            if (!(step > 0.3 * size && step <= kLineStep * size))
                continue;
            if (std::max(l.size, p.size) > 1.3 * std::min(l.size, p.size))
                continue;
            const double overlap = std::min(l.right, p.right) - std::max(l.left, p.left);
            const double narrower = std::min(l.right - l.left, p.right - p.left);
            if (!(overlap > 0 && (overlap >= 0.5 * narrower || std::fabs(l.left - p.left) <= 1.5 * size)))
                continue;
            // A line under two fifths the width of its neighbour, beginning
            // neither where it begins nor centred under it, is a cell of
            // one column under a line across them all (a table's header,
            // whose last heading a cell of the last column begins under).
            // (A list's item begins where its text does, after its marker.)
            const double wider = std::max(l.right - l.left, p.right - p.left);
            const double apart = std::min({std::fabs(l.left - p.left), std::fabs(l.text_left - p.left),
                                           std::fabs(l.left - p.text_left)});
            if (2.5 * narrower < wider && apart > 1.5 * size &&
                std::fabs((l.left + l.right) - (p.left + p.right)) > 3 * size)
                continue;
            // So is one, wherever it begins, beside which another cell of
            // its row stands under (over) the wider line: a table's row
            // under (over) a paragraph's text.
            const ReadingLine& narrow = l.right - l.left < p.right - p.left ? l : p;
            const ReadingLine& wide = &narrow == &l ? p : l;
            if (narrower < 0.75 * wider && cell_beside(narrow, wide.left, wide.right))
                continue;
            if (step < best_step && !reading_ruled_apart(rules, l, p) && !wraps(b, p))
                best = &b, best_step = step;
        }
        if (best) {
            best->lines.push_back(std::move(p));
        } else {
            blocks.emplace_back();
            blocks.back().lines.push_back(std::move(p));
        }
    }
    for (Block& b : blocks)
        b.grow();
    return blocks;
}

// Blocks (as indexes) parted where a gap wider than `min_gap` opens between
// them along one axis: `lo` and `hi` give a block's extent, `ascending` the
// reading direction along it. One group when nothing parts them.
template <typename Lo, typename Hi>
std::vector<std::vector<size_t>> reading_split(const std::vector<Block>& blocks, Lo lo, Hi hi, double min_gap,
                                               bool ascending, std::vector<double>* gaps = nullptr)
{
    std::vector<size_t> order(blocks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return ascending ? lo(blocks[a]) < lo(blocks[b]) : lo(blocks[a]) > lo(blocks[b]);
    });
    std::vector<std::vector<size_t>> groups(1);
    double reach = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const Block& b = blocks[order[k]];
        const double gap = ascending ? lo(b) - reach : reach - lo(b);
        if (k > 0 && gap > min_gap) {
            groups.emplace_back();
            if (gaps)
                gaps->push_back(gap);
        }
        reach = k == 0 ? hi(b) : ascending ? std::max(reach, hi(b)) : std::min(reach, hi(b));
        groups.back().push_back(order[k]);
    }
    return groups;
}

std::vector<std::vector<size_t>> reading_columns(const std::vector<Block>& blocks, double size)
{
    return reading_split(
        blocks, [](const Block& b) { return b.left; }, [](const Block& b) { return b.right; }, 0.3 * size, true);
}

std::vector<std::vector<size_t>> reading_bands(const std::vector<Block>& blocks, double min_gap)
{
    return reading_split(
        blocks, [](const Block& b) { return b.top; }, [](const Block& b) { return b.bottom; }, min_gap, false);
}

std::vector<std::vector<size_t>> reading_columns(const std::vector<Block>& blocks, double size);

// Bands where no column gutter runs through the whole: bands that follow
// each other and part into columns together stay together (two columns
// with white at one height between their paragraphs), parted from the
// bands across them (a header, a caption, a footer). All the bands when
// that leaves them together.
std::vector<std::vector<size_t>> reading_bands_around_columns(const std::vector<Block>& blocks, double size)
{
    std::vector<std::vector<size_t>> bands = reading_bands(blocks, 0.0);
    if (bands.size() < 3)
        return bands;
    auto columns = [&](const std::vector<size_t>& group) {
        std::vector<Block> part;
        for (size_t i : group)
            part.push_back(blocks[i]);
        return part.size() >= 2 ? reading_columns(part, size).size() : size_t(1);
    };
    auto parts = [&](const std::vector<size_t>& group) { return columns(group) >= 2; };
    // A band of paragraphs (no line alone) that parts into no columns and
    // stands under one column of the band above goes on with that column
    // (a list's last item under the left column only, begun a little under
    // the right column's end).
    auto paragraphs = [&](const std::vector<size_t>& band) {
        for (size_t i : band)
            if (blocks[i].lines.size() < 2)
                return false;
        return true;
    };
    std::vector<std::vector<size_t>> out;
    bool last_parts = false;
    for (const std::vector<size_t>& band : bands) {
        if (!out.empty() && last_parts && (parts(band) || paragraphs(band))) {
            std::vector<size_t> joined = out.back();
            joined.insert(joined.end(), band.begin(), band.end());
            if (parts(band) ? parts(joined) : columns(joined) == columns(out.back())) {
                out.back() = std::move(joined);
                continue;
            }
        }
        out.push_back(band);
        last_parts = parts(band);
    }
    return out.size() >= 2 ? out : bands;
}

bool reading_running(const std::vector<Block>& blocks, const std::vector<size_t>& group)
{
    for (size_t i : group)
        if (blocks[i].lines.size() >= 3)
            return true;
    return false;
}

// A column of running text: a block of three lines or more whose lines are
// long (a median twelve sizes at least), as a table's cells rarely are, or
// justified paragraphs of a narrow column: eight sizes wide at least, five
// lines or more and two thirds of them beginning and ending on its edges,
// words spaced alike (a table's rows of values, on those edges too, are
// spaced by their columns).
bool reading_text_column(const std::vector<Block>& blocks, const std::vector<size_t>& group)
{
    for (size_t i : group) {
        const Block& b = blocks[i];
        if (b.lines.size() < 3)
            continue;
        std::vector<double> widths;
        for (const ReadingLine& l : b.lines)
            widths.push_back(l.right - l.left);
        std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
        if (widths[widths.size() / 2] >= 12 * b.size)
            return true;
        if (b.lines.size() < kJustifiedLines || widths[widths.size() / 2] < kJustifiedWidth * b.size)
            continue;
        size_t full = 0;
        for (const ReadingLine& l : b.lines)
            full += l.even && std::fabs(l.left - b.left) <= 0.3 * b.size && std::fabs(l.right - b.right) <= 0.3 * b.size;
        if (full >= kJustifiedLines && 3 * full >= 2 * b.lines.size())
            return true;
    }
    return false;
}

// The share of the lines of `columns` that have a line of another column
// on their baseline (within `tolerance` sizes); with `starts`, of the
// blocks whose first lines do.
struct ReadingBeside {
    size_t beside = 0, of = 0;
};
ReadingBeside reading_beside(const std::vector<Block>& blocks, const std::vector<std::vector<size_t>>& columns,
                             bool starts, double tolerance)
{
    struct At {
        double baseline, size;
        size_t column;
    };
    std::vector<At> lines;
    for (size_t c = 0; c < columns.size(); ++c)
        for (size_t i : columns[c])
            for (const ReadingLine& l : blocks[i].lines) {
                lines.push_back({l.baseline, l.size, c});
                if (starts)
                    break;
            }
    std::sort(lines.begin(), lines.end(), [](const At& a, const At& b) { return a.baseline < b.baseline; });
    ReadingBeside out;
    out.of = lines.size();
    for (size_t k = 0; k < lines.size(); ++k) {
        bool found = false;
        for (int dir : {-1, 1})
            for (size_t j = k; !found;) {
                if (dir < 0 ? j == 0 : j + 1 >= lines.size())
                    break;
                j = dir < 0 ? j - 1 : j + 1;
                if (std::fabs(lines[j].baseline - lines[k].baseline) >
                    tolerance * std::max(lines[k].size, lines[j].size))
                    break;
                found = lines[j].column != lines[k].column;
            }
        out.beside += found;
    }
    return out;
}

enum class ReadingWay { columns, rows, table };

// Columns of entries of a few lines each, two or more a column (headings
// of a line beside them aside), whose entries begin at heights of their
// own: half of them at most begin on the baseline of another column's
// entry (two lists side by side, each item running over lines, their first
// items level or not, beside a column of paragraphs or not). A table's cells over lines begin their rows together,
// however their lines fall beside each other's.
bool reading_staggered(const std::vector<Block>& blocks, const std::vector<std::vector<size_t>>& columns)
{
    std::vector<std::vector<size_t>> entries;
    for (const std::vector<size_t>& c : columns) {
        entries.emplace_back();
        for (size_t i : c)
            if (blocks[i].lines.size() >= 2)
                entries.back().push_back(i);
        if (entries.back().size() < 2)
            return false;
    }
    const ReadingBeside starts = reading_beside(blocks, entries, true, 0.5);
    return 2 * starts.beside <= starts.of;
}

// Two columns of like blocks, one beside the other, as many in each and
// each of as many lines as its neighbour (two addresses under headings of
// their own, two signatures): two units side by side, not a form's rows.
bool reading_mirrored(const std::vector<Block>& blocks, const std::vector<std::vector<size_t>>& columns)
{
    if (columns.size() != 2 || columns[0].size() != columns[1].size())
        return false;
    std::vector<size_t> a = columns[0], b = columns[1];
    auto by_top = [&](size_t x, size_t y) { return blocks[x].top > blocks[y].top; };
    std::sort(a.begin(), a.end(), by_top);
    std::sort(b.begin(), b.end(), by_top);
    for (size_t k = 0; k < a.size(); ++k)
        if (blocks[a[k]].lines.size() != blocks[b[k]].lines.size())
            return false;
    return true;
}

// Columns that can be a table's: three or more; or two of unlike widths
// (entries and their page numbers), or two of which one breaks into blocks
// where the other has lines it lacks (values missing beside some labels).
// Two columns whose every line has one beside it are blocks side by side
// (two addresses, two lists).
bool reading_tabular(const std::vector<Block>& blocks, const std::vector<std::vector<size_t>>& columns,
                     const ReadingBeside& lines)
{
    if (columns.size() != 2)
        return columns.size() >= 3;
    if (lines.beside < lines.of && (columns[0].size() >= 2 || columns[1].size() >= 2))
        return true;
    double width[2] = {0, 0};
    for (size_t c = 0; c < 2; ++c) {
        std::vector<double> w;
        for (size_t i : columns[c])
            for (const ReadingLine& l : blocks[i].lines)
                w.push_back(l.right - l.left);
        std::nth_element(w.begin(), w.begin() + long(w.size() / 2), w.end());
        width[c] = w[w.size() / 2];
    }
    return std::min(width[0], width[1]) * 3 <= std::max(width[0], width[1]);
}

// A column of three numbers or more alone on their lines, nearly every one
// on the baseline of a line of another column: the page numbers of a table
// of contents set without leaders.
bool reading_numbers_beside(const std::vector<Block>& blocks, const std::vector<std::vector<size_t>>& columns)
{
    for (size_t c = 0; c < columns.size(); ++c) {
        size_t lines = 0, numbers = 0;
        for (size_t i : columns[c])
            for (const ReadingLine& l : blocks[i].lines) {
                ++lines;
                bool beside = false;
                for (size_t o = 0; o < columns.size() && !beside; ++o)
                    for (size_t j = 0; o != c && j < columns[o].size() && !beside; ++j)
                        for (const ReadingLine& m : blocks[columns[o][j]].lines)
                            if (std::fabs(m.baseline - l.baseline) <= 0.2 * std::max(l.size, m.size)) {
                                beside = true;
                                break;
                            }
                numbers += beside && l.number;
            }
        if (lines >= 3 && 10 * numbers >= 9 * lines)
            return true;
    }
    return false;
}

// How columns side by side read, by the first rule that holds:
// 1. two columns of running text read one after the other;
// 2. columns whose blocks begin side by side on shared baselines, at least
//    two rows of them and half the blocks, are a form or a table of blocks
//    (labels beside their values) and read row by row, unless they are two
//    columns of like blocks;
// 3. columns of entries over lines that begin at heights of their own (two
//    lists side by side) read one after the other, unless one is a column
//    of page numbers;
// 4. columns of short lines whose lines lie side by side, half of them at
//    least and three rows, are a table when they can be a table's: its
//    cells, stacked into a block a column, read row by row, line by line;
//    so is a column of numbers each beside a line of another, beside
//    running text or not (a table of contents' page numbers);
// 5. two columns holding blocks of three lines or more read one after the
//    other (two columns of a table of contents, entries falling between
//    each other's); columns of nothing but short lines alone (a figure's
//    labels) read row by row, top to bottom; other columns that share half
//    the shorter one's height read one after the other (a side box beside
//    the body);
// 6. columns lying mostly above and below each other read row by row (a
//    header beside a title).
ReadingWay reading_way(const std::vector<Block>& blocks, const std::vector<std::vector<size_t>>& columns)
{
    int text = 0, running = 0;
    for (const std::vector<size_t>& c : columns) {
        text += reading_text_column(blocks, c);
        running += reading_running(blocks, c);
    }
    if (text >= 2)
        return ReadingWay::columns;
    // Labels and their values sit roughly on one line (a label set off
    // centre beside a taller field); a table's cells share their baselines.
    const ReadingBeside starts = reading_beside(blocks, columns, true, 0.5);
    if (starts.beside >= 4 && 2 * starts.beside >= starts.of && !reading_mirrored(blocks, columns))
        return ReadingWay::rows;
    if (reading_staggered(blocks, columns) && !reading_numbers_beside(blocks, columns))
        return ReadingWay::columns;
    const ReadingBeside lines = reading_beside(blocks, columns, false, 0.2);
    if (text == 0 && lines.beside >= 6 && 2 * lines.beside >= lines.of && reading_tabular(blocks, columns, lines))
        return ReadingWay::table;
    if (reading_numbers_beside(blocks, columns))
        return ReadingWay::table;
    if (running >= 2)
        return ReadingWay::columns;
    // Labels of a few words scattered about a figure, each a line alone,
    // read top to bottom, however they fall into columns.
    bool labels = true;
    for (const std::vector<size_t>& c : columns)
        for (size_t i : c)
            labels = labels && blocks[i].lines.size() == 1 &&
                     blocks[i].right - blocks[i].left < kFigureLabel * blocks[i].size;
    if (labels)
        return ReadingWay::rows;
    // The columns' extents up the page: some two overlap by half the shorter.
    std::vector<std::pair<double, double>> spans;
    for (const std::vector<size_t>& c : columns) {
        double top = -INFINITY, bottom = INFINITY;
        for (size_t i : c)
            top = std::max(top, blocks[i].top), bottom = std::min(bottom, blocks[i].bottom);
        spans.emplace_back(top, bottom);
    }
    for (size_t x = 0; x < spans.size(); ++x)
        for (size_t y = x + 1; y < spans.size(); ++y) {
            const double overlap = std::min(spans[x].first, spans[y].first) - std::max(spans[x].second, spans[y].second);
            const double shorter = std::min(spans[x].first - spans[x].second, spans[y].first - spans[y].second);
            if (overlap >= 0.5 * shorter)
                return ReadingWay::columns;
        }
    return ReadingWay::rows;
}

// Every line of the blocks a block of its own (true when some block had
// more than one).
bool reading_exploded(std::vector<Block>& blocks)
{
    bool stacked = false;
    for (const Block& b : blocks)
        stacked = stacked || (b.lines.size() >= 2 && b.inner.empty());
    if (!stacked)
        return false;
    std::vector<Block> single;
    for (Block& b : blocks) {
        if (!b.inner.empty()) {
            single.push_back(std::move(b));  // a box stays whole
            continue;
        }
        for (ReadingLine& l : b.lines) {
            single.emplace_back();
            single.back().lines.push_back(std::move(l));
            single.back().grow();
        }
    }
    blocks = std::move(single);
    return true;
}

// Blocks of single lines side by side on one baseline.
bool reading_row(const std::vector<Block>& part)
{
    for (const Block& b : part) {
        const ReadingLine& first = part.front().lines.front();
        if (b.lines.size() != 1 ||
            std::fabs(b.lines.front().baseline - first.baseline) > 0.5 * std::max(b.size, first.size))
            return false;
    }
    return true;
}

// Blocks of single lines side by side, joined into one line: a row of a
// table or a form, its cells left to right.
Block reading_joined_row(std::vector<Block>& part)
{
    std::stable_sort(part.begin(), part.end(), [](const Block& a, const Block& b) { return a.left < b.left; });
    Block row;
    row.lines.emplace_back();
    ReadingLine& line = row.lines.front();
    line.left = part.front().left;
    line.baseline = part.front().lines.front().baseline;
    for (Block& b : part) {
        const ReadingLine& l = b.lines.front();
        line.glyphs.insert(line.glyphs.end(), l.glyphs.begin(), l.glyphs.end());
        line.right = std::max(line.right, l.right);
        line.size = std::max(line.size, l.size);
    }
    row.grow();
    return row;
}

// A table whose cells run over lines, each column's cells stacked into one
// block, read row by row with each cell's lines together. A row begins
// where every column with a line on that baseline begins a cell there
// (white above it, wider than the step between a cell's own lines, or its
// column's first line), two columns at least; the first row too; and no
// line of any column lies off that baseline by less than a step. No cell
// may begin inside a row (cells set low in their rows, or rows white
// does not part, leave no rows to trust). Rows of single lines read
// as one line, as the rows of a table of single lines do; the cells of
// the others are blocks of their own, left to right. False, leaving the
// blocks as they are, where no white parts the rows or no cell runs over
// lines: then the table's rows are its lines. With `one_row` the blocks
// are a band that white parts from the rows around it: with no white of
// its own, a single row, if every column begins on its first baseline and
// none has more than six lines.
bool reading_table_rows(std::vector<Block>& blocks, const std::vector<std::vector<size_t>>& columns, bool one_row,
                        std::vector<Block>& out)
{
    struct At {
        ReadingLine* line;
        size_t column;
        bool begins = false;
    };
    std::vector<At> lines;
    double step = INFINITY;
    for (size_t c = 0; c < columns.size(); ++c) {
        std::vector<ReadingLine*> column;
        for (size_t i : columns[c])
            for (ReadingLine& l : blocks[i].lines)
                column.push_back(&l);
        std::sort(column.begin(), column.end(),
                  [](const ReadingLine* a, const ReadingLine* b) { return a->baseline > b->baseline; });
        for (size_t k = 1; k < column.size(); ++k) {
            const double d = column[k - 1]->baseline - column[k]->baseline;
            if (d > 0.5 * std::max(column[k - 1]->size, column[k]->size))
                step = std::min(step, d);
        }
        for (ReadingLine* l : column)
            lines.push_back({l, c});
    }
    if (!std::isfinite(step))
        return false;
    // Whether each line begins a cell: the first of its column, or after white.
    {
        std::vector<const ReadingLine*> above(columns.size(), nullptr);
        std::stable_sort(lines.begin(), lines.end(),
                         [](const At& a, const At& b) { return a.line->baseline > b.line->baseline; });
        for (At& a : lines) {
            const ReadingLine* p = above[a.column];
            a.begins = !p || p->baseline - a.line->baseline > step + 0.25 * std::max(p->size, a.line->size);
            above[a.column] = a.line;
        }
    }
    // Lines on one baseline, top first; a row begins at some of them.
    std::vector<size_t> row_of(lines.size(), 0);
    size_t rows = 0, row_start = 0;
    bool white = false, stacked = false;
    for (size_t k = 0; k < lines.size();) {
        size_t end = k + 1;
        while (end < lines.size() &&
               lines[k].line->baseline - lines[end].line->baseline <= 0.3 * lines[k].line->size)
            ++end;
        bool begins = true;
        std::vector<bool> seen(columns.size(), false);
        size_t columns_here = 0;
        for (size_t j = k; j < end; ++j) {
            begins = begins && lines[j].begins;
            columns_here += !seen[lines[j].column];
            seen[lines[j].column] = true;
        }
        // No line of another column lies off it nearby: a table's cells
        // share their baselines, columns of text set apart need not.
        for (size_t j = 0; begins && j < lines.size(); ++j)
            begins = (j >= k && j < end) ||
                     std::fabs(lines[j].line->baseline - lines[k].line->baseline) > 0.8 * step;
        if (k == 0 && columns_here < 2)
            return false;  // a table's first row begins on one baseline
        if (k == 0 || (begins && columns_here >= 2)) {
            white = white || k > 0;
            row_start = k;
            ++rows;
        } else {
            stacked = true;
        }
        for (size_t j = k; j < end; ++j) {
            // A cell begun inside a row: cells set lower than their row's
            // top, or rows that white does not part; no rows to trust.
            if (lines[j].begins && row_start != k)
                return false;
            row_of[j] = rows - 1;
        }
        k = end;
    }
    if (!stacked || (!one_row && (!white || rows < 2)))
        return false;
    if (one_row && rows == 1) {
        // A row's cells begin on its first baseline and run over a few
        // lines; a taller band (a form's labels beside their values) reads
        // as its lines do.
        std::vector<size_t> count(columns.size(), 0);
        for (const At& a : lines)
            if (++count[a.column] == 1 && lines.front().line->baseline - a.line->baseline > 0.3 * a.line->size)
                return false;
        for (size_t n : count)
            if (n > 6)
                return false;
    }
    std::vector<Block> ordered;
    for (size_t r = 0; r < rows; ++r) {
        std::vector<Block> cells(columns.size());
        bool single = true;
        for (size_t k = 0; k < lines.size(); ++k)
            if (row_of[k] == r) {
                Block& cell = cells[lines[k].column];
                cell.lines.push_back(std::move(*lines[k].line));
                single = single && cell.lines.size() == 1;
            }
        std::vector<Block> part;
        for (Block& cell : cells)
            if (!cell.lines.empty()) {
                cell.grow();
                part.push_back(std::move(cell));
            }
        if (part.size() >= 2 && single && reading_row(part)) {
            ordered.push_back(reading_joined_row(part));
            continue;
        }
        for (Block& cell : part)
            ordered.push_back(std::move(cell));
    }
    for (Block& b : ordered)
        out.push_back(std::move(b));
    return true;
}

// The blocks of a line at the foot (`top` false) or the head of the page
// that stands under (over) one column only, far below (above) the other
// columns' text: a footer or a header set under the left column, which
// reads after (before) all the columns, not as that column's last (first)
// line. Empty when there is none.
std::vector<size_t> reading_margin_line(const std::vector<Block>& blocks, double size, bool top)
{
    const std::vector<std::vector<size_t>> columns = reading_columns(blocks, size);
    const std::vector<std::vector<size_t>> bands = reading_bands(blocks, 0.0);
    if (columns.size() < 2 || bands.size() < 2)
        return {};
    const std::vector<size_t>& band = top ? bands.front() : bands.back();
    const ReadingLine& first = blocks[band.front()].lines.front();
    double edge = top ? INFINITY : -INFINITY;
    for (size_t i : band) {
        const Block& b = blocks[i];
        if (b.lines.size() != 1 || std::fabs(b.lines.front().baseline - first.baseline) > 0.5 * std::max(b.size, first.size))
            return {};
        edge = top ? std::min(edge, b.bottom) : std::max(edge, b.top);
    }
    // The column holding the line, with more than the line.
    size_t home = columns.size();
    for (size_t c = 0; c < columns.size(); ++c)
        for (size_t i : columns[c])
            if (i == band.front())
                home = c;
    for (size_t i : band)
        if (std::find(columns[home].begin(), columns[home].end(), i) == columns[home].end())
            return {};
    if (columns[home].size() <= band.size())
        return {};
    for (size_t c = 0; c < columns.size(); ++c)
        for (size_t i : columns[c])
            if (c != home && (top ? edge - blocks[i].top : blocks[i].bottom - edge) < 2.5 * size)
                return {};
    return band;
}

// Whether every column has one line on each baseline of the blocks' lines,
// three or more, and none elsewhere: rows of single lines, a table's, set
// close.
bool reading_grid(const std::vector<Block>& blocks, const std::vector<std::vector<size_t>>& columns)
{
    std::vector<std::vector<double>> baselines;
    for (const std::vector<size_t>& c : columns) {
        baselines.emplace_back();
        for (size_t i : c)
            for (const ReadingLine& l : blocks[i].lines)
                baselines.back().push_back(l.baseline);
        std::sort(baselines.back().begin(), baselines.back().end());
    }
    const double size = blocks.front().size;
    // (Two lines a column may as well be two cells of two lines each.)
    if (baselines.front().size() < 3)
        return false;
    for (const std::vector<double>& b : baselines) {
        if (b.size() != baselines.front().size())
            return false;
        for (size_t k = 0; k < b.size(); ++k)
            if (std::fabs(b[k] - baselines.front()[k]) > 0.2 * size)
                return false;
    }
    return true;
}

// The heights, top first, of the rules that run across all the blocks and
// cross none of them; `inner` is set when some has blocks above and below.
std::vector<double> reading_rule_cuts(const std::vector<Block>& blocks, const std::vector<FrameRule>& rules, double size,
                                      bool& inner)
{
    double left = INFINITY, right = -INFINITY;
    for (const Block& b : blocks)
        left = std::min(left, b.left), right = std::max(right, b.right);
    std::vector<double> cuts;
    inner = false;
    for (const FrameRule& r : rules) {
        if (r.lo > left + size || r.hi < right - size)
            continue;
        bool above = false, below = false, crossed = false;
        for (const Block& b : blocks) {
            // (A descender touching the rule does not cross it.)
            const double lo = b.bottom + 0.15 * b.size, hi = b.top - 0.15 * b.size;
            above = above || lo > r.at;
            below = below || hi < r.at;
            crossed = crossed || (lo < r.at && hi > r.at);
        }
        if (crossed || (!above && !below))
            continue;
        cuts.push_back(r.at);
        inner = inner || (above && below);
    }
    std::sort(cuts.begin(), cuts.end(), std::greater<double>());
    cuts.erase(std::unique(cuts.begin(), cuts.end(), [&](double a, double b) { return a - b < 0.5 * size; }), cuts.end());
    return cuts;
}

// A column of labels, each heading the blocks of the next column that begin
// beside it or just under it, down to the next label: a form's groups of
// boxes, each under a label set beside its first box or a little above it,
// or headings in a margin. Each label with its blocks, then the columns
// after those two; nothing when the first two columns are not so (a label
// heading no block near it or none narrower than it, a block of the second
// column above the first label, a label of more than one line, no label
// heading more than one line).
std::vector<std::vector<size_t>> reading_label_groups(const std::vector<Block>& blocks,
                                                      const std::vector<std::vector<size_t>>& columns, double size)
{
    if (columns.size() < 2 || columns[0].size() < 2)
        return {};
    std::vector<size_t> labels = columns[0], heads = columns[1];
    auto by_top = [&](size_t x, size_t y) { return blocks[x].top > blocks[y].top; };
    std::sort(labels.begin(), labels.end(), by_top);
    std::sort(heads.begin(), heads.end(), by_top);
    std::vector<std::vector<size_t>> out;
    size_t g = 0;
    bool grouped = false;  // some label heads more than one line
    for (size_t k = 0; k < labels.size(); ++k) {
        const Block& label = blocks[labels[k]];
        if (label.lines.size() != 1 || g >= heads.size())
            return {};
        const Block& first = blocks[heads[g]];
        // Beside the label or just under it, never above it.
        if (first.top > label.top + 0.5 * size || first.top < label.bottom - 1.5 * size)
            return {};
        out.push_back({labels[k]});
        const double next = k + 1 < labels.size() ? blocks[labels[k + 1]].top + 0.5 * size : -INFINITY;
        size_t lines = 0;
        double widest = 0;
        for (; g < heads.size() && blocks[heads[g]].top > next; ++g) {
            out.back().push_back(heads[g]);
            lines += blocks[heads[g]].lines.size();
            widest = std::max(widest, blocks[heads[g]].right - blocks[heads[g]].left);
        }
        // A label is narrower than what it heads; a column of entries
        // beside another, line for line, heads nothing.
        if (label.right - label.left >= widest)
            return {};
        grouped = grouped || lines >= 2;
    }
    if (!grouped)
        return {};
    for (size_t c = 2; c < columns.size(); ++c)
        out.push_back(columns[c]);
    return out;
}

// A heading at the foot of a column of the band read last before
// `next` (the blocks `out[from, next)`), just over the band read from
// `next` on and beginning where its text does, nothing of its band under
// it nor on its baseline at its size: a typesetter keeps a heading with
// what follows it, so it heads that band (a box's title set above the box,
// at the foot of the column beside the box's first one), and moves to its
// start; so does a heading over it in its turn.
void reading_heading_to_next(std::vector<Block>& out, size_t from, size_t next, double size)
{
    for (bool moved = true; moved && next > from + 1 && next < out.size();) {
        moved = false;
        double top = -INFINITY, left = INFINITY;
        for (size_t k = next; k < out.size(); ++k)
            top = std::max(top, out[k].top), left = std::min(left, out[k].left);
        for (size_t h = from; h + 1 < next && !moved; ++h) {
            const Block& head = out[h];
            if (head.lines.size() > 2 || !head.inner.empty() || head.size < 1.3 * size ||
                head.bottom - top > 2 * head.size || head.lines.back().baseline < top ||
                std::fabs(head.left - left) > size)
                continue;
            bool held = false;
            for (size_t k = from; k < next && !held; ++k) {
                const Block& o = out[k];
                if (k == h)
                    continue;
                const bool under = o.top <= head.top && o.right > head.left && o.left < head.right;
                bool beside = false;
                for (const ReadingLine& l : o.lines)
                    beside = beside || (l.size >= 0.8 * head.size &&
                                        std::fabs(l.baseline - head.lines.back().baseline) <= 0.3 * head.size);
                held = under || beside;
            }
            if (held)
                continue;
            Block block = std::move(out[h]);
            out.erase(out.begin() + long(h));
            --next;
            out.insert(out.begin() + long(next), std::move(block));
            moved = true;
        }
    }
}

// Numbers alone right of lines of a block of several lines, each on the
// baseline of a line that ends an entry: a list of contents without leaders
// whose entries run over lines, each page number on its entry's last line
// (with a heading over the numbers or not, an entry reaching close to them
// or not). Each number reads at the end of the line it stands beside (the
// nearest on its baseline ending left of it), not after the whole block;
// its own block is taken out. The numbers must stand at entries' ends:
// the line after each numbered line has a number too or begins left of it
// (the next entry, where an entry's lines hang under its first); or the
// block's last line has one and no line after a numbered one begins
// farther right. A number beside the first line of a table's cell that runs
// on under it stays in its column.
void reading_numbers_to_lines(std::vector<Block>& blocks)
{
    std::vector<size_t> numbers;
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].inner.empty() && blocks[i].lines.size() == 1 && blocks[i].lines.front().number)
            numbers.push_back(i);
    if (numbers.empty())
        return;
    std::sort(numbers.begin(), numbers.end(),
              [&](size_t x, size_t y) { return blocks[x].left < blocks[y].left; });
    // For each number, the block and the line it stands beside.
    struct Beside {
        size_t number, block, line;
    };
    std::vector<Beside> found;
    for (size_t n : numbers) {
        const ReadingLine& number = blocks[n].lines.front();
        size_t home = blocks.size(), at = 0;
        for (size_t b = 0; b < blocks.size(); ++b) {
            if (b == n)
                continue;
            for (size_t k = 0; k < blocks[b].lines.size(); ++k) {
                const ReadingLine& l = blocks[b].lines[k];
                if (std::fabs(l.baseline - number.baseline) <= 0.2 * std::max(l.size, number.size) &&
                    l.right <= number.left + 0.1 * number.size &&
                    (home == blocks.size() || l.right > blocks[home].lines[at].right))
                    home = b, at = k;
            }
        }
        if (home < blocks.size() && blocks[home].lines.size() >= 2 && blocks[home].inner.empty())
            found.push_back({n, home, at});
    }
    std::vector<bool> gone(blocks.size(), false);
    for (size_t b = 0; b < blocks.size(); ++b) {
        std::vector<const Beside*> mine(blocks[b].lines.size(), nullptr);
        for (const Beside& f : found)
            if (f.block == b && !mine[f.line])
                mine[f.line] = &f;
        const std::vector<ReadingLine>& lines = blocks[b].lines;
        bool ends = true, outdented = true;
        for (size_t k = 0; k + 1 < lines.size(); ++k) {
            if (!mine[k] || mine[k + 1])
                continue;
            ends = ends && lines[k + 1].left <= lines[k].left + 0.5 * lines[k].size;
            outdented = outdented && lines[k + 1].left < lines[k].left - 0.5 * lines[k].size;
        }
        if (std::none_of(mine.begin(), mine.end(), [](const Beside* f) { return f != nullptr; }) ||
            !((mine.back() && ends) || outdented))
            continue;
        for (size_t k = 0; k < lines.size(); ++k) {
            if (!mine[k])
                continue;
            // (The line keeps its extent: where an entry's text stops tells
            // its paragraphs apart, wherever its number stands.)
            const ReadingLine& number = blocks[mine[k]->number].lines.front();
            blocks[b].lines[k].glyphs.insert(blocks[b].lines[k].glyphs.end(), number.glyphs.begin(),
                                             number.glyphs.end());
            gone[mine[k]->number] = true;
        }
    }
    std::vector<Block> kept;
    for (size_t i = 0; i < blocks.size(); ++i)
        if (!gone[i])
            kept.push_back(std::move(blocks[i]));
    blocks = std::move(kept);
}

// A column of a form's line numbers ("38", "39a", "b"): a block of two
// lines or more, each a number alone, each on the baseline of a line of
// text of another block that begins just right of it, a few sizes away at
// most; for three quarters of them at least, nearer than any line on that
// baseline that ends left of it (the numbers head the lines after them, not
// the ones before them, a side note beside one aside). Each number reads
// at the start of the line it numbers, which begins a paragraph, however
// the cuts would part the column from those lines (a heading beside the
// numbers, a rule under some of the lines); the column's block is taken out.
void reading_numbers_before_lines(std::vector<Block>& blocks)
{
    std::vector<bool> gone(blocks.size(), false);
    for (size_t n = 0; n < blocks.size(); ++n) {
        const Block& column = blocks[n];
        if (!column.inner.empty() || column.lines.size() < 2)
            continue;
        std::vector<std::pair<size_t, size_t>> homes;
        size_t nearer_before = 0;
        for (const ReadingLine& number : column.lines) {
            if (!number.number)
                break;
            size_t home = blocks.size(), at = 0;
            double after = INFINITY, before = INFINITY;
            for (size_t b = 0; b < blocks.size(); ++b) {
                if (b == n || gone[b] || blocks[b].top < number.baseline || blocks[b].bottom > number.baseline)
                    continue;
                for (size_t k = 0; k < blocks[b].lines.size(); ++k) {
                    const ReadingLine& l = blocks[b].lines[k];
                    if (std::fabs(l.baseline - number.baseline) > 0.2 * std::max(l.size, number.size))
                        continue;
                    const double right = l.left - number.right, left = number.left - l.right;
                    if (right >= -0.1 * number.size && right < after)
                        home = b, at = k, after = right;
                    if (left >= -0.1 * number.size)
                        before = std::min(before, left);
                }
            }
            if (home == blocks.size() || after > 3 * number.size || blocks[home].lines[at].number ||
                !blocks[home].inner.empty())
                break;
            nearer_before += before <= after;
            homes.emplace_back(home, at);
        }
        if (homes.size() != column.lines.size() || 4 * nearer_before > homes.size())
            continue;
        for (size_t k = 0; k < homes.size(); ++k) {
            ReadingLine& line = blocks[homes[k].first].lines[homes[k].second];
            const std::vector<uint64_t>& glyphs = column.lines[k].glyphs;
            line.glyphs.insert(line.glyphs.begin(), glyphs.begin(), glyphs.end());
            line.numbered = true;
        }
        gone[n] = true;
    }
    std::vector<Block> kept;
    for (size_t i = 0; i < blocks.size(); ++i)
        if (!gone[i])
            kept.push_back(std::move(blocks[i]));
    blocks = std::move(kept);
}

// Blocks in reading order by recursive cuts: columns left to right where a
// vertical gap parts them, else bands top to bottom.
void reading_cut(std::vector<Block>& blocks, std::vector<Block>& out, const std::vector<FrameRule>& rules,
                 bool one_row = false)
{
    if (blocks.size() <= 1) {
        for (Block& b : blocks)
            out.push_back(std::move(b));
        return;
    }
    std::vector<double> sizes;
    for (const Block& b : blocks)
        sizes.push_back(b.size);
    std::nth_element(sizes.begin(), sizes.begin() + long(sizes.size() / 2), sizes.end());
    const double size = sizes[sizes.size() / 2];
    // A wide band of white across the whole width parts a header or a
    // footer (no running text in it) from columns of unlike height first;
    // white beside pictures between columns' paragraphs does not.
    std::vector<std::vector<size_t>> groups = reading_bands(blocks, 2.5 * size);
    bool rows = false;  // bands across columns: the rows of a table or a form
    bool by_columns = false;  // the groups are columns, left to right, not bands
    const bool apart = groups.size() >= 2 &&
                       (!reading_running(blocks, groups.front()) || !reading_running(blocks, groups.back()));
    if (!apart) {
        // Rules across the whole of the blocks, none of which crosses them,
        // part rows: a ruled table's, whose cells need not begin at the top
        // of their rows nor stand apart from the next row's.
        bool inner = false;
        std::vector<double> cuts = reading_rule_cuts(blocks, rules, size, inner);
        if (inner) {
            std::vector<std::vector<Block>> bands(cuts.size() + 1);
            for (Block& b : blocks) {
                size_t k = 0;
                while (k < cuts.size() && 0.5 * (b.bottom + b.top) < cuts[k])
                    ++k;
                bands[k].push_back(std::move(b));
            }
            for (size_t k = 0; k < bands.size(); ++k) {
                std::vector<Block>& band = bands[k];
                std::vector<std::vector<size_t>> cells;
                if (k > 0 && k < cuts.size())
                    cells = reading_columns(band, size);
                if (cells.size() < 2) {
                    reading_cut(band, out, rules);
                    continue;
                }
                if (reading_row(band)) {
                    out.push_back(reading_joined_row(band));
                    continue;
                }
                // Rows of their own between the rules, with no white between
                // them: every column has a line on each of the band's
                // baselines and no other; they read line by line.
                if (reading_grid(band, cells)) {
                    reading_exploded(band);
                    if (reading_row(band))
                        out.push_back(reading_joined_row(band));
                    else
                        reading_cut(band, out, rules);
                    continue;
                }
                // A row between two rules: its cells left to right, each whole.
                for (const std::vector<size_t>& cell : cells) {
                    std::vector<Block> part;
                    for (size_t i : cell)
                        part.push_back(std::move(band[i]));
                    reading_cut(part, out, rules);
                }
            }
            return;
        }
        std::vector<std::vector<size_t>> columns = reading_columns(blocks, size);
        std::vector<std::vector<size_t>> bands = reading_bands(blocks, 0.0);
        const ReadingWay way = columns.size() >= 2 ? reading_way(blocks, columns) : ReadingWay::rows;
        // (Cells stacked over rows make one band of the table's blocks.)
        if ((way == ReadingWay::table || (way == ReadingWay::rows && bands.size() < 2)) &&
            reading_table_rows(blocks, columns, one_row && way == ReadingWay::table, out))
            return;
        if (way == ReadingWay::table && reading_exploded(blocks)) {
            // A table whose cells came together as blocks: its rows are its lines.
            reading_cut(blocks, out, rules);
            return;
        }
        by_columns = columns.size() >= 2 && (bands.size() < 2 || way == ReadingWay::columns);
        rows = !by_columns && columns.size() >= 2;
        std::vector<std::vector<size_t>> headed;
        if (by_columns && way == ReadingWay::columns)
            headed = reading_label_groups(blocks, columns, size);
        groups = !headed.empty() ? std::move(headed)
                 : by_columns    ? std::move(columns)
                 : rows          ? std::move(bands)
                                 : reading_bands_around_columns(blocks, size);
    }
    // A label alone at the left (a line of a few words) beside the first of
    // the blocks after it: what those columns set wholly above the label (a
    // heading over the list, a heading over its page numbers) reads before
    // it, as it stands.
    if (by_columns && groups.size() >= 2 && groups[0].size() == 1) {
        const Block& label = blocks[groups[0][0]];
        bool heads = false;
        for (size_t i : groups[1])
            heads = heads || std::fabs(blocks[i].lines.front().baseline - label.lines.front().baseline) <=
                                 0.5 * std::max(label.size, blocks[i].size);
        if (heads && label.lines.size() == 1 && label.inner.empty() &&
            label.right - label.left < kFigureLabel * label.size) {
            // (The label heads a block of them, which stays.)
            std::vector<Block> above;
            for (size_t c = 1; c < groups.size(); ++c)
                for (size_t k = groups[c].size(); k-- > 0;)
                    if (blocks[groups[c][k]].bottom > label.top) {
                        above.push_back(std::move(blocks[groups[c][k]]));
                        groups[c].erase(groups[c].begin() + long(k));
                    }
            if (!above.empty()) {
                std::reverse(above.begin(), above.end());
                groups.erase(std::remove_if(groups.begin() + 1, groups.end(),
                                            [](const std::vector<size_t>& g) { return g.empty(); }),
                             groups.end());
                reading_cut(above, out, rules);
            }
        }
    }
    // A page's title at the head of a later column, its top above all the
    // columns before it and its text over twice the size of theirs (a side
    // column beside the article under the title), reads before them; so do
    // the headings set just under it, across its span, larger than the
    // page's text (a subtitle begun beside the side column's top).
    if (by_columns && groups.size() >= 2) {
        size_t title_group = 0, title_at = 0;
        double top = -INFINITY;
        for (size_t c = 0; c < groups.size(); ++c)
            for (size_t k = 0; k < groups[c].size(); ++k)
                if (blocks[groups[c][k]].top > top)
                    top = blocks[groups[c][k]].top, title_group = c, title_at = k;
        if (title_group > 0) {
            const Block& title = blocks[groups[title_group][title_at]];
            double before_top = -INFINITY, before_size = 0;
            for (size_t c = 0; c < title_group; ++c)
                for (size_t i : groups[c])
                    before_top = std::max(before_top, blocks[i].top), before_size = std::max(before_size, blocks[i].size);
            if (title.lines.size() <= 2 && title.inner.empty() && title.size > 2 * before_size &&
                title.size > 2.5 * size && title.top > before_top) {
                double above_bottom = title.bottom, above_size = title.size;
                const double title_left = title.left, title_right = title.right;
                out.push_back(std::move(blocks[groups[title_group][title_at]]));
                groups[title_group].erase(groups[title_group].begin() + long(title_at));
                for (std::vector<size_t>& g = groups[title_group]; !g.empty();) {
                    size_t next = 0;
                    for (size_t k = 1; k < g.size(); ++k)
                        if (blocks[g[k]].top > blocks[g[next]].top)
                            next = k;
                    const Block& sub = blocks[g[next]];
                    if (sub.lines.size() > 2 || !sub.inner.empty() || sub.size < 1.25 * size ||
                        sub.size >= above_size || sub.top < above_bottom - sub.size || sub.left >= title_right ||
                        sub.right <= title_left)
                        break;
                    above_bottom = sub.bottom, above_size = sub.size;
                    out.push_back(std::move(blocks[g[next]]));
                    g.erase(g.begin() + long(next));
                }
            }
        }
    }
    if (groups.size() < 2) {
        // Nothing parts them: top to bottom, then left to right.
        std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
            return a.top != b.top ? a.top > b.top : a.left < b.left;
        });
        for (Block& b : blocks)
            out.push_back(std::move(b));
        return;
    }
    size_t band_start = out.size();
    for (const std::vector<size_t>& g : groups) {
        std::vector<Block> part;
        for (size_t i : g)
            part.push_back(std::move(blocks[i]));
        const size_t start = out.size();
        if (rows && part.size() >= 2 && reading_row(part)) {
            // A row of a table or a form: one line, its cells left to right.
            out.push_back(reading_joined_row(part));
        } else {
            reading_cut(part, out, rules, rows);
        }
        if (!by_columns)
            reading_heading_to_next(out, band_start, start, size);
        band_start = start;
    }
}

// The blocks wholly inside a box that no other block reaches into, two or
// more but not all of them, read together, in their own order by the cuts
// (a framed side box beside a figure's labels, a form's question with its
// answers): they become one block the cuts move whole. Boxes inside boxes
// first.
void reading_boxed(std::vector<Block>& blocks, const std::vector<FrameBox>& boxes,
                   const std::vector<FrameRule>& rules)
{
    for (const FrameBox& box : boxes) {
        if (blocks.size() < 3)
            return;
        std::vector<size_t> inside;
        bool crossed = false;
        for (size_t i = 0; i < blocks.size() && !crossed; ++i) {
            const Block& b = blocks[i];
            const double slack = 0.25 * b.size;
            if (b.left >= box.lo - slack && b.right <= box.hi + slack && b.bottom >= box.below - slack &&
                b.top <= box.above + slack)
                inside.push_back(i);
            else
                crossed = b.right > box.lo && b.left < box.hi && b.top > box.below && b.bottom < box.above;
        }
        if (crossed || inside.size() < 2 || inside.size() == blocks.size())
            continue;
        std::vector<Block> part, rest;
        for (size_t i = 0, k = 0; i < blocks.size(); ++i)
            if (k < inside.size() && inside[k] == i)
                part.push_back(std::move(blocks[i])), ++k;
            else
                rest.push_back(std::move(blocks[i]));
        Block whole;
        reading_cut(part, whole.inner, rules);
        for (const Block& b : whole.inner)
            whole.lines.insert(whole.lines.end(), b.lines.begin(), b.lines.end());
        whole.grow();
        rest.push_back(std::move(whole));
        blocks = std::move(rest);
    }
}

// A page's blocks in reading order by the cuts; then a footer or a header
// under (over) one column only, which the cuts read as that column's last
// (first) line, reads after (before) all the page's other blocks.
void reading_cut_page(std::vector<Block>& blocks, std::vector<Block>& out, const std::vector<FrameRule>& rules,
                      const std::vector<FrameBox>& boxes)
{
    reading_boxed(blocks, boxes, rules);
    reading_numbers_to_lines(blocks);
    reading_numbers_before_lines(blocks);
    std::vector<double> sizes;
    for (const Block& b : blocks)
        sizes.push_back(b.size);
    if (sizes.empty())
        return;
    std::nth_element(sizes.begin(), sizes.begin() + long(sizes.size() / 2), sizes.end());
    const double size = sizes[sizes.size() / 2];
    std::vector<std::pair<std::vector<uint64_t>, bool>> margins;  // first glyphs, left to right; at the top
    for (const bool top : {true, false}) {
        std::vector<size_t> line = reading_margin_line(blocks, size, top);
        std::sort(line.begin(), line.end(), [&](size_t x, size_t y) { return blocks[x].left < blocks[y].left; });
        std::vector<uint64_t> firsts;
        for (size_t i : line)
            firsts.push_back(blocks[i].lines.front().glyphs.front());
        if (!firsts.empty())
            margins.emplace_back(std::move(firsts), top);
    }
    const size_t from = out.size();
    reading_cut(blocks, out, rules);
    for (const auto& [firsts, top] : margins) {
        std::vector<Block> moved;
        for (uint64_t glyph : firsts)
            for (size_t k = from; k < out.size(); ++k)
                if (out[k].lines.size() == 1 && out[k].lines.front().glyphs.front() == glyph) {
                    moved.push_back(std::move(out[k]));
                    out.erase(out.begin() + long(k));
                    break;
                }
        out.insert(top ? out.begin() + long(from) : out.end(), std::make_move_iterator(moved.begin()),
                   std::make_move_iterator(moved.end()));
    }
}

bool reading_roman(const std::string& text);

// Whether `token` numbers a list's item: one or two digits, a lower-case
// letter or a small roman numeral, then a dot or a closing parenthesis
// ("1.", "12)", "b)", "(iv)").
bool reading_item_number(std::string token)
{
    if (token.size() < 2 || (token.back() != '.' && token.back() != ')'))
        return false;
    const bool closed = token.back() == ')';
    token.pop_back();
    if (closed && !token.empty() && token.front() == '(')
        token.erase(token.begin());
    if (token.empty() || token.size() > 4)
        return false;
    if (std::all_of(token.begin(), token.end(), [](char c) { return std::isdigit(uint8_t(c)); }))
        return token.size() <= 2;
    if (token.size() == 1 && token[0] >= 'a' && token[0] <= 'z')
        return true;
    return token.find_first_not_of("ivx") == std::string::npos && reading_roman(token);
}

// Where the text of a line begun by an item's number begins along it (the
// number set apart by more than a word space of running text), NaN when the
// line does not begin so.
double reading_numbered(const vt::GlyphTable& table, const ReadingLine& line)
{
    std::string token;
    const vt::Glyph* last = nullptr;
    int spaces = 0;  // blank glyphs drawn since the last with ink
    for (uint64_t i : line.glyphs) {
        const vt::Glyph& g = table.glyphs[i];
        if (reading_blank(g)) {
            spaces += last != nullptr;
            continue;
        }
        if (last) {
            // (Two spaces drawn after it set it apart, however narrow
            // the font's spaces are.)
            const double white = vt::glyph_along(g) - (vt::glyph_along(*last) + std::max(last->width, 0.0));
            if (white > 0.15 * std::max(reading_size(g), reading_size(*last)))
                return (white >= 0.5 * reading_size(*last) || spaces >= 2) && reading_item_number(token)
                           ? vt::glyph_along(g)
                           : NAN;
        }
        token += g.text;
        last = &g;
        spaces = 0;
        if (token.size() > 6)
            break;
    }
    return NAN;
}

// A line that begins a list's item: a marker, then white.
bool reading_item(const vt::GlyphTable& table, const ReadingLine& line)
{
    const vt::Glyph* marker = nullptr;
    for (uint64_t i : line.glyphs) {
        const vt::Glyph& g = table.glyphs[i];
        if (!marker) {
            if (reading_blank(g))
                continue;
            ReadingLine alone;
            alone.glyphs = {i};
            if (!reading_marker(table, alone))
                return false;
            marker = &g;
            continue;
        }
        if (reading_blank(g))
            return true;
        return vt::glyph_along(g) - (vt::glyph_along(*marker) + std::max(marker->width, 0.0)) >
               0.15 * std::max(reading_size(g), reading_size(*marker));
    }
    return false;
}

size_t reading_glyph_count(const std::vector<ReadingLine>& lines)
{
    size_t n = 0;
    for (const ReadingLine& l : lines)
        n += l.glyphs.size();
    return n;
}

// A block's lines as paragraphs; a list's items each one of their own. A
// box's blocks each give their own, in the box's order.
void reading_block_paragraphs(const vt::GlyphTable& table, Block& block, std::vector<ReadingParagraph>& out)
{
    if (!block.inner.empty()) {
        size_t inner = 0;
        for (const Block& b : block.inner)
            inner += reading_glyph_count(b.lines);
        // (Its lines are the box's unless a cut took them apart.)
        if (inner == reading_glyph_count(block.lines)) {
            for (Block& b : block.inner)
                reading_block_paragraphs(table, b, out);
            return;
        }
    }
    std::vector<ReadingLine>& lines = block.lines;
    std::vector<double> steps;
    for (size_t i = 1; i < lines.size(); ++i)
        steps.push_back(lines[i - 1].baseline - lines[i].baseline);
    double step = 0;
    if (!steps.empty()) {
        std::vector<double> sorted = steps;
        std::sort(sorted.begin(), sorted.end());
        step = sorted[sorted.size() / 2];
    }
    // (Worked out before the lines move into their paragraphs.) A line
    // begun by an item's number begins an item where the lines next to it
    // begin so too, or the line after it hangs under its text: a line of
    // running text that wraps onto "1." or "ii)" does neither.
    std::vector<bool> items;
    std::vector<double> numbered;
    for (const ReadingLine& l : lines) {
        items.push_back(l.numbered || reading_item(table, l));
        numbered.push_back(reading_numbered(table, l));
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (items[i] || std::isnan(numbered[i]))
            continue;
        const double size = lines[i].size;
        auto listed = [&](size_t k) {
            return !std::isnan(numbered[k]) && std::fabs(lines[k].left - lines[i].left) <= 0.5 * size;
        };
        items[i] = (i > 0 && listed(i - 1)) || (i + 1 < lines.size() && listed(i + 1)) ||
                   (i + 1 < lines.size() && std::fabs(lines[i + 1].left - numbered[i]) <= 0.5 * size);
    }
    ReadingParagraph paragraph;
    for (size_t i = 0; i < lines.size(); ++i) {
        bool breaks = false;
        if (i > 0) {
            const ReadingLine& prev = lines[i - 1];
            const ReadingLine& line = lines[i];
            const double size = std::max(prev.size, line.size);
            const bool wide_gap = steps[i - 1] > 1.3 * step + 0.1 * size;
            // A short line ends its paragraph: shorter than the lines on both
            // sides of it (text set narrower beside a picture keeps going).
            const bool short_before = i >= 2 && prev.right < lines[i - 2].right - 4 * size &&
                                      prev.right < line.right - 4 * size;
            // (The lines beside a drop cap begin after it.)
            // (A list item's lines after its first hang under its text.)
            const bool indented = !prev.dropped && line.left > block.left + 0.8 * size &&
                                  prev.left <= block.left + 0.5 * size &&
                                  i + 1 < lines.size() && lines[i + 1].left <= block.left + 0.5 * size &&
                                  !items[i - 1];
            breaks = wide_gap || short_before || indented || items[i];
        }
        if (breaks && !paragraph.lines.empty()) {
            out.push_back(std::move(paragraph));
            paragraph = {};
        }
        paragraph.lines.push_back(std::move(lines[i]));
    }
    if (!paragraph.lines.empty())
        out.push_back(std::move(paragraph));
}


// Whether `text` (lower case) is a roman numeral as page numbers are set.
bool reading_roman(const std::string& text)
{
    static const char* const hundreds[] = {"", "c", "cc", "ccc", "cd", "d", "dc", "dcc", "dccc", "cm"};
    static const char* const tens[] = {"", "x", "xx", "xxx", "xl", "l", "lx", "lxx", "lxxx", "xc"};
    static const char* const ones[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
    for (int h = 0; h < 10; ++h)
        for (int t = 0; t < 10; ++t)
            for (int o = 0; o < 10; ++o)
                if ((h || t || o) && text == std::string(hundreds[h]) + tens[t] + ones[o])
                    return true;
    return false;
}

// Whether a line reads as a page number: a number of up to five digits or
// a roman numeral, with dashes or dots around it ("- 7 -", "7."), or
// "Page N", "p. N", "N of M", "N / M".
bool reading_page_number(const vt::GlyphTable& table, const ReadingLine& line)
{
    std::string text;
    for (uint64_t i : line.glyphs) {
        const vt::Glyph& g = table.glyphs[i];
        if (!reading_blank(g))
            text += g.text;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    if (text.size() > 24)
        return false;
    std::string lower;
    for (const char c : text)
        lower += char(std::tolower(uint8_t(c)));
    const size_t from = lower.find_first_not_of("-. "), to = lower.find_last_not_of("-. ");
    if (from == std::string::npos)
        return false;
    lower = lower.substr(from, to - from + 1);
    if (reading_roman(lower))
        return true;
    size_t at = 0;
    auto spaces = [&] {
        while (at < lower.size() && lower[at] == ' ')
            ++at;
    };
    auto digits = [&] {
        const size_t start = at;
        while (at < lower.size() && std::isdigit(uint8_t(lower[at])))
            ++at;
        return at > start && at - start <= 5;
    };
    auto word = [&](const char* w) {
        if (lower.compare(at, std::strlen(w), w) != 0)
            return false;
        at += std::strlen(w);
        return true;
    };
    if (!word("page"))
        word("p.");
    spaces();
    if (!digits())
        return false;
    spaces();
    if (at < lower.size()) {
        if (!(word("of") || word("/")))
            return false;
        spaces();
        if (!digits())
            return false;
        spaces();
    }
    return at == lower.size();
}

// A page number set in the bottom or top margin: a block of one line that
// reads as one, with white of its size or more between it and every block
// above (below) it but those on its own baseline (a footer or a header).
// Its first glyphs, each with whether it stands at the top.
std::vector<std::pair<uint64_t, bool>> reading_margin_numbers(const vt::GlyphTable& table,
                                                              const std::vector<Block>& blocks)
{
    std::vector<std::pair<uint64_t, bool>> out;
    if (blocks.size() < 3)
        return out;
    for (size_t m = 0; m < blocks.size(); ++m) {
        const Block& n = blocks[m];
        if (n.lines.size() != 1 || n.lines.front().glyphs.empty() || !reading_page_number(table, n.lines.front()))
            continue;
        bool below = true, above = true;
        size_t others = 0;
        for (size_t o = 0; o < blocks.size() && (below || above); ++o) {
            const Block& b = blocks[o];
            if (o == m || (b.lines.size() == 1 && std::fabs(b.lines.front().baseline - n.lines.front().baseline) <=
                                                      0.5 * std::max(b.size, n.size)))
                continue;
            ++others;
            below = below && b.bottom >= n.top + n.size;
            above = above && b.top <= n.bottom - n.size;
        }
        if (others >= 2 && (below || above))
            out.emplace_back(n.lines.front().glyphs.front(), above && !below);
    }
    return out;
}

// A page number of a margin that the cuts read apart from its footer or
// header (a column of its own beside the body) is read with them instead:
// next to the lines on its baseline, in order along it, or at the page's
// end (start) when it stands alone. One read beside them already stays.
void reading_place_margin_numbers(const std::vector<std::pair<uint64_t, bool>>& numbers, std::vector<Block>& ordered)
{
    for (const auto& [glyph, top] : numbers) {
        size_t at = ordered.size();
        for (size_t k = 0; k < ordered.size() && at == ordered.size(); ++k)
            if (ordered[k].lines.size() == 1 && ordered[k].lines.front().glyphs.front() == glyph)
                at = k;
        if (at == ordered.size())
            continue;  // read as part of a line
        const ReadingLine line = ordered[at].lines.front();
        auto beside = [&](size_t k) {
            const Block& b = ordered[k];
            return k != at && b.lines.size() == 1 &&
                   std::fabs(b.lines.front().baseline - line.baseline) <= 0.5 * std::max(b.size, line.size);
        };
        size_t first = ordered.size(), last = ordered.size();
        for (size_t k = 0; k < ordered.size(); ++k)
            if (beside(k)) {
                first = first == ordered.size() ? k : first;
                last = k;
            }
        size_t to;
        if (first == ordered.size()) {
            to = top ? 0 : ordered.size() - 1;
            if (at == to)
                continue;
        } else {
            if ((at > 0 && beside(at - 1)) || (at + 1 < ordered.size() && beside(at + 1)))
                continue;
            // Before the first of them that begins right of it, else after the last.
            to = last + 1;
            for (size_t k = first; k <= last; ++k)
                if (beside(k) && line.left < ordered[k].left) {
                    to = k;
                    break;
                }
            if (to > at)
                --to;  // (counted with the number still in place)
        }
        Block moved = std::move(ordered[at]);
        ordered.erase(ordered.begin() + long(at));
        ordered.insert(ordered.begin() + long(to), std::move(moved));
    }
}

}  // namespace

std::vector<ReadingParagraph> reading_paragraphs(const vt::GlyphTable& table, const std::vector<ReadingRule>& rules)
{
    std::vector<ReadingParagraph> out;
    const size_t n = table.glyphs.size();
    if (n == 0)
        return out;
    // The direction most glyphs run in is the page's; every other direction
    // is read on its own, one direction at a time, the same way.
    std::map<std::pair<long, long>, size_t> counts;
    auto key_of = [](const vt::Glyph& g) {
        return std::make_pair(std::lround(g.dir_x * 1000), std::lround(g.dir_y * 1000));
    };
    for (const vt::Glyph& g : table.glyphs)
        ++counts[key_of(g)];
    ReadingParagraph white;
    std::vector<std::pair<size_t, std::pair<long, long>>> directions;
    for (const auto& [key, count] : counts)
        directions.push_back({count, key});
    std::stable_sort(directions.begin(), directions.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Each direction's paragraphs, with the extent of its glyphs on the page.
    struct Way {
        std::vector<ReadingParagraph> paragraphs;
        double dx = 1, dy = 0;
        double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
    };
    std::vector<Way> ways;
    // A direction takes the glyphs no direction before it took that run
    // within a few degrees of it (labels set a little askew read with the
    // text around them).
    std::vector<bool> taken(n, false);
    auto unit = [](const vt::Glyph& g) {
        const double len = std::hypot(g.dir_x, g.dir_y);
        return len > 1e-9 ? Frame{g.dir_x / len, g.dir_y / len} : Frame{};
    };
    for (const auto& [count, key] : directions) {
        Frame f;
        bool framed = false;
        for (size_t i = 0; i < n && !framed; ++i)
            if (key_of(table.glyphs[i]) == key && !taken[i]) {
                f = unit(table.glyphs[i]);
                framed = true;
            }
        if (!framed)
            continue;  // (all taken by a direction close to it)
        std::vector<bool> mine(n, false);
        for (size_t i = 0; i < n; ++i) {
            const Frame g = unit(table.glyphs[i]);
            if (!taken[i] && (key_of(table.glyphs[i]) == key || g.dx * f.dx + g.dy * f.dy > 0.999))
                mine[i] = taken[i] = true;
        }
        ways.emplace_back();
        std::vector<ReadingParagraph>& paragraphs = ways.back().paragraphs;
        // Pieces of white alone (a space drawn apart) take no part in the
        // layout, where they would bridge the gaps that part columns.
        std::vector<ReadingLine> pieces = reading_pieces(table, f, mine), inked;
        for (ReadingLine& p : pieces) {
            bool ink = false;
            for (uint64_t i : p.glyphs)
                ink = ink || !reading_blank(table.glyphs[i]);
            if (ink)
                inked.push_back(std::move(p));
            else
                white.lines.push_back(std::move(p));
        }
        const std::vector<FrameRule> frame_rules = reading_frame_rules(rules, f);
        std::vector<Block> blocks = reading_blocks(std::move(inked), frame_rules);
        const std::vector<std::pair<uint64_t, bool>> margin = reading_margin_numbers(table, blocks);
        std::vector<Block> ordered;
        reading_cut_page(blocks, ordered, frame_rules, reading_frame_boxes(rules, f));
        reading_place_margin_numbers(margin, ordered);
        for (Block& b : ordered)
            reading_block_paragraphs(table, b, paragraphs);
        Way& way = ways.back();
        way.dx = f.dx, way.dy = f.dy;
        for (size_t i = 0; i < n; ++i)
            if (mine[i] && !reading_blank(table.glyphs[i])) {
                const vt::Glyph& g = table.glyphs[i];
                way.left = std::min(way.left, g.x), way.right = std::max(way.right, g.x);
                way.bottom = std::min(way.bottom, g.y), way.top = std::max(way.top, g.y);
            }
    }
    // The page's own direction first, the directions close to it after it;
    // text set far across it (boxes turned a quarter or a half, a figure's
    // axis label) inside the span of a paragraph of the page reads where it
    // stands among the page's paragraphs: before the first, in reading
    // order, that begins below its top and either reaches past its left
    // edge or lies wholly below it (a column beside it on its left reads
    // first); of those that begin at one height, the one further left
    // first. Text turned beside all the page's text (in a margin) reads
    // before or after it all, by where it begins.
    std::vector<size_t> order;
    for (size_t k = 1; k < ways.size(); ++k)
        if (ways[k].dx * ways[0].dx + ways[k].dy * ways[0].dy < 0.9)
            order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ways[a].top > ways[b].top; });
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        const Way& a = ways[order[k]];
        const Way& b = ways[order[k + 1]];
        const double shorter = std::min(a.top - a.bottom, b.top - b.bottom);
        if (a.top - b.top < 0.25 * shorter && b.left < a.left)
            std::swap(order[k], order[k + 1]);
    }
    std::vector<ReadingParagraph> page = std::move(ways[0].paragraphs);
    for (size_t c = 1; c < ways.size(); ++c)
        if (ways[c].dx * ways[0].dx + ways[c].dy * ways[0].dy >= 0.9)
            for (ReadingParagraph& p : ways[c].paragraphs)
                page.push_back(std::move(p));
    struct Extent {
        double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
    };
    std::vector<Extent> extents(page.size());
    for (size_t i = 0; i < page.size(); ++i)
        for (const ReadingLine& line : page[i].lines)
            for (uint64_t g : line.glyphs) {
                const vt::Glyph& glyph = table.glyphs[g];
                if (reading_blank(glyph))
                    continue;
                Extent& e = extents[i];
                e.left = std::min(e.left, glyph.x), e.right = std::max(e.right, glyph.x);
                e.bottom = std::min(e.bottom, glyph.y), e.top = std::max(e.top, glyph.y + reading_size(glyph));
            }
    // before[i]: the turned boxes read just before the page's paragraph i
    // (the last entry: after them all).
    std::vector<std::vector<size_t>> before(page.size() + 1);
    for (size_t k : order) {
        const Way& w = ways[k];
        auto level = [](const Way& w, const Extent& e) {
            return std::fabs(e.top - w.top) < 0.25 * std::min(w.top - w.bottom, e.top - e.bottom);
        };
        bool in_flow = false;
        for (const Extent& e : extents)
            in_flow = in_flow || (e.left < w.left && e.right > w.right);
        size_t at = 0;
        if (!in_flow) {
            // Beside all the page's text (in a margin, a map's title): before
            // or after it all, by where it begins.
            const Extent all{ways[0].left, ways[0].right, ways[0].bottom, ways[0].top};
            at = (level(w, all) ? w.left < all.left : w.top > all.top) ? 0 : page.size();
        } else {
            for (; at < page.size(); ++at) {
                const Extent& e = extents[at];
                if (std::isfinite(e.top) && (level(w, e) ? w.left < e.left
                                                          : e.top < w.top && (e.right > w.left || e.top < w.bottom)))
                    break;
                // Just left of the paragraph's first line, its top within
                // that line's height (a word turned beside a form's title).
                if (!std::isfinite(e.top) || page[at].lines.empty())
                    continue;
                double first_bottom = INFINITY, first_top = -INFINITY, first_size = 0;
                for (uint64_t g : page[at].lines.front().glyphs) {
                    const vt::Glyph& glyph = table.glyphs[g];
                    if (reading_blank(glyph))
                        continue;
                    first_size = std::max(first_size, reading_size(glyph));
                    first_bottom = std::min(first_bottom, glyph.y - 0.25 * reading_size(glyph));
                    first_top = std::max(first_top, glyph.y + reading_size(glyph));
                }
                if (e.left >= w.right && e.left - w.right <= 2 * first_size && w.top <= first_top &&
                    w.top >= first_bottom)
                    break;
            }
        }
        before[at].push_back(k);
    }
    for (size_t i = 0; i <= page.size(); ++i) {
        for (size_t k : before[i])
            for (ReadingParagraph& p : ways[k].paragraphs)
                out.push_back(std::move(p));
        if (i < page.size())
            out.push_back(std::move(page[i]));
    }
    // They end the page as a paragraph of their own, which writes nothing.
    if (!white.lines.empty())
        out.push_back(std::move(white));
    return out;
}

namespace {

// A spacing accent drawn over the letter beside it in the line (its middle
// over the letter), as typesetters without the accented letter draw it:
// the letter's piece becomes the accented letter and the accent's adds
// nothing but the space in front of it. `first` is the line's first piece.
void reading_join_accents(const vt::GlyphTable& table, const ReadingLine& line,
                          std::vector<std::pair<uint64_t, std::string>>& pieces, size_t first)
{
    for (size_t k = 0; k < line.glyphs.size(); ++k) {
        std::string& accent = pieces[first + k].second;
        const size_t spaces = accent.find_first_not_of(' ');
        const uint32_t mark = spaces == std::string::npos ? 0 : reading_accent_mark(accent.substr(spaces));
        if (mark == 0)
            continue;
        const vt::Glyph& a = table.glyphs[line.glyphs[k]];
        const double middle = vt::glyph_along(a) + 0.5 * std::max(a.width, 0.0);
        for (const size_t j : {k + 1, k - 1}) {
            if (j >= line.glyphs.size())
                continue;
            const vt::Glyph& b = table.glyphs[line.glyphs[j]];
            const double from = vt::glyph_along(b), to = from + std::max(b.width, 0.0);
            std::string& letter = pieces[first + j].second;
            const size_t at = letter.find_first_not_of(' ');
            if (b.width <= 0 || middle < from || middle > to || at == std::string::npos ||
                std::fabs(b.size - a.size) > 0.25 * std::max(a.size, b.size))
                continue;
            const std::string accented = reading_accented(letter.substr(at), mark);
            if (accented.empty())
                continue;
            letter = letter.substr(0, at) + accented;
            accent.resize(spaces);
            break;
        }
    }
}

}  // namespace

std::vector<std::pair<uint64_t, std::string>> reading_paragraph_pieces(const vt::GlyphTable& table,
                                                                      const ReadingParagraph& paragraph)
{
    std::vector<std::pair<uint64_t, std::string>> pieces;
    // The last piece with more than spaces, for the hyphen at a line's end.
    auto last_text = [&]() -> std::string* {
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
            if (it->second.find_first_not_of(' ') != std::string::npos)
                return &it->second;
        return nullptr;
    };
    for (size_t l = 0; l < paragraph.lines.size(); ++l) {
        const ReadingLine& line = paragraph.lines[l];
        const size_t first = pieces.size();
        for (size_t k = 0; k < line.glyphs.size(); ++k) {
            const uint64_t i = line.glyphs[k];
            const vt::Glyph& g = table.glyphs[i];
            std::string text;
            if (!pieces.empty() && k == 0) {
                // A line end: a space, or nothing where a word was hyphenated across it.
                std::string* before = last_text();
                bool joins = false;
                if (before) {
                    std::string& b = *before;
                    // Trailing spaces of the line do not count.
                    size_t end = b.size();
                    while (end > 0 && b[end - 1] == ' ')
                        --end;
                    const std::string kept = b.substr(0, end);
                    if (reading_hyphen(reading_code_point(kept, true))) {
                        std::string stem = kept;
                        while (!stem.empty() && (uint8_t(stem.back()) & 0xC0) == 0x80)
                            stem.pop_back();
                        if (!stem.empty())
                            stem.pop_back();
                        // The letter before the hyphen, in this piece or the one before it.
                        uint32_t letter = reading_code_point(stem, true);
                        if (stem.empty())
                            for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
                                if (&it->second != before && it->second.find_first_not_of(' ') != std::string::npos) {
                                    letter = reading_code_point(it->second, true);
                                    break;
                                }
                        joins = reading_lower(reading_code_point(g.text, false)) && reading_letter(letter);
                        if (joins) {
                            b = stem;
                            // Spaces drawn after the hyphen go with it.
                            for (auto it = pieces.rbegin(); it != pieces.rend() && &it->second != before; ++it)
                                it->second.clear();
                        }
                    }
                }
                if (!joins)
                    text = " ";
            } else if (k > 0) {
                const uint64_t p = line.glyphs[k - 1];
                // The table's own separator between neighbours, unless it
                // puts a line end where this line runs on (a word whose
                // letters two text objects draw): then the gap decides.
                // A gap of nearly a size is a word space whatever the line's
                // spacing taught the table (the cells of a comb field).
                const vt::Glyph& pg = table.glyphs[p];
                const double gap = vt::glyph_along(g) - (vt::glyph_along(pg) + std::max(pg.width, 0.0));
                const bool inked = !reading_blank(pg) && !reading_blank(g);
                char sep = p + 1 == i ? vt::glyph_separator(table, i) : '\n';
                if (sep == '\n')
                    sep = inked && gap > vt::word_gap_threshold(table, p, i) ? ' ' : 0;
                else if (sep == 0 && inked && gap > kGutter * std::max(reading_size(pg), reading_size(g)) &&
                         (pg.width > 0 || reading_marker_code(reading_code_point(pg.text, false))))
                    sep = ' ';  // (a bullet whose width the font does not give: from its origin)
                // A lone glyph larger than the text on both sides of it (a
                // brace closing a line) parts that text when it stands off
                // the baseline of the text before the glyph (a label set
                // beside the brace): "Blind.} Total", not "Blind.}Total".
                if (sep == 0 && inked && k >= 2) {
                    const vt::Glyph& before = table.glyphs[line.glyphs[k - 2]];
                    const double large = reading_size(pg);
                    sep = !reading_blank(before) && reading_size(before) < 0.8 * large &&
                                  reading_size(g) < 0.8 * large &&
                                  std::fabs(vt::glyph_across(g) - vt::glyph_across(before)) >
                                      0.6 * std::max(reading_size(before), reading_size(g))
                              ? ' '
                              : 0;
                }
                if (sep)
                    text = " ";
            }
            // A space drawn with no room of its own, the glyph before it
            // ending where it begins and the next one moved back over it,
            // parts no words: "15a", not "15 a".
            bool overdrawn = false;
            if (reading_blank(g) && k > 0 && k + 1 < line.glyphs.size()) {
                const vt::Glyph& pg = table.glyphs[line.glyphs[k - 1]];
                const vt::Glyph& ng = table.glyphs[line.glyphs[k + 1]];
                const double touch = kTouching * std::max(reading_size(pg), reading_size(ng));
                const double at = vt::glyph_along(g);
                overdrawn = !reading_blank(pg) && !reading_blank(ng) && pg.width > 0 &&
                            std::fabs(vt::glyph_along(ng) - at) < touch &&
                            std::fabs(at - (vt::glyph_along(pg) + pg.width)) < touch;
            }
            if (!overdrawn)
                text += g.text;
            for (char& c : text)
                if (c == '\n' || c == '\r')
                    c = ' ';
            pieces.emplace_back(i, std::move(text));
        }
        reading_join_accents(table, line, pieces, first);
    }
    return pieces;
}

}  // namespace pdfdocx
