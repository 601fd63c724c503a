/*
 * Finds places on a page where a signature or date could be written, from the page's words and
 * painted lines. page_words turns the glyph table into words with a line, a position and a
 * normalised key, while rules_and_boxes reduces painted paths to thin rules and cell-sized boxes.
 * Both lists go to find_field_beside_label, which picks a free rectangle near a label.
 * find_date_field runs once a spot has its rectangle, and repeats that search for a date label on
 * the same line. All state passes through arguments, and y grows upward, so y1 is a top edge.
 */
#include "pdf/text/signing_spots.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/content/pdfc.h"
#include "pdf/edit/page.h"
#include "pdf/edit/segment.h"
#include "pdf/text/glyph_table.h"

namespace vxm_pdfsig {

namespace {

// The first line whose last glyph is at or after the glyph; `reach` holds the
// running maximum of the lines' last glyphs, so a binary search over it finds
// that line without walking every line for every word.
uint64_t line_of(const vxm_pdftext::GlyphTable& t, const std::vector<uint64_t>& reach, uint64_t first)
{
    // Without lines every word gets this same value, so the page then counts as one line in the
    // comparisons below.
    if (t.lines.empty())
        return std::numeric_limits<uint64_t>::max();
    const uint64_t at = std::min<uint64_t>(first, t.glyphs.size() - 1);
    const auto it = std::lower_bound(reach.begin(), reach.end(), at);
    return it == reach.end() ? t.lines.size() - 1 : static_cast<uint64_t>(it - reach.begin());
}

bool blank_or_empty(const std::string& text)
{
    return text.empty() || vxm_pdftext::is_blank_text(text);
}

}  // namespace

// Codes 1 to 4 are those find_field_beside_label stores in Spot::anchor, so both must change
// together.
const char* anchor_name(int32_t anchor)
{
    switch (anchor) {
    case 0:
        return "widget";
    case 1:
        return "cell";
    case 2:
        return "rule-right";
    case 3:
        return "rule-below";
    case 4:
        return "underscores";
    default:
        return "?";
    }
}

std::vector<Word> page_words(const vxm_pdftext::GlyphTable& t)
{
    std::vector<Word> words;
    std::vector<uint64_t> reach(t.lines.size());
    for (size_t k = 0; k < t.lines.size(); ++k)
        reach[k] = k == 0 ? t.lines[k].last : std::max(reach[k - 1], t.lines[k].last);
    const uint64_t n = t.glyphs.size();
    uint64_t i = 0;
    while (i < n) {
        if (blank_or_empty(t.glyphs[i].text)) {
            ++i;
            continue;
        }
        const uint64_t s = i;
        uint64_t j = s;
        // Nothing here checks j against n; the loop relies on same_word turning false at the last
        // glyph.
        while (vxm_pdftext::same_word(t, j))
            ++j;
        Word w;
        w.first = s;
        w.last = j;
        w.x0 = w.y0 = std::numeric_limits<double>::infinity();
        w.x1 = w.y1 = -std::numeric_limits<double>::infinity();
        for (uint64_t k = s; k <= j; ++k) {
            const auto& g = t.glyphs[k];
            w.text += g.text;
            const auto b = vxm_pdftext::glyph_page_box(g);
            w.x0 = std::min(w.x0, b[0]);
            w.y0 = std::min(w.y0, b[1]);
            w.x1 = std::max(w.x1, b[2]);
            w.y1 = std::max(w.y1, b[3]);
            w.size = std::max(w.size, g.size);
        }
        size_t underscores = 0;
        bool only = !w.text.empty();
        // The key keeps only ASCII letters, lowercased, and digits, so "Date:" becomes "date".
        // Other bytes, including all of a multi-byte character, are dropped.
        for (char c : w.text) {
            if (c >= 'A' && c <= 'Z')
                w.key += static_cast<char>(c - 'A' + 'a');
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                w.key += c;
            if (c == '_')
                ++underscores;
            else if (c != ' ')
                only = false;
        }
        // Four or more underscores, with nothing else but spaces, make a fill-in line; "Name____"
        // does not count.
        w.underscores = only && underscores > 3;
        w.baseline = t.glyphs[s].y;
        w.horizontal = t.glyphs[s].dir_x > 0.9998;
        w.line = line_of(t, reach, s);
        if (!words.empty()) {
            const Word& p = words.back();
            w.ordinal = p.line == w.line ? p.ordinal + 1 : 0;
            const double m = std::max(p.size, w.size);
            // chain counts the words directly before this one in the same phrase, and 0 marks a
            // phrase start. At size 10 the baselines may differ by 4 and the gap may reach 12; a
            // wider gap starts a new phrase on the same line.
            const bool continues = p.line == w.line && std::fabs(p.baseline - w.baseline) <= 0.4 * m &&
                                   w.x0 - p.x1 <= 1.2 * m && w.x0 >= p.x0;
            w.chain = continues ? p.chain + 1 : 0;
        }
        words.push_back(std::move(w));
        i = j + 1;
    }
    return words;
}

// The counters may be null and are added to, not reset. Form references are counted but their
// contents are not searched for shapes.
std::vector<Shape> rules_and_boxes(pdfm::Doc& doc, int32_t page, int* rules, int* boxes, int* forms,
                                   double page_width)
{
    std::vector<Shape> shapes;
    const pdfc::Segmentation seg = pdfw::segment_page(doc, page);
    for (const pdfc::CObj& o : seg.objects) {
        if (o.kind == pdfc::kind::FormRef) {
            if (forms)
                ++*forms;
            continue;
        }
        if (o.kind != pdfc::kind::Path || o.clips || o.paint_op == pdfc::op::n || !o.has_bounds)
            continue;
        const double w = o.bounds[2] - o.bounds[0], h = o.bounds[3] - o.bounds[1];
        Shape s{o.bounds[0], o.bounds[1], o.bounds[2], o.bounds[3], false, false};
        // Only wide, flat paths count, so vertical lines are dropped. The height limits keep the
        // two classes apart: 200 by 2 is a rule, 200 by 30 a box, 200 by 6 neither.
        if (w >= 36 && h <= 3.5) {
            s.is_rule = true;
            if (rules)
                ++*rules;
        }
        // The width cap leaves out frames spanning most of the page, above 520.2 on a page 612
        // wide; a page_width of 0 or less turns it off.
        if (w >= 48 && h >= 10 && h <= 120 && (page_width <= 0 || w <= 0.85 * page_width)) {
            s.is_box = true;
            if (boxes)
                ++*boxes;
        }
        if (s.is_rule || s.is_box)
            shapes.push_back(s);
    }
    return shapes;
}

// Tries four layouts in order and stops at the first that fits; s is the label's text size and
// scales the tolerances. Read spot only on true, since a rejected rule below the label leaves its
// rectangle behind.
bool find_field_beside_label(const std::vector<Shape>& shapes, const std::vector<Word>& words, uint64_t first,
                             uint64_t last, Spot& spot, const std::array<double, 4>& label, double s)
{
    const double ax0 = label[0], ay0 = label[1], ax1 = label[2], ay1 = label[3];
    // 1. A cell around the label.
    const Shape* cell = nullptr;
    double best_area = 0;
    for (const Shape& b : shapes) {
        if (!b.is_box || !(b.x0 <= ax0 + 1 && b.x1 >= ax1 - 1 && b.y0 <= ay0 + 1 && b.y1 >= ay1 - 1) ||
            !(b.y1 - b.y0 <= std::max(6 * s, 60.0)))
            continue;
        const double area = (b.x1 - b.x0) * (b.y1 - b.y0);
        // The smallest enclosing box wins, so an inner table cell beats the frame around it.
        if (!cell || area < best_area)
            cell = &b, best_area = area;
    }
    if (cell) {
        const double g = std::max(0.15 * s, 1.0), t = std::max(1.2 * s, 10.0);
        // Free space is tried below the label, then above, then to its right. With s 10, a cell
        // from y 100 to 140 and a label from 125 to 135, 23.5 units are free below and 12 are
        // needed, so the field spans 100 to 123.5. A cell with no room falls through to the other
        // layouts.
        if ((ay0 - g) - cell->y0 >= t) {
            spot.anchor = 1;
            spot.rect = {cell->x0, cell->y0, cell->x1, ay0 - g};
            return true;
        }
        if (cell->y1 - (ay1 + g) >= t) {
            spot.anchor = 1;
            spot.rect = {cell->x0, ay1 + g, cell->x1, cell->y1};
            return true;
        }
        if (cell->x1 - ax1 >= std::max(6 * s, 60.0)) {
            spot.anchor = 1;
            spot.rect = {ax1 + 0.5 * s, cell->y0, cell->x1, cell->y1};
            return true;
        }
    }
    // The cell search needs only the label's rectangle; the remaining steps read the words.
    if (first >= words.size())
        return false;
    const Word& L = words[first];
    // 2. Underscores after the label on its line.
    for (uint64_t k = last + 1; k <= last + 3 && k < words.size(); ++k) {
        const Word& w = words[k];
        if (w.line != L.line)
            break;
        if (w.underscores && w.x0 >= ax1 - 1) {
            if (w.x0 - ax1 <= 4 * s) {
                spot.anchor = 4;
                spot.rect = {w.x0, w.y0, w.x1, w.y0 + std::max(2.2 * s, 14.0)};
                return true;
            }
            break;
        }
    }
    // 3. A rule starting right of the label, on its baseline.
    const Shape* right = nullptr;
    double best_d = 0;
    for (const Shape& r : shapes) {
        if (!r.is_rule)
            continue;
        const double mid = (r.y0 + r.y1) / 2, d = r.x0 - ax1;
        // With s 10 and a baseline at 200, the rule's middle must lie between 191 and 203.5, and
        // at least 36 units of it must extend past the label.
        if (mid < L.baseline - 0.9 * s || mid > L.baseline + 0.35 * s || d < -1 || d > 4 * s ||
            r.x1 - std::max(r.x0, ax1) < 36)
            continue;
        if (!right || d < best_d)
            right = &r, best_d = d;
    }
    if (right) {
        spot.anchor = 2;
        spot.rect = {std::max(right->x0, ax1 + 0.3 * s), right->y1, right->x1, right->y1 + std::max(2.2 * s, 14.0)};
        return true;
    }
    // 4. A rule below the label.
    const Shape* below = nullptr;
    double best_v = 0;
    for (const Shape& r : shapes) {
        if (!r.is_rule)
            continue;
        const double v = ay0 - (r.y0 + r.y1) / 2;
        // The rule must run under at least half of the label's width, which rejects rules
        // belonging to a neighbouring column.
        if (v < 1 || v > std::max(5 * s, 34.0) || std::min(ax1, r.x1) - std::max(r.x0, ax0) < (ax1 - ax0) / 2)
            continue;
        if (!below || v < best_v)
            below = &r, best_v = v;
    }
    if (below) {
        // The field fills the gap between rule and label. Its width is capped at three label
        // widths or 220, whichever is larger, so a page-wide rule does not give a page-wide field.
        spot.rect = {std::max(below->x0, ax0), below->y1,
                     std::min(ax0 + std::max(3 * (ax1 - ax0), 220.0), below->x1), ay0 - std::max(0.15 * s, 1.0)};
        if (spot.rect[2] - spot.rect[0] >= 40 && spot.rect[3] - spot.rect[1] >= 8) {
            spot.anchor = 3;
            return true;
        }
        return false;
    }
    return false;
}

// a and b are the first and last words of the label that spot belongs to; spot.rect must already
// be set, as candidates are compared with it.
void find_date_field(const std::vector<Shape>& shapes, const std::vector<Word>& words, uint64_t a, uint64_t b,
                     Spot& spot)
{
    if (b + 1 >= words.size() || a >= words.size())
        return;
    const Word& A = words[a];
    const double s = A.size > 0 ? A.size : 8;
    for (uint64_t k = b + 1; k < words.size(); ++k) {
        const Word& w = words[k];
        if (w.line != A.line)
            break;
        // A chain of 0 demands that "date" starts its phrase, so "Due date" is passed over.
        if (!w.horizontal || w.key != "date" || w.chain != 0 || std::fabs(w.baseline - A.baseline) > 0.5 * s ||
            (w.x0 < spot.rect[2] - 1 && w.x0 < A.x1))
            continue;
        if (w.x0 - A.x1 > 340)
            break;
        Spot found;
        if (!find_field_beside_label(shapes, words, k, k, found, {w.x0, w.y0, w.x1, w.y1}, w.size > 0 ? w.size : s))
            continue;
        const auto& r = found.rect;
        const double width = r[2] - r[0];
        const double overlap = std::min(r[2], spot.rect[2]) - std::max(r[0], spot.rect[0]);
        // A date field may share at most half its width with the signature field: for one from 300
        // to 400, a signature ending at 340 is accepted and one ending at 360 is not. A rejected
        // candidate does not end the scan.
        if (width >= 24 && r[3] - r[1] >= 7 && overlap <= width / 2) {
            spot.has_date = true;
            spot.date_rect = r;
            spot.date_label = w.text;
            return;
        }
    }
}

// Higher score first, then the higher top edge; full ties order neither way, as a sort comparator
// requires.
bool spot_before(const Spot& p, const Spot& q)
{
    if (p.score != q.score)
        return p.score > q.score;
    return p.rect[3] > q.rect[3];
}

}  // namespace vxm_pdfsig
