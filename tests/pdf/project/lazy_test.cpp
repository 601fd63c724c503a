// The lazy projection: resident pages within the budget, placeholders for
// the rest, and adoption across layouts and content changes.
#include <gtest/gtest.h>

#include <string>

#include "pdf/project/lazy.h"
#include "pdf/project/project_test_util.h"

namespace {

std::unique_ptr<pdfm::Doc> doc_of(int pages)
{
    std::vector<projtest::Page> list;
    for (int i = 0; i < pages; ++i) {
        projtest::Page p;
        p.width = 100;
        p.height = 100;
        p.content = "0 0 m " + std::to_string(i + 1) + " 1 l S";
        list.push_back(p);
    }
    return projtest::open_pages(list);
}

// Page groups in the text that carry content (a live path).
std::vector<int32_t> full_pages(const std::string& svg)
{
    std::vector<int32_t> out;
    size_t at = 0;
    while ((at = svg.find("data-pdf-oid=\"p", at)) != std::string::npos) {
        const int32_t id = std::stoi(svg.substr(at + 15));
        if (out.empty() || out.back() != id)
            out.push_back(id);
        ++at;
    }
    return out;
}

}  // namespace

TEST(LazyProjection, StartsWithPlaceholdersOnly)
{
    auto doc = doc_of(3);
    pdfp::LazyProjection lazy(*doc, 1, 24, 0, 0);
    EXPECT_EQ(lazy.resident_count(), 0u);
    EXPECT_TRUE(full_pages(lazy.svg()).empty());
    EXPECT_EQ(std::count(lazy.svg().begin(), lazy.svg().end(), '\n'), 3 + 3 * 3 + 1);
    EXPECT_FALSE(lazy.materialise_pages({}));
    EXPECT_FALSE(lazy.materialise(99));
}

TEST(LazyProjection, TheBudgetKeepsTheMostRecentPages)
{
    auto doc = doc_of(26);
    pdfp::LazyProjection lazy(*doc, 1, 24, 0, 0);
    for (int32_t p = 0; p < 25; ++p)
        EXPECT_TRUE(lazy.materialise_page(p));
    std::vector<int32_t> expected;
    for (int32_t p = 1; p < 25; ++p)
        expected.push_back(p);
    EXPECT_EQ(lazy.resident_pages(), expected);
    EXPECT_EQ(full_pages(lazy.svg()), expected);
    // A resident page only becomes the most recent.
    EXPECT_FALSE(lazy.materialise(1));
    EXPECT_TRUE(lazy.materialise_page(0));
    EXPECT_EQ(lazy.resident_pages().front(), 0);
    EXPECT_EQ(lazy.resident_pages()[1], 1);  // page 1 was touched: page 2 went
    EXPECT_EQ(lazy.resident_pages()[2], 3);

    for (int32_t budget : {0, 1}) {
        SCOPED_TRACE(budget);
        pdfp::LazyProjection one(*doc, 1, budget, 0, 0);
        one.materialise_pages({3, 4, 5});
        EXPECT_EQ(one.resident_pages(), (std::vector<int32_t>{5}));
    }
}

