// The page and object link registries and the small shared functions.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "gfx/image.h"
#include "pdf/colour/color_spec.h"
#include "pdf/edit/segment.h"
#include "pdf/project/links.h"

namespace {

// The width serves as a marker: a test reads it back to tell which call produced the image. The
// pixel vector must hold exactly w entries for the single row.
gfx::ImageRef image_of(int w) { return gfx::Image::MakeRaster(w, 1, std::vector<uint32_t>(size_t(w), 0xFF000000)); }

}  // namespace

// Runs first in its process (each test case runs in a process of its own).
TEST(Links, TheFirstTokensAreOneAndAreNeverReused)
{
    // Pages and objects count their tokens separately, so both first ones are 1. That holds only
    // while nothing in the process has registered earlier.
    const int page = pdfp::register_page_source([](int32_t, double) { return image_of(1); });
    const int object = pdfp::register_object_source([](const std::string&, double) { return image_of(1); });
    EXPECT_EQ(page, 1);
    EXPECT_EQ(object, 1);
    pdfp::unregister_page_source(page);
    pdfp::unregister_object_source(object);
    // The freed token 1 is not handed out again, so an old link cannot reach a newer source. An
    // empty source still uses up a token.
    EXPECT_EQ(pdfp::register_page_source(nullptr), 2);
    EXPECT_EQ(pdfp::register_object_source(nullptr), 2);
    pdfp::unregister_page_source(12345);  // unknown: ignored
}

TEST(Links, PageLinksResolveThroughTheirToken)
{
    std::vector<std::pair<int32_t, double>> asked;
    // The source refers to the local vector and must therefore be unregistered before the test
    // ends. It answers with width page + 1, so page 4 is recognised by width 5.
    const int token = pdfp::register_page_source([&](int32_t page, double scale) {
        asked.emplace_back(page, scale);
        return image_of(page + 1);
    });
    const std::string base = "pdfpage://" + std::to_string(token);
    gfx::ImageRef img = pdfp::resolve_page_url(base + "/4", 2.5);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 5);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::pair<int32_t, double>{4, 2.5}));
    EXPECT_EQ(pdfp::page_url(token, 4), base + "/4");
    // In turn: no page number, a single slash after the scheme, token 0, a token nobody
    // registered, and empty text. Each gives a null image instead of an exception.
    for (const std::string& bad : {base, std::string("pdfpage:/") + std::to_string(token) + "/0",
                                   std::string("pdfpage://0/5"), std::string("pdfpage://999/0"), std::string("")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(pdfp::resolve_page_url(bad, 1));
    }
    // Only the form of the start counts here: this text has no number for a token and still
    // passes. A true answer does not promise that the link resolves.
    EXPECT_TRUE(pdfp::is_page_url("pdfpage://x"));
    EXPECT_FALSE(pdfp::is_page_url("pdfobj://1/p0/1"));
    pdfp::unregister_page_source(token);
    // The same link resolved above, so the null image comes from the missing source and not from
    // the text.
    EXPECT_FALSE(pdfp::resolve_page_url(base + "/4", 1));
}

