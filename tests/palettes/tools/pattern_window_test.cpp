// The Pattern palette in a real drawing window (offscreen): each choice is one
// request that reaches the saved file, read back by xmllint and drawn by
// rsvg-convert; on a PDF nothing changes the file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/controller/doc_manager.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "palettes/colour/picker_fields.h"
#include "palettes/common/palette_root.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/palettes.h"
#include "palettes/patterns/pattern_grids.h"
#include "palettes/patterns/user_pattern_store.h"
#include "palettes/tools/pattern_view.h"
#include "platform/core/run_program.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/document/document_window_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;
using vxm::palettes::VXMPatternPaletteView;

// Fill and stroke start as plain colours, so a url(#…) found later can only come from a palette
// choice. The blue fill is also what the rendered dots are recognised by.
const char* const kPatternDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\" viewBox=\"0 0 200 200\">\n"
    "  <rect id=\"r\" x=\"20\" y=\"20\" width=\"160\" height=\"160\" fill=\"#3050d0\" stroke=\"#000000\" "
    "stroke-width=\"8\"/>\n"
    "</svg>\n";

// Holds a window and a palette manager that is the shared one for as long as the test runs. w is
// declared first, so it is built before the manager and destroyed after it.
struct PatternWindow {
  OpenWindow w;
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  PatternWindow(const std::string& name, const std::string& bytes) : w(name, bytes) {
    vxm::palettes::registerPaletteBodies();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    // doc is null when the file did not open. The constructor has to get through that, because the
    // tests assert on doc only afterwards; the helpers below use it unchecked.
    if (w.doc) manager->setActiveDoc(w.doc->doc_gui);
    settle();
  }
  // The palette is hidden and the shared pointer dropped while the window still exists, and settle
  // lets the pending work finish before the members go.
  ~PatternWindow() {
    manager->hidePalette("Pattern");
    VXMPaletteManager::setShared(nullptr);
    settle();
  }
  std::shared_ptr<VXMDocManager> ctl() const { return w.doc->doc_gui; }
  VXMSkiaModel& model() const { return *ctl()->current_skia_engine()->skia_model(); }
  void select(const std::string& id) {
    // at(0) throws when the drawing has no element with this id, so a misspelt id ends the test
    // instead of selecting nothing.
    w.canvas()->applySelectionNids({model().masterNidsForElementIds({id}).at(0)});
    settle();
  }
  VXMPatternPaletteView* show() {
    w.choose({"Window", "Pattern"});
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Pattern");
    if (!panel) return nullptr;
    QWidget* body = panel->body();
    // The view may sit inside two wrappers, the chrome and then the document root. Each is taken
    // off only if present, in that order; the result is null if what remains is not the pattern
    // view.
    if (auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(body)) body = chrome->body();
    if (auto* root = qobject_cast<vxm::palettes::VXMDocumentPaletteRoot*>(body)) body = root->content();
    return dynamic_cast<VXMPatternPaletteView*>(body);
  }
  std::string saved() {
    w.trigger("saveDocument:");
    return docwin::slurp(w.file);
  }
};

std::string pattern_window_xpath(const std::filesystem::path& file, const std::string& xpath) {
  platform::RunOptions run;
  run.argv = {"xmllint", "--xpath", xpath, file.string()};
  // xmllint ends its output with a newline, which is cut off below so that results compare equal
  // to plain strings.
  std::string out = platform::run_program(run).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The XPath of the pattern the rectangle's fill names.
std::string pattern_window_fill_pattern(const std::string& attr) {
  // For a fill of url(#p1), substring-after gives "p1)" and substring-before then gives "p1".
  // local-name() is needed because the elements are in the SVG namespace and no prefix is bound to
  // it.
  return "string(//*[local-name()='pattern'][@id=substring-before(substring-after(//*[@id='r']/@fill,'#'),')')]/@" +
         attr + ")";
}

QImage pattern_window_render(const std::filesystem::path& file) {
  const std::filesystem::path png = file.parent_path() / "drawn.png";
  platform::RunOptions run;
  run.argv = {"rsvg-convert", "-o", png.string(), file.string()};
  EXPECT_EQ(platform::run_program(run).exit_code, 0);
  return QImage(QString::fromStdString(png.string()));
}

// An entry in the form the store loads: an 8 × 8 tile with a 4 × 4 square in one corner. The
// entries made here differ only in id and name.
nlohmann::json pattern_window_user(const std::string& id, const std::string& name) {
  return {{"id", id}, {"name", name}, {"markup", "<rect width=\"4\" height=\"4\" fill=\"#00aa00\"/>"}, {"defs", ""},
          {"x", 0.0}, {"y", 0.0}, {"w", 8.0}, {"h", 8.0},
          {"children", {{"rect", "x", "0", "y", "0", "width", "4", "height", "4", "fill", "#00aa00"}}},
          {"imageHref", ""}};
}

}  // namespace

