// Files and swatches dropped on a drawing's canvas in its window: images
// cascade 12 units a file from the drop point, an SVG (any letter case) is
// imported without taking a step; a colour swatch fills the element, a
// gradient swatch is refused, an orphan tint applies its own colour; files
// on a PDF document go to its drop handling at the unconverted view point.
#include <QImage>
#include <QUrl>
#include <regex>

#include <nlohmann/json.hpp>

#include "app/controller/controller_test_util.h"
#include "app/controller/menu_services.h"
#include "app/document/document_window_util.h"
#include "platform/tolvendi/text.h"

namespace ctltest {
namespace {

using json = nlohmann::json;

// A 400 by 300 drawing with a rectangle a and a circle b, carrying its swatches as base64 JSON in
// an attribute. The library holds a plain colour, a gradient, and a tint whose parentId names no
// swatch in it, which is what makes that tint an orphan.
std::string dropsDrawing() {
  const json library = json::array(
      {{{"id", "RED"}, {"name", "Red"}, {"hex", "#C81E1E"}},
       {{"id", "GRAD"}, {"name", "Sunset"}, {"hex", "#000000"},
        {"gradient", {{"type", "linear"}, {"stops", {{{"offset", 0}, {"color", "#FF0000"}}, {{"offset", 1}, {"color", "#0000FF"}}}}}}},
       {{"id", "TINT"}, {"name", "Lost tint"}, {"hex", "#80A0C0"}, {"parentId", "GONE"}, {"tintPercent", 50}}});
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\" width=\"400\" "
         "height=\"300\" viewBox=\"0 0 400 300\" se:swatches=\"" +
         tolvendi::to_base64(library.dump()) +
         "\">\n  <rect id=\"a\" x=\"40\" y=\"40\" width=\"120\" height=\"80\" fill=\"#d02020\"/>\n"
         "  <circle id=\"b\" cx=\"280\" cy=\"180\" r=\"60\" fill=\"#2040c0\"/>\n</svg>\n";
}

QUrl dropsFile(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// The fill the drawing gives an element.
std::string dropsFill(const std::string& text, const std::string& id) {
  // Excluding '>' keeps the match inside one tag. The space before fill below rejects longer
  // attribute names that merely end in it. A missing element and an element without a fill both
  // give an empty string.
  const std::regex element("<[a-z]+[^>]*id=\"" + id + "\"[^>]*>");
  std::smatch m;
  if (!std::regex_search(text, m, element)) return "";
  std::smatch f;
  const std::string tag = m.str();
  return std::regex_search(tag, f, std::regex(" fill=\"([^\"]*)\"")) ? f.str(1) : "";
}

TEST(CanvasDrops, ImagesCascadeAndSVGFilesAreImported) {
  docwin::OpenWindow w("drawing.svg", dropsDrawing());
  ASSERT_TRUE(w.doc);
  QImage png(20, 10, QImage::Format_RGB32);
  png.fill(Qt::green);
  for (const char* name : {"one.png", "two.png", "three.png"}) png.save(QString::fromStdString((w.dir.path / name).string()));
  docwin::spit(w.dir.path / "logo.SVG",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect id=\"imported\" width=\"10\" "
               "height=\"10\" fill=\"#123456\"/></svg>");
  VXMSkiaView* canvas = w.canvas();
  ASSERT_TRUE(canvas->onDropFiles);
  const gfx::Point content = canvas->contentPointFromViewPoint(VXMViewPoint{100, 80});
  // The SVG stands second in the list, so had it taken a cascade step, two.png would land 24 units
  // from the drop point instead of 12, and three.png 36 instead of 24.
  canvas->onDropFiles({dropsFile(w.dir.path / "one.png"), dropsFile(w.dir.path / "logo.SVG"),
                       dropsFile(w.dir.path / "two.png"), dropsFile(w.dir.path / "three.png")},
                      100, 80);
  docwin::settle();
  const std::string text = docwin::drawingText(w);
  EXPECT_NE(text.find("#123456"), std::string::npos) << "the SVG was imported";
  std::vector<double> xs, ys;
  const std::regex image("<image[^>]*>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), image); it != std::sregex_iterator(); ++it) {
    // The matches point into this string, so it needs a name and must live as long as they are
    // read.
    const std::string tag = it->str();
    std::smatch x, y, wd, ht;
    ASSERT_TRUE(std::regex_search(tag, x, std::regex(" x=\"([-0-9.e+]+)\"")) && std::regex_search(tag, y, std::regex(" y=\"([-0-9.e+]+)\"")) &&
                std::regex_search(tag, wd, std::regex(" width=\"([-0-9.e+]+)\"")) &&
                std::regex_search(tag, ht, std::regex(" height=\"([-0-9.e+]+)\"")))
        << tag;
    // The drop point is an image's centre, not its corner: a width of 20 at x 90 gives 100.
    xs.push_back(std::stod(x.str(1)) + std::stod(wd.str(1)) / 2);
    ys.push_back(std::stod(y.str(1)) + std::stod(ht.str(1)) / 2);
  }
  ASSERT_EQ(xs.size(), 3u) << text;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(xs[i], content.x + 12.0 * double(i), 0.01) << i;
    EXPECT_NEAR(ys[i], content.y + 12.0 * double(i), 0.01) << i;
  }
}

TEST(CanvasDrops, SwatchesFillWhatTheyAreDroppedOn) {
  docwin::OpenWindow w("swatches.svg", dropsDrawing());
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  ctl->panelState().svg_swatches_vm.reload(true);
  docwin::settle();
  ASSERT_EQ(ctl->panelState().svg_swatches_vm.swatches().size() >= 3, true);
  VXMSkiaView* canvas = w.canvas();
  VXMSkiaModel& model = *ctl->current_skia_engine()->skia_model();
  auto nid = [&](const char* id) { return model.masterNidsForElementIds({id}).at(0); };
  EXPECT_TRUE(canvas->onSwatchDragProbe("RED"));
  EXPECT_FALSE(canvas->onSwatchDragProbe("GRAD")) << "a gradient is not dropped on an element";
  EXPECT_FALSE(canvas->onSwatchDragProbe("nope"));
  const int64_t cursor = model.undoCursor();
  // The drop is called directly although the probe refused it, so the drop handler's own refusal
  // is tested as well.
  canvas->onDropSwatch("GRAD", nid("b"));
  docwin::settle();
  EXPECT_EQ(model.undoCursor(), cursor) << "a dropped gradient does nothing";
  canvas->onDropSwatch("RED", nid("a"));
  docwin::settle();
  EXPECT_EQ(model.undoCursor(), cursor + 1);
  EXPECT_EQ(dropsFill(docwin::drawingText(w), "a"), "#C81E1E");
  // The parent is missing, so nothing is derived from it and the 50 percent: the fill is the
  // tint's own hex.
  canvas->onDropSwatch("TINT", nid("b"));
  docwin::settle();
  EXPECT_EQ(dropsFill(docwin::drawingText(w), "b"), "#80A0C0") << "an orphan tint keeps its own colour";
  // at throws for an absent key, so count comes first and an unused swatch reads as 0. The one use
  // is the rectangle filled above.
  EXPECT_EQ(
      ctl->panelState().svg_swatches_vm.usage().count("RED") ? ctl->panelState().svg_swatches_vm.usage().at("RED") : 0,
      1);
}

TEST(CanvasDrops, APdfDocumentsDropsGoToItsHandling) {
  docwin::OpenWindow w("pages.pdf", docwin::one_page_pdf());
  ASSERT_TRUE(w.doc);
  std::vector<std::string> placed;
  // The hook is a shared function that this test replaces. It is put back before the list it
  // captures goes out of scope, or a later drop would write to a dead object.
  auto& hook = vxm_menu_services::placeGraphicOnCurrentPage();
  const auto saved = hook;
  hook = [&](VXMDocManager&, const std::string& path) { placed.push_back(std::filesystem::path(path).filename().string()); };
  // The hook has run for both files by the time this returns, as it is restored on the next line
  // and nothing is drained in between. Both files, the SVG included, are placed as graphics, in
  // the order given.
  w.doc->doc_gui->dropFilesOnCanvas({(w.dir.path / "a.png").string(), (w.dir.path / "b.svg").string()}, {5, 6});
  hook = saved;
  EXPECT_EQ(placed, (std::vector<std::string>{"a.png", "b.svg"})) << "no drawing rules on a PDF";
}

}  // namespace
}  // namespace ctltest
