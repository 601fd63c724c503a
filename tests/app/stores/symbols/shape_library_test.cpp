// The shape library read from section files in a temporary resource
// folder: files that are not JSON, empty "data", empty paths, the framed
// "symbol" shape, key order and display names, the section choice stored
// and falling back, and the search over names and keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/stores/brushes/brushes_store.h"
#include "app/stores/symbols/symbols_store.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace {

// A section folder under the system's temporary directory. The fresh UUID keeps tests that run
// side by side out of each other's files. The destructor removes the folder even when a failed
// ASSERT leaves the test early.
struct LibraryFolder {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vxm-shapelib-" + vxmFreshUUID());
  LibraryFolder() { std::filesystem::create_directories(dir); }
  ~LibraryFolder() { std::filesystem::remove_all(dir); }
  // The stream is a temporary, so the file is flushed and closed when the statement ends, and a
  // load right after sees the whole text.
  void write(const std::string& id, const std::string& text) const { std::ofstream(dir / (id + ".json")) << text; }
};

// A 10 by 10 square around a 4 by 4 one: the inner area is 16/100 = 0.16 of the outer, so the
// outer square counts as a frame.
const std::string kFramed = "M0 0 L10 0 L10 10 L0 10 Z M3 3 L7 3 L7 7 L3 7 Z";

// True when some log entry contains the text. The loader's result shows only that a section is
// absent; the log tells why.
bool shape_library_logged(const std::string& needle) {
  return !tolvendi::ALog
              .retrieve_log_entries(std::nullopt,
                                    [&](const platform::LogEntry& e) {
                                      return e.message.find(needle) != std::string::npos;
                                    })
              .empty();
}

TEST(ShapeLibrary, SectionsLoadFromTheirFilesInTableOrder) {
  LibraryFolder f;
  f.write("arrow", nlohmann::json{{"data", {{"up", "M0 0 L1 1"}, {"arrow10", "M0 0 L2 2"}, {"arrow2", "M1 1 L3 3"},
                                             {"blank", ""}, {"framed", kFramed}}}}
                       .dump());
  f.write("symbol", nlohmann::json{{"data", {{"raph_framed_star", kFramed}}}, {"other", 1}}.dump());
  f.write("0basic", R"({"data": {}})");
  // Three ways to be unreadable: no JSON at all, a shape that is a number instead of path text,
  // and JSON without "data". Each leaves its section out and logs it.
  f.write("music", "not json");
  f.write("math", R"({"data": {"plus": 5}})");
  f.write("ui", R"({"nodata": {}})");
  const std::vector<VXMLibrarySection> sections = vxmLoadShapeLibrary(f.dir.string());
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].id, "arrow") << "0basic has no shapes";
  EXPECT_EQ(sections[0].name, "Arrows");
  std::vector<std::string> keys;
  for (const VXMLibrarySymbol& item : sections[0].items) keys.push_back(item.key);
  // Keys come out in plain character order: arrow10 precedes arrow2 because '1' sorts before '2'.
  EXPECT_EQ(keys, (std::vector<std::string>{"arrow10", "arrow2", "framed", "up"})) << "the empty path is skipped";
  EXPECT_EQ(sections[0].items[3].id, "arrow/up");
  EXPECT_EQ(sections[0].items[2].d, kFramed) << "only the symbol section drops frames";
  EXPECT_EQ(sections[1].items[0].d, "M3.00000,3.00000 L7 3 L7 7 L3 7 Z");
  EXPECT_EQ(sections[1].items[0].name, "Framed Star");
  EXPECT_EQ(sections[1].name, "Symbols");
  for (const char* id : {"music", "math", "ui"})
    EXPECT_TRUE(shape_library_logged(std::string("VXMSymbols: shapelib/") + id + ".json not readable at " +
                                     (f.dir / (std::string(id) + ".json")).string()))
        << id;
  EXPECT_TRUE(shape_library_logged("shapelib/weather.json not readable")) << "a missing file too";
  EXPECT_FALSE(shape_library_logged("shapelib/0basic.json")) << "an empty section is left out silently";
}

TEST(ShapeLibrary, DisplayNames) {
  // A leading lower-case raph_ is cut off, then underscores part the words and empty parts vanish,
  // so a__b gives A B. Only a word's first character is raised, which is why mIxed becomes MIxed.
  for (const auto& [key, name] : std::vector<std::pair<std::string, std::string>>{
           {"arrow_left", "Arrow Left"}, {"raph_home", "Home"}, {"3d_box", "3d Box"}, {"___", ""},
           {"Raph_x", "Raph X"}, {"mIxed_CASE", "MIxed CASE"}, {"a__b", "A B"}})
    EXPECT_EQ(libraryDisplayName(key), name) << key;
}

