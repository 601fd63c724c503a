// The font family list without its widget: splitting the entries, the
// search and category filters (the categories on the corpus's fonts), the
// keyboard through both sections, the highlight kept or moved by a filter,
// and the row samples.
#include <gtest/gtest.h>

#include "app/controller/font_families.h"
#include "palettes/text/font_family_entries.h"
#include "palettes/text/font_family_list_model.h"
#include "platform/qt/user_defaults.h"
#include "text_palette_test_util.h"

namespace {

using vxm::palettes::VXMFontFamilyCategory;
using vxm::palettes::VXMFontFamilyListModel;
namespace vp = vxm::palettes;

// The shape the splitter expects: the header marker, the recents, the separator marker, then the
// full list. Noto Serif and Roboto Flex stand in both parts on purpose, so the tests can tell a
// recent row from its twin in the full list.
const std::vector<std::string> kFamilyListEntries = {
    std::string(vp::kFamilyMixedMarker), std::string(vp::kRecentHeaderMarker), "Noto Serif", "Roboto Flex",
    std::string(vp::kRecentSeparatorMarker), "Noto Color Emoji COLR", "Noto Sans", "Noto Serif", "Roboto Flex",
    "Yellowtail"};

// The model is declared last because members are built in order, and it is handed the defaults and
// callbacks that write to the two lists. Those callbacks hold this rig's address, so a rig must
// not be copied or moved.
struct FamilyListRig {
  platform::UserDefaults defaults{""};
  std::vector<std::string> hovered, chosen;
  VXMFontFamilyListModel model;
  explicit FamilyListRig(std::vector<std::string> entries = kFamilyListEntries, std::string selection = "Noto Sans")
      : model(std::move(entries), std::move(selection), port(), defaults) {}
  // Runs while the rig is still being built, before the model exists, so it must not touch the
  // model. The three family questions are the real catalogue functions, which makes category
  // results depend on the fonts present; hover and choose merely record.
  VXMFontFamilyListModel::Port port() {
    VXMFontFamilyListModel::Port p;
    p.hasMultipleFaces = familyHasMultipleFaces;
    p.isVariable = isVariableFontFamily;
    p.hasColorGlyphs = familyHasColorGlyphs;
    p.hover = [this](const std::string& f) { hovered.push_back(f); };
    p.choose = [this](const std::string& f) { chosen.push_back(f); };
    return p;
  }
  // Row ids carry the section, "r:" for recents and "a:" for the full list, so a family shown
  // twice still has two distinct ids.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < model.rowCount(); ++i) out.push_back(model.row(i).id());
    return out;
  }
};

TEST(FontFamilyList, SplitsRecentsFromTheFullList) {
  const VXMFontFamilyListModel::Split split = VXMFontFamilyListModel::splitFamilies(kFamilyListEntries);
  EXPECT_EQ(split.recents, (std::vector<std::string>{"Noto Serif", "Roboto Flex"}));
  // Five entries follow the separator. The mixed marker stands before the header and lands in
  // neither part.
  EXPECT_EQ(split.families.size(), 5u);
  // Without markers the whole input is the full list, in the order given and not sorted.
  const VXMFontFamilyListModel::Split plain = VXMFontFamilyListModel::splitFamilies({"B", "A"});
  EXPECT_TRUE(plain.recents.empty());
  EXPECT_EQ(plain.families, (std::vector<std::string>{"B", "A"}));
}

TEST(FontFamilyList, FiltersByTextThenByCategory) {
  FamilyListRig rig;
  EXPECT_EQ(rig.rows(), (std::vector<std::string>{"r:Noto Serif", "r:Roboto Flex", "a:Noto Color Emoji COLR",
                                                  "a:Noto Sans", "a:Noto Serif", "a:Roboto Flex", "a:Yellowtail"}))
      << "the mixed marker is never a row";
  struct Case {
    const char* query;
    size_t rows;
  };
  // The query is trimmed, ignores case and matches anywhere in the name, inner spaces included: "o
  // fl" finds Roboto Flex across its space. Counts cover both sections, so Noto Serif and Roboto
  // Flex each give 2. A blank query shows all seven rows.
  for (const Case& c : std::vector<Case>{{"   ", 7}, {" SERIF\t", 2}, {"o fl", 2}, {"tail", 1}, {"zzz", 0}}) {
    SCOPED_TRACE(c.query);
    rig.model.setQuery(c.query);
    EXPECT_EQ(rig.model.rowCount(), c.rows);
  }
  // The text filter above needs no installed fonts; the categories do.
  TEXT_NEEDS_CORPUS_FONTS();
  rig.model.setQuery("");
  rig.model.setCategory(VXMFontFamilyCategory::variable);
  EXPECT_EQ(rig.rows(), (std::vector<std::string>{"r:Roboto Flex", "a:Noto Color Emoji COLR", "a:Roboto Flex"}))
      << "variable axes or colour glyphs";
  EXPECT_EQ(rig.defaults.string(vp::kFontFilterCategoryKey), "variable") << "kept for every list";
  rig.model.setCategory(VXMFontFamilyCategory::variants);
  EXPECT_EQ(rig.rows(), (std::vector<std::string>{"r:Roboto Flex", "a:Noto Sans", "a:Roboto Flex"}));
  // Written behind the model's back: the category is read from the defaults when asked for, and a
  // value it does not know falls back to all.
  rig.defaults.set_string(vp::kFontFilterCategoryKey, "nonsense");
  EXPECT_EQ(rig.model.category(), VXMFontFamilyCategory::all);
  EXPECT_TRUE(rig.hovered.empty()) << "filtering previews nothing";
}

