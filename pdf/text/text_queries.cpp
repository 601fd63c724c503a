/*
 * Answers point, range and caret questions by scanning the lines and glyphs of a table it never
 * changes. Points are turned into text-direction coordinates, along = x * dir_x + y * dir_y and
 * across = y * dir_x - x * dir_y, so rotated text uses the same interval tests as level text.
 * Point lookups try for a direct hit, then fall back to the closest line and to the closest glyph
 * in it. Range lookups clamp the glyph index and widen it by word, line, paragraph, block or
 * frame; several go through line_index_of, which needs lines ordered by their last glyph. A caret
 * c is the gap before glyph c, so carets run from 0 to the glyph count.
 */
#include "pdf/text/text_queries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/text/glyph_table.h"

namespace vxm_pdftext {

namespace {

// Gap between v and the interval, zero inside it: 7 against [2, 5] gives 2.
double dist_to(double v, double lo, double hi)
{
    return v < lo ? lo - v : v > hi ? v - hi : 0;
}

double line_along(const Line& l, double x, double y)
{
    return x * l.dir_x + y * l.dir_y;
}
double line_across(const Line& l, double x, double y)
{
    return y * l.dir_x - x * l.dir_y;
}

// In line l, the glyph whose line box is nearest the point along.
int64_t nearest_in_line(const GlyphTable& t, const Line& l, double x, double y)
{
    int64_t best = -1;
    double best_d = 0;
    // The second condition stops the walk when a line's last index reaches beyond the glyph array.
    for (uint64_t k = l.first; k <= l.last && k < t.glyphs.size(); ++k) {
        const Glyph& g = t.glyphs[k];
        const auto box = glyph_line_box(g);
        // Projects on the glyph's own direction, not the line's, because glyph_line_box is
        // measured in that frame.
        const double d = dist_to(x * g.dir_x + y * g.dir_y, box[0], box[2]);
        if (best < 0 || d < best_d)
            best = static_cast<int64_t>(k), best_d = d;
    }
    return best;
}

bool blank_at(const GlyphTable& t, uint64_t i)
{
    return is_blank_text(t.glyphs[i].text);
}

}  // namespace

int64_t glyph_at_point(const GlyphTable& t, bool nearest, double x, double y)
{
    if (t.glyphs.empty())
        return -1;
    int64_t hit = -1;
    double hit_d = 0;
    for (const Line& l : t.lines) {
        const double v = line_across(l, x, y);
        // Written as a negated test so that a NaN coordinate is rejected too.
        if (!(v >= l.across_min && v <= l.across_max))
            continue;
        for (uint64_t k = l.first; k <= l.last && k < t.glyphs.size(); ++k) {
            const Glyph& g = t.glyphs[k];
            const auto box = glyph_line_box(g);
            const double u = x * g.dir_x + y * g.dir_y, w = y * g.dir_x - x * g.dir_y;
            if (!(u >= box[0] && u <= box[2] && w >= box[1] && w <= box[3]))
                continue;
            // Boxes may overlap, so hits compete by squared distance to the box centre; on a tie
            // the earlier glyph stays.
            const double cu = (box[0] + box[2]) / 2 - u, cw = (box[1] + box[3]) / 2 - w;
            const double d = cu * cu + cw * cw;
            if (hit < 0 || d < hit_d)
                hit = static_cast<int64_t>(k), hit_d = d;
        }
    }
    if (hit >= 0 || !nearest)
        return hit;
    const Line* best = nullptr;
    double best_m = 0, best_o = 0;
    for (const Line& l : t.lines) {
        const double m = dist_to(line_across(l, x, y), l.across_min, l.across_max);
        const double o = dist_to(line_along(l, x, y), l.along_min, l.along_max);
        // Distance across decides first and distance along only breaks ties, so a point beside a
        // short line stays with that line even if another line is closer overall.
        if (!best || m < best_m || (m == best_m && o < best_o))
            best = &l, best_m = m, best_o = o;
    }
    return best ? nearest_in_line(t, *best, x, y) : -1;
}

int64_t glyph_near_point(const GlyphTable& t, double x, double y)
{
    if (t.glyphs.empty())
        return -1;
    const int64_t hit = glyph_at_point(t, false, x, y);
    if (hit >= 0)
        return hit;
    const Line* best = nullptr;
    double best_m = 0, best_o = 0, best_c = 0;
    for (const Line& l : t.lines) {
        const double v = line_across(l, x, y);
        const double m = dist_to(v, l.across_min, l.across_max);
        const double o = dist_to(line_along(l, x, y), l.along_min, l.along_max);
        // Height stands in for a size that is zero or negative. With size 10 a line qualifies up
        // to 6 units across and 10 along.
        const double H = l.size > 0 ? l.size : l.across_max - l.across_min;
        if (!(m <= 0.6 * H && o <= H))
            continue;
        const double c = std::fabs(v - (l.across_min + l.across_max) / 2);
        // The centre distance is the last tie-break: it separates overlapping lines that both
        // contain the point in a gap between glyphs.
        if (!best || m < best_m || (m == best_m && (o < best_o || (o == best_o && c < best_c))))
            best = &l, best_m = m, best_o = o, best_c = c;
    }
    return best ? nearest_in_line(t, *best, x, y) : -1;
}

// g must be a valid index; a -1 from the point lookups has to be filtered out first. For a box
// from 10 to 20 along, 16 gives g + 1, while the exact middle, 15, gives g.
int64_t caret_from_glyph(const GlyphTable& t, int64_t g, double x, double y)
{
    const Glyph& glyph = t.glyphs[static_cast<size_t>(g)];
    const auto box = glyph_line_box(glyph);
    return x * glyph.dir_x + y * glyph.dir_y > (box[0] + box[2]) / 2 ? g + 1 : g;
}

bool has_text_near(const GlyphTable& t, double x, double y, double margin_x, double margin_y)
{
    const double hx = std::fabs(margin_x) / 2, hy = std::fabs(margin_y) / 2;
    for (const Line& l : t.lines)
        if (l.along_min - hx <= x && x <= l.along_max + hx && l.across_min - hy <= y && y <= l.across_max + hy)
            return true;
    return false;
}

uint64_t line_index_of(const GlyphTable& t, uint64_t i)
{
    auto it = std::lower_bound(t.lines.begin(), t.lines.end(), i, [](const Line& l, uint64_t v) { return l.last < v; });
    return it == t.lines.end() ? t.lines.size() - 1 : static_cast<uint64_t>(it - t.lines.begin());
}

GlyphSpan word_range_of_glyph(const GlyphTable& t, uint64_t g)
{
    const uint64_t i = std::min<uint64_t>(g, t.glyphs.size() - 1);
    // A blank glyph is a span of its own and never joins a neighbouring word.
    if (blank_at(t, i))
        return {i, i};
    uint64_t first = i, last = i;
    // same_word(t, k) is asked about the pair k and k + 1, hence first - 1 here and last below.
    // The forward loop has no bound of its own and relies on a false answer at the last glyph.
    while (first > 0 && same_word(t, first - 1))
        --first;
    while (same_word(t, last))
        ++last;
    return {first, last};
}

GlyphSpan line_range_of_glyph(const GlyphTable& t, uint64_t g)
{
    const uint64_t i = std::min<uint64_t>(g, t.glyphs.size() - 1);
    const Line& l = t.lines[line_index_of(t, i)];
    return {l.first, l.last};
}

GlyphSpan paragraph_range_of_glyph(const GlyphTable& t, uint64_t g)
{
    const uint64_t i = std::min<uint64_t>(g, t.glyphs.size() - 1);
    const uint64_t L = line_index_of(t, i);
    // Paragraphs hold inclusive line indices, which are translated to glyph indices here. A line
    // that no paragraph covers is returned alone.
    for (const Paragraph& p : t.paragraphs)
        if (p.first_line <= L && L <= p.last_line)
            return {t.lines[p.first_line].first, t.lines[p.last_line].last};
    return {t.lines[L].first, t.lines[L].last};
}

GlyphSpan block_range_of_glyph(const GlyphTable& t, uint64_t g)
{
    const uint64_t i = std::min<uint64_t>(g, t.glyphs.size() - 1);
    const uint64_t b = t.glyphs[i].block;
    uint64_t first = i, last = i;
    // Takes only the unbroken run around i; glyphs with the same block number further away are
    // left out.
    while (first > 0 && t.glyphs[first - 1].block == b)
        --first;
    while (last + 1 < t.glyphs.size() && t.glyphs[last + 1].block == b)
        ++last;
    return {first, last};
}

TextFrame text_frame_of_glyph(const GlyphTable& t, uint64_t g)
{
    TextFrame f;
    if (t.glyphs.empty() || t.lines.empty())
        return f;
    const uint64_t i = std::min<uint64_t>(g, t.glyphs.size() - 1);
    const uint64_t L = line_index_of(t, i);
    const Line& base = t.lines[L];
    auto dot = [](const Line& a, const Line& b) { return a.dir_x * b.dir_x + a.dir_y * b.dir_y; };
    auto joins = [&](const Line& a, const Line& b) {  // a above b
        // For unit directions 0.9998 allows about 1.1 degrees. Testing against base as well keeps
        // small turns from adding up along the stack.
        if (!(dot(a, b) > 0.9998 && dot(a, base) > 0.9998 && dot(b, base) > 0.9998))
            return false;
        if (!(std::min(a.along_max, b.along_max) - std::max(a.along_min, b.along_min) > 0))
            return false;
        // The order across decides which edges face each other, and overlapping lines give a
        // negative gap that passes. With sizes of 10, lines at 100..110 and 85..95 have a gap of
        // 5, under the limit of 18.
        const double gap = b.across_min < a.across_min ? a.across_min - b.across_max : b.across_min - a.across_max;
        return gap <= 1.8 * std::max({a.size, b.size, 1e-6});
    };
    uint64_t top = L, bottom = L;
    // Only neighbours in table order are compared, so the first pair that fails to join ends the
    // frame on that side.
    while (top > 0 && joins(t.lines[top - 1], t.lines[top]))
        --top;
    while (bottom + 1 < t.lines.size() && joins(t.lines[bottom], t.lines[bottom + 1]))
        ++bottom;
    f.found = true;
    f.first = t.lines[top].first;
    f.last = std::min<uint64_t>(t.lines[bottom].last, t.glyphs.size() - 1);
    // Starts inverted so that the first glyph's box replaces all four values.
    f.box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (uint64_t k = f.first; k <= f.last; ++k) {
        const auto b = glyph_page_box(t.glyphs[k]);
        f.box[0] = std::min(f.box[0], b[0]);
        f.box[1] = std::min(f.box[1], b[1]);
        f.box[2] = std::max(f.box[2], b[2]);
        f.box[3] = std::max(f.box[3], b[3]);
    }
    return f;
}

// Moving forward skips blanks, then the word; moving backward mirrors this by looking at glyph c -
// 1. In "ab  cd", caret 2 goes forward to 6 and caret 4 goes back to 0. A direction of zero counts
// as backward.
int64_t word_caret(const GlyphTable& t, int64_t from, int64_t direction)
{
    const int64_t n = static_cast<int64_t>(t.glyphs.size());
    if (n == 0)
        return from;
    int64_t c = std::clamp<int64_t>(from, 0, n);
    if (direction > 0) {
        while (c < n && blank_at(t, static_cast<uint64_t>(c)))
            ++c;
        while (c < n && !blank_at(t, static_cast<uint64_t>(c)))
            ++c;
        return c;
    }
    if (c == 0)
        return 0;
    while (c > 0 && blank_at(t, static_cast<uint64_t>(c - 1)))
        --c;
    while (c > 0 && !blank_at(t, static_cast<uint64_t>(c - 1)))
        --c;
    return c;
}

GlyphSpan word_at_caret(const GlyphTable& t, int64_t c)
{
    const int64_t n = static_cast<int64_t>(t.glyphs.size());
    int64_t k;
    if (c < n && c >= 0 && !blank_at(t, static_cast<uint64_t>(c))) {
        k = c;
    } else {
        k = std::min(c, n - 1);
        // At the end of a word the glyph at the caret is blank, so the word before it is taken:
        // caret 2 in "ab cd" gives {0, 1}. Between two blanks, the blank at the caret is kept.
        if (c > 0 && c - 1 < n && !blank_at(t, static_cast<uint64_t>(c - 1)))
            k = c - 1;
    }
    return word_range_of_glyph(t, static_cast<uint64_t>(std::max<int64_t>(k, 0)));
}

bool caret_line(const GlyphTable& t, int64_t c, double* x, double* y0, double* y1)
{
    const int64_t n = static_cast<int64_t>(t.glyphs.size());
    if (n == 0 || c < 0)
        return false;
    // A caret at or past the glyph count has no glyph to its right and uses the right edge of the
    // last one. The outputs are left untouched when false is returned.
    const bool before = c < n;
    const auto box = glyph_page_box(t.glyphs[static_cast<size_t>(before ? c : n - 1)]);
    *x = before ? box[0] : box[2];
    *y0 = box[1];
    *y1 = box[3];
    return true;
}

}  // namespace vxm_pdftext
