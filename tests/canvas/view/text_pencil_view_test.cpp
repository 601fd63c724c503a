// The text pencil as a user meets it: a stroke drawn with the tool shows the
// phrase along it while drawing and on release reports the fitted path and
// the words that fit; the report made into text through the model is one
// "Text Pencil" step with the phrase on a path in the saved file, and undo
// gives the loaded bytes back. Strokes drawn leftwards still read left to
// right; auto advance carries on where the last stroke stopped; a stroke
// shorter than one letter reports nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/text/text_pencil.h"

namespace {

const char* kTextPencilDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1"/></svg>)";

struct TextPencilReport {
  std::string d, text, family, fill;
  std::vector<std::string> runTexts, runFills;
  std::vector<double> runScales;
  double size = 0, spacing = 0;
};

class TextPencilViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kTextPencilDrawing, 400, 200);
    loaded = saved();
    view->setActiveTool("textpencil");
    view->textPencilFontFamily = "sans-serif";
    view->textPencilFontSize = 20;
    view->textPencilPerWord = true;
    view->setTextPencilText("alpha beta gamma");
    view->onNativeTextPencilStroke = [this](const std::string& d, const std::string& text,
                                            const std::vector<std::string>& runTexts,
                                            const std::vector<double>& runScales,
                                            const std::vector<std::string>& runFills, const std::string& family,
                                            const std::string& fill, double size, double spacing) {
      reports.push_back({d, text, family, fill, runTexts, runFills, runScales, size, spacing});
    };
  }
  std::string saved() { return *model->serializeMasterForSave(); }
  // A stroke from (x0, y) to (x1, y) in world units, in steps of 10, 20 ms apart.
  void stroke(double x0, double x1, double y, bool release = true) {
    const double step = x1 > x0 ? 10 : -10;
    mouse(QEvent::MouseButtonPress, at(x0, y));
    double t = clock;
    for (double x = x0 + step; step > 0 ? x <= x1 : x >= x1; x += step) {
      t += 20;
      mouse(QEvent::MouseMove, at(x, y), Qt::NoModifier, t);
    }
    if (release) mouse(QEvent::MouseButtonRelease, at(x1, y), Qt::NoModifier, t);
  }
  // The advance of a piece of text in the pencil's font.
  double advance(const char* piece) {
    const std::string phrase = view->textPencilText;
    view->setTextPencilText(piece);
    svgscene::TextPencilSlice s;
    view->textPencilSliceForLength(1e6, 1, &s);
    view->setTextPencilText(phrase);
    return s.width;
  }

  std::string loaded;
  std::vector<TextPencilReport> reports;
};

TEST_F(TextPencilViewTest, AStrokeLaysTheWordsThatFitAndTheNextGoesOn) {
  const double alpha = advance("alpha"), alphaB = advance("alpha b");
  ASSERT_GT(alpha, 20);
  // Long enough for "alpha", a space and a letter: per word takes "alpha" only.
  const double len = std::ceil((alphaB + 2) / 10) * 10;
  stroke(20, 20 + len, 100, false);
  // While drawing, the preview draws glyphs along the stroke.
  view->renderNow();
  const QImage img = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const double bs = view->backingScale();
  int dark = 0;
  for (int y = int(at(0, 80).y() * bs); y < int(at(0, 100).y() * bs); ++y)
    for (int x = int(at(20, 0).x() * bs); x < int(at(20 + alpha, 0).x() * bs); ++x)
      if (qGray(img.pixel(x, y)) < 100) ++dark;
  EXPECT_GT(dark, 20) << "glyphs above the stroke";
  mouse(QEvent::MouseButtonRelease, at(20 + len, 100), Qt::NoModifier, clock + 10000);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, "alpha");
  EXPECT_EQ(reports[0].runTexts, (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(reports[0].runScales, (std::vector<double>{1}));
  EXPECT_EQ(reports[0].family, "sans-serif");
  EXPECT_EQ(reports[0].size, 20);
  EXPECT_EQ(reports[0].fill, "");
  ASSERT_EQ(reports[0].d.rfind("M20,100", 0), 0u) << reports[0].d;
  EXPECT_EQ(view->textPencilCursor, 6);  // after "alpha "

  // The report made into text: one step, the words on a path, undo to the file.
  const TextPencilReport& r = reports[0];
  ASSERT_TRUE(model->masterTextPencilStroke(r.d, r.text, r.runTexts, r.runScales, r.runFills, r.family, r.size,
                                            r.spacing, std::nullopt, std::nullopt));
  EXPECT_EQ(model->masterScene()->undo_label(), "Text Pencil");
  const std::string file = saved();
  EXPECT_NE(file.find("<textPath"), std::string::npos);
  EXPECT_NE(file.find(">alpha<"), std::string::npos);
  model->masterScene()->undo();
  EXPECT_EQ(saved(), loaded);

  // The next stroke, drawn leftwards, goes on with "beta", laid left to right.
  stroke(300, 300 - len, 160);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].text, "beta");
  EXPECT_EQ(reports[1].d.rfind("M" + std::to_string(int(300 - len)) + ",160", 0), 0u) << reports[1].d;
  // A stroke shorter than a letter reports nothing and keeps the cursor.
  mouse(QEvent::MouseButtonPress, at(20, 40));
  mouse(QEvent::MouseMove, at(22, 40));
  mouse(QEvent::MouseButtonRelease, at(22, 40));
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_EQ(view->textPencilCursor, 11);
  EXPECT_EQ(saved(), loaded);
}

