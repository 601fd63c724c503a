#include "pdf/docx/reading_order.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "pdf/text/glyph_table.h"

namespace pdfdocx {

namespace vt = vxm_pdftext;

namespace {

// A gap along a line wider than this many sizes parts two pieces: wider
// than any word space of justified text, narrower than a column gutter.
constexpr double kGutter = 0.9;
// Lines under each other belong to one block when their baselines are at
// most this many sizes apart.
constexpr double kLineStep = 1.75;

struct Frame {
    double dx = 1, dy = 0;
    double along(double x, double y) const { return x * dx + y * dy; }
    double across(double x, double y) const { return y * dx - x * dy; }
};

double reading_size(const vt::Glyph& g) { return g.size > 0 && std::isfinite(g.size) ? g.size : 1.0; }

bool reading_blank(const vt::Glyph& g) { return g.text.empty() || vt::is_blank_text(g.text); }

// A piece's extent from its glyphs (blank ones give no extent unless all are).
void reading_measure(const vt::GlyphTable& table, const Frame& f, ReadingLine& line)
{
    double left = INFINITY, right = -INFINITY, size = 0, sum = 0;
    int n = 0;
    for (const bool blanks : {false, true}) {
        for (uint64_t i : line.glyphs) {
            const vt::Glyph& g = table.glyphs[i];
            if (reading_blank(g) != blanks)
                continue;
            const double a = f.along(g.x, g.y);
            left = std::min(left, a);
            right = std::max(right, a + std::max({g.width, g.advance, 0.0}));
            size = std::max(size, reading_size(g));
            sum += f.across(g.x, g.y);
            ++n;
        }
        if (n > 0)
            break;
    }
    line.left = std::isfinite(left) ? left : 0;
    line.right = std::isfinite(right) ? right : line.left;
    line.size = size > 0 ? size : 1;
    line.baseline = n > 0 ? sum / n : 0;
}

struct Block {
    std::vector<ReadingLine> lines;
    double left = 0, right = 0, top = 0, bottom = 0, size = 0;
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
    };
    struct Run {
        std::vector<uint64_t> glyphs;
        std::vector<Cut> cuts;
    };
    std::vector<Run> runs;
    std::vector<std::pair<double, double>> gutters;
    for (const vt::Line& line : table.lines) {
        Run run;
        int64_t last_ink = -1;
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
                if (backwards || off_line)
                    run.cuts.push_back({run.glyphs.size(), true, 0, 0});
                else if (gap > kGutter * size)
                    run.cuts.push_back({run.glyphs.size(), false, right, f.along(g.x, g.y)});
            }
            run.glyphs.push_back(i);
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
        for (size_t c = 0; c < run.cuts.size(); ++c) {
            Cut& cut = run.cuts[c];
            if (cut.forced)
                continue;
            const size_t before = c == 0 ? 0 : run.cuts[c - 1].at;
            const size_t after = c + 1 < run.cuts.size() ? run.cuts[c + 1].at : run.glyphs.size();
            cut.gutter = inked(before, cut.at) >= 4 && inked(cut.at, after) >= 4;
        }
        runs.push_back(std::move(run));
    }
    // A gutter is white on the lines above and below it too: a run-in heading
    // followed by a wide space is not one (the next line's words cross it).
    std::vector<double> baselines;
    for (const Run& run : runs) {
        const vt::Glyph& g = table.glyphs[run.glyphs.front()];
        baselines.push_back(f.across(g.x, g.y));
    }
    for (size_t r = 0; r < runs.size(); ++r)
        for (Cut& cut : runs[r].cuts) {
            if (!cut.gutter)
                continue;
            const vt::Glyph& g = table.glyphs[runs[r].glyphs[cut.at]];
            const double size = reading_size(g);
            const double lo = cut.from + 0.25 * (cut.to - cut.from), hi = cut.to - 0.25 * (cut.to - cut.from);
            for (size_t o = 0; o < runs.size() && cut.gutter; ++o) {
                if (o == r || std::fabs(baselines[o] - baselines[r]) > 2 * size ||
                    std::fabs(baselines[o] - baselines[r]) < 0.3 * size)
                    continue;
                for (uint64_t i : runs[o].glyphs) {
                    const vt::Glyph& h = table.glyphs[i];
                    if (reading_blank(h))
                        continue;
                    const double a = f.along(h.x, h.y);
                    if (a < hi && a + std::max(h.width, 0.0) > lo) {
                        cut.gutter = false;
                        break;
                    }
                }
            }
            if (cut.gutter)
                gutters.emplace_back(cut.from, cut.to);
        }
    std::vector<ReadingLine> pieces;
    for (Run& run : runs) {
        ReadingLine current;
        size_t next = 0;
        for (size_t k = 0; k < run.glyphs.size(); ++k) {
            if (next < run.cuts.size() && run.cuts[next].at == k) {
                const Cut& cut = run.cuts[next++];
                bool cuts = cut.forced || cut.gutter;
                for (size_t g = 0; !cuts && g < gutters.size(); ++g) {
                    const double mid = 0.5 * (gutters[g].first + gutters[g].second);
                    cuts = cut.from <= mid && mid <= cut.to;
                }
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
    for (ReadingLine& p : pieces)
        reading_measure(table, f, p);
    // Join pieces of one baseline that touch (a word drawn apart from its line).
    std::sort(pieces.begin(), pieces.end(), [](const ReadingLine& a, const ReadingLine& b) {
        return a.baseline != b.baseline ? a.baseline > b.baseline : a.left < b.left;
    });
    std::vector<ReadingLine> joined;
    std::vector<bool> used(pieces.size(), false);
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
                const double size = std::max(line.size, q.size);
                if (line.baseline - q.baseline > 0.3 * size)
                    break;  // sorted: the rest lie lower
                if (std::fabs(q.baseline - line.baseline) > 0.3 * size)
                    continue;
                // Touching, not overlapping: text drawn over other text stays apart.
                const double gap = std::max(q.left - line.right, line.left - q.right);
                if (gap > kGutter * size || gap < -0.3 * size)
                    continue;
                line.glyphs.insert(line.glyphs.end(), q.glyphs.begin(), q.glyphs.end());
                used[b] = true;
                grew = true;
            }
            if (grew) {
                std::stable_sort(line.glyphs.begin(), line.glyphs.end(), [&](uint64_t x, uint64_t y) {
                    return f.along(table.glyphs[x].x, table.glyphs[x].y) < f.along(table.glyphs[y].x, table.glyphs[y].y);
                });
                reading_measure(table, f, line);
            }
        }
        joined.push_back(std::move(line));
    }
    return joined;
}