TEST(Links, ObjectLinksNeedAKey)
{
    std::vector<std::string> keys;
    const int token = pdfp::register_object_source([&](const std::string& key, double) {
        keys.push_back(key);
        return image_of(3);
    });
    const std::string t = std::to_string(token);
    // The key is everything after the slash that follows the token. Further slashes belong to it,
    // so "p2/f31_0/4" arrives whole.
    EXPECT_TRUE(pdfp::resolve_object_url("pdfobj://" + t + "/p0/3", 1));
    EXPECT_TRUE(pdfp::resolve_object_url("pdfobj://" + t + "/p2/f31_0/4", 1));
    EXPECT_EQ(keys, (std::vector<std::string>{"p0/3", "p2/f31_0/4"}));
    // The last entry carries a registered token but the page scheme: the two kinds of link do not
    // stand in for each other.
    for (const std::string& bad : {"pdfobj://" + t + "/", "pdfobj://" + t, std::string("pdfobj://0/p0/1"),
                                   std::string("pdfobj:/1/p0/1"), "pdfpage://" + t + "/0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(pdfp::resolve_object_url(bad, 1));
    }
    // Building a link only joins the parts; token 7 need not be registered.
    EXPECT_EQ(pdfp::object_url(7, "p0/3"), "pdfobj://7/p0/3");
    pdfp::unregister_object_source(token);
    EXPECT_FALSE(pdfp::resolve_object_url("pdfobj://" + t + "/p0/3", 1));
}

TEST(Links, SourcesRunOutsideTheRegistryLock)
{
    // A source that registers another source (taking the registry's mutex)
    // would deadlock if it ran under it.
    int inner = 0;
    const int token = pdfp::register_object_source([&](const std::string&, double) {
        inner = pdfp::register_object_source(nullptr);
        return image_of(1);
    });
    EXPECT_TRUE(pdfp::resolve_object_url("pdfobj://" + std::to_string(token) + "/p0/0", 1));
    // inner starts at 0 and tokens at 1, so a larger value shows that the source ran and that its
    // own registration went through.
    EXPECT_GT(inner, token);
    pdfp::unregister_object_source(inner);
    pdfp::unregister_object_source(token);
}

TEST(Links, ResolvingWhileRegisteringOnOtherThreads)
{
    // Both are shared between threads without a lock, so they have to be atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> resolved{0};
    const int token = pdfp::register_object_source([](const std::string&, double) { return image_of(2); });
    std::vector<std::thread> threads;
    // The workers hold references to stop, resolved and token, so they must be joined before these
    // locals go away.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            while (!stop)
                resolved += pdfp::resolve_object_url("pdfobj://" + std::to_string(token) + "/p0/0", 1) != nullptr;
        });
    // At least 2000 rounds of registering and unregistering run against the workers. If these
    // finish before any worker has resolved a link, the loop goes on until one has; the upper
    // bound lets a broken registry fail the test instead of hanging it.
    for (int i = 0; i < 2000 || (resolved == 0 && i < 20000000); ++i)
        pdfp::unregister_object_source(pdfp::register_object_source([](const std::string&, double) { return nullptr; }));
    // Has to come before the joins, as the workers leave their loop only on this flag.
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_GT(resolved.load(), 0);
}

TEST(Links, SharedFunctions)
{
    // The larger of the two axis scales counts, and the offset of 10 has no influence. A pure
    // rotation keeps lengths, so it must give 1 up to rounding.
    EXPECT_DOUBLE_EQ(pdfp::matrix_max_scale({2, 0, 0, 3, 10, 10}), 3);
    for (double angle : {0.3, 1.0, 2.5}) {
        SCOPED_TRACE(angle);
        EXPECT_NEAR(pdfp::matrix_max_scale({std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 5, 5}),
                    1, 1e-12);
    }
    // A collapsed matrix gives 0, not NaN.
    EXPECT_EQ(pdfp::matrix_max_scale({0, 0, 0, 0, 0, 0}), 0);
    // Numbers without a name get a fixed text, so these functions can be given unchecked values.
    EXPECT_STREQ(pdfi::cs_space_name(static_cast<pdfc::CsSpace>(11)), "Unknown");
    EXPECT_STREQ(pdfi::cs_space_name(pdfc::CsSpace::Separation), "Separation");
    EXPECT_STREQ(pdfc::cobj_kind_name(9), "?");
    EXPECT_STREQ(pdfc::cobj_kind_name(pdfc::kind::FormRef), "FormRef");

    using namespace pdfc::op;
    // Only s, b and b* report closing. Filling with f treats open subpaths as closed, yet f is
    // listed as not closing because no closing segment is added for a stroke. The operators n, W
    // and m paint nothing and answer false throughout.
    struct Case {
        int32_t code;
        bool fills, strokes, closes, even_odd;
    } cases[] = {{S, false, true, false, false},  {s, false, true, true, false},   {f, true, false, false, false},
                 {F, true, false, false, false},  {f_star, true, false, false, true}, {B, true, true, false, false},
                 {B_star, true, true, false, true}, {b, true, true, true, false},   {b_star, true, true, true, true},
                 {n, false, false, false, false}, {W, false, false, false, false}, {m, false, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(pdfc::op_name(c.code));
        EXPECT_EQ(pdfp::paint_op_fills(c.code), c.fills);
        EXPECT_EQ(pdfp::paint_op_strokes(c.code), c.strokes);
        EXPECT_EQ(pdfp::paint_op_closes(c.code), c.closes);
        EXPECT_EQ(pdfp::paint_op_even_odd(c.code), c.even_odd);
    }
    pdfc::Segmentation seg;
    // The middle object keeps its default kind; the counts of 2 and 0 show that it is taken for
    // neither Path nor Text.
    seg.objects.resize(3);
    seg.objects[0].kind = pdfc::kind::Path;
    seg.objects[2].kind = pdfc::kind::Path;
    EXPECT_EQ(pdfp::count_objects_of_kind(seg, pdfc::kind::Path), 2);
    EXPECT_EQ(pdfp::count_objects_of_kind(seg, pdfc::kind::Text), 0);
}