TEST(LazyProjection, AdoptionMovesPagesToTheirNewPlaceWithoutProjectingThemAgain)
{
    auto doc = doc_of(4);
    pdfp::LazyProjection single(*doc, 1, 24, 0, 0);
    single.materialise_pages({0, 1, 2});
    pdfp::LazyProjection grid(*doc, 1, 24, 3, 2);
    // The projector of the new projection never runs for the adopted pages:
    // a content change it cannot see proves it.
    doc->rows[1].content.reset();
    doc->rows[1].page.replaceKey("/Contents", QPDFObjectHandle::newNull());
    grid.adopt(single);
    EXPECT_EQ(single.resident_count(), 0u);
    EXPECT_EQ(grid.resident_pages(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(full_pages(grid.svg()), (std::vector<int32_t>{0, 1, 2}));
    const size_t p1 = grid.svg().find("data-pdf-page=\"p1\"");
    ASSERT_NE(p1, std::string::npos);
    const size_t line = grid.svg().rfind('\n', p1) + 1;
    EXPECT_EQ(grid.svg().substr(line, grid.svg().find('\n', line) - line),
              "  <g class=\"vxm-pdf-page\" data-pdf-page=\"p1\" transform=\"translate(370, 90)\" "
              "data-pdf-pagem=\"1 0 0 -1 -0 100\">");
    EXPECT_NE(grid.svg().find("d=\"M 0 0 L 2 1\""), std::string::npos);
    // Adopting oneself does nothing.
    grid.adopt(grid);
    EXPECT_EQ(grid.resident_count(), 3u);
}

TEST(LazyProjection, ChangedPagesAreProjectedAgainAndVanishedPagesDropped)
{
    auto doc = doc_of(4);
    pdfp::LazyProjection before(*doc, 1, 24, 0, 0);
    before.materialise_pages({1, 2, 3});
    // Page 3 changes its content, page 2 is deleted.
    ASSERT_TRUE(pdfm::parse_page(*doc, 3));
    auto changed = std::make_shared<pdfc::ContentList>(pdfc::parse_bytes("0 0 m 77 1 l S", 14));
    doc->rows[3].content = changed;
    doc->rows[2].deleted = true;
    pdfp::LazyProjection after(*doc, 1, 24, 0, 0);
    after.adopt(before, {3});
    EXPECT_EQ(after.resident_pages(), (std::vector<int32_t>{1, 3}));
    EXPECT_NE(after.svg().find("d=\"M 0 0 L 77 1\""), std::string::npos);
    EXPECT_EQ(after.svg().find("data-pdf-page=\"p2\""), std::string::npos);
}

TEST(LazyProjection, ResidentTextIsBoundedBesideThePageBudget)
{
    // Five pages of about 14 MiB of projected text each (under the one-page
    // limit): past 64 MiB the least recent pages go, the most recent stays.
    std::string content;
    const std::string one = "0.25 0.5 0.75 rg 10.5 20.25 m 30 40 l 50.125 60 l 70 80 l h f\n";
    for (int i = 0; i < 56000; ++i)
        content += one;
    std::vector<projtest::Page> pages(5);
    for (auto& p : pages)
        p.content = content;
    auto doc = projtest::open_pages(pages);
    pdfp::LazyProjection lazy(*doc, 1, 24, 0, 0);
    lazy.materialise(0);
    const size_t page_bytes = lazy.resident_bytes();
    ASSERT_GT(page_bytes, 13u << 20);
    ASSERT_LT(page_bytes, pdfp::kMaxPageTextBytes);
    lazy.materialise_pages({1, 2, 3, 4});
    EXPECT_LE(lazy.resident_bytes(), pdfp::kMaxResidentTextBytes);
    EXPECT_EQ(lazy.resident_pages(), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST(LazyProjection, RefreshedPagesGiveTheTextOfANewProjection)
{
    auto doc = doc_of(4);
    pdfp::LazyProjection kept(*doc, 1, 24, 0, 0);
    kept.materialise_pages({1, 3});
    // Page 3 (resident) and page 2 (a placeholder) change their content.
    for (int32_t row : {2, 3}) {
        ASSERT_TRUE(pdfm::parse_page(*doc, row));
        doc->rows[size_t(row)].content =
            std::make_shared<pdfc::ContentList>(pdfc::parse_bytes("0 0 m 77 1 l S", 14));
    }
    ASSERT_TRUE(kept.refresh_pages({2, 3}, 24, 0, 0));
    pdfp::LazyProjection fresh(*doc, 1, 24, 0, 0);
    fresh.materialise_pages({1, 3});
    EXPECT_EQ(kept.svg(), fresh.svg());
    EXPECT_NE(kept.svg().find("d=\"M 0 0 L 77 1\""), std::string::npos);

    // Other settings, or pages that moved: nothing is done here.
    const std::string before = kept.svg();
    EXPECT_FALSE(kept.refresh_pages({3}, 12, 0, 0));
    EXPECT_FALSE(kept.refresh_pages({3}, 24, pdfp::kLayoutGrid, 0));
    doc->rows[2].deleted = true;
    EXPECT_FALSE(kept.refresh_pages({3}, 24, 0, 0));
    EXPECT_EQ(kept.svg(), before);
}

// A refresh only marks the changed resident pages: they are projected when
// the text is next asked for, from the document as it is then, so a run of
// steps between two asks projects each page once.
TEST(LazyProjection, RefreshedPagesAreProjectedWhenTheTextIsAskedFor)
{
    auto doc = doc_of(3);
    pdfp::LazyProjection kept(*doc, 1, 24, 0, 0);
    kept.materialise_pages({0, 2});
    const auto set_content = [&](const char* content) {
        ASSERT_TRUE(pdfm::parse_page(*doc, 2));
        const std::string bytes = content;
        doc->rows[2].content = std::make_shared<pdfc::ContentList>(pdfc::parse_bytes(bytes.data(), bytes.size()));
    };
    set_content("0 0 m 77 1 l S");
    ASSERT_TRUE(kept.refresh_pages({2}, 24, 0, 0));
    set_content("0 0 m 88 1 l S");
    ASSERT_TRUE(kept.refresh_pages({2}, 24, 0, 0));
    EXPECT_EQ(kept.stale_count(), 1u);
    pdfp::LazyProjection fresh(*doc, 1, 24, 0, 0);
    fresh.materialise_pages({0, 2});
    EXPECT_EQ(kept.svg(), fresh.svg());
    EXPECT_NE(kept.svg().find("d=\"M 0 0 L 88 1\""), std::string::npos);
    EXPECT_EQ(kept.stale_count(), 0u);
    EXPECT_EQ(kept.resident_bytes(), fresh.resident_bytes());

    // A marked page adopted by a new projection is projected there.
    set_content("0 0 m 99 1 l S");
    ASSERT_TRUE(kept.refresh_pages({2}, 24, 0, 0));
    pdfp::LazyProjection grid(*doc, 1, 24, pdfp::kLayoutGrid, 2);
    grid.adopt(kept);
    pdfp::LazyProjection fresh_grid(*doc, 1, 24, pdfp::kLayoutGrid, 2);
    fresh_grid.materialise_pages({0, 2});
    EXPECT_EQ(grid.svg(), fresh_grid.svg());
    EXPECT_EQ(grid.stale_count(), 0u);
}