// Pieces (top first) grouped into blocks: a piece joins the block whose last
// line lies just above it, of a like size and overlapping it across.
std::vector<Block> reading_blocks(std::vector<ReadingLine> pieces)
{
    std::stable_sort(pieces.begin(), pieces.end(), [](const ReadingLine& a, const ReadingLine& b) {
        return a.baseline != b.baseline ? a.baseline > b.baseline : a.left < b.left;
    });
    std::vector<Block> blocks;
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
            if (step < best_step)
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

// Blocks in reading order by recursive cuts: columns left to right where a
// vertical gap parts them, else bands top to bottom.
void reading_cut(std::vector<Block>& blocks, std::vector<Block>& out)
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
    auto split = [&](auto key_lo, auto key_hi, double min_gap, bool ascending) {
        std::vector<size_t> order(blocks.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return ascending ? key_lo(blocks[a]) < key_lo(blocks[b]) : key_lo(blocks[a]) > key_lo(blocks[b]);
        });
        std::vector<std::vector<Block>> groups(1);
        double reach = key_hi(blocks[order[0]]);
        for (size_t k = 0; k < order.size(); ++k) {
            Block& b = blocks[order[k]];
            if (k > 0) {
                const double gap = ascending ? key_lo(b) - reach : reach - key_lo(b);
                if (gap > min_gap)
                    groups.emplace_back();
            }
            reach = k == 0 ? key_hi(b) : ascending ? std::max(reach, key_hi(b)) : std::min(reach, key_hi(b));
            groups.back().push_back(std::move(b));
        }
        return groups;
    };
    // Columns first where they hold running text (a block of several lines):
    // a page of single lines in a grid (a table, a form) reads row by row.
    bool running = false;
    for (const Block& b : blocks)
        running = running || b.lines.size() >= 3;
    std::vector<Block> kept = blocks;
    std::vector<std::vector<Block>> groups;
    const auto columns = [&] {
        return split([](const Block& b) { return b.left; }, [](const Block& b) { return b.right; }, 0.3 * size, true);
    };
    const auto bands = [&] {
        return split([](const Block& b) { return b.top; }, [](const Block& b) { return b.bottom; }, 0.0, false);
    };
    // A wide band of white across the whole width parts a header or a
    // footer (no running text in it) from columns of unlike height first;
    // white beside pictures between columns' paragraphs does not.
    groups = split([](const Block& b) { return b.top; }, [](const Block& b) { return b.bottom; }, 2.5 * size, false);
    bool apart = false;
    if (groups.size() >= 2)
        for (const std::vector<Block>& g : {groups.front(), groups.back()}) {
            bool text = false;
            for (const Block& b : g)
                text = text || b.lines.size() >= 3;
            apart = apart || !text;
        }
    if (!apart) {
        blocks = std::move(kept);
        kept = blocks;
        groups = running ? columns() : bands();
    }
    if (groups.size() < 2) {
        blocks = std::move(kept);
        groups = running ? bands() : columns();
    }
    if (groups.size() < 2) {
        // Nothing parts them: top to bottom, then left to right.
        std::vector<Block>& rest = groups[0];
        std::stable_sort(rest.begin(), rest.end(), [](const Block& a, const Block& b) {
            return a.top != b.top ? a.top > b.top : a.left < b.left;
        });
        for (Block& b : rest)
            out.push_back(std::move(b));
        return;
    }
    for (std::vector<Block>& g : groups)
        reading_cut(g, out);
}

