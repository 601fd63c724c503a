// Predefined CMaps and collection maps read from a resource folder: the maps
// a CMap uses lie under its own ranges, names never reach outside the
// folder, and what is missing gives null.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/fonts/predefined_cmaps.h"
#include "pdf/render/fonts.h"
#include "pdf/text/to_unicode.h"

namespace {

// A resource folder of its own, removed at the end.
struct ResourceFolder {
    std::filesystem::path root;

    ResourceFolder()
    {
        char name[] = "/tmp/vxm_cmaps_XXXXXX";
        root = mkdtemp(name);
        std::filesystem::create_directories(root / "Adobe-Japan1");
    }
    ~ResourceFolder() { std::filesystem::remove_all(root); }

    void put(const std::string& relative, const std::string& text) const
    {
        std::ofstream(root / relative, std::ios::binary) << text;
    }
};

TEST(PredefinedCMaps, UsedMapsLieUnderTheMapsOwnRanges)
{
    ResourceFolder dir;
    dir.put("Adobe-Japan1/Test-H",
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
            "2 begincidrange <20> <7e> 231 <8140> <817e> 633 endcidrange\nendcmap\n");
    // The vertical forms replace two codes inside the horizontal map's range.
    dir.put("Adobe-Japan1/Test-V",
            "/Test-H usecmap\n/WMode 1 def\n1 begincidrange <8141> <8142> 7887 endcidrange\n");
    const auto v = pdff::predefined_cmap("Test-V", dir.root.string());
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->vertical);
    EXPECT_EQ(v->cid_of(0x8140), 633u);
    EXPECT_EQ(v->cid_of(0x8141), 7887u);
    EXPECT_EQ(v->cid_of(0x8142), 7888u);
    EXPECT_EQ(v->cid_of(0x8143), 636u);  // past the replaced codes, the used map again
    EXPECT_EQ(v->cid_of(0x817e), 633u + 0x3e);
    EXPECT_EQ(v->cid_of(0x41), 231u + 0x21);
    // The used map's codespace: one-byte and two-byte codes.
    const uint8_t bytes[] = {0x41, 0x81, 0x41};
    uint32_t code = 0;
    EXPECT_EQ(v->next_code(bytes, 0, 3, &code), 1);
    EXPECT_EQ(code, 0x41u);
    EXPECT_EQ(v->next_code(bytes, 1, 3, &code), 2);
    EXPECT_EQ(code, 0x8141u);

    const auto h = pdff::predefined_cmap("Test-H", dir.root.string());
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->vertical);
    EXPECT_EQ(h->cid_of(0x8141), 634u);
}

TEST(PredefinedCMaps, NamesStayInsideTheFolder)
{
    ResourceFolder dir;
    dir.put("Outside-H", "1 begincidrange <00> <ff> 1 endcidrange\n");
    dir.put("Adobe-Japan1/Loop-H", "/Loop-H usecmap\n1 begincidrange <00> <ff> 5 endcidrange\n");
    const std::string root = dir.root.string();
    for (const char* name : {"../Outside-H", "Adobe-Japan1/../../Outside-H", "Outside-H", "", "-H", "Missing-H",
                             "/etc/passwd"})
        EXPECT_FALSE(pdff::predefined_cmap(name, root)) << name;
    // A map that uses itself is read to the depth limit, not for ever.
    const auto loop = pdff::predefined_cmap("Loop-H", root);
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->cid_of(0x10), 5u + 0x10);
}

TEST(PredefinedCMaps, CollectionToUnicode)
{
    ResourceFolder dir;
    dir.put("Adobe-Japan1/Adobe-Japan1-UCS2",
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
            "2 beginbfchar <0000> <fffd> <0cd4> <65e5> endbfchar\n"
            "1 beginbfrange <0001> <0003> <0020> endbfrange\n");
    const std::string root = dir.root.string();
    const auto map = pdff::collection_to_unicode("Japan1", root);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->lookup(0x0cd4).second, "\xE6\x97\xA5");
    EXPECT_EQ(map->lookup(3).second, "\"");
    EXPECT_FALSE(map->lookup(4).first);
    // Collections without a map here, and orderings that are no collection.
    for (const char* ordering : {"GB1", "Identity", "", "../Adobe-Japan1"})
        EXPECT_FALSE(pdff::collection_to_unicode(ordering, root)) << ordering;
}

}  // namespace