TEST(FontFamilyList, TheArrowKeysStepThroughBothSections) {
  FamilyListRig rig;
  EXPECT_EQ(rig.model.moveActive(+1), "r:Noto Serif") << "Down from nothing: the first row";
  EXPECT_EQ(rig.model.moveActive(+1), "r:Roboto Flex");
  EXPECT_EQ(rig.model.moveActive(+1), "a:Noto Color Emoji COLR") << "from the last recent into the full list";
  // Each arrow step reports a hover with the bare family name, without the section prefix of the
  // row id.
  EXPECT_EQ(rig.hovered, (std::vector<std::string>{"Noto Serif", "Roboto Flex", "Noto Color Emoji COLR"}));
  // The highlight is on the third of seven rows here, so four of these ten steps reach the end and
  // the others must leave it there.
  for (int i = 0; i < 10; ++i) rig.model.moveActive(+1);
  EXPECT_EQ(rig.model.moveActive(+1), "a:Yellowtail") << "no wrap";

  FamilyListRig up;
  EXPECT_EQ(up.model.moveActive(-1), "a:Yellowtail") << "Up from nothing: the last row";
  EXPECT_FALSE(FamilyListRig(std::vector<std::string>{}).model.moveActive(+1));

  // Return chooses the highlighted family; with none it does nothing.
  FamilyListRig keys;
  EXPECT_FALSE(keys.model.chooseActive());
  EXPECT_TRUE(keys.chosen.empty());
  // Highlighting is separate from choosing: the choice list stays empty until chooseActive sends
  // the highlighted family and marks the model as committed.
  keys.model.setActive("Yellowtail");
  EXPECT_TRUE(keys.model.chooseActive());
  EXPECT_EQ(keys.chosen, std::vector<std::string>{"Yellowtail"});
  EXPECT_TRUE(keys.model.committed());
}

TEST(FontFamilyList, AFilterKeepsTheHighlightOrMovesItWithoutPreviewing) {
  FamilyListRig rig;
  // On appearing, the selected family becomes the highlight and its row id is returned. Noto Sans
  // is not among the recents, so its row is the one in the full list.
  EXPECT_EQ(rig.model.appear("a b"), "a:Noto Sans");
  EXPECT_EQ(rig.model.active(), "Noto Sans");
  // Noto Sans is not the first match for "noto", since a recent Noto Serif row precedes it, so
  // this tells keeping the highlight apart from picking the first row.
  rig.model.setQuery("noto");
  EXPECT_EQ(rig.model.active(), "Noto Sans") << "still shown";
  rig.model.setQuery("roboto");
  EXPECT_EQ(rig.model.active(), "Roboto Flex") << "the first remaining row";
  rig.model.setQuery("zzz");
  EXPECT_EQ(rig.model.active(), std::nullopt);
  EXPECT_TRUE(rig.hovered.empty());
  // A family the filter highlighted is previewed once the pointer reaches it, once.
  rig.model.setQuery("roboto");
  // The filter has already made Roboto Flex active, yet this call must still report a hover, while
  // the repeat must not. What was last previewed is therefore tracked apart from the highlight.
  rig.model.setActive("Roboto Flex");
  rig.model.setActive("Roboto Flex");
  EXPECT_EQ(rig.hovered, std::vector<std::string>{"Roboto Flex"});
  FamilyListRig mixed(kFamilyListEntries, std::string(vp::kFamilyMixedMarker));
  EXPECT_EQ(mixed.model.appear(""), std::nullopt);
  EXPECT_EQ(mixed.model.active(), std::nullopt) << "a mixed selection highlights nothing";
}

TEST(FontFamilyList, RowSamplesAreTheFirstTenCharactersOfTheText) {
  struct Case {
    const char* text;
    const char* sample;
  };
  // Runs of white space become one space, the ends are trimmed, and the cut counts characters, not
  // bytes. "Grüße aus Köln" cut at ten characters is "Grüße aus " and loses its last space; ten
  // bytes would end at "Grüße au". Text with nothing visible gives "Sample".
  for (const Case& c : std::vector<Case>{{"Hello", "Hello"},
                                         {"  The   quick\n\n brown fox", "The quick"},
                                         {"Grüße aus Köln", "Grüße aus"},
                                         {" \n\t ", "Sample"},
                                         {"", "Sample"},
                                         {"abcdefghijklm", "abcdefghij"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VXMFontFamilyListModel::sampleText(c.text), c.sample);
  }
}

}  // namespace
