// The zoom control's logic: entries, the clamp, presets and Fit On Screen
// against a recording controller.
#include "app/window/zoom_control_model.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/main_queue.h"

namespace {

// Runs the zoom control's model without a widget, against a controller that writes each call into
// a list. An entry is set as text and committed, then the main queue is drained, after which the
// tests compare the field text, the view model's zoom and the order of the calls. Other tests
// cover the parsing and the field text alone, and a controller that is absent or whose canvas
// calls fail.
struct ZoomControlModelFakeController : VXMZoomPort {
  std::vector<std::string> calls;
  bool canvas = true;
  bool canvasSetZoomPercent(double p) override {
    calls.push_back("canvas " + std::to_string(p));
    return canvas;
  }
  bool canvasFitPage() override {
    calls.push_back("fit");
    return canvas;
  }
  // std::to_string writes six decimals, so a zoom of 66.6f is recorded as 66.599998. Expected
  // strings must be built from the same float.
  void setCurrentZoom(float p) override { calls.push_back("current " + std::to_string(p)); }
  std::optional<VXMWorkareaScroll> scrollGeometry() const override { return std::nullopt; }
  void refreshWorkareaScroll() override { calls.push_back("scroll"); }
};

void zoom_control_model_drain() {
  while (platform::MainQueue::shared().pending() > 0) platform::MainQueue::shared().drain();
}

struct Control {
  SVGBottomPanelVM vm;
  std::shared_ptr<ZoomControlModelFakeController> ctl = std::make_shared<ZoomControlModelFakeController>();
  bool alive = true;
  // The model asks for the controller through this function, so clearing alive makes it absent
  // from then on. The function holds this, so a Control must stay where it was made.
  VXMZoomControlModel model{vm, [this]() -> std::shared_ptr<VXMZoomPort> { return alive ? ctl : nullptr; }};
  // What the field shows after typing and Return.
  std::string type(const std::string& entry) {
    model.setText(entry);
    model.commit();
    zoom_control_model_drain();
    return model.text();
  }
};

TEST(ZoomEntry, Reading) {
  // Percent signs are dropped wherever they stand, so "%7%5" reads as 75. The rest must be one
  // whole number: "12px" and "1,5" fail, and "1e99" is too large for a float.
  const std::pair<const char*, std::optional<float>> cases[] = {
      {"150", 150.f}, {" 75 %", 75.f}, {"\t75%\t", 75.f}, {"%7%5", 75.f}, {"66.6", 66.6f}, {"1e3", 1000.f},
      {"-20", -20.f}, {"+5", 5.f},     {"", std::nullopt}, {"%", std::nullopt}, {"abc", std::nullopt},
      {"12px", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"1,5", std::nullopt},
      {"1e99", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(vxmParseZoomEntry(text), value) << text;
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    EXPECT_EQ(vxmParseZoomEntry("66.6"), 66.6f) << "a point in any locale";
    EXPECT_FALSE(vxmParseZoomEntry("66,6"));
    std::setlocale(LC_ALL, "C");
  }
}

TEST(ZoomEntry, FieldText) {
  EXPECT_EQ(vxmZoomText(66.6f), "67%");
  EXPECT_EQ(vxmZoomText(100.5f), "101%");
  EXPECT_EQ(vxmZoomText(6), "6%");
  EXPECT_EQ(vxmZoomText(std::numeric_limits<float>::quiet_NaN()), "0%");
  EXPECT_EQ(vxmZoomText(std::numeric_limits<float>::infinity()), "0%");
}

TEST(ZoomControl, CommitClampsAndAppliesInOrder) {
  Control c;
  // The model has no view here, so this connection does the view's part and copies each published
  // zoom into the field.
  QObject::connect(&c.vm, &SVGBottomPanelVM::changed, [&](const QString& p) {
    if (p == "svg_zoom") c.model.setText(vxmZoomText(c.vm.svg_zoom()));  // the view's subscription
  });
  const std::pair<const char*, float> cases[] = {{"150", 150}, {"5", 6},      {"0", 6},     {"-20", 6},
                                                 {"6", 6},     {"1600", 1600}, {"2000", 1600}, {"66.6", 66.6f},
                                                 {"1e3", 1000}, {"75 %", 75}};
  for (const auto& [entry, zoom] : cases) {
    c.ctl->calls.clear();
    c.type(entry);
    EXPECT_FLOAT_EQ(c.vm.svg_zoom(), zoom) << entry;
    EXPECT_EQ(c.model.text(), vxmZoomText(zoom)) << entry;
    EXPECT_EQ(c.ctl->calls, (std::vector<std::string>{"canvas " + std::to_string(double(zoom)),
                                                      "current " + std::to_string(zoom), "scroll"}))
        << entry;
  }
  c.type("100.0");
  EXPECT_EQ(c.model.text(), "100%") << "an equal zoom is published and rewrites the field";
}

TEST(ZoomControl, UnreadableEntryPutsTheZoomBack) {
  Control c;
  c.vm.set_svg_zoom(150);
  for (const char* entry : {"", "abc", "12px", "nan"}) {
    // Nothing copies the zoom into the field in this test, so the model itself must put the text
    // back.
    EXPECT_EQ(c.type(entry), "150%") << entry;
  }
  EXPECT_TRUE(c.ctl->calls.empty());
}

TEST(ZoomControl, NothingWithoutAController) {
  Control c;
  c.alive = false;
  EXPECT_EQ(c.type("150"), "150") << "the entry stays as typed";
  c.model.apply(200);
  c.model.fitOnScreen();
  zoom_control_model_drain();
  // 100 is the zoom a new view model starts with, so neither the entry nor the direct calls
  // changed it.
  EXPECT_EQ(c.vm.svg_zoom(), 100);
}

TEST(ZoomControl, PresetsAndFit) {
  Control c;
  for (float preset : kVXMZoomPresets) {
    c.model.apply(preset);
    zoom_control_model_drain();
    EXPECT_EQ(c.vm.svg_zoom(), preset);
  }
  c.ctl->calls.clear();
  c.model.fitOnScreen();
  // Fitting reports no current zoom, and both calls are made at once, before any drain.
  EXPECT_EQ(c.ctl->calls, (std::vector<std::string>{"fit", "scroll"}));
  c.ctl->canvas = false;  // a canvas gone: the controller and model still follow
  c.model.apply(300);
  zoom_control_model_drain();
  EXPECT_EQ(c.vm.svg_zoom(), 300);
}

}  // namespace
