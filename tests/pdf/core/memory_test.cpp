#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core_test_util.h"

using coretest::open_ok;
using pdfm::Doc;

namespace {

std::string hex(const std::string& s)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Page 3 has /Contents `contents`; objects 4 and 5 are streams and 6 a
// number, for the /Contents variants.
std::string contents_pdf(const std::string& contents, const std::string& second_stream_obj)
{
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]" +
            (contents.empty() ? std::string() : " /Contents " + contents) + " >>",
        pdftest::stream_obj("", "q 1 0 0 RG 0 0 m Q"),
        second_stream_obj,
        "12",
    });
}

} // namespace

TEST(ParsePage, ContentsShapesAndRefusals)
{
    std::string second = pdftest::stream_obj("", "5 5 m 6 6 l S");
    struct Case {
        std::string contents;
        bool ok;
        std::string text; // joined content or the error
    };
    const Case cases[] = {
        {"4 0 R", true, "q 1 0 0 RG 0 0 m Q"},
        {"[4 0 R 5 0 R]", true, "q 1 0 0 RG 0 0 m Q\n5 5 m 6 6 l S"},
        {"[]", true, ""},
        {"", true, ""},
        {"[4 0 R 6 0 R]", false, "non-stream entry in /Contents array"},
        {"6 0 R", false, "/Contents is neither stream nor array"},
        {"(text)", false, "/Contents is neither stream nor array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        Doc d;
        open_ok(d, contents_pdf(c.contents, second));
        std::string err;
        EXPECT_EQ(pdfm::parse_page(d, 0, err), c.ok);
        if (c.ok) {
            ASSERT_TRUE(d.rows[0].parsed());
            EXPECT_EQ(pdfc::join_spans(*d.rows[0].content), c.text);
        } else {
            EXPECT_EQ(err, c.text);
            EXPECT_FALSE(d.rows[0].parsed());
        }
    }

    Doc closed;
    std::string err;
    EXPECT_FALSE(pdfm::parse_page(closed, 0, err));
    EXPECT_EQ(err, "parse_page: document is not open");
    Doc d;
    open_ok(d, contents_pdf("4 0 R", second));
    EXPECT_FALSE(pdfm::parse_page(d, 1, err));
    EXPECT_EQ(err, "parse_page: no such page");
    EXPECT_FALSE(pdfm::parse_page(d, -1, &err));
    EXPECT_EQ(err, "parse_page: no such page");
    EXPECT_FALSE(pdfm::parse_page(d, 7)); // no error text wanted

    // Parsed once: the second call finds the cached list.
    ASSERT_TRUE(pdfm::parse_page(d, 0, err));
    auto first = d.rows[0].content;
    ASSERT_TRUE(pdfm::parse_page(d, 0, err));
    EXPECT_EQ(d.rows[0].content, first);
}

TEST(ParsePage, DamagedStreamGivesASkipRange)
{
    // The second stream's hex data breaks off with a bad character: it
    // decodes to "0 0 m foo 1 1 l" and reports damage.
    std::string bad_hex = hex("0 0 m foo 1 1 l\n") + "XX>";
    Doc d;
    open_ok(d, contents_pdf("[4 0 R 5 0 R]",
                            pdftest::stream_obj("/Filter /ASCIIHexDecode", bad_hex)));
    std::string err;
    ASSERT_TRUE(pdfm::parse_page(d, 0, err)) << err;
    const pdfc::ContentList& list = *d.rows[0].content;
    ASSERT_EQ(list.ops.size(), 7u);
    EXPECT_EQ(list.ops[5].code, pdfc::op::unknown);
    ASSERT_EQ(list.damaged.size(), 1u);
    EXPECT_EQ(list.damaged[0].first, 5);
    EXPECT_EQ(list.damaged[0].end, 7);

    // Content that breaks off inside the damaged stream still gives the
    // page; the same break in a clean stream refuses it.
    std::string cut_hex = hex("0 0 m foo (never closed") + "XX>";
    Doc cut;
    open_ok(cut, contents_pdf("[4 0 R 5 0 R]",
                              pdftest::stream_obj("/Filter /ASCIIHexDecode", cut_hex)));
    ASSERT_TRUE(pdfm::parse_page(cut, 0, err)) << err;
    EXPECT_EQ(cut.rows[0].content->ops.size(), 6u);
    EXPECT_EQ(cut.rows[0].content->trailing, "(never closed");
    EXPECT_EQ(pdfc::join_spans(*cut.rows[0].content),
              "q 1 0 0 RG 0 0 m Q\n0 0 m foo (never closed");
    Doc unclosed;
    open_ok(unclosed, contents_pdf("[4 0 R 5 0 R]", pdftest::stream_obj("", "0 0 m (never")));
    EXPECT_FALSE(pdfm::parse_page(unclosed, 0, err));
    EXPECT_NE(err.find("unterminated"), std::string::npos) << err;

    // The same unknown operator in a clean stream is no damage.
    Doc clean;
    open_ok(clean, contents_pdf("[4 0 R 5 0 R]", pdftest::stream_obj("", "0 0 m foo 1 1 l\n")));
    ASSERT_TRUE(pdfm::parse_page(clean, 0, err)) << err;
    EXPECT_TRUE(clean.rows[0].content->damaged.empty());
}

TEST(ParsePage, DecodedSizeIsBounded)
{
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += "0 0 m 1 1 l S\n";
    Doc d;
    d.limits.max_decoded_stream = 1000;
    open_ok(d, contents_pdf("4 0 R", pdftest::stream_obj("", "")));
    // Replace the content with the big stream through qpdf.
    d.rows[0].page.replaceKey("/Contents", d.qpdf->newStream(big));
    // A page cut short at the bound would be written back over the real
    // content by the next edit: it is refused instead.
    std::string err;
    EXPECT_FALSE(pdfm::parse_page(d, 0, err));
    EXPECT_EQ(err, "parse_page: the page content decodes to more than 1000 bytes");
    EXPECT_FALSE(d.rows[0].parsed());
    QPDFObjectHandle s = d.rows[0].page.getKey("/Contents");
    EXPECT_THROW(Doc::cached_resource(d, s, qpdf_dl_generalized), std::length_error);
    // Within the bound the same page parses whole.
    d.limits.max_decoded_stream = big.size();
    ASSERT_TRUE(pdfm::parse_page(d, 0, err)) << err;
    EXPECT_EQ(pdfc::join_spans(*d.rows[0].content), big);

    // A content stream whose filter cannot be applied gives no page either.
    Doc odd;
    open_ok(odd, contents_pdf("[4 0 R 5 0 R]", pdftest::stream_obj("/Filter /NoSuchFilter", "0 0 m")));
    EXPECT_FALSE(pdfm::parse_page(odd, 0, err));
    EXPECT_EQ(err.rfind("parse_page: a content stream cannot be decoded: ", 0), 0u) << err;
    EXPECT_FALSE(odd.rows[0].parsed());
}

TEST(Memory, TrimParsedPagesDropsLeastRecentlyUsed)
{
    Doc d;
    open_ok(d, pdftest::make_pdf(coretest::pages(6)));
    std::string err;
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(pdfm::parse_page(d, i, err));
    EXPECT_EQ(Doc::parsed_page_count(d), 6);
    uint64_t one = pdfc::estimate_size(*d.rows[0].content);
    ASSERT_GT(one, 0u);
    // Touch page 0 again: it becomes the most recent.
    ASSERT_TRUE(pdfm::parse_page(d, 0, err));
    d.rows[2].pinned = true;

    // Room for about two pages, at least one kept.
    pdfm::TrimStats st = Doc::trim_parsed_pages(d, one * 2 + one / 2, 1);
    // Kept: 0 (most recent), 5 (fits), 2 (pinned). Dropped: 4, 3, 1.
    EXPECT_TRUE(d.rows[0].parsed());
    EXPECT_TRUE(d.rows[5].parsed());
    EXPECT_TRUE(d.rows[2].parsed());
    EXPECT_FALSE(d.rows[4].parsed());
    EXPECT_FALSE(d.rows[3].parsed());
    EXPECT_FALSE(d.rows[1].parsed());
    EXPECT_EQ(st.pages_dropped, 3);
    EXPECT_GE(st.bytes_freed, 3 * one - 3 * one / 10);
    EXPECT_EQ(st.pages_kept, 3);
    EXPECT_EQ(Doc::parsed_page_count(d), 3);

    // The minimum number of recent pages is kept whatever the budget; an
    // edited page is never dropped (its parsed content is the only copy).
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(pdfm::parse_page(d, i, err));
    d.rows[2].pinned = false;
    d.rows[0].content_edited = true;
    st = Doc::trim_parsed_pages(d, 0, 2);
    EXPECT_TRUE(d.rows[5].parsed());
    EXPECT_TRUE(d.rows[4].parsed());
    EXPECT_TRUE(d.rows[0].parsed());
    EXPECT_EQ(Doc::parsed_page_count(d), 3);
    // Dropped pages parse again on demand.
    EXPECT_TRUE(pdfm::parse_page(d, 1, err));
}

TEST(Memory, TrimStopsAtTheFirstPageOverTheBudget)
{
    // Pages of unequal sizes: once a more recently used page no longer fits,
    // every older page goes too, even one small enough to fit on its own.
    Doc d;
    open_ok(d, pdftest::make_pdf(coretest::pages(4)));
    auto content = [](size_t ops) {
        std::string text;
        for (size_t i = 0; i < ops; ++i)
            text += "0 0 m\n";
        return std::make_shared<pdfc::ContentList>(pdfc::parse_bytes(text.data(), text.size()));
    };
    const size_t sizes[] = {10, 400, 10, 10}; // rows in use order, most recent last
    for (int r : {3, 2, 1, 0}) {
        d.rows[r].content = content(sizes[r]);
        d.rows[r].last_used = d.next_use_stamp();
    }
    // Most recent first: 0 (small), 1 (large), 2 (small), 3 (small).
    uint64_t small = pdfc::estimate_size(*d.rows[0].content);
    uint64_t large = pdfc::estimate_size(*d.rows[1].content);
    ASSERT_GT(large, 3 * small);
    pdfm::TrimStats st = Doc::trim_parsed_pages(d, 3 * small, 0);
    EXPECT_TRUE(d.rows[0].parsed());
    EXPECT_FALSE(d.rows[1].parsed());
    EXPECT_FALSE(d.rows[2].parsed());
    EXPECT_FALSE(d.rows[3].parsed());
    EXPECT_EQ(st.pages_dropped, 3);
    EXPECT_EQ(st.pages_kept, 1);
    EXPECT_EQ(st.bytes_kept, small);
    EXPECT_EQ(st.bytes_freed, large + 2 * small);
}

TEST(Memory, CachedResourceIsAnLruByObjectAndLevel)
{
    Doc d;
    open_ok(d, pdftest::make_pdf(coretest::pages(3)));
    QPDFObjectHandle s5 = d.qpdf->getObject(5, 0);
    QPDFObjectHandle s7 = d.qpdf->getObject(7, 0);
    bool hit = true;
    auto a = Doc::cached_resource(d, s5, qpdf_dl_generalized, &hit);
    EXPECT_FALSE(hit);
    auto b = Doc::cached_resource(d, s5, qpdf_dl_generalized, &hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->getBuffer()), 6), "q 1 0 ");
    // Another level is another entry.
    Doc::cached_resource(d, s5, qpdf_dl_none, &hit);
    EXPECT_FALSE(hit);
    EXPECT_EQ(d.resource_cache_bytes(), 2 * a->getSize());

    // A budget of one entry evicts the least recently used.
    Doc::clear_resource_cache(d);
    EXPECT_EQ(d.resource_cache_bytes(), 0u);
    d.resource_cache_budget = a->getSize();
    Doc::cached_resource(d, s5, qpdf_dl_generalized, &hit);
    Doc::cached_resource(d, s7, qpdf_dl_generalized, &hit);
    Doc::cached_resource(d, s5, qpdf_dl_generalized, &hit);
    EXPECT_FALSE(hit);

    // Disabled: always decoded directly.
    d.resource_cache_enabled = false;
    Doc::clear_resource_cache(d);
    Doc::cached_resource(d, s5, qpdf_dl_generalized, &hit);
    Doc::cached_resource(d, s5, qpdf_dl_generalized, &hit);
    EXPECT_FALSE(hit);
    EXPECT_EQ(d.resource_cache_bytes(), 0u);

    // Streams of another document are decoded but not cached; non-streams
    // and undecodable streams throw.
    d.resource_cache_enabled = true;
    Doc other;
    open_ok(other, pdftest::make_pdf(coretest::pages(1)));
    Doc::cached_resource(d, other.qpdf->getObject(5, 0), qpdf_dl_generalized, &hit);
    Doc::cached_resource(d, other.qpdf->getObject(5, 0), qpdf_dl_generalized, &hit);
    EXPECT_FALSE(hit);
    EXPECT_THROW(Doc::cached_resource(d, d.qpdf->getObject(3, 0), qpdf_dl_generalized),
                 std::invalid_argument);
    QPDFObjectHandle bad = d.qpdf->newStream(std::string("not flate"));
    bad.replaceDict(QPDFObjectHandle::parse("<< /Filter /FlateDecode >>"));
    EXPECT_ANY_THROW(Doc::cached_resource(d, bad, qpdf_dl_generalized));
}