TEST(ShapeLibrary, TheSectionChoiceIsStoredAndTheSearchFilters) {
  LibraryFolder f;
  f.write("weather", nlohmann::json{{"data", {{"sun", "M0 0 L1 1"}, {"sunrise_x", "M0 0 L1 2"}, {"cloud", "M0 0 L2 1"}}}}
                         .dump());
  f.write("arrow", nlohmann::json{{"data", {{"sun_arrow", "M0 0 L1 1"}, {"up", "M0 0 L1 1"}}}}.dump());
  platform::UserDefaults defaults("");
  // No section has this id, so the constructor falls back to __all__ and also writes that to the
  // defaults.
  defaults.set_string(VXMSymbolsStore::kSectionKey, "gone");
  VXMSymbolsStore fallen(defaults, f.dir.string());
  EXPECT_EQ(fallen.section_id(), "__all__");
  EXPECT_EQ(defaults.string(VXMSymbolsStore::kSectionKey), std::optional<std::string>("__all__"));

  defaults.set_string(VXMSymbolsStore::kSectionKey, "weather");
  VXMSymbolsStore store(defaults, f.dir.string());
  EXPECT_EQ(store.section_id(), "weather");
  EXPECT_EQ(store.libraryCount(), 5u);
  // Trimming takes the outer spaces and the tab, and letter case is ignored. Of the sorted cloud,
  // sun and sunrise_x the last two match, which puts sunrise_x at index 1.
  store.setFilter("  SUN\t");
  std::vector<VXMLibrarySection> visible = store.visibleSections();
  ASSERT_EQ(visible.size(), 1u);
  ASSERT_EQ(visible[0].items.size(), 2u);
  EXPECT_EQ(visible[0].items[1].key, "sunrise_x");
  store.setSectionId("__all__");
  EXPECT_EQ(defaults.string(VXMSymbolsStore::kSectionKey), std::optional<std::string>("__all__"));
  // The filter outlives the change of section: sun still applies and now finds sun_arrow too.
  // Sections without a match are not returned.
  visible = store.visibleSections();
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0].id, "arrow") << "table order";
  store.setFilter("zzz");
  EXPECT_TRUE(store.visibleSections().empty());
  EXPECT_EQ(store.libraryCount(), 5u);
  store.setFilter("sun\n");
  EXPECT_TRUE(store.visibleSections().empty()) << "line breaks are not trimmed";
}

TEST(ShapeLibrary, ThumbnailsAreCachedAndUndrawableOnesAskedAgain) {
  platform::UserDefaults defaults("");
  VXMSymbolsStore store(defaults, "");
  const VXMLibrarySymbol star{"s/star", "star", "Star", "M50 0 L100 100 L0 100 Z"};
  EXPECT_EQ(vxmLibraryShapeMarkup(star),
            R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M50 0 L100 100 L0 100 Z" fill="black"/></svg>)");
  VXMThumbRef a = store.libraryThumbnail(star);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->anyInk());
  EXPECT_EQ(store.libraryThumbnail(star), a);
  const VXMLibrarySymbol broken{"s/x", "x", "X", "nothing here"};
  EXPECT_FALSE(store.libraryThumbnail(broken));
  EXPECT_FALSE(store.libraryThumbnail(broken));
}

}  // namespace

namespace {

// The application's own twelve section files.
TEST(ShapeLibrary, TheShippedSectionsAllLoadAndTheirFramesGo) {
  const std::string folder = std::string(VXM_FIXTURES_DIR) + "/../../resources/plimbard/shapelib";
  const std::vector<VXMLibrarySection> sections = vxmLoadShapeLibrary(folder);
  // A section that fails to load is absent from the result, so equal sizes mean that all loaded.
  // The ASSERT also keeps the index below within both lists.
  ASSERT_EQ(sections.size(), vxmLibrarySectionTable().size());
  for (size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].id, vxmLibrarySectionTable()[i].first);
    EXPECT_GE(sections[i].items.size(), 3u) << sections[i].id;
  }
  platform::UserDefaults defaults("");
  VXMSymbolsStore store(defaults, folder);
  for (const VXMLibrarySection& s : store.sections())
    for (const VXMLibrarySymbol& item : s.items) {
      EXPECT_TRUE(store.libraryThumbnail(item)) << item.id;
      // Dropping a frame rewrites the next move with five decimals, as in M3.00000,3.00000, so a
      // path that still begins with M0 0 has kept its frame.
      if (item.key.rfind("framed_", 0) == 0) {
        EXPECT_EQ(item.d.rfind("M0 0", 0), std::string::npos) << item.id;
      }
    }
}

}  // namespace
