// Lines, words and paragraphs of a glyph table, and the text of a range.
#include <algorithm>
#include <cmath>

#include "pdf/text/glyph_table.h"

namespace vxm_pdftext {

namespace {

double dot(const Glyph& g, const Glyph& h)
{
    return g.dir_x * h.dir_x + g.dir_y * h.dir_y;
}

// The line holding glyph i: the first whose last is not below min(i, n-1),
// else the last line.
const Line* line_of(const GlyphTable& t, uint64_t i)
{
    if (t.lines.empty())
        return nullptr;
    const uint64_t at = std::min<uint64_t>(i, t.glyphs.empty() ? 0 : t.glyphs.size() - 1);
    auto it = std::lower_bound(t.lines.begin(), t.lines.end(), at,
                               [](const Line& l, uint64_t v) { return l.last < v; });
    return it == t.lines.end() ? &t.lines.back() : &*it;
}

double learn_word_gap(const GlyphTable& t, const Line& line)
{
    std::vector<double> gaps;
    for (uint64_t j = line.first; j < line.last; ++j) {
        const Glyph& g = t.glyphs[j];
        const Glyph& h = t.glyphs[j + 1];
        if (is_blank_text(g.text) || is_blank_text(h.text) || g.width <= 0)
            continue;
        // A gap wider than the line's size is a break whatever else the
        // line holds; counted at that width, a tab stop or a column gap
        // cannot drag the threshold past the spaces between words.
        gaps.push_back(std::min(glyph_along(h) - (glyph_along(g) + g.width), line.size));
    }
    if (gaps.size() < 4) {
        // Too few gaps to learn from: a short line whose every gap is its
        // glyphs' own character spacing is one word spread out (a gap of
        // a quarter more than that spacing breaks it, as learnt below).
        const double spacing = t.glyphs[line.first].spacing;
        if (gaps.size() < 2 || !(spacing > 0.15 * line.size))
            return 0;
        for (uint64_t j = line.first; j <= line.last; ++j)
            if (std::fabs(t.glyphs[j].spacing - spacing) > 0.01 * spacing)
                return 0;
        for (double g : gaps)
            if (std::fabs(g - spacing) > 0.1 * spacing)
                return 0;
        return 1.25 * spacing;
    }
    std::sort(gaps.begin(), gaps.end());
    // A line with glyphs set close (no gap at all between two of them, at
    // least one gap in ten so, as in a formula or among words) is not spread
    // out: its thin spaces about signs and its word spaces part words, as
    // they would were the line all words; learnt from, they would average
    // with the close glyphs into a spacing the line does not have.
    const size_t close = size_t(std::upper_bound(gaps.begin(), gaps.end(), 0.05 * line.size) - gaps.begin());
    if (close >= 2 && close * 10 >= gaps.size())
        return 0;
    const double lo = gaps.front(), hi = gaps.back();
    double c_lo = lo, c_hi = hi;
    if (hi - lo > 1e-6) {
        for (int pass = 0; pass < 20; ++pass) {
            double sum_lo = 0, sum_hi = 0;
            size_t n_lo = 0, n_hi = 0;
            for (double g : gaps) {
                if (std::fabs(g - c_lo) <= std::fabs(g - c_hi))
                    sum_lo += g, ++n_lo;
                else
                    sum_hi += g, ++n_hi;
            }
            const double new_lo = n_lo ? sum_lo / double(n_lo) : c_lo;
            const double new_hi = n_hi ? sum_hi / double(n_hi) : c_hi;
            const bool moved = std::fabs(new_lo - c_lo) >= 1e-9 || std::fabs(new_hi - c_hi) >= 1e-9;
            c_lo = new_lo;
            c_hi = new_hi;
            if (!moved)
                break;
        }
    }
    if (c_lo <= 0.15 * line.size)
        return 0;
    if (c_hi > 1.5 * c_lo)
        return (c_hi + c_lo) / 2;
    // Gaps wider than the size were counted at the size: learnt from them
    // alone (the letters of a comb field, each in its cell), the threshold
    // would join what each of them parts.
    return std::min(1.25 * c_lo, line.size);
}

// Glyph h, drawn after g on its line, begins before g's origin by more than
// a sixth of the size: text placed back over the line (another string set at
// the line's start, a label over a figure) is another word, however much the
// two overlap. From another text object, beginning where g begins is enough
// (glyphs stacked on one spot, as the layers of a check box are).
bool starts_behind(const Glyph& g, const Glyph& h)
{
    const double size = std::max(g.size, h.size);
    if (g.block != h.block && g.width > 0)
        return glyph_along(h) <= glyph_along(g) + 0.01 * size;
    return glyph_along(h) < glyph_along(g) - 0.15 * size;
}

// Where glyph i ends along its line, for the gap after it. A glyph drawn
// without width (a mark set over the letter before it, a glyph its font
// gives no width) ends where it stands, or where the letter before it in
// its text object ends when that lies farther on.
double glyph_end(const GlyphTable& t, uint64_t i)
{
    const Glyph& g = t.glyphs[i];
    const double end = glyph_along(g) + g.width;
    if (g.width > 0 || i == 0)
        return end;
    const Glyph& f = t.glyphs[i - 1];
    if (f.block != g.block || !(f.width > 0) || !(dot(f, g) > 0.9998) ||
        !(std::fabs(glyph_across(f) - glyph_across(g)) <= std::max(0.5 * std::max(f.size, g.size), 1.0)))
        return end;
    return std::max(end, glyph_along(f) + f.width);
}

// The widest gap after glyph i that keeps glyph i+1 in its word. How far a
// glyph without width draws is not known (a degree sign the font gives no
// width, its letter placed after it): up to its size it fills the gap.
double gap_after(const GlyphTable& t, uint64_t i)
{
    const double threshold = word_gap_threshold(t, i, i + 1);
    const Glyph& g = t.glyphs[i];
    return g.width > 0 ? threshold : std::max(threshold, g.size);
}

}  // namespace

bool is_blank_text(const std::string& t)
{
    // Asked of every glyph pair of a page: the length decides first.
    if (t.size() == 1)
        return t[0] == '\t' || t[0] == '\n' || t[0] == ' ' || t[0] == '\r';
    return t.size() == 2 && t[0] == '\xC2' && t[1] == '\xA0';
}

bool same_line(const GlyphTable& t, uint64_t i)
{
    if (i + 1 >= t.glyphs.size())
        return false;
    const Glyph& g = t.glyphs[i];
    const Glyph& h = t.glyphs[i + 1];
    if (!(dot(g, h) > 0.9998))
        return false;
    if (g.block == h.block)
        return std::fabs(glyph_across(g) - glyph_across(h)) <= std::max(0.5 * std::max(g.size, h.size), 1.0);
    if (g.block >= t.blocks.size() || h.block >= t.blocks.size())
        return false;
    const Block& p = t.blocks[g.block];
    const Block& q = t.blocks[h.block];
    if (p.page != q.page || !(p.dir_x * q.dir_x + p.dir_y * q.dir_y > 0.9998))
        return false;
    const double ap = p.y * p.dir_x - p.x * p.dir_y, aq = q.y * q.dir_x - q.x * q.dir_y;
    if (std::fabs(ap - aq) <= std::max(0.5 * std::max(p.size, q.size), 1.0))
        return true;
    // A text object whose glyph goes on where another's last ends, on its
    // baseline (a word's last letters set apart, the stop after a link),
    // carries on that line, whichever line the other object began on. An
    // en space of the smaller text or more away (a column's or a tab stop's
    // gap), or off that baseline by a quarter of it, it does not.
    const double small = std::min(g.size, h.size);
    if (!(g.width > 0) || !(small > 0) || !(std::fabs(glyph_across(g) - glyph_across(h)) <= 0.25 * small))
        return false;
    const double gap = glyph_along(h) - (glyph_along(g) + g.width);
    return gap >= -0.15 * small && gap <= 0.5 * small;
}

double word_gap_threshold(const GlyphTable& t, uint64_t i, uint64_t j)
{
    auto size_at = [&](uint64_t k) { return k < t.glyphs.size() ? t.glyphs[k].size : 0.0; };
    const double base = 0.15 * std::max(size_at(i), size_at(j));
    const Line* line = line_of(t, i);
    return line ? std::max(base, line->word_gap) : base;
}

bool same_word(const GlyphTable& t, uint64_t i)
{
    if (i + 1 >= t.glyphs.size())
        return false;
    const Glyph& g = t.glyphs[i];
    const Glyph& h = t.glyphs[i + 1];
    if (g.block != h.block || is_blank_text(g.text) || is_blank_text(h.text) || !(dot(g, h) > 0.9998))
        return false;
    if (!(std::fabs(glyph_across(g) - glyph_across(h)) <= std::max(0.5 * std::max(g.size, h.size), 1.0)))
        return false;
    if (starts_behind(g, h))
        return false;
    if (g.width < 0)
        return true;
    return glyph_along(h) - glyph_end(t, i) <= gap_after(t, i);
}

void build_lines(GlyphTable& t)
{
    t.lines.clear();
    t.paragraphs.clear();
    const uint64_t n = t.glyphs.size();
    if (n == 0)
        return;
    for (uint64_t i = 0; i < n;) {
        uint64_t last = i;
        while (same_line(t, last))
            ++last;
        Line line;
        line.first = i;
        line.last = last;
        const Glyph& first = t.glyphs[i];
        line.block = first.block;
        line.baseline = glyph_across(first);
        line.dir_x = first.dir_x;
        line.dir_y = first.dir_y;
        bool any = false;
        line.along_min = INFINITY;
        line.along_max = -INFINITY;
        line.across_min = INFINITY;
        line.across_max = -INFINITY;
        for (uint64_t k = i; k <= last; ++k) {
            const Glyph& g = t.glyphs[k];
            const auto box = glyph_line_box(g);
            if (!is_blank_text(g.text)) {
                line.along_min = std::min(line.along_min, box[0]);
                line.along_max = std::max(line.along_max, box[2]);
                any = true;
            }
            line.across_min = std::min(line.across_min, box[1]);
            line.across_max = std::max(line.across_max, box[3]);
            line.size = std::max(line.size, g.size);
        }
        if (!any) {
            line.along_min = glyph_line_box(first)[0];
            line.along_max = glyph_line_box(t.glyphs[last])[2];
        }
        t.lines.push_back(line);
        i = last + 1;
    }
    for (Line& line : t.lines)
        line.word_gap = learn_word_gap(t, line);

    const size_t count = t.lines.size();
    auto overlaps = [&](const Line& a, const Line& b) {
        return b.along_min <= a.along_max && a.along_min <= b.along_max;
    };
    std::vector<double> pitches;
    for (size_t k = 1; k < count; ++k) {
        const double p = t.lines[k - 1].baseline - t.lines[k].baseline;
        if (overlaps(t.lines[k - 1], t.lines[k]) && p > 0)
            pitches.push_back(p);
    }
    std::sort(pitches.begin(), pitches.end());
    const double m = pitches.empty() ? 0 : pitches[pitches.size() / 2];

    std::vector<double> reach(count);
    for (size_t j = 0; j < count; ++j) {
        reach[j] = t.lines[j].along_max;
        const size_t from = j >= 3 ? j - 3 : 0, to = std::min(j + 3, count - 1);
        for (size_t k = from; k <= to; ++k) {
            if (!overlaps(t.lines[j], t.lines[k]))
                continue;
            if (m > 0 && !(std::fabs(t.lines[k].baseline - t.lines[j].baseline) <= 3 * m))
                continue;
            reach[j] = std::max(reach[j], t.lines[k].along_max);
        }
    }

    uint64_t start = 0;
    for (size_t k = 0; k + 1 < count; ++k) {
        const Line& a = t.lines[k];
        const Line& b = t.lines[k + 1];
        const double p = a.baseline - b.baseline;
        const bool brk = b.along_min > a.along_max || a.along_min > b.along_max || p <= 0 || (m > 0 && p > 1.5 * m) ||
                         b.along_min > a.along_min + 0.5 * std::max(std::max(a.size, b.size), 1.0) ||
                         a.along_max < reach[k] - 0.15 * (reach[k] - a.along_min);
        if (brk) {
            t.paragraphs.push_back({start, k});
            start = k + 1;
        }
    }
    t.paragraphs.push_back({start, count - 1});
}

std::string range_text(const GlyphTable& t, uint64_t a, uint64_t b)
{
    std::string s;
    const uint64_t n = t.glyphs.size();
    const uint64_t lo = std::min(a, b);
    if (n == 0 || lo >= n)
        return s;
    const uint64_t hi = std::min(std::max(a, b), n - 1);
    for (uint64_t i = lo; i <= hi; ++i) {
        if (i > lo)
            if (const char sep = glyph_separator(t, i))
                s += sep;
        s += t.glyphs[i].text;
    }
    return s;
}

char glyph_separator(const GlyphTable& t, uint64_t i)
{
    if (i == 0 || i >= t.glyphs.size())
        return 0;
    const Glyph& p = t.glyphs[i - 1];
    const Glyph& g = t.glyphs[i];
    if (!same_line(t, i - 1))
        return '\n';
    if (is_blank_text(p.text) || is_blank_text(g.text))
        return 0;
    if (starts_behind(p, g))
        return ' ';
    if (p.width >= 0 && glyph_along(g) - glyph_end(t, i - 1) > gap_after(t, i - 1))
        return ' ';
    return 0;
}

}  // namespace vxm_pdftext