TEST(PatternWindow, ChoicesReachTheFileAsOneStepEach) {
  platform::UserDefaults::standard().set_data(
      VXMUserPatternStore::kKey,
      nlohmann::json::array({pattern_window_user("u1", "Green Squares"), pattern_window_user("u2", "More")}).dump());
  // The defaults must be written before this call, and the window opened after it, for the grid to
  // show the two patterns.
  VXMUserPatternStore::shared().load();
  PatternWindow t("pattern.svg", kPatternDrawing);
  ASSERT_TRUE(t.w.doc);
  const std::string original = docwin::slurp(t.w.file);
  t.select("r");
  VXMPatternPaletteView* view = t.show();
  ASSERT_TRUE(view);
  settle();

  // A user pattern on the stroke, one step that Undo takes back to the bytes.
  vxm::palettes::VXMUserPatternsGrid* user = view->userGrid();
  ASSERT_TRUE(user->isVisible());
  EXPECT_EQ(user->headerText(), "User Patterns");
  // A choice is applied at once to the current target, so the segment has to be switched before
  // the pattern is clicked.
  QTest::mouseClick(view->targetSegments()->strokeSegment(), Qt::LeftButton);
  const int64_t before = t.model().undoCursor();
  QTest::mouseClick(user, Qt::LeftButton, {}, user->cellRect(0).center());
  settle();
  EXPECT_EQ(t.model().undoCursor(), before + 1);
  t.saved();
  EXPECT_EQ(pattern_window_xpath(t.w.file, "string(//*[@id='r']/@stroke)").rfind("url(#", 0), 0u);
  EXPECT_EQ(pattern_window_xpath(t.w.file, "string(//*[@id='r']/@fill)"), "#3050d0");
  t.w.trigger("undo:");
  // Comparing whole files also proves that the pattern definition is gone again, not just the
  // reference to it.
  EXPECT_EQ(t.saved(), original);

  // Delete Pattern: one cell left, then none and no header.
  user->deleteAt(0);
  EXPECT_EQ(VXMUserPatternStore::shared().patterns().size(), 1u);
  EXPECT_EQ(VXMUserPatternStore::shared().patterns()[0].id, "u2");
  EXPECT_TRUE(user->isVisible());
  // Index 0 again: after the first deletion "u2" has moved up into the first place.
  user->deleteAt(0);
  EXPECT_FALSE(user->isVisible());
  EXPECT_EQ(user->headerText(), "");
  EXPECT_EQ(user->height(), 0);

  // Classic dots on the fill: a pattern rsvg-convert draws as dots.
  QTest::mouseClick(view->targetSegments()->fillSegment(), Qt::LeftButton);
  QAbstractButton* dots = view->classicCells()[0];
  // Guards the index above: the checks below would mean little if another cell came first.
  ASSERT_EQ(dots->toolTip(), "Dots");
  QTest::mouseClick(dots, Qt::LeftButton);
  settle();
  t.saved();
  // Exactly one pattern, so the undone stroke pattern left no definition behind.
  EXPECT_EQ(pattern_window_xpath(t.w.file, "count(//*[local-name()='pattern'])"), "1");
  EXPECT_EQ(pattern_window_xpath(t.w.file, "string(//*[@id='r']/@fill)").rfind("url(#", 0), 0u);
  const QImage drawn = pattern_window_render(t.w.file);
  ASSERT_FALSE(drawn.isNull());
  int ink = 0, bare = 0;
  // 40 to 159 lies well inside the rectangle, whose stroke reaches in only to 24, so just the fill
  // is counted: 120 * 120 = 14400 pixels. Half-covered edge pixels may count as neither ink nor
  // bare.
  for (int y = 40; y < 160; ++y)
    for (int x = 40; x < 160; ++x) {
      const QRgb px = drawn.pixel(x, y);
      // The dots take the selection's fill colour, seeded when the palette appeared.
      if (qAlpha(px) > 200 && qBlue(px) > 180 && qRed(px) < 80) ++ink;
      if (qAlpha(px) < 20) ++bare;
    }
  EXPECT_GT(ink, 500) << "dots";
  EXPECT_GT(bare, 2000) << "between the dots";
  EXPECT_TRUE(static_cast<vxm::palettes::VXMPatternPresetCell*>(dots)->selected());

  // A built-in fill: the grid outlines its cell and the request scales the tile.
  view->sizeField()->setFocus();
  view->sizeField()->selectAll();
  // The typed 20 replaces the selected text. It is the size behind the scale(2) expected below, as
  // the dots-3 tile is 10 wide.
  QTest::keyClicks(view->sizeField(), "20");
  QTest::keyClick(view->sizeField(), Qt::Key_Return);
  settle();
  vxm::palettes::VXMPatternFillsGrid* fills = view->fillsGrid();
  std::string picked;
  // The view's own handler is kept and called from the replacement; without that the pick would be
  // noted here but never reach the document.
  const auto pick = fills->onPick;
  fills->onPick = [&](const VXMPatternFills::Preset& p) {
    picked = p.id;
    pick(p);
  };
  QTest::mouseClick(fills, Qt::LeftButton, {}, fills->cellRect("dots-3").center());
  settle();
  EXPECT_EQ(picked, "dots-3");
  // grab paints the widget now, so lastOutlined is read after a paint that knows the new choice.
  fills->grab();
  EXPECT_EQ(fills->lastOutlined(), std::vector<std::string>{"dots-3"});
  EXPECT_FALSE(static_cast<vxm::palettes::VXMPatternPresetCell*>(dots)->selected());
  t.saved();
  EXPECT_EQ(pattern_window_xpath(t.w.file, pattern_window_fill_pattern("patternTransform")), "scale(2)");

  // An image pattern from a PNG: 300 × 150 pixels give a 128 × 64 tile.
  const std::filesystem::path png = t.w.dir.path / "tile.png";
  QImage tile(300, 150, QImage::Format_RGB32);
  tile.fill(Qt::blue);
  ASSERT_TRUE(tile.save(QString::fromStdString(png.string())));
  // The chooser is a replaceable hook, swapped so that no file dialog opens. The old one is put
  // back after the click because the replacement refers to the local png path.
  auto chooser = VXMDocManager::imageFileChooser();
  VXMDocManager::imageFileChooser() = [&](const std::string&, const std::vector<std::string>&, QWidget*) {
    return std::optional<std::string>(png.string());
  };
  QTest::mouseClick(view->chooseImageButton(), Qt::LeftButton);
  settle();
  VXMDocManager::imageFileChooser() = chooser;
  EXPECT_TRUE(view->imageTileRow()->isVisible());
  // The width is limited to 128 and the height follows the picture's proportions: 128 * 150 / 300
  // = 64.
  EXPECT_EQ(view->tileHeightText()->text(), QString::fromUtf8("\u00d7 64"));
  t.saved();
  EXPECT_EQ(pattern_window_xpath(t.w.file, pattern_window_fill_pattern("width")), "128");
  EXPECT_EQ(pattern_window_xpath(t.w.file, pattern_window_fill_pattern("height")), "64");
}

TEST(PatternWindow, OnAPdfTheRequestsChangeNothing) {
  PatternWindow t("pattern.pdf", docwin::one_page_pdf());
  ASSERT_TRUE(t.w.doc);
  const std::string original = docwin::slurp(t.w.file);
  VXMPatternPaletteView* view = t.show();
  ASSERT_TRUE(view);
  // The palette stays enabled on a PDF, so the clicks below really are delivered and the unchanged
  // file is not owed to a dead widget.
  EXPECT_TRUE(view->isEnabled());
  QTest::mouseClick(view->classicCells()[2], Qt::LeftButton);
  QTest::mouseClick(view->fillsGrid(), Qt::LeftButton, {}, view->fillsGrid()->cellRect("crosshatch").center());
  settle();
  EXPECT_TRUE(t.manager->isPaletteVisible("Pattern"));
  if (QAction* save = docwin::menu().item("saveDocument:")) {
    // The enabled state is brought up to date before it is read. Whether or not saving is offered,
    // the bytes on disk must be the same.
    VXMResponderChain::validate(save);
    if (save->isEnabled()) t.w.trigger("saveDocument:");
  }
  EXPECT_EQ(docwin::slurp(t.w.file), original);
}