// A block's lines as paragraphs.
void reading_block_paragraphs(Block& block, std::vector<ReadingParagraph>& out)
{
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
            const bool indented = line.left > block.left + 0.8 * size && prev.left <= block.left + 0.5 * size &&
                                  i + 1 < lines.size() && lines[i + 1].left <= block.left + 0.5 * size;
            breaks = wide_gap || short_before || indented;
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

// The code point that ends (or starts) UTF-8 text, 0 for none.
uint32_t reading_code_point(const std::string& s, bool last)
{
    if (s.empty())
        return 0;
    size_t i = last ? s.size() - 1 : 0;
    if (last)
        while (i > 0 && (uint8_t(s[i]) & 0xC0) == 0x80)
            --i;
    const auto b = [&](size_t k) { return i + k < s.size() ? uint8_t(s[i + k]) : 0; };
    const uint8_t c = b(0);
    if (c < 0x80)
        return c;
    if ((c & 0xE0) == 0xC0)
        return uint32_t(c & 0x1F) << 6 | (b(1) & 0x3F);
    if ((c & 0xF0) == 0xE0)
        return uint32_t(c & 0x0F) << 12 | uint32_t(b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return uint32_t(c & 0x07) << 18 | uint32_t(b(1) & 0x3F) << 12 | uint32_t(b(2) & 0x3F) << 6 | (b(3) & 0x3F);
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

}  // namespace

std::vector<ReadingParagraph> reading_paragraphs(const vt::GlyphTable& table)
{
    std::vector<ReadingParagraph> out;
    const size_t n = table.glyphs.size();
    if (n == 0)
        return out;
    // The direction most glyphs run in is the page's; every other direction
    // is read after it, one direction at a time, the same way.
    std::map<std::pair<long, long>, size_t> counts;
    auto key_of = [](const vt::Glyph& g) {
        return std::make_pair(std::lround(g.dir_x * 1000), std::lround(g.dir_y * 1000));
    };
    for (const vt::Glyph& g : table.glyphs)
        ++counts[key_of(g)];
    std::vector<std::pair<size_t, std::pair<long, long>>> directions;
    for (const auto& [key, count] : counts)
        directions.push_back({count, key});
    std::stable_sort(directions.begin(), directions.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [count, key] : directions) {
        std::vector<bool> mine(n, false);
        Frame f;
        bool framed = false;
        for (size_t i = 0; i < n; ++i)
            if (key_of(table.glyphs[i]) == key) {
                mine[i] = true;
                if (!framed) {
                    const double len = std::hypot(table.glyphs[i].dir_x, table.glyphs[i].dir_y);
                    if (len > 1e-9)
                        f = {table.glyphs[i].dir_x / len, table.glyphs[i].dir_y / len};
                    framed = true;
                }
            }
        std::vector<Block> blocks = reading_blocks(reading_pieces(table, f, mine));
        std::vector<Block> ordered;
        reading_cut(blocks, ordered);
        for (Block& b : ordered)
            reading_block_paragraphs(b, out);
    }
    return out;
}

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
                        if (joins)
                            b = stem;
                    }
                }
                if (!joins)
                    text = " ";
            } else if (k > 0) {
                const uint64_t p = line.glyphs[k - 1];
                char sep = 0;
                if (p + 1 == i) {
                    sep = vt::glyph_separator(table, i);
                } else if (!reading_blank(table.glyphs[p]) && !reading_blank(g)) {
                    const vt::Glyph& pg = table.glyphs[p];
                    const double gap = vt::glyph_along(g) - (vt::glyph_along(pg) + std::max(pg.width, 0.0));
                    sep = gap > vt::word_gap_threshold(table, p, i) ? ' ' : 0;
                }
                if (sep)
                    text = " ";
            }
            text += g.text;
            for (char& c : text)
                if (c == '\n' || c == '\r')
                    c = ' ';
            pieces.emplace_back(i, std::move(text));
        }
    }
    return pieces;
}

}  // namespace pdfdocx