TEST(Memory, InkSpaceArraysFollowTheObjectCount)
{
    Doc d;
    open_ok(d, pdftest::raw_pdf({
                   "<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << /A 4 0 R /B 5 0 R "
                   "/C [/Separation /Direct /DeviceGray 6 0 R] >> >> >>",
                   "[/Separation /Gold /DeviceCMYK 6 0 R]",
                   "[/DeviceN [/A /B] /DeviceCMYK]", // three items: not a colour-space array
                   "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
                   "[/DeviceN [/Cyan /Spot] /DeviceCMYK 6 0 R]",
               }));
    const auto& arrays = Doc::ink_space_arrays(d);
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_EQ(arrays[0].getObjGen(), QPDFObjGen(4, 0));
    EXPECT_EQ(arrays[1].getObjGen(), QPDFObjGen(7, 0));
    EXPECT_EQ(&pdfm::document_colorspace_arrays(d), &arrays);

    d.qpdf->makeIndirectObject(
        QPDFObjectHandle::parse("[/Separation /New /DeviceRGB << /FunctionType 2 >>]"));
    EXPECT_EQ(Doc::ink_space_arrays(d).size(), 3u);

    Doc closed;
    EXPECT_TRUE(Doc::ink_space_arrays(closed).empty());
}

namespace {

// A cache of entries of given sizes, stamped from the budget it draws from.
struct FakeCache final : pdfm::BudgetedCache {
    std::vector<std::pair<uint64_t, uint64_t>> entries; // (stamp, bytes), oldest first
    uint64_t fixed = 0;                                 // bytes it never gives up
    ~FakeCache() override { detach(); }
    void add(uint64_t bytes) { entries.push_back({next_use(), bytes}); }
    void store(uint64_t bytes)
    {
        add(bytes);
        settle_budget();
    }
    uint64_t held_bytes() const override
    {
        uint64_t n = fixed;
        for (const auto& e : entries)
            n += e.second;
        return n;
    }
    bool oldest_use(uint64_t* stamp) const override
    {
        if (entries.empty())
            return false;
        *stamp = entries.front().first;
        return true;
    }
    uint64_t drop_oldest() override
    {
        const uint64_t n = entries.front().second;
        entries.erase(entries.begin());
        return n;
    }
};

} // namespace

