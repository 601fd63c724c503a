/*
 * Turns the text runs of a page into a table of glyphs in reading order, and folds ranges of that
 * table into highlight boxes. build_glyph_table makes candidate blocks from text objects, finds
 * the dominant direction, orders the blocks as two columns or plain lines, then flattens their
 * runs into glyphs that carry their block and face index. Repeated glyphs are dropped before lines
 * are built, because lines refer to glyphs by index, and block texts are rebuilt last. The
 * geometry throughout splits a position into a part along the text direction and a part across it.
 * The highlight functions work on a finished table.
 */
#include "pdf/text/glyph_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/edit/segment.h"
#include "pdf/text/page_runs.h"

namespace vxm_pdftext {

namespace {

// Signed distance from the origin to the line through (x, y) with unit direction (dx, dy). It
// grows towards the top of the glyphs, so sorting it in descending order reads lines from the top
// down. For text running up the page, direction (0, 1), it is -x, and the leftmost line comes
// first.
double across_of(double x, double y, double dx, double dy)
{
    return y * dx - x * dy;
}
double along_of(double x, double y, double dx, double dy)
{
    return x * dx + y * dy;
}

// How a run's own units map to the page: scale multiplies its font size and advances, and (dir_x,
// dir_y) is the unit vector its text runs along.
struct RunFrame {
    double scale = 1;
    double dir_x = 1;
    double dir_y = 0;
};

// The first two matrix entries are the image of the run's x axis: their length is the scale, their
// quotient by it the direction. Entries (0, 2) give scale 2 and direction (0, 1). Without a usable
// matrix the direction stays horizontal.
RunFrame frame_of(const pdft::Run& run)
{
    RunFrame f;
    const double a = run.matrix[0], b = run.matrix[1];
    const double len = std::sqrt(a * a + b * b);
    if (run.matrix_set && len > 1e-9) {
        f.scale = len;
    } else if (run.glyphs.size() >= 2) {
        // With no usable matrix, the scale comes from the first glyph whose advance is not close
        // to zero, as the distance to the next origin over that advance: origins 12 apart with an
        // advance of 6 give 2. Near-zero advances are passed over to keep the division meaningful.
        for (size_t i = 0; i + 1 < run.glyphs.size(); ++i) {
            const double d = std::fabs(run.glyphs[i].advance);
            if (d >= 1e-9) {
                f.scale = std::hypot(run.glyphs[i + 1].x - run.glyphs[i].x, run.glyphs[i + 1].y - run.glyphs[i].y) / d;
                break;
            }
        }
    }
    if (run.matrix_set && len >= 1e-9) {
        f.dir_x = a / len;
        f.dir_y = b / len;
        // Rounding noise in a horizontal matrix is snapped away, so that the across value of such
        // a run is exactly its y and glyphs on one baseline compare equal.
        if (std::fabs(f.dir_y) < 1e-6 && f.dir_x > 0) {
            f.dir_x = 1;
            f.dir_y = 0;
        }
    }
    // A negative size turns the glyphs half round: the text runs the other
    // way along its line, and reads in the order it is shown.
    if (run.size < 0) {
        f.dir_x = -f.dir_x;
        f.dir_y = -f.dir_y;
    }
    return f;
}

// Stable grouping of sorted candidates into lines; `sort_line` orders each.
template <class Join, class Key>
void group_lines(std::vector<BlockCandidate>& c, Join joins, Key line_key)
{
    // The candidates must already be sorted by across, since a line is taken as a consecutive
    // stretch. Members are compared with the first of the stretch, not with their neighbour, so a
    // staircase of small offsets cannot chain into one long line.
    size_t start = 0;
    while (start < c.size()) {
        size_t end = start + 1;
        while (end < c.size() && joins(c[start], c[end]))
            ++end;
        std::stable_sort(c.begin() + static_cast<std::ptrdiff_t>(start), c.begin() + static_cast<std::ptrdiff_t>(end),
                         [&](const BlockCandidate& p, const BlockCandidate& q) { return line_key(p) < line_key(q); });
        start = end;
    }
}

// The tolerance is half the larger size but at least 1 unit, which keeps tiny or zero-size text
// groupable. Sizes 10 and 12 allow baselines 6 apart.
bool within_line(const Block& first, const Block& other, double dx, double dy)
{
    return std::fabs(across_of(first.x, first.y, dx, dy) - across_of(other.x, other.y, dx, dy)) <=
           std::max(0.5 * std::max(first.size, other.size), 1.0);
}

}  // namespace

double glyph_along(const Glyph& g)
{
    return along_of(g.x, g.y, g.dir_x, g.dir_y);
}

double glyph_across(const Glyph& g)
{
    return across_of(g.x, g.y, g.dir_x, g.dir_y);
}

// A glyph of size 10 at along 50, across 100 with advance 6 gives {50, 97.5, 56, 108.5}. The min
// and max keep the start below the end whatever the sign of the advance.
std::array<double, 4> glyph_line_box(const Glyph& g)
{
    const double u = glyph_along(g), v = glyph_across(g);
    const double u1 = u + g.advance;
    return {std::min(u, u1), v - 0.25 * g.size, std::max(u, u1), v + 0.85 * g.size};
}

// Rotates the four corners back from the line frame and takes their bounds; this inverts along and
// across because the direction has length 1. The bounds start at infinities that a NaN corner
// cannot replace, so a glyph with a NaN origin ends up with a box that fails std::isfinite.
std::array<double, 4> glyph_page_box(const Glyph& g)
{
    const auto b = glyph_line_box(g);
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (double u : {b[0], b[2]})
        for (double v : {b[1], b[3]}) {
            const double x = u * g.dir_x - v * g.dir_y, y = u * g.dir_y + v * g.dir_x;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    return {x0, y0, x1, y1};
}

namespace {

// Whether box R takes glyph j (page box B, size from the glyph); when it
// does, R grows to hold it.
bool highlight_box_takes(std::array<double, 4>& R, const std::array<double, 4>& B, const Glyph& glyph)
{
    // The slack is half the glyph's size, at least 1. The vertical centres must agree within it,
    // and the glyph may start at most that far left of the box, so a jump back to a line start
    // opens a new box. There is no limit to the right: a wide gap on one line is covered too. The
    // left edge stays where the first glyph put it.
    const double g = std::max(0.5 * glyph.size, 1.0);
    if (std::fabs((R[1] + R[3]) / 2 - (B[1] + B[3]) / 2) <= g && B[0] >= R[0] - g) {
        R[2] = std::max(R[2], B[2]);
        R[1] = std::min(R[1], B[1]);
        R[3] = std::max(R[3], B[3]);
        return true;
    }
    return false;
}

}  // namespace

std::vector<std::array<double, 4>> glyph_highlight_boxes(const GlyphTable& t, uint64_t a, uint64_t b)
{
    std::vector<std::array<double, 4>> out;
    const uint64_t n = t.glyphs.size();
    const uint64_t lo = std::min(a, b);
    // The larger end is clamped to the last glyph, but a range that begins past the end has
    // nothing to show. Testing n first also keeps n - 1 from wrapping below zero.
    if (n == 0 || lo >= n)
        return out;
    const uint64_t hi = std::min(std::max(a, b), n - 1);
    for (uint64_t j = lo; j <= hi; ++j) {
        const auto B = glyph_page_box(t.glyphs[j]);
        // Just the newest box is offered the glyph, so the result depends on that box and the
        // glyphs still to come. glyph_highlight_boxes_from relies on this to splice in boxes it
        // already has.
        if (!out.empty() && highlight_box_takes(out.back(), B, t.glyphs[j]))
            continue;
        out.push_back(B);
    }
    return out;
}

// The returned reference points into `kept`, so its contents change with the next call that uses
// the same object. An empty range resets `kept`, and an unchanged range returns at once.
const std::vector<std::array<double, 4>>& glyph_highlight_boxes_from(const GlyphTable& t, uint64_t a, uint64_t b,
                                                                    HighlightBoxes& kept)
{
    const uint64_t n = t.glyphs.size();
    const uint64_t lo = std::min(a, b);
    if (n == 0 || lo >= n) {
        kept = HighlightBoxes();
        return kept.boxes;
    }
    const uint64_t hi = std::min(std::max(a, b), n - 1);
    if (kept.valid && kept.lo == lo && kept.hi == hi)
        return kept.boxes;
    HighlightBoxes out;
    out.valid = true;
    out.lo = lo;
    out.hi = hi;
    // Kept boxes are used just when they fit inside this table and have one start index per box;
    // otherwise the loop below folds the whole range afresh.
    const bool reuse = kept.valid && kept.hi < n && !kept.starts.empty() && kept.starts.size() == kept.boxes.size();
    // Fold from the new start until a box begins where a kept box began.
    uint64_t j = lo;
    size_t join = kept.starts.size();
    for (; j <= hi; ++j) {
        const auto B = glyph_page_box(t.glyphs[j]);
        if (!out.boxes.empty() && highlight_box_takes(out.boxes.back(), B, t.glyphs[j]))
            continue;
        // Reached when glyph j has to open a new box. If a kept box also opened at j, both folds
        // hold the same state from here on and the kept ones can be copied. With kept starts 10,
        // 25, 40 and a new range from 12, glyph 12 opens a fresh box and the splice happens at 25.
        // The starts are ascending, which the binary search needs.
        if (reuse && j >= kept.lo && j <= kept.hi) {
            const auto at = std::lower_bound(kept.starts.begin(), kept.starts.end(), j);
            if (at != kept.starts.end() && *at == j) {
                join = static_cast<size_t>(at - kept.starts.begin());
                break;
            }
        }
        out.boxes.push_back(B);
        out.starts.push_back(j);
    }
    if (join < kept.starts.size()) {
        // Kept boxes from `join` on are the fold's own up to the last one
        // that begins by `hi`; that one is whole when the kept range ends at
        // or before `hi` (and the fold goes on from its end), else it is
        // folded again from its first glyph.
        size_t last = join;
        // Take a kept range 10..50 with starts 10, 25, 40. For a new range 10..30 the last box
        // beginning in time is the one at 25, which may hold glyphs past 30, so the box at 10 is
        // copied and folding resumes at 25. For 10..60 the three boxes are copied and folding
        // resumes at 51, where the last one may still grow.
        while (last + 1 < kept.starts.size() && kept.starts[last + 1] <= hi)
            ++last;
        const bool whole = kept.hi <= hi;
        const size_t end = whole ? last + 1 : last;
        out.boxes.insert(out.boxes.end(), kept.boxes.begin() + static_cast<std::ptrdiff_t>(join),
                         kept.boxes.begin() + static_cast<std::ptrdiff_t>(end));
        out.starts.insert(out.starts.end(), kept.starts.begin() + static_cast<std::ptrdiff_t>(join),
                          kept.starts.begin() + static_cast<std::ptrdiff_t>(end));
        j = whole ? kept.hi + 1 : kept.starts[last];
        for (; j <= hi; ++j) {
            const auto B = glyph_page_box(t.glyphs[j]);
            if (!out.boxes.empty() && highlight_box_takes(out.boxes.back(), B, t.glyphs[j]))
                continue;
            out.boxes.push_back(B);
            out.starts.push_back(j);
        }
    }
    // Assigned at the end because the copying above still reads the old boxes and starts.
    kept = std::move(out);
    return kept.boxes;
}

// Fill components are compared exactly, without a tolerance, so colours that differ by rounding
// make separate faces.
bool faces_equal(const Face& a, const Face& b)
{
    return a.font_name == b.font_name && a.weight == b.weight && a.italic == b.italic && a.font_key == b.font_key &&
           a.program_usable == b.program_usable && a.fill_kind == b.fill_kind && a.fill == b.fill;
}

// A run without a font keeps the defaults of Face for its font fields. On a match the stored face
// is left alone, so its colour-space and pattern names are those of the first run that produced
// it. Faces are appended and not moved, which keeps indices already stored in glyphs valid.
int32_t intern_face(GlyphTable& table, const pdft::Run& run)
{
    Face f;
    if (run.font) {
        f.font_name = run.font->basefont;
        f.weight = run.font->weight;
        f.italic = run.font->italic;
        f.font_key = run.font->font_key;
        f.program_usable = run.font->program_usable;
    }
    f.fill_kind = run.fill_kind;
    f.fill_space = run.fill_space;
    f.fill = run.fill;
    f.fill_pattern = run.fill_pattern;
    for (size_t i = 0; i < table.faces.size(); ++i)
        if (faces_equal(table.faces[i], f))
            return static_cast<int32_t>(i);
    table.faces.push_back(std::move(f));
    return static_cast<int32_t>(table.faces.size() - 1);
}

// Walks the glyphs in table order and compares each with those already kept, so of several copies
// the earliest in reading order survives. Since removal shifts glyph indices, it has to run before
// anything stores them.
void remove_overprinted_glyphs(GlyphTable& table)
{
    auto& glyphs = table.glyphs;
    if (glyphs.size() < 2)
        return;
    // Grid cells are 6 units wide, and results are limited to 32 bits so that key_of can pack two
    // of them. The negated comparisons also send NaN to a defined value instead of an undefined
    // cast.
    auto cell_of = [](double v) -> int64_t {
        const double c = std::floor(v / 6);
        if (!(c > -2147483648.0))
            return INT32_MIN;
        if (!(c < 2147483647.0))
            return INT32_MAX;
        return static_cast<int64_t>(c);
    };
    // Kept glyphs by cell and text (text takes part in every match, so a
    // lookup only meets candidates that can match): an open-addressing table
    // of (cell, text hash) -> the latest kept glyph there, each kept glyph
    // linking to the one before it. Candidates compare their text.
    // Nine lookups a glyph, most of them misses. A filter of one bit per
    // (cell, text) hash, sixteen bits a slot so that it stays in the nearest
    // cache, answers most misses without touching the table; the table is
    // kept at most a quarter full. The text hash is cut to 32 bits: texts
    // that share one only share a chain, and the chain compares the texts.
    struct Slot {
        uint64_t cell = 0;
        uint32_t text = 0;
        // A negative head marks an empty slot; otherwise it is a position in `kept`, not an index
        // into the glyphs.
        int32_t head = -1;
    };
    size_t capacity = 16;
    int capacity_bits = 4;
    // The capacity stays a power of two so that a mask can replace the modulo. For 100 glyphs it
    // becomes 512 with capacity_bits 9; the filter then has 128 words, or 8192 bits, and a shift
    // of 51 leaves the 13 high bits that address them.
    while (capacity < glyphs.size() * 4)
        capacity <<= 1, ++capacity_bits;
    std::vector<Slot> slots(capacity);
    std::vector<uint64_t> filter(capacity / 4);
    const int filter_shift = 64 - (capacity_bits + 4);
    std::vector<int32_t> chain;
    chain.reserve(glyphs.size());
    // The slot's hash: every bit of the cell and the text reaches the low
    // bits (a line's glyphs share a row).
    auto mix = [](uint64_t cell, uint32_t text) {
        uint64_t h = cell * 0x9E3779B97F4A7C15ull ^ text;
        h ^= h >> 30;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        return h ^ (h >> 31);
    };
    // The filter's key is linear in the cell, so a glyph's nine neighbours
    // cost an addition each; its high bits pick the bit.
    constexpr uint64_t kColumnStep = 0x9E3779B97F4A7C15ull, kRowStep = 0xC2B2AE3D27D4EB4Full;
    constexpr uint64_t kTextStep = 0x165667B19E3779F9ull;
    auto filter_key = [&](int64_t col, int64_t row, uint32_t text) {
        return static_cast<uint64_t>(col) * kColumnStep + static_cast<uint64_t>(row) * kRowStep + text * kTextStep;
    };
    // A clear bit proves absence, because the bit is set whenever a glyph is indexed. A set bit
    // may belong to another key, so the table still has to be asked.
    auto maybe_present = [&](uint64_t key) {
        const uint64_t bit = key >> filter_shift;
        return (filter[bit >> 6] >> (bit & 63) & 1) != 0;
    };
    // Linear probing that returns either the slot of this cell and text or the first empty one, so
    // it serves lookup and insertion alike. It ends because the table keeps free slots and entries
    // are not deleted.
    auto slot_for = [&](uint64_t h, uint64_t cell, uint32_t text) -> Slot& {
        for (size_t i = h & (capacity - 1);; i = (i + 1) & (capacity - 1))
            if (slots[i].head < 0 || (slots[i].cell == cell && slots[i].text == text))
                return slots[i];
    };
    // The casts to 32 bits stop a negative row from spreading its sign bits over the column half
    // of the key.
    auto key_of = [](int64_t col, int64_t row) {
        return static_cast<uint64_t>(static_cast<uint32_t>(col)) << 32 | static_cast<uint32_t>(row);
    };
    // Indices of the kept glyphs and their boxes.
    std::vector<uint32_t> kept;
    std::vector<std::array<double, 4>> kept_boxes;
    kept.reserve(glyphs.size());
    kept_boxes.reserve(glyphs.size());
    bool dropped = false;
    for (uint32_t index = 0; index < glyphs.size(); ++index) {
        const Glyph& g = glyphs[index];
        const auto B = glyph_page_box(g);
        const bool finite = std::isfinite(B[0]) && std::isfinite(B[1]) && std::isfinite(B[2]) && std::isfinite(B[3]);
        const double area = std::max(B[2] - B[0], 0.0) * std::max(B[3] - B[1], 0.0);
        // A glyph without a finite box, or without area, matches nothing
        // and nothing can match it: kept, not indexed.
        if (!finite || !(area > 1e-9)) {
            // `chain`, `kept` and `kept_boxes` run in parallel, so a glyph that is not indexed
            // still needs an entry here, or later links would point at the wrong glyph.
            chain.resize(kept.size() + 1, -1);
            kept.push_back(index);
            kept_boxes.push_back(B);
            continue;
        }
        const int64_t col = cell_of((B[0] + B[2]) / 2), row = cell_of((B[1] + B[3]) / 2);
        const uint32_t text_hash = static_cast<uint32_t>(std::hash<std::string>()(g.text));
        const uint64_t own_key = filter_key(col, row, text_hash);
        bool match = false;
        // A copy's centre can fall just across a cell border, so the eight surrounding cells are
        // searched along with the glyph's own.
        for (int64_t dc = -1; dc <= 1 && !match; ++dc)
            for (int64_t dr = -1; dr <= 1 && !match; ++dr) {
                const int64_t c = std::clamp<int64_t>(col + dc, INT32_MIN, INT32_MAX);
                const int64_t r = std::clamp<int64_t>(row + dr, INT32_MIN, INT32_MAX);
                if ((c != col + dc) || (r != row + dr))
                    continue;  // saturated cells are looked at once
                // Unsigned arithmetic wraps, so adding the converted -1 times a step subtracts
                // that step and yields the key filter_key would compute for the neighbour.
                if (!maybe_present(own_key + static_cast<uint64_t>(dc) * kColumnStep +
                                   static_cast<uint64_t>(dr) * kRowStep))
                    continue;
                const uint64_t cell = key_of(c, r);
                const Slot& slot = slot_for(mix(cell, text_hash), cell, text_hash);
                for (int32_t k = slot.head; k >= 0; k = chain[k]) {
                    const Glyph& kg = glyphs[kept[k]];
                    if (kg.text != g.text)
                        continue;
                    // Set again within a tenth of the size along and a fifth
                    // across (a shadow offset by a point): a narrow glyph's
                    // boxes overlap too little for the area rule.
                    const double s = std::max(g.size, kg.size);
                    // At size 10, an identical glyph within 1 unit along and 2 across counts as a
                    // copy. A glyph 2 wide shifted by 0.8 overlaps its twin by just 60 %, below
                    // the area rule, and is caught here.
                    if (g.dir_x * kg.dir_x + g.dir_y * kg.dir_y > 0.9998 &&
                        std::fabs(glyph_along(g) - glyph_along(kg)) <= 0.1 * s &&
                        std::fabs(glyph_across(g) - glyph_across(kg)) <= 0.2 * s) {
                        match = true;
                        break;
                    }
                    const auto& K = kept_boxes[k];
                    const double w = std::min(B[2], K[2]) - std::max(B[0], K[0]);
                    const double h = std::min(B[3], K[3]) - std::max(B[1], K[1]);
                    if (!(w > 0 && h > 0))
                        continue;
                    const double karea = std::max(K[2] - K[0], 0.0) * std::max(K[3] - K[1], 0.0);
                    const double smaller = std::min(area, karea);
                    // Measured against the smaller box, so a copy drawn at a smaller size inside a
                    // larger one also counts. This rule does not ask for equal directions.
                    if (smaller > 1e-9 && w * h / smaller >= 0.7) {
                        match = true;
                        break;
                    }
                }
            }
        if (match) {
            dropped = true;
            continue;
        }
        // Filter bit and table entry are written together: without the bit, maybe_present would
        // hide the entry from later lookups. Dropped glyphs do not get this far, so copies are
        // compared with survivors and not with each other.
        const uint64_t bit = own_key >> filter_shift;
        filter[bit >> 6] |= uint64_t(1) << (bit & 63);
        const uint64_t cell = key_of(col, row);
        Slot& slot = slot_for(mix(cell, text_hash), cell, text_hash);
        slot.cell = cell;
        slot.text = text_hash;
        // The new glyph becomes the head of its chain and links to the former head, or to -1 in a
        // fresh slot.
        chain.resize(kept.size() + 1, -1);
        chain[kept.size()] = slot.head;
        slot.head = static_cast<int32_t>(kept.size());
        kept.push_back(index);
        kept_boxes.push_back(B);
    }
    if (!dropped)
        return;
    std::vector<Glyph> out;
    out.reserve(kept.size());
    // `kept` is ascending, so survivors stay in reading order and the glyphs of one block stay
    // adjacent.
    for (uint32_t k : kept)
        out.push_back(std::move(glyphs[k]));
    glyphs.swap(out);
}

// The first sort puts lines in order and makes their members adjacent; group_lines then orders
// within a line. Both sorts are stable, so ties keep their incoming order.
void order_column(std::vector<BlockCandidate>& c, double dx, double dy)
{
    std::stable_sort(c.begin(), c.end(), [&](const BlockCandidate& p, const BlockCandidate& q) {
        return across_of(p.block.x, p.block.y, dx, dy) > across_of(q.block.x, q.block.y, dx, dy);
    });
    group_lines(
        c, [&](const BlockCandidate& first, const BlockCandidate& o) { return within_line(first.block, o.block, dx, dy); },
        [](const BlockCandidate& p) { return p.block.x; });
}

// The page is compared first, in the sort and again when joining lines, since equal heights on
// different pages do not make one line.
void order_flow(std::vector<BlockCandidate>& c, double dx, double dy)
{
    std::stable_sort(c.begin(), c.end(), [&](const BlockCandidate& p, const BlockCandidate& q) {
        if (p.block.page != q.block.page)
            return p.block.page < q.block.page;
        return across_of(p.block.x, p.block.y, dx, dy) > across_of(q.block.x, q.block.y, dx, dy);
    });
    group_lines(
        c,
        [&](const BlockCandidate& first, const BlockCandidate& o) {
            return first.block.page == o.block.page && within_line(first.block, o.block, dx, dy);
        },
        [&](const BlockCandidate& p) { return along_of(p.block.x, p.block.y, dx, dy); });
}

// Columns are recognised by repeated left edges: blocks are clustered by start x, and neighbouring
// clusters that overlap vertically with a wide gutter between them form a pair. Fewer than 6
// blocks cannot fill two clusters of 3.
bool order_two_columns(std::vector<BlockCandidate>& c, double dx, double dy)
{
    if (c.size() < 6)
        return false;
    struct Cluster {
        double left;
        std::vector<size_t> members;
    };
    std::vector<Cluster> clusters;
    for (size_t i = 0; i < c.size(); ++i) {
        bool placed = false;
        // A cluster's edge is fixed by its first member and does not drift: with a first start of
        // 72, starts from 69 to 75 join.
        for (Cluster& k : clusters)
            if (std::fabs(k.left - c[i].block.x) <= 3) {
                k.members.push_back(i);
                placed = true;
                break;
            }
        if (!placed)
            clusters.push_back({c[i].block.x, {i}});
    }
    std::vector<Cluster> kept;
    for (Cluster& k : clusters)
        if (k.members.size() >= 3)
            kept.push_back(std::move(k));
    if (kept.size() < 2)
        return false;
    std::stable_sort(kept.begin(), kept.end(), [](const Cluster& a, const Cluster& b) { return a.left < b.left; });

    auto across = [&](size_t i) { return across_of(c[i].block.x, c[i].block.y, dx, dy); };
    double best = -1, T = 0, B = 0, Lr = 0, Rx = 0;
    const Cluster* chosen_l = nullptr;
    const Cluster* chosen_r = nullptr;
    for (size_t p = 0; p + 1 < kept.size(); ++p) {
        const Cluster& L = kept[p];
        const Cluster& R = kept[p + 1];
        double minL = INFINITY, maxL = -INFINITY, minR = INFINITY, maxR = -INFINITY;
        for (size_t i : L.members)
            minL = std::min(minL, across(i)), maxL = std::max(maxL, across(i));
        for (size_t i : R.members)
            minR = std::min(minR, across(i)), maxR = std::max(maxR, across(i));
        // The band is the stretch of height that both clusters share, and it must cover at least
        // 0.4 of the shorter one. Extents 100..700 and 300..650 share 300..650, all 350 of the
        // shorter, well over the 140 needed.
        const double top = std::min(maxL, maxR), bottom = std::max(minL, minR);
        const double h = std::min(maxL - minL, maxR - minR);
        if (!(top > bottom && h > 0 && top - bottom >= 0.4 * h))
            continue;
        bool has_l = false, has_r = false;
        double lr = -INFINITY, rx = INFINITY;
        for (size_t i : L.members)
            if (across(i) >= bottom && across(i) <= top)
                lr = std::max(lr, c[i].block.right), has_l = true;
        for (size_t i : R.members)
            if (across(i) >= bottom && across(i) <= top)
                rx = std::min(rx, c[i].block.x), has_r = true;
        if (!has_l || !has_r)
            continue;
        // Measured from the furthest right edge on the left to the nearest start on the right,
        // inside the band, so a wide title above the columns does not close the gutter. The widest
        // gutter of at least 50 wins, the leftmost pair on a tie.
        const double gutter = rx - lr;
        if (gutter >= 50 && gutter > best) {
            best = gutter;
            T = top, B = bottom, Lr = lr, Rx = rx;
            chosen_l = &L;
            chosen_r = &R;
        }
    }
    if (!chosen_l)
        return false;

    std::vector<char> in_l(c.size(), 0), in_r(c.size(), 0);
    for (size_t i : chosen_l->members)
        in_l[i] = 1;
    for (size_t i : chosen_r->members)
        in_r[i] = 1;
    std::vector<BlockCandidate> header, left, right, footer;
    // Blocks above the band are header, those below it footer. Inside it, cluster members go to
    // their own column and the rest go by which side of the gutter's middle they start on. The
    // blocks are copied, not moved, because the check below may still return false with `c`
    // untouched.
    for (size_t i = 0; i < c.size(); ++i) {
        const double a = across(i);
        if (a > T)
            header.push_back(c[i]);
        else if (a < B)
            footer.push_back(c[i]);
        else if (in_l[i])
            left.push_back(c[i]);
        else if (in_r[i])
            right.push_back(c[i]);
        else if (c[i].block.x < (Lr + Rx) / 2)
            left.push_back(c[i]);
        else
            right.push_back(c[i]);
    }
    double D = -INFINITY, E = INFINITY;
    for (const BlockCandidate& k : left)
        D = std::max(D, k.block.right);
    for (const BlockCandidate& k : right)
        E = std::min(E, k.block.x);
    // The earlier gutter looked at cluster members alone. Now that stray blocks are assigned, a
    // line in the band that reaches across into the right column makes D exceed E, and the page is
    // not read as columns.
    if (D > E)
        return false;
    order_column(header, dx, dy);
    order_column(left, dx, dy);
    order_column(right, dx, dy);
    order_column(footer, dx, dy);
    c.clear();
    for (auto* part : {&header, &left, &right, &footer})
        for (BlockCandidate& k : *part)
            c.push_back(std::move(k));
    return true;
}

// Candidates are ordered as whole text objects first and expanded to glyphs afterwards, so a
// block's glyphs are consecutive and its index in table.blocks matches its place in the reading
// order.
GlyphTable build_glyph_table(pdfm::Doc& doc, int32_t page)
{
    GlyphTable table;
    table.page = page;
    if (page < 0 || page >= static_cast<int32_t>(doc.rows.size()))
        return table;
    const pdfc::Segmentation segmentation = pdfw::segment_page(doc, page);
    const pdft::PageText text = pdft::extract_page_runs(doc, page, &segmentation, true);

    std::vector<BlockCandidate> candidates;
    for (size_t i = 0; i < text.objects.size(); ++i) {
        const pdft::TextObject& object = text.objects[i];
        // Text that optional content hides in the default view is not read.
        std::string t;
        for (const pdft::Run& run : object.runs) {
            if (run.hidden)
                continue;
            if (!t.empty())
                t += ' ';
            t += pdft::run_text(run);
        }
        if (t.empty())
            continue;
        // The text gathered from the runs is provisional: the last loop replaces it for blocks
        // that still own glyphs, and a block whose glyphs were all dropped as copies keeps it.
        BlockCandidate k;
        k.object = i;
        k.block.page = page;
        k.block.text = std::move(t);
        k.block.key = object.key;
        bool first = true;
        double max_x = -INFINITY;
        for (const pdft::Run& run : object.runs) {
            if (run.glyphs.empty() || run.hidden)
                continue;
            // Origin, size and direction come from the first visible run with glyphs and stand for
            // the whole object, even if later runs differ.
            if (first) {
                const RunFrame f = frame_of(run);
                k.block.x = run.glyphs[0].x;
                k.block.y = run.glyphs[0].y;
                k.block.size = std::fabs(run.size) * f.scale * (run.font ? run.font->size_scale : 1.0);
                k.block.dir_x = f.dir_x;
                k.block.dir_y = f.dir_y;
                first = false;
            }
            for (const pdft::RunGlyph& g : run.glyphs)
                max_x = std::max(max_x, g.x);
        }
        // With no glyphs max_x is still minus infinity, and the max turns that into 0.
        k.block.right = std::max(0.0, max_x) + k.block.size;
        candidates.push_back(std::move(k));
    }

    // The dominant direction: the one most glyphs run in.
    struct DirCount {
        double dx, dy;
        uint64_t count;
    };
    std::vector<DirCount> dirs;
    // Blocks are weighted by visible glyphs, so a long paragraph outvotes several short rotated
    // labels. Annotation blocks are still among the candidates and count as well.
    for (const BlockCandidate& k : candidates) {
        uint64_t count = 0;
        for (const pdft::Run& run : text.objects[k.object].runs)
            count += run.hidden ? 0 : run.glyphs.size();
        bool found = false;
        for (DirCount& d : dirs)
            if (d.dx * k.block.dir_x + d.dy * k.block.dir_y > 0.9998) {
                d.count += count;
                found = true;
                break;
            }
        if (!found)
            dirs.push_back({k.block.dir_x, k.block.dir_y, count});
    }
    double dx = 1, dy = 0;
    uint64_t most = 0;
    // Taking the first entry unconditionally selects a direction even if its count is 0, and the
    // strict comparison keeps the earliest on a tie. With no candidates the direction stays
    // horizontal.
    for (size_t i = 0; i < dirs.size(); ++i)
        if (i == 0 || dirs[i].count > most) {
            most = dirs[i].count;
            dx = dirs[i].dx;
            dy = dirs[i].dy;
        }

    // Annotation appearances read after the content, in reading order of their own.
    std::vector<BlockCandidate> annotations;
    // Taken out before column detection, so that annotation blocks cannot form a column or bridge
    // a gutter.
    for (auto it = candidates.begin(); it != candidates.end();)
        if (text.objects[it->object].in_annotation) {
            annotations.push_back(std::move(*it));
            it = candidates.erase(it);
        } else {
            ++it;
        }
    if (!order_two_columns(candidates, dx, dy))
        order_flow(candidates, dx, dy);
    order_flow(annotations, dx, dy);
    for (BlockCandidate& k : annotations)
        candidates.push_back(std::move(k));

    // Added before intern_face runs, which reserves index 0 for the default face.
    table.faces.push_back(Face());
    size_t glyph_count = 0;
    for (const BlockCandidate& k : candidates)
        for (const pdft::Run& run : text.objects[k.object].runs)
            glyph_count += run.glyphs.size();
    table.glyphs.reserve(glyph_count);
    for (size_t i = 0; i < candidates.size(); ++i) {
        table.blocks.push_back(candidates[i].block);
        const pdft::TextObject& object = text.objects[candidates[i].object];
        for (size_t j = 0; j < object.runs.size(); ++j) {
            const pdft::Run& run = object.runs[j];
            if (run.hidden)
                continue;
            const RunFrame f = frame_of(run);
            const int32_t face = intern_face(table, run);
            // The horizontal scale is a percentage: 100 gives a factor of 1.
            const double hs = run.horizontal_scale / 100;
            // Word spacing applies to the one-byte code 32 of simple and Type 3 fonts.
            const bool simple = run.font && run.font->kind != pdft::FontKind::type0;
            for (size_t k = 0; k < run.glyphs.size(); ++k) {
                const pdft::RunGlyph& rg = run.glyphs[k];
                Glyph g;
                g.x = rg.x;
                g.y = rg.y;
                // The displacement less the spacing the show added to it.
                const double spacing = (run.char_spacing + (simple && rg.code == 32 ? run.word_spacing : 0)) * hs;
                const double own = rg.advance - spacing;
                g.width = std::fabs(std::isfinite(own) ? own : rg.advance) * f.scale;
                g.spacing = std::isfinite(run.char_spacing * hs) ? std::fabs(run.char_spacing * hs) * f.scale : 0;
                // The distance to the next origin includes whatever moved that origin, and being a
                // distance it is not negative even when the next glyph steps back. The last glyph
                // has no successor and falls back to its displacement.
                g.advance = k + 1 < run.glyphs.size()
                                ? std::hypot(run.glyphs[k + 1].x - rg.x, run.glyphs[k + 1].y - rg.y)
                                : std::fabs(rg.advance) * f.scale;
                g.size = std::fabs(run.size) * f.scale * (run.font ? run.font->size_scale : 1.0);
                g.text = rg.text;
                g.block = i;
                // j counts hidden and empty runs too, so it indexes object.runs directly.
                g.run = j;
                g.op = run.op;
                g.element = rg.element;
                g.byte_offset = rg.byte_offset;
                g.face = face;
                g.dir_x = f.dir_x;
                g.dir_y = f.dir_y;
                table.glyphs.push_back(std::move(g));
            }
        }
    }

    // Lines store first and last glyph indices, so the glyph list must be final before
    // build_lines.
    remove_overprinted_glyphs(table);
    build_lines(table);

    const uint64_t n = table.glyphs.size();
    uint64_t start = 0;
    // Finds each stretch of glyphs with one block index; a block appears as a single stretch
    // because glyphs were appended block by block and removal kept their order. range_text takes
    // both ends inclusive, so `end` stops on the last glyph of the block.
    while (start < n) {
        uint64_t end = start;
        while (end + 1 < n && table.glyphs[end + 1].block == table.glyphs[start].block)
            ++end;
        table.blocks[table.glyphs[start].block].text = range_text(table, start, end);
        start = end + 1;
    }
    return table;
}

}  // namespace vxm_pdftext