TEST_F(TextPencilViewTest, CacheCursorAndSettings) {
  view->textPencilPerWord = false;
  ASSERT_TRUE(view->textPencilEnsureMetrics());
  view->textPencilCursor = 6;
  view->setTextPencilText("alpha beta gamma");  // the same phrase keeps the cursor
  EXPECT_EQ(view->textPencilCursor, 6);
  svgscene::TextPencilSlice small, large;
  ASSERT_TRUE(view->textPencilSliceForLength(1e6, 1, &small));
  EXPECT_EQ(small.text, "beta gamma");
  view->textPencilFontSize = 40;  // the size is part of the measure's key
  ASSERT_TRUE(view->textPencilSliceForLength(1e6, 1, &large));
  EXPECT_NEAR(large.width, 2 * small.width, 0.05 * small.width);
  view->setTextPencilStart(-3);
  EXPECT_EQ(view->textPencilStart, 0);
  view->setTextPencilStart(2);
  EXPECT_EQ(view->textPencilCursor, 2);
  view->setTextPencilText("other");
  EXPECT_EQ(view->textPencilCursor, 2);  // back to the start
  view->textPencilFillHex = "  #0a0 \n";
  EXPECT_EQ(view->textPencilFillToken(), "#0a0");
  EXPECT_EQ(view->textPencilPreviewColor(), 0xFF00AA00u);
  view->textPencilFillHex = "#zz0000";
  EXPECT_EQ(view->textPencilPreviewColor(), 0xFF000000u);
  view->setTextPencilText("");
  EXPECT_FALSE(view->textPencilEnsureMetrics());
}

TEST_F(TextPencilViewTest, SpeedProfile) {
  view->textPencilSizeBySpeed = true;
  view->textPencilSpeedMinScale = 0.5;
  view->textPencilSpeedMaxScale = 0.4;  // below the minimum: the minimum
  view->textPencilColorBySpeed = true;
  view->textPencilSlowColorHex = " ";
  view->textPencilFillHex = "#123456";
  view->pencilPts = {{0, 0}, {10, 0}, {30, 0}, {30, 0}};
  view->pencilTimes = {0, 0.1, 0.2, 0.2};
  const svgscene::TextPencilSpeed p = view->textPencilSpeedProfileForZoom(2);
  EXPECT_EQ(p.distances, (std::vector<double>{0, 10, 30, 30}));
  // Points per second at zoom 2; a repeated time keeps the speed before it.
  const std::vector<double> speeds{200, 200, 400, 400};
  ASSERT_EQ(p.speeds.size(), speeds.size());
  for (size_t i = 0; i < speeds.size(); ++i) EXPECT_NEAR(p.speeds[i], speeds[i], 1e-9) << i;
  EXPECT_EQ(p.minScale, 0.5);
  EXPECT_EQ(p.maxScale, 0.5);
  EXPECT_EQ(p.speedRef, 400);
  EXPECT_EQ(p.slowColor, "#123456");
  EXPECT_EQ(p.fastColor, "#FF3B30");
  view->pencilPts.resize(1);
  EXPECT_TRUE(view->textPencilSpeedProfileForZoom(2).speeds.empty());
}

TEST_F(TextPencilViewTest, SizesFollowTheDrawingSpeed) {
  view->textPencilSizeBySpeed = true;
  view->textPencilSpeedMaxScale = 2.5;
  // Points 10 ms apart at zoom 2: spacing 2 is the reference 400 points a
  // second, 6 three times that, 2/3 a third of it.
  const struct {
    double spacing, scale;
  } cases[] = {{2, 1}, {6, 2.5}, {2.0 / 3, 0.6}};
  for (const auto& c : cases) {
    view->pencilPts.clear();
    view->pencilTimes.clear();
    for (int i = 0; i < 400; ++i) {
      view->pencilPts.push_back({i * c.spacing, 0});
      view->pencilTimes.push_back(i * 0.01);
    }
    svgscene::TextPencilSlice slice;
    ASSERT_TRUE(view->textPencilSliceForLength(view->textPencilCaptureLength(), 2, &slice)) << c.spacing;
    ASSERT_FALSE(slice.runs.empty());
    for (const svgscene::vxm_text_run& r : slice.runs) EXPECT_NEAR(r.scale, c.scale, 1e-9) << c.spacing;
  }
}

TEST_F(TextPencilViewTest, OnlyMostlyLeftwardStrokesAreTurned) {
  // Up and a little to the left: kept as drawn.
  view->pencilPts = {{300, 190}, {298, 150}, {295, 100}, {290, 60}};
  view->pencilTimes = {0, 0.1, 0.2, 0.3};
  view->textPencilCommitStrokeWithZoom(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].d.rfind("M300,190", 0), 0u) << reports[0].d;
  // Left and a little up: turned, its times rising from 0 again.
  view->pencilPts = {{300, 100}, {250, 95}, {200, 92}, {100, 90}};
  view->pencilTimes = {0, 0.1, 0.3, 0.6};
  view->textPencilCommitStrokeWithZoom(1);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].d.rfind("M100,90", 0), 0u) << reports[1].d;
  const std::vector<double> times{0, 0.3, 0.5, 0.6};
  ASSERT_EQ(view->pencilTimes.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(view->pencilTimes[i], times[i], 1e-12) << i;
}

}  // namespace