TEST(Memory, BudgetDropsLeastRecentlyUsedAcrossCaches)
{
    auto budget = std::make_shared<pdfm::MemoryBudget>(100);
    FakeCache a, b;
    a.attach(budget);
    b.attach(budget);
    a.add(30); // stamps 1..4 alternate between the caches
    b.add(30);
    a.add(30);
    b.add(5);
    EXPECT_EQ(budget->bytes_in_use(), 95u);
    // 50 more: a's first entry (the oldest) goes, then b's first; a's
    // second, older than b's last two, stays as the budget is met.
    b.store(50);
    EXPECT_EQ(budget->bytes_in_use(), 85u);
    ASSERT_EQ(a.entries.size(), 1u);
    EXPECT_EQ(a.entries[0].second, 30u);
    ASSERT_EQ(b.entries.size(), 2u);
    EXPECT_EQ(b.entries[0].second, 5u);

    // What may not go stays, and the settle ends with nothing left to give.
    a.fixed = 150;
    EXPECT_EQ(budget->settle(), 85u);
    EXPECT_TRUE(a.entries.empty());
    EXPECT_TRUE(b.entries.empty());
    EXPECT_EQ(budget->bytes_in_use(), 150u);

    // A detached cache no longer counts.
    b.add(10);
    b.detach();
    EXPECT_EQ(budget->bytes_in_use(), 150u);
    EXPECT_EQ(budget->cache_count(), 1u);
}

TEST(Memory, ParsedPagesGiveWayToTheDocumentBudgetWhilePaging)
{
    Doc d;
    open_ok(d, pdftest::make_pdf(coretest::pages(10)));
    d.memory_budget->set_limit(0);
    std::string err;
    ASSERT_TRUE(pdfm::parse_page(d, 0, err));
    d.rows[0].pinned = true;
    for (int i = 1; i < 10; ++i) {
        ASSERT_TRUE(pdfm::parse_page(d, i, err));
        // Only the most recently read pages (and the pinned one) stay.
        EXPECT_LE(Doc::parsed_page_count(d), Doc::kBudgetPagesKept + 1);
    }
    EXPECT_TRUE(d.rows[0].parsed());
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(d.rows[i].parsed(), i >= 10 - Doc::kBudgetPagesKept) << i;
    EXPECT_EQ(d.parsed_page_bytes(), [&] {
        uint64_t n = 0;
        for (const pdfm::PageRow& r : d.rows)
            n += r.content ? pdfc::estimate_size(*r.content) : 0;
        return n;
    }());
    // A dropped page reads again on demand.
    EXPECT_TRUE(pdfm::parse_page(d, 1, err));
    EXPECT_TRUE(d.rows[1].parsed());
}
