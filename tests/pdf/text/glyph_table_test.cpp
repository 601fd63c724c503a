#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/fonts/predefined_cmaps.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/text/glyph_table.h"
#include "pdf/text/page_runs.h"
#include "pdf/text/text_test_util.h"

namespace {

using vxm_pdftext::Glyph;
using vxm_pdftext::GlyphTable;

using texttest::add_line;

std::unique_ptr<pdfm::Doc> open(const std::string& pdf)
{
    auto doc = std::make_unique<pdfm::Doc>();
    const pdfm::OpenResult r = pdfm::Doc::open(*doc, pdf, "");
    EXPECT_TRUE(r.ok) << r.message;
    return doc;
}

std::string table_text(const GlyphTable& t)
{
    return t.glyphs.empty() ? std::string() : vxm_pdftext::range_text(t, 0, t.glyphs.size() - 1);
}

std::vector<std::string> words_of(const std::string& s)
{
    std::vector<std::string> w;
    std::istringstream in(s);
    for (std::string x; in >> x;)
        w.push_back(x);
    std::sort(w.begin(), w.end());
    return w;
}

TEST(GlyphLines, WordGaps)
{
    struct Case {
        const char* name;
        std::vector<double> gaps;
        double word_gap;
    };
    const Case cases[] = {
        {"letter-spaced", {2, 2, 2, 8, 2, 2}, 5},
        {"even", {3, 3, 3, 3, 3, 3}, 3.75},
        {"tight", {0.1, 0, 0.2, 0, 0.1, 0}, 0},
        {"three gaps", {4, 4, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphTable t;
        add_line(t, std::string(c.gaps.size() + 1, 'x'), 0, 700, 10, 5, c.gaps);
        vxm_pdftext::build_lines(t);
        ASSERT_EQ(t.lines.size(), 1u);
        EXPECT_NEAR(t.lines[0].word_gap, c.word_gap, 1e-9);
    }
    // With the learnt gap only the wide gap separates words.
    GlyphTable t;
    add_line(t, "abcdefg", 0, 700, 10, 5, {2, 2, 2, 8, 2, 2});
    vxm_pdftext::build_lines(t);
    EXPECT_EQ(vxm_pdftext::range_text(t, 0, 6), "abcd efg");
    EXPECT_EQ(vxm_pdftext::range_text(t, 6, 2), "cd efg");
    EXPECT_EQ(vxm_pdftext::range_text(t, 2, 600), "cd efg");
    EXPECT_EQ(vxm_pdftext::range_text(t, 7, 9), "");
    EXPECT_TRUE(vxm_pdftext::same_word(t, 2));
    EXPECT_FALSE(vxm_pdftext::same_word(t, 3));
    EXPECT_FALSE(vxm_pdftext::same_word(t, 6));
}

TEST(GlyphLines, WordsAcrossBlocksAndBlanks)
{
    GlyphTable t;
    t.blocks.resize(2);
    add_line(t, "ab", 0, 700, 10, 5, {0}, 0);
    add_line(t, "cd", 10, 700, 10, 5, {0}, 1);
    t.blocks[1] = t.blocks[0];
    t.blocks[1].x = 10;
    add_line(t, "e f", 20, 700, 10, 5, {0}, 1);
    t.glyphs[4].text = "";  // an undecoded glyph joins its word
    vxm_pdftext::build_lines(t);
    ASSERT_EQ(t.lines.size(), 1u);
    EXPECT_TRUE(vxm_pdftext::same_line(t, 1));
    EXPECT_FALSE(vxm_pdftext::same_word(t, 1));  // another block
    EXPECT_TRUE(vxm_pdftext::same_word(t, 3));
    EXPECT_FALSE(vxm_pdftext::same_word(t, 4));  // a space
    EXPECT_FALSE(vxm_pdftext::same_word(t, 5));
    EXPECT_EQ(vxm_pdftext::range_text(t, 0, 6), "abcd f");
    EXPECT_TRUE(vxm_pdftext::is_blank_text("\xC2\xA0"));
    EXPECT_FALSE(vxm_pdftext::is_blank_text(""));
    EXPECT_FALSE(vxm_pdftext::is_blank_text("  "));
}

TEST(GlyphLines, ParagraphsAndPitch)
{
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> lines;  // start x, baseline, length in glyphs
        std::vector<std::pair<uint64_t, uint64_t>> paragraphs;
    };
    const Case cases[] = {
        {"one block", {{72, 700, 20}, {72, 688, 20}, {72, 676, 20}}, {{0, 2}}},
        {"indented first line", {{72, 700, 20}, {72, 688, 20}, {90, 676, 18}, {72, 664, 20}}, {{0, 1}, {2, 3}}},
        {"short last line", {{72, 700, 20}, {72, 688, 10}, {72, 676, 20}}, {{0, 1}, {2, 2}}},
        {"wide leading", {{72, 700, 20}, {72, 688, 20}, {72, 676, 20}, {72, 640, 20}}, {{0, 2}, {3, 3}}},
        {"single line", {{72, 700, 20}}, {{0, 0}}},
        {"line above", {{72, 700, 20}, {72, 720, 20}}, {{0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphTable t;
        for (const auto& l : c.lines)
            add_line(t, std::string(static_cast<size_t>(l[2]), 'x'), l[0], l[1], 10, 5, {0});
        vxm_pdftext::build_lines(t);
        ASSERT_EQ(t.lines.size(), c.lines.size());
        std::vector<std::pair<uint64_t, uint64_t>> got;
        for (const auto& p : t.paragraphs)
            got.emplace_back(p.first_line, p.last_line);
        EXPECT_EQ(got, c.paragraphs);
    }
    // Line pitches 12, 12, 14, 14: the median is 14, so a pitch of 21 still
    // continues the paragraph and 22 does not.
    GlyphTable t;
    for (double y : {700.0, 688.0, 676.0, 662.0, 648.0, 627.0, 605.0})
        add_line(t, "xxxxxxxxxx", 72, y, 10, 5, {0});
    vxm_pdftext::build_lines(t);
    ASSERT_EQ(t.paragraphs.size(), 2u);
    EXPECT_EQ(t.paragraphs[0].last_line, 5u);
}

TEST(GlyphLines, RotatedText)
{
    // Reading up the page: gaps along y, baselines across -x.
    GlyphTable t;
    add_line(t, "abcdefg", 100, 100, 10, 5, {2, 2, 2, 8, 2, 2}, 0, 0, 1);
    add_line(t, "hij", 88, 100, 10, 5, {1}, 0, 0, 1);
    vxm_pdftext::build_lines(t);
    ASSERT_EQ(t.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(t.lines[0].baseline, -100);
    EXPECT_DOUBLE_EQ(t.lines[0].word_gap, 5);
    EXPECT_EQ(vxm_pdftext::range_text(t, 0, 9), "abcd efg\nhij");
    const auto box = vxm_pdftext::glyph_page_box(t.glyphs[0]);
    EXPECT_DOUBLE_EQ(box[0], 100 - 8.5);
    EXPECT_DOUBLE_EQ(box[2], 100 + 2.5);
    EXPECT_DOUBLE_EQ(box[1], 100);
    EXPECT_DOUBLE_EQ(box[3], 107);
}

TEST(GlyphBoxes, HighlightBoxesMergePerLine)
{
    GlyphTable t;
    add_line(t, "abcd", 0, 700, 10, 5, {1});
    add_line(t, "efg", 0, 680, 10, 5, {1});
    const auto boxes = vxm_pdftext::glyph_highlight_boxes(t, 5, 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], (std::array<double, 4>{6, 697.5, 23, 708.5}));
    EXPECT_EQ(boxes[1], (std::array<double, 4>{0, 677.5, 12, 688.5}));
    EXPECT_TRUE(vxm_pdftext::glyph_highlight_boxes(t, 7, 9).empty());
    EXPECT_EQ(vxm_pdftext::glyph_highlight_boxes(t, 6, 99).size(), 1u);
    EXPECT_TRUE(vxm_pdftext::glyph_highlight_boxes(GlyphTable(), 0, 0).empty());

    // Size 10, so half a size is 5: a run whose middle is at most 5 away and
    // that starts at most 5 left of the box joins it; more begins a box.
    struct Case {
        const char* name;
        double x, y;
        size_t boxes;
    } const cases[] = {
        {"same line, after", 40, 700, 1},     {"middle 5 lower", 40, 695, 1}, {"middle 6 lower", 40, 694, 2},
        {"starts 5 to the left", -5, 700, 1}, {"starts 6 to the left", -6, 700, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphTable runs;
        add_line(runs, "ab", 0, 700, 10, 5, {0});
        add_line(runs, "cd", c.x, c.y, 10, 5, {0});
        EXPECT_EQ(vxm_pdftext::glyph_highlight_boxes(runs, 0, 3).size(), c.boxes);
    }
}

// The boxes of a range answered from the boxes of the range before are the
// boxes folded afresh, bit for bit: drags that move either end, jumps,
// reversed ends and ends past the table, over lines that run left to right,
// right to left, downwards and turned, with lines close enough to join.
TEST(GlyphBoxes, HighlightBoxesFromTheLastRangeAreTheBoxesFoldedAfresh)
{
    struct Direction {
        const char* name;
        double dir_x, dir_y, advance;
    } const directions[] = {
        {"left to right", 1, 0, 1}, {"right to left", 1, 0, -1}, {"downwards", 0, -1, 1},
        {"turned", 0.8, 0.6, 1},    {"mixed", 0, 0, 0},
    };
    for (const Direction& d : directions) {
        SCOPED_TRACE(d.name);
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        auto next = [&seed](uint64_t n) {
            seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
            return seed % n;
        };
        GlyphTable t;
        for (int line = 0; line < 40; ++line) {
            const Direction& dir = d.advance != 0 ? d : directions[next(4)];
            const double size = 4 + double(next(8));
            const double across = 700 - line * (size + double(next(3)) - 1);  // some lines close enough to join
            const double start = double(next(30)) - (next(5) == 0 ? 40 : 0);
            const int count = 1 + int(next(30));
            for (int i = 0; i < count; ++i) {
                Glyph g;
                const double along = start + dir.advance * i * size * 0.6 + (next(6) == 0 ? 3 * size : 0);
                g.x = along * dir.dir_x - across * dir.dir_y;
                g.y = along * dir.dir_y + across * dir.dir_x;
                g.advance = dir.advance * size * 0.6;
                g.size = size;
                g.dir_x = dir.dir_x;
                g.dir_y = dir.dir_y;
                g.text = "x";
                t.glyphs.push_back(g);
            }
        }
        const uint64_t n = t.glyphs.size();
        vxm_pdftext::HighlightBoxes kept;
        uint64_t anchor = next(n), focus = anchor;
        for (int step = 0; step < 3000; ++step) {
            switch (next(8)) {
                case 0: anchor = next(n + 5), focus = next(n + 5); break;  // a jump, ends maybe past the table
                case 1: std::swap(anchor, focus); break;
                case 2: focus = next(n); break;
                default: {  // a drag: the focus moves a little either way
                    const int64_t f = int64_t(focus) + int64_t(next(41)) - 20;
                    focus = uint64_t(std::clamp<int64_t>(f, 0, int64_t(n) + 2));
                }
            }
            SCOPED_TRACE(testing::Message() << "step " << step << ": " << anchor << ".." << focus);
            const auto fresh = vxm_pdftext::glyph_highlight_boxes(t, anchor, focus);
            ASSERT_EQ(vxm_pdftext::glyph_highlight_boxes_from(t, anchor, focus, kept), fresh);
            ASSERT_EQ(kept.starts.size(), fresh.size());
        }
    }
    // Another table after an empty one, and an empty table.
    GlyphTable one;
    add_line(one, "abc", 0, 700, 10, 5, {});
    vxm_pdftext::HighlightBoxes kept;
    EXPECT_TRUE(vxm_pdftext::glyph_highlight_boxes_from(GlyphTable(), 0, 3, kept).empty());
    EXPECT_EQ(vxm_pdftext::glyph_highlight_boxes_from(one, 2, 0, kept), vxm_pdftext::glyph_highlight_boxes(one, 0, 2));
    EXPECT_TRUE(vxm_pdftext::glyph_highlight_boxes_from(one, 3, 9, kept).empty());
}

TEST(GlyphBoxes, OverprintedGlyphs)
{
    struct Case {
        const char* name;
        double dx;
        const char* second;
        size_t kept;
    };
    const Case cases[] = {
        {"same spot", 0, "a", 1},  {"slight shift", 1, "a", 1}, {"other text", 0, "b", 2},
        {"less than 70 %", 2, "a", 2}, {"empty texts match", 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphTable t;
        add_line(t, "a", 10, 10, 10, 5, {});
        add_line(t, "a", 10 + c.dx, 10, 10, 5, {});
        t.glyphs[0].text = t.glyphs[1].text = c.second == std::string() ? "" : "a";
        t.glyphs[1].text = c.second;
        vxm_pdftext::remove_overprinted_glyphs(t);
        EXPECT_EQ(t.glyphs.size(), c.kept);
    }
    // A copy half a point off is found wherever the index's cell borders
    // fall between the two, across and along the line, among other glyphs.
    for (int k = 0; k < 24; ++k) {
        SCOPED_TRACE(k);
        const double at = 10 + 0.5 * k;
        for (const auto& [ox, oy] : {std::pair<double, double>{0.5, 0}, {0, 0.5}, {-0.5, -0.5}}) {
            GlyphTable t;
            add_line(t, "xyz", at, at, 10, 5, {});
            add_line(t, "y", at + 5 + ox, at + oy, 10, 5, {});
            add_line(t, "y", at + 5 + ox, at + 30, 10, 5, {});
            vxm_pdftext::remove_overprinted_glyphs(t);
            EXPECT_EQ(t.glyphs.size(), 4u);
        }
    }
    // 200,000 glyphs at one spot, and glyphs with no finite box.
    GlyphTable t;
    for (int i = 0; i < 200000; ++i)
        add_line(t, i % 2 ? "a" : "b", 10, 10, 10, 5, {});
    add_line(t, "a", NAN, 10, 10, 5, {});
    add_line(t, "a", NAN, 10, 10, 5, {});
    add_line(t, "a", 1e300, -1e300, 10, 5, {});
    add_line(t, "a", 1e300, -1e300, 10, 5, {});
    const auto start = std::chrono::steady_clock::now();
    vxm_pdftext::remove_overprinted_glyphs(t);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5);
    // One "a", one "b", both NaN glyphs, and both far-away ones: at 1e300 a
    // box has no width left, so nothing overlaps.
    EXPECT_EQ(t.glyphs.size(), 6u);
    // Glyphs without area never match: all kept, in linear time.
    GlyphTable flat;
    for (int i = 0; i < 200000; ++i)
        add_line(flat, "a", 10, 10, 0, 0, {});
    const auto flat_start = std::chrono::steady_clock::now();
    vxm_pdftext::remove_overprinted_glyphs(flat);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - flat_start).count(), 5);
    EXPECT_EQ(flat.glyphs.size(), 200000u);
}

vxm_pdftext::BlockCandidate candidate(const std::string& text, double x, double y, double right, double size = 10)
{
    vxm_pdftext::BlockCandidate c;
    c.block.text = text;
    c.block.x = x;
    c.block.y = y;
    c.block.right = right;
    c.block.size = size;
    return c;
}

std::string order_of(const std::vector<vxm_pdftext::BlockCandidate>& c)
{
    std::string s;
    for (const auto& k : c)
        s += (s.empty() ? "" : " ") + k.block.text;
    return s;
}

TEST(ReadingOrder, TwoColumnsAndFlow)
{
    // Title, left column L1..L3 (right edges at 250), right column R1..R3
    // starting at `rx`, footer; the right column came first in the content.
    auto page = [](double rx, double stray_x = -1) {
        std::vector<vxm_pdftext::BlockCandidate> c = {candidate("T", 72, 760, 500)};
        for (int i = 0; i < 3; ++i)
            c.push_back(candidate("R" + std::to_string(i + 1), rx, 700 - 14 * i, rx + 150));
        for (int i = 0; i < 3; ++i)
            c.push_back(candidate("L" + std::to_string(i + 1), 72, 700 - 14 * i, 250));
        if (stray_x >= 0)
            c.push_back(candidate("S", stray_x, 680, stray_x + 200));
        c.push_back(candidate("F", 72, 50, 300));
        return c;
    };
    struct Case {
        const char* name;
        std::vector<vxm_pdftext::BlockCandidate> c;
        bool columns;
        const char* order;
    };
    const Case cases[] = {
        {"columns", page(300), true, "T L1 L2 L3 R1 R2 R3 F"},
        {"gutter 49.9", page(299.9), false, "T L1 R1 L2 R2 L3 R3 F"},
        {"stray joins the left column", page(300, 80), true, "T L1 L2 S L3 R1 R2 R3 F"},
        {"stray overlapping the gutter", page(300, 120), false, "T L1 R1 L2 R2 S L3 R3 F"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        auto before = order_of(c.c);
        const bool columns = vxm_pdftext::order_two_columns(c.c, 1, 0);
        EXPECT_EQ(columns, c.columns);
        if (!columns) {
            EXPECT_EQ(order_of(c.c), before);
            vxm_pdftext::order_flow(c.c, 1, 0);
        }
        EXPECT_EQ(order_of(c.c), c.order);
    }
    // Five objects in two neat columns are too few: flow order.
    std::vector<vxm_pdftext::BlockCandidate> five = {candidate("a", 72, 700, 200), candidate("b", 300, 700, 400),
                                                     candidate("c", 72, 686, 200), candidate("d", 300, 686, 400),
                                                     candidate("e", 72, 672, 200)};
    EXPECT_FALSE(vxm_pdftext::order_two_columns(five, 1, 0));
    // Lines group by their first member; equal across keeps the given order.
    std::vector<vxm_pdftext::BlockCandidate> drift = {candidate("x3", 30, 698, 40, 4), candidate("x1", 10, 700, 20, 4),
                                                      candidate("x2", 20, 699, 30, 4), candidate("y", 5, 650, 9),
                                                      candidate("z2", 50, 650, 60)};
    vxm_pdftext::order_flow(drift, 1, 0);
    EXPECT_EQ(order_of(drift), "x1 x2 x3 y z2");
    drift = {candidate("p", 10, 700, 20, 2), candidate("q", 5, 699, 20, 2), candidate("r", 0, 698, 20, 2)};
    vxm_pdftext::order_flow(drift, 1, 0);
    EXPECT_EQ(order_of(drift), "q p r");
    // Reading up the page: across is -x, along is y.
    std::vector<vxm_pdftext::BlockCandidate> up = {candidate("second", 200, 100, 0), candidate("first", 100, 300, 0),
                                                   candidate("beside", 100, 100, 0)};
    vxm_pdftext::order_flow(up, 0, 1);
    EXPECT_EQ(order_of(up), "beside first second");
}

TEST(GlyphTable, FixturePages)
{
    const bool peer = pdftest::have_tool("pdftotext");
    for (const pdftest::TextFixture& f : pdftest::text_fixtures()) {
        SCOPED_TRACE(f.name);
        auto doc = open(f.pdf);
        const pdft::PageText runs = pdft::extract_page_runs(*doc, 0, nullptr);
        const GlyphTable table = vxm_pdftext::build_glyph_table(*doc, 0);
        EXPECT_EQ(table_text(table), f.expected);
        EXPECT_EQ(words_of(pdft::page_plain_text(runs)), words_of(f.expected));
        EXPECT_EQ(runs.stats.glyphs_no_unicode > 0, f.name == "identity-no-tounicode") << pdft::stats_summary(runs.stats);
        if (f.name == "form-twice") {
            EXPECT_EQ(runs.stats.forms_parsed, 1);
            EXPECT_EQ(runs.stats.form_cache_hits, 1);
        }
        if (!peer || f.expected.empty())
            continue;
        pdftest::TempFile file(f.pdf);
        pdftest::TempFile out("", ".txt");
        ASSERT_EQ(pdftest::run({"pdftotext", "-enc", "UTF-8", file.path(), out.path()}), 0);
        EXPECT_EQ(words_of(pdftest::read_file(out.path())), words_of(f.expected));
    }
}

TEST(GlyphTable, RecordsAndFaces)
{
    // Two runs differing only in their colour-space name share a face; a
    // rotated object runs up the page; a text object drawn twice keeps one
    // set of glyphs and its block.
    const std::string content =
        "/CS1 cs 0.5 sc BT /F1 10 Tf 72 700 Td (Ab) Tj ET /CS2 cs 0.5 sc BT /F1 10 Tf 72 680 Td (Cd) Tj ET "
        "BT /F1 12 Tf 1 0 0 1 72 600 Tm (Twice) Tj ET BT /F1 12 Tf 1 0 0 1 72 600 Tm (Twice) Tj ET "
        "1 0 0 rg BT /F1 10 Tf 0 1 -1 0 500 100 Tm (Up) Tj ET";
    auto doc = open(pdftest::text_page(content, "/Font << /F1 5 0 R >>",
                                       {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-BoldItalic >>"}));
    const GlyphTable t = vxm_pdftext::build_glyph_table(*doc, 0);
    EXPECT_EQ(t.page, 0);
    ASSERT_EQ(t.faces.size(), 3u);  // default, gray through a named space, red
    EXPECT_EQ(t.faces[1].font_name, "Times-BoldItalic");
    EXPECT_EQ(t.faces[1].weight, 700);
    EXPECT_TRUE(t.faces[1].italic);
    EXPECT_EQ(t.faces[1].fill_kind, 11);
    EXPECT_EQ(t.faces[1].fill_space, "/CS1");
    EXPECT_EQ(t.faces[1].font_key, "5_0");
    EXPECT_FALSE(t.faces[1].program_usable);
    EXPECT_EQ(t.faces[2].fill, (std::vector<double>{1, 0, 0}));
    ASSERT_EQ(t.blocks.size(), 5u);
    EXPECT_EQ(table_text(t), "Ab\nCd\nTwice\nUp");
    // The second "Twice" block is still listed, without glyphs, with its text.
    size_t twice_blocks = 0;
    for (const auto& b : t.blocks)
        twice_blocks += b.text == "Twice";
    EXPECT_EQ(twice_blocks, 2u);
    const Glyph& u = t.glyphs[t.glyphs.size() - 2];
    EXPECT_EQ(u.text, "U");
    EXPECT_EQ(u.dir_x, 0);
    EXPECT_EQ(u.dir_y, 1);
    EXPECT_EQ(u.op, 28);
    EXPECT_EQ(u.face, 2);
    EXPECT_DOUBLE_EQ(u.size, 10);
    const Glyph& last_of_run = t.glyphs[1];
    EXPECT_DOUBLE_EQ(last_of_run.advance, last_of_run.width);
    // Rows outside the document: no default face either.
    EXPECT_TRUE(vxm_pdftext::build_glyph_table(*doc, 3).faces.empty());
    // A page with only blank text: the default face alone.
    auto blank = open(pdftest::text_page("BT /F1 10 Tf () Tj ET", "/Font << /F1 5 0 R >>",
                                         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    const GlyphTable b = vxm_pdftext::build_glyph_table(*blank, 0);
    EXPECT_EQ(b.faces.size(), 1u);
    EXPECT_TRUE(b.glyphs.empty());
    EXPECT_TRUE(b.blocks.empty());
}

TEST(GlyphTable, OptionalContentHiddenByDefaultIsNotRead)
{
    // Group 6 is off in the default view: the marked-content section and
    // the form (7) under it are left out of the table, but the walk keeps
    // them, marked, for the tools that must see every glyph in the file.
    const std::string pdf = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R 8 0 R] /D << /OFF [6 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        "/Properties << /Off 6 0 R /On 8 0 R >> /XObject << /X1 7 0 R /X2 9 0 R >> >> >>",
        pdftest::stream_obj("", "BT /F1 10 Tf 72 700 Td (Shown) Tj /OC /Off BDC (Hidden) Tj EMC (Too) Tj "
                                "/OC /On BDC ( On) Tj EMC ET /X1 Do /X2 Do"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /OCG /Name (Off) >>",
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /OC 6 0 R",
                            "BT /F1 10 Tf 72 600 Td (Form) Tj ET"),
        "<< /Type /OCG /Name (On) >>",
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                            "/OC /Off BDC BT /F1 10 Tf 72 500 Td (Nested) Tj ET EMC"),
    });
    auto doc = open(pdf);
    EXPECT_EQ(table_text(vxm_pdftext::build_glyph_table(*doc, 0)), "Shown Too On");
    const pdft::PageText runs = pdft::extract_page_runs(*doc, 0, nullptr);
    std::string hidden;
    for (const pdft::TextObject& o : runs.objects)
        for (const pdft::Run& r : o.runs)
            if (r.hidden)
                hidden += pdft::run_text(r) + ";";
    EXPECT_EQ(hidden, "Hidden;Form;Nested;");
    if (pdftest::have_tool("pdftotext")) {
        EXPECT_EQ(words_of(pdftest::pdftotext(pdf)), words_of("Shown Too On"));
    }
}

// A page of one content stream and font F1, and the text its table reads.
struct PlacementCase {
    const char* name;
    const char* content;
    const char* text;
    // pdftotext reads the fixture alike (it takes wide letter spacing for
    // word breaks).
    bool peer = true;
};

void expect_placement_reads(const std::vector<PlacementCase>& cases, const std::string& font)
{
    const bool peer = pdftest::have_tool("pdftotext");
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = pdftest::text_page(c.content, "/Font << /F1 5 0 R >>", {font});
        auto doc = open(pdf);
        EXPECT_EQ(table_text(vxm_pdftext::build_glyph_table(*doc, 0)), c.text);
        if (peer && c.peer) {
            EXPECT_EQ(words_of(pdftest::pdftotext(pdf)), words_of(c.text));
        }
    }
}

TEST(GlyphTable, WordBreaksFromPlacement)
{
    // Words are told apart by where glyphs are placed. Helvetica at 10: a,
    // b and d are 5.56 wide, c 5.
    const std::vector<PlacementCase> cases = {
        // Letter spacing taken back inside words by kerns, left between
        // them: the gap after a glyph is measured from its own width.
        {"letter spacing", "BT /F1 10 Tf 3 Tc 72 700 Td [(a)300(b)0(c)300(d)] TJ ET", "ab cd"},
        // A string set again at the line's start is another word.
        {"set back", "BT /F1 10 Tf 72 700 Td (Page one) Tj ET BT /F1 10 Tf 72 700 Td (Other) Tj ET",
         "Page one Other"},
        // Text objects stacked on one spot (the layers of a check box).
        {"stacked", "BT /F1 10 Tf 72 700 Td (n) Tj ET BT /F1 10 Tf 72 700 Td (m) Tj ET", "n m"},
        // A gap out to a page number does not hide the narrower one.
        {"wide gap", "BT /F1 10 Tf 72 700 Td (1) Tj 15 0 Td (Foo) Tj 300 0 Td (9) Tj ET", "1 Foo 9"},
        // Words set apart by TJ offsets or Td moves alone, no space glyph.
        {"TJ-spaced line", "BT /F1 10 Tf 72 700 Td [(Hello)-400(World)-350(again)] TJ ET", "Hello World again"},
        {"Td-spaced line", "BT /F1 10 Tf 72 700 Td (Hello) Tj 27 0 Td (World) Tj ET", "Hello World"},
        // Wide character spacing spreads one word without breaking it, and
        // a word gap on top of it still breaks.
        {"wide Tc word", "BT /F1 10 Tf 6 Tc 72 700 Td (employee) Tj ET", "employee", false},
        // Too short to learn a gap from: spread by Tc alone, still a word;
        // the same gaps set by moves are letters apart.
        {"wide Tc short word", "BT /F1 10 Tf 6 Tc 72 700 Td (cab) Tj ET", "cab", false},
        {"spaced letters", "BT /F1 10 Tf 72 700 Td (c) Tj 11 0 Td (a) Tj 11.56 0 Td (b) Tj ET", "c a b"},
        {"wide Tc words", "BT /F1 10 Tf 6 Tc 72 700 Td [(employee)-900(benefits)] TJ ET", "employee benefits", false},
        // A formula set close, with thin spaces about its signs and a wide
        // space after it: the line is not letter-spaced, so the thin spaces
        // and the word space part words as they do elsewhere.
        {"formula line", "BT /F1 10 Tf 72 700 Td [(Xa)-300(=)-300(Rn)-300(b)-1000(x)-300(y)-300(mit)-300(y)] TJ ET",
         "Xa = Rn b x y mit y"},
        // Another: sets of numbers, a gap of a fifth of the size about each
        // sign, and but two gaps that are none.
        {"formula of sets",
         "BT /F1 10 Tf 72 700 Td [(a)-550({)-240(0)-240(})-300(=)-300({)-240(0,)-180(1)-240(})-240(u)-240({)-240(0,)-180(2)"
         "-240(})] TJ ET",
         "a { 0 } = { 0, 1 } u { 0, 2 }"},
        // Letters each in a cell wider than the size, as a comb field draws
        // them, are letters apart.
        {"comb cells", "BT /F1 10 Tf 72 700 Td (a) Tj 17 0 Td (b) Tj 17 0 Td (c) Tj 17 0 Td (d) Tj 17 0 Td (e) Tj ET",
         "a b c d e"},
        // A text object that goes on where another's second line ends, as
        // a word's last letter set apart does, carries on that line.
        {"line carried on", "BT /F1 10 Tf 12 TL 72 700 Td (Please use) Tj T* (the selectin) Tj ET "
                            "BT /F1 10 Tf 122.58 688 Td (g the options) Tj ET",
         "Please use\nthe selecting the options"},
        // A new line by T* and by a move down is a line break.
        {"lines", "BT /F1 10 Tf 12 TL 72 700 Td (one) Tj T* (two) Tj 0 -12 Td (three) Tj ET", "one\ntwo\nthree"},
        // A negative size turns the text half round; it reads as shown.
        {"negative size", "BT /F1 -40 Tf 400 100 Td (Keptned round) Tj ET", "Keptned round"},
    };
    expect_placement_reads(cases, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
}

TEST(GlyphTable, GlyphsWithoutWidth)
{
    // Courier whose quote (a right quote in its encoding) has no width: the
    // gap after it is measured from where it stands, or from the end of
    // the letter it is set over, and a gap up to its size it may fill.
    std::string widths;
    for (int c = 32; c <= 126; ++c)
        widths += c == '\'' ? "0 " : "600 ";
    const std::vector<PlacementCase> cases = {
        {"a word set well after it", "BT /F1 10 Tf 72 700 Td (50') Tj 30 0 Td (R/W) Tj ET", "50\xE2\x80\x99 R/W"},
        // (mutool reads this one alike; pdftotext parts it.)
        {"a letter set close after it", "BT /F1 10 Tf 72 700 Td (22') Tj 16 0 Td (C) Tj ET",
         "22\xE2\x80\x99"
         "C",
         false},
        {"set over a letter", "BT /F1 10 Tf 72 700 Td (ne) Tj 7 0 Td (') Tj 5 0 Td (w) Tj ET", "ne\xE2\x80\x99w"},
    };
    expect_placement_reads(cases, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 126 "
                                  "/Widths [" + widths + "] >>");
}

TEST(GlyphTable, FontsWithoutUsableToUnicode)
{
    // Each font is object 5 (resource /F1); further objects follow from 6.
    struct Case {
        const char* name;
        const char* content;
        std::vector<std::string> objects;
        const char* text;
        // pdftotext reads the fixture alike (not where it needs CMap files).
        bool peer = true;
    };
    const std::string proc = pdftest::stream_obj("", "500 0 d0");
    const std::string type3 =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /H 6 0 R /i 6 0 R /a65 6 0 R /a66 6 0 R /achar 6 0 R >> /FirstChar 1 /LastChar 97 "
        "/Widths [600 300 63 [0] 62 [0]] ";
    const Case cases[] = {
        {"Type 3 with glyph names", "BT /F1 10 Tf 72 700 Td (\001\002) Tj ET",
         {type3 + "/Encoding << /Type /Encoding /Differences [1 /H /i] >> >>", proc}, "Hi"},
        // Names that are the code in decimal, and a name of the font's own
        // at a printable code.
        {"Type 3 with numbered names", "BT /F1 10 Tf 72 700 Td (AB) Tj 0 -20 Td (a) Tj ET",
         {type3 + "/Encoding << /Type /Encoding /Differences [65 /a65 /a66 97 /achar] >> >>", proc}, "AB\na"},
        {"Differences without ToUnicode", "BT /F1 10 Tf 72 700 Td <0102030304> Tj ET",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [1 /H /e /l /o] >> >>"},
         "Hello"},
        // A map whose entries are U+FFFD and a control character: the
        // encoding spells them.
        {"damaged ToUnicode", "BT /F1 10 Tf 72 700 Td (Hi) Tj ET",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 6 0 R >>",
          pdftest::stream_obj("", "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                  "2 beginbfchar <48> <FFFD> <69> <0001> endbfchar")},
         "Hi", false},
        // The space glyph mapped to a tab (as Qt's PDF writer maps it): white
        // space, not damage, so the words stay apart.
        {"a tab for the space", "BT /F1 10 Tf 72 700 Td (Hi you) Tj ET",
         {"<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding 7 0 R /DescendantFonts [6 0 R] "
          "/ToUnicode 8 0 R >>",
          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) "
          "/Ordering (Identity) /Supplement 0 >> /DW 500 >>",
          pdftest::stream_obj("/Type /CMap /CMapName /OneByte", "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                                           "1 begincidrange <00> <FF> 100 endcidrange"),
          pdftest::stream_obj("", "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                  "6 beginbfchar <48> <0048> <69> <0069> <20> <0009> <79> <0079> <6F> <006F> "
                                  "<75> <0075> endbfchar")},
         "Hi\tyou"},
        // A predefined Unicode CMap: the codes are UTF-16.
        {"UCS-2 CMap", "BT /F1 10 Tf 72 700 Td <00480069> Tj ET",
         {"<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H /DescendantFonts [6 0 R] >>",
          "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry (Adobe) "
          "/Ordering (GB1) /Supplement 2 >> /DW 1000 >>"},
         "Hi", false},
        // An embedded CMap of one-byte codes, spelled through ToUnicode by code.
        {"embedded CMap", "BT /F1 10 Tf 72 700 Td (Hi) Tj ET",
         {"<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding 7 0 R /DescendantFonts [6 0 R] "
          "/ToUnicode 8 0 R >>",
          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) "
          "/Ordering (Identity) /Supplement 0 >> /DW 500 >>",
          pdftest::stream_obj("/Type /CMap /CMapName /OneByte", "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                                           "1 begincidrange <00> <FF> 100 endcidrange"),
          pdftest::stream_obj("", "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                  "2 beginbfchar <48> <0048> <69> <0069> endbfchar")},
         "Hi"},
    };
    const bool peer = pdftest::have_tool("pdftotext");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = pdftest::text_page(c.content, "/Font << /F1 5 0 R >>", c.objects);
        auto doc = open(pdf);
        const GlyphTable table = vxm_pdftext::build_glyph_table(*doc, 0);
        EXPECT_EQ(table_text(table), c.text);
        const pdft::PageText runs = pdft::extract_page_runs(*doc, 0, nullptr);
        EXPECT_EQ(runs.stats.fonts_undecodable, 0);
        EXPECT_EQ(runs.stats.glyphs_no_unicode, 0);
        if (peer && c.peer) {
            EXPECT_EQ(words_of(pdftest::pdftotext(pdf)), words_of(c.text));
        }
    }
}

// Composite fonts of Adobe's collections without ToUnicode: codes go to CIDs
// through the predefined CMap the font names, CIDs to text through the
// collection's map, both from the installed CMap resources.
TEST(GlyphTable, CollectionFontsThroughInstalledCMaps)
{
    if (!pdff::predefined_cmap("90ms-RKSJ-H"))
        GTEST_SKIP() << "no CMap resources in " << pdff::cmap_resource_dir();
    struct Case {
        const char* name;
        const char* encoding;
        const char* ordering;
        const char* content;
        const char* text;
    };
    const Case cases[] = {
        // Two-byte Shift-JIS codes and a one-byte roman one.
        {"Shift-JIS", "/90ms-RKSJ-H", "Japan1", "<93FA967B41> Tj", "日本A"},
        {"GBK", "/GBK-EUC-H", "GB1", "<D6D0CEC4> Tj", "中文"},
        {"Unified Hangul", "/KSCms-UHC-H", "Korea1", "<C7D1B1B9> Tj", "한국"},
        // A Unicode CMap of UTF-8 codes: one to three bytes a character.
        {"UTF-8", "/UniJIS-UTF8-H", "Japan1", "<E697A5E69CAC> Tj", "日本"},
        // Identity codes are the collection's CIDs.
        {"Identity CIDs of Japan1", "/Identity-H", "Japan1", "<0CD40E8A> Tj", "日本"},
    };
    const bool peer = pdftest::have_tool("pdftotext");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string font = std::string("<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding ") +
                                 c.encoding + " /DescendantFonts [6 0 R] >>";
        const std::string cid_font = std::string("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3 "
                                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (") +
                                     c.ordering + ") /Supplement 2 >> /DW 1000 >>";
        const std::string pdf = pdftest::text_page(std::string("BT /F1 10 Tf 72 700 Td ") + c.content + " ET",
                                                   "/Font << /F1 5 0 R >>", {font, cid_font});
        auto doc = open(pdf);
        EXPECT_EQ(table_text(vxm_pdftext::build_glyph_table(*doc, 0)), c.text);
        const pdft::PageText runs = pdft::extract_page_runs(*doc, 0, nullptr);
        EXPECT_EQ(runs.stats.fonts_undecodable, 0);
        EXPECT_EQ(runs.stats.glyphs_no_unicode, 0);
        if (peer) {
            EXPECT_EQ(words_of(pdftest::pdftotext(pdf)), words_of(c.text));
        }
    }
}

TEST(GlyphTable, AnnotationAppearancesFollowTheContent)
{
    // Object 5 is Helvetica; 6 and 7 are annotations, 8 and 9 their
    // appearances. The page's own text sits below both.
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    auto appearance = [](const std::string& text) {
        return pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /H 5 0 R "
                                   ">> >>",
                                   "BT /H 10 Tf 2 5 Td (" + text + ") Tj ET");
    };
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        const char* text;
    };
    const std::string sig = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [300 700 500 720] "
                            "/F 4 /AP << /N 8 0 R >> >>";
    const std::string box = "<< /Type /Annot /Subtype /FreeText /Rect [72 740 272 760] /F 4 /AP << /N 9 0 R >> >>";
    const Case cases[] = {
        // A signature and a text box: after the content, the upper first.
        {"signed field and text box", sig, box, "Body text\nNote here\nDigitally signed by Alice"},
        // Hidden (2) and no-view (32) annotations are not read.
        {"hidden", pdftest::replace_all(sig, "/F 4", "/F 6"), pdftest::replace_all(box, "/F 4", "/F 36"),
         "Body text"},
        // A checkbox's appearance is chosen by /AS.
        {"appearance state",
         "<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [300 700 500 720] /AS /On /AP << /N << /On 8 0 R "
         "/Off 9 0 R >> >> >>",
         box, "Body text\nNote here\nDigitally signed by Alice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = pdftest::text_page(
            "BT /F1 10 Tf 72 600 Td (Body text) Tj ET", "/Font << /F1 5 0 R >>",
            {font, c.first, c.second, appearance("Digitally signed by Alice"), appearance("Note here")},
            "/Annots [6 0 R 7 0 R]");
        auto doc = open(pdf);
        const GlyphTable table = vxm_pdftext::build_glyph_table(*doc, 0);
        EXPECT_EQ(table_text(table), c.text);
        // Appearance glyphs belong to no operator of the page.
        for (const Glyph& g : table.glyphs) {
            if (g.y > 650) {
                EXPECT_EQ(g.op, -1);
            }
        }
        // The editing and redaction walks keep to the content.
        EXPECT_EQ(pdft::extract_page_runs(*doc, 0, nullptr).objects.size(), 1u);
    }
}

TEST(GlyphTable, AShadowSetAPointOffIsOverprint)
{
    // Narrow glyphs overlap too little for the box rule; the origins are
    // close. The two l's side by side stay.
    const std::string pdf = pdftest::text_page(
        "BT /F1 10 Tf 72 700 Td (illicit) Tj ET BT /F1 10 Tf 72.96 699.04 Td (illicit) Tj ET", "/Font << /F1 5 0 R >>",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    auto doc = open(pdf);
    EXPECT_EQ(table_text(vxm_pdftext::build_glyph_table(*doc, 0)), "illicit");
}

}  // namespace
