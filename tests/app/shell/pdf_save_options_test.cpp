// The PDF save options: dictionaries, summaries and the accessory's pop-ups.
#include "app/shell/pdf_save_options.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <cmath>
#include <limits>

#include "app/shell/pdf_save_options_view.h"
#include "canvas/view/qt_env.h"

namespace {

// Checks how the save options turn a preset, a JPEG quality and a resolution into the JSON
// dictionary and its one-line summary, and how three pop-ups drive those values. The first two
// tests work on the plain options object with no widgets. The third builds the accessory view over
// an options object, moves the pop-ups as a user would, and reads the results back from the
// object. The view edits the object it is given, so the object has to live longer than the view.
TEST(PdfSaveOptions, DictionariesAndSummaries) {
  // Not a number fails ordinary range comparisons, so it needs its own case: both values must come
  // out as 0.0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    VXMPdfSaveOptions::Preset preset;
    double quality, dpi;
    const char* json;  // "null" for none
    const char* summary;
  } const cases[] = {
      {"none", VXMPdfSaveOptions::Preset::none, 0.75, 150, "null", "default (no recompression)"},
      {"reduce, defaults", VXMPdfSaveOptions::Preset::reduce, 0.75, 150,
       R"({"imageJPEGQuality":0.75,"imageTargetDPI":150.0,"objectStreams":"generate","recompressImages":true,"streams":"recompress"})",
       "imageJPEGQuality=0.75 imageTargetDPI=150.0 objectStreams=generate recompressImages=true streams=recompress"},
      {"lossless", VXMPdfSaveOptions::Preset::lossless, 0.4, 72, R"({"objectStreams":"generate","streams":"recompress"})",
       "objectStreams=generate streams=recompress"},
      {"reduce, clamped", VXMPdfSaveOptions::Preset::reduce, 1.5, -3,
       R"({"imageJPEGQuality":1.0,"imageTargetDPI":0.0,"objectStreams":"generate","recompressImages":true,"streams":"recompress"})",
       "imageJPEGQuality=1.0 imageTargetDPI=0.0 objectStreams=generate recompressImages=true streams=recompress"},
      {"reduce, not numbers", VXMPdfSaveOptions::Preset::reduce, nan, nan,
       R"({"imageJPEGQuality":0.0,"imageTargetDPI":0.0,"objectStreams":"generate","recompressImages":true,"streams":"recompress"})",
       "imageJPEGQuality=0.0 imageTargetDPI=0.0 objectStreams=generate recompressImages=true streams=recompress"},
  };
  // Each dictionary is compared as exact text, which works because nlohmann::json keeps object
  // keys sorted. For example, quality 1.5 comes out as 1.0 and resolution -3 as 0.0, while the
  // lossless preset ignores its 0.4 and 72 altogether.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VXMPdfSaveOptions o;
    o.preset = c.preset;
    o.jpegQuality = c.quality;
    o.targetDPI = c.dpi;
    EXPECT_EQ(o.saveOptionsDictionary().dump(), c.json);
    EXPECT_EQ(o.optionsSummary(), c.summary);
  }
}

TEST(PdfSaveOptions, PopupActions) {
  VXMPdfSaveOptions o;
  EXPECT_EQ(o.qualityRow(), 2);
  EXPECT_EQ(o.resolutionRow(), 2);
  o.presetChanged(1);
  EXPECT_EQ(o.preset, VXMPdfSaveOptions::Preset::reduce);
  // QComboBox reports -1 when no row is current, and that falls back to no preset.
  o.presetChanged(-1);
  EXPECT_EQ(o.preset, VXMPdfSaveOptions::Preset::none);
  o.presetChanged(2);
  EXPECT_EQ(o.preset, VXMPdfSaveOptions::Preset::lossless);
  o.qualityChanged(0);
  EXPECT_DOUBLE_EQ(o.jpegQuality, 0.4);
  // Rows outside the list leave the value alone, so the 0.4 from row 0 survives both 7 and -1.
  o.qualityChanged(7);
  o.qualityChanged(-1);
  EXPECT_DOUBLE_EQ(o.jpegQuality, 0.4);
  o.dpiChanged(4);
  EXPECT_DOUBLE_EQ(o.targetDPI, 600);
  o.dpiChanged(5);
  EXPECT_DOUBLE_EQ(o.targetDPI, 600);
  o.jpegQuality = 0.55;  // no row: High
  EXPECT_EQ(o.qualityRow(), 2);
  EXPECT_EQ(VXMPdfSaveOptions::resolutionTitle(96), "96 dpi");
}

TEST(PdfSaveOptionsView, ImageChoicesFollowThePreset) {
  // Qt widgets can only be made once an application object exists, so this comes before the view.
  vxmTestApp();
  VXMPdfSaveOptions o;
  std::unique_ptr<VXMPdfSaveOptionsView> v(VXMPdfSaveOptionsView::makeAccessoryView(&o));
  EXPECT_EQ(VXMPdfSaveOptionsView::lastPresetPopup(), v->presetPopup());
  EXPECT_EQ(v->presetPopup()->count(), 3);
  EXPECT_EQ(v->presetPopup()->itemText(2), "Maximum quality (lossless)");
  EXPECT_EQ(v->qualityPopup()->itemText(0), "Low (smallest)");
  EXPECT_EQ(v->dpiPopup()->itemText(2), "150 dpi");
  EXPECT_FALSE(v->qualityPopup()->isEnabled());

  // Reduce, choose quality and resolution, then none: disabled, selections
  // kept, no dictionary; reduce again restores them.
  v->presetPopup()->setCurrentIndex(1);
  EXPECT_TRUE(v->qualityPopup()->isEnabled());
  v->qualityPopup()->setCurrentIndex(3);
  v->dpiPopup()->setCurrentIndex(0);
  v->presetPopup()->setCurrentIndex(0);
  EXPECT_FALSE(v->qualityPopup()->isEnabled());
  EXPECT_FALSE(v->dpiPopup()->isEnabled());
  // Disabling the pop-up must not reset its row, because the next switch to reduce reads the
  // quality from there or from the options, and both still have to agree.
  EXPECT_EQ(v->qualityPopup()->currentIndex(), 3);
  EXPECT_TRUE(o.saveOptionsDictionary().is_null());
  v->presetPopup()->setCurrentIndex(1);
  // Row 3 stands for quality 0.9, and the next line expects 72 dpi from row 0.
  EXPECT_DOUBLE_EQ(o.saveOptionsDictionary()["imageJPEGQuality"].get<double>(), 0.9);
  EXPECT_DOUBLE_EQ(o.saveOptionsDictionary()["imageTargetDPI"].get<double>(), 72);

  // A new view shows the values kept and replaces the weak references.
  std::unique_ptr<VXMPdfSaveOptionsView> w(VXMPdfSaveOptionsView::makeAccessoryView(&o));
  EXPECT_EQ(w->qualityPopup()->currentIndex(), 3);
  EXPECT_EQ(w->presetPopup()->currentIndex(), 1);
  EXPECT_EQ(VXMPdfSaveOptionsView::lastDpiPopup(), w->dpiPopup());
  // The first view is still alive here, yet the static getter answers null: it follows the newest
  // view only and does not fall back to an older one.
  w.reset();
  EXPECT_EQ(VXMPdfSaveOptionsView::lastDpiPopup(), nullptr);
}

}  // namespace
