// The colour picker's model: opening, picks on every kind of axis, swatches,
// the value rows with their unchanged test and the overrides, OK and Cancel
// with a pending field commit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "palettes/colour/colour_picker_model.h"

namespace {

using vxm::palettes::VXMColorPickerModel;

// A picker whose callbacks are recorded as lines ("change #FF0000", "ok #...", "okcmyk #... 0/100/100/0", "cancel").
struct PickerModelRecorder {
  std::vector<std::string> calls;
  bool withCMYK = true;

  std::unique_ptr<VXMColorPickerModel> open(std::optional<std::string> hex, std::optional<VXMCMYK> cmyk = {},
                                            std::vector<VXMSwatch> swatches = {}) {
    VXMColorPickerModel::OnHexCMYK okCMYK;
    if (withCMYK)
      okCMYK = [this](const std::string& h, const std::optional<VXMCMYK>& c) {
        std::string line = "okcmyk " + h;
        if (c)
          line += " " + std::to_string(int(c->c)) + "/" + std::to_string(int(c->m)) + "/" + std::to_string(int(c->y)) +
                  "/" + std::to_string(int(c->k));
        calls.push_back(line);
      };
    return std::make_unique<VXMColorPickerModel>(
        "Fill Color", std::move(hex), [this] { calls.push_back("cancel"); },
        [this](const std::string& h) { calls.push_back("change " + h); },
        [this](const std::string& h) { calls.push_back("ok " + h); }, okCMYK, std::move(swatches), cmyk);
  }
};

VXMSwatch pickerModelSwatch(std::string id, std::string hex, bool cmyk = false) {
  VXMSwatch s;
  s.id = std::move(id);
  s.name = s.id;
  s.hex = std::move(hex);
  if (cmyk) s.c = 0, s.m = 100, s.y = 100, s.k = 0;
  return s;
}

TEST(ColorPickerModel, OpensOnTheColourAfterItsRoundTrip) {
  for (std::optional<std::string> none : {std::optional<std::string>(), std::optional<std::string>(""),
                                          std::optional<std::string>("none")}) {
    PickerModelRecorder r;
    r.withCMYK = false;
    auto m = r.open(none);
    EXPECT_EQ(m->initial(), (VXMColorValue{0, 0, 0}));
    EXPECT_FALSE(m->cmykOverride());
    m->confirm();
    EXPECT_EQ(r.calls, std::vector<std::string>{"ok #000000"});
  }
  PickerModelRecorder r;
  auto m = r.open("#ff8000", VXMCMYK{0, 50, 100, 0});
  EXPECT_EQ(m->currentHex(), "#FF8000");
  EXPECT_EQ(m->currentCMYK(), (VXMCMYK{0, 50, 100, 0})) << "the record stands for the computed CMYK";
  m->confirm();
  EXPECT_EQ(r.calls, std::vector<std::string>{"okcmyk #FF8000 0/50/100/0"});
  // "NONE" is not "none": read as hex text (no digits: black).
  EXPECT_EQ(r.open("NONE")->currentHex(), "#000000");
}

TEST(ColorPickerModel, PicksOnEveryKindOfAxis) {
  PickerModelRecorder r;
  auto m = r.open("#ff0000", VXMCMYK{0, 100, 100, 0});
  // The hue axis: fixed is the hue, x saturation, y brightness.
  m->pickInField(0.5, 0.25);
  EXPECT_EQ(m->hue(), 0);
  EXPECT_EQ(m->sat(), 0.5);
  EXPECT_EQ(m->bri(), 0.25);
  EXPECT_FALSE(m->cmykOverride()) << "a pick empties the CMYK";
  m->pickInStrip(120);
  EXPECT_EQ(m->hue(), 120);
  // A grey picked on the red axis keeps the hue; black keeps it too.
  m->setAxis(VXMColorAxis::red);
  m->pickFromModel(0.5, 0.5, 0.5);
  EXPECT_EQ(m->hue(), 120);
  EXPECT_EQ(m->sat(), 0);
  EXPECT_NEAR(m->bri(), 0.5, 1e-12);
  m->pickFromModel(0, 0, 0);
  EXPECT_EQ(m->hue(), 120);
  EXPECT_EQ(m->bri(), 0);
  // A Lab pick shows its own Lab values until an RGB pick.
  m->setAxis(VXMColorAxis::labA);
  m->pickFromModel(20, -30, 60);
  EXPECT_EQ(m->labOverride(), (VXMLab{60, 20, -30}));
  EXPECT_EQ(m->currentLab(), (VXMLab{60, 20, -30}));
  EXPECT_EQ(m->axisSpec().fixed, 20) << "the axis spec shows the picked values";
  m->setAxis(VXMColorAxis::blue);
  EXPECT_TRUE(m->labOverride()) << "switching the axis keeps the overrides";
  m->pickFromModel(1, 0, 0);
  EXPECT_FALSE(m->labOverride());
  EXPECT_EQ(m->currentHex(), "#0000FF");
  ASSERT_EQ(r.calls.size(), 6u) << "one change a pick";
  EXPECT_EQ(r.calls.back(), "change #0000FF");
}

TEST(ColorPickerModel, SwatchesSetAndEmptyTheCMYK) {
  PickerModelRecorder r;
  VXMSwatch gradient = pickerModelSwatch("g", "#123456");
  gradient.gradient = VXMGradientPayload{"linear", {}, {}, {}, {}};
  auto m = r.open("#000000", {}, {pickerModelSwatch("n", "None"), gradient, pickerModelSwatch("red", "#ff0000", true),
                                  pickerModelSwatch("blue", "#0000FF")});
  ASSERT_EQ(m->pickableSwatches().size(), 2u) << "no none, no gradient";
  m->setAxis(VXMColorAxis::labL);
  m->pickFromModel(50, 0, 0);
  m->chooseSwatch(m->pickableSwatches()[0]);
  EXPECT_EQ(m->cmykOverride(), (VXMCMYK{0, 100, 100, 0}));
  EXPECT_FALSE(m->labOverride());
  EXPECT_EQ(m->currentHex(), "#FF0000");
  m->chooseSwatch(m->pickableSwatches()[1]);
  EXPECT_FALSE(m->cmykOverride());
  EXPECT_EQ(r.calls.back(), "change #0000FF");
  // Only gradients and none: nothing to pick.
  EXPECT_TRUE(r.open("#000000", {}, {pickerModelSwatch("n", "none"), gradient})->pickableSwatches().empty());
}

TEST(ColorPickerModel, ValueRowsChangeOnlyWhatRoundsDifferently) {
  PickerModelRecorder r;
  auto m = r.open("#808080");
  m->setHSB(std::nullopt, 0.5, std::nullopt);  // 50 shown
  const size_t calls = r.calls.size();
  m->setHSB(std::nullopt, 0.504, std::nullopt);
  EXPECT_EQ(r.calls.size(), calls) << "50.4 shows as 50: nothing";
  m->setHSB(std::nullopt, 0.51, std::nullopt);
  EXPECT_EQ(m->sat(), 0.51);
  m->setHSB(360, std::nullopt, std::nullopt);
  EXPECT_EQ(m->hue(), 360) << "stored as committed";

  // CMYK rows keep what was committed; an H edit replaces it.
  m->setCMYK(100, std::nullopt, std::nullopt, std::nullopt);
  m->setCMYK(std::nullopt, 0, std::nullopt, std::nullopt);
  m->setCMYK(std::nullopt, std::nullopt, 0, std::nullopt);
  m->setCMYK(std::nullopt, std::nullopt, std::nullopt, 0);
  EXPECT_EQ(m->currentCMYK(), (VXMCMYK{100, 0, 0, 0}));
  const std::string cyan = m->currentHex();
  m->setCMYK(100.3, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(m->cmykOverride(), (VXMCMYK{100, 0, 0, 0})) << "the same whole number leaves the override";
  m->setHSB(200, std::nullopt, std::nullopt);
  EXPECT_FALSE(m->cmykOverride());
  EXPECT_NE(m->currentHex(), cyan);

  // An RGB edit to a grey keeps the hue; so does a hex grey.
  auto blueish = r.open("#8080C0");
  EXPECT_EQ(blueish->hue(), 240);
  blueish->setRGB(std::nullopt, std::nullopt, 128 / 255.0);
  EXPECT_EQ(blueish->hue(), 240);
  EXPECT_EQ(blueish->sat(), 0);
  auto steel = r.open("#4080C0");
  const double hue = steel->hue();
  steel->commitHex("808080");
  EXPECT_EQ(steel->hue(), hue);
  EXPECT_EQ(steel->sat(), 0);
  // An L edit, then a C edit: the Lab rows follow the colour again.
  m->setLab(70, std::nullopt, std::nullopt);
  EXPECT_EQ(m->labOverride()->L, 70);
  m->setCMYK(10, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(m->labOverride());
  // The shown hex in lower case is no change.
  const size_t before = r.calls.size();
  const std::optional<VXMCMYK> kept = m->cmykOverride();
  std::string lower = m->currentHex().substr(1);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  m->commitHex(lower);
  EXPECT_EQ(r.calls.size(), before);
  EXPECT_EQ(m->cmykOverride(), kept);
}

TEST(ColorPickerModel, OKAndCancelCommitThePendingFieldFirst) {
  PickerModelRecorder r;
  auto m = r.open("#000000");
  int ended = 0;
  m->endEditing = [&] { ++ended; };
  m->registerFieldCommit([&] { m->setRGB(1, std::nullopt, std::nullopt); });
  m->cancel();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"change #FF0000", "cancel"}));
  EXPECT_EQ(ended, 1);
  r.calls.clear();
  m->registerFieldCommit([&] { m->setRGB(std::nullopt, 1, std::nullopt); });
  m->confirm();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"change #FFFF00", "okcmyk #FFFF00"}));
}

}  // namespace
