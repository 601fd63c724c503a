// The shared repaint of painted controls that keep several parts of their
// state: every part takes its new value, and only a change counts.
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "../../app/controller/controller_test_util.h"
#include "palettes/common/palette_widgets.h"

namespace {

using vxm::palettes::paletteRepaintOnChange;

TEST(PaletteRepaintOnChange, TakesEveryPartAndAnswersWhetherAnyWasNew) {
  ctltest::app();
  QWidget control;
  bool on = false;
  std::optional<std::string> name = "a";
  struct Step {
    bool on;
    std::optional<std::string> name;
    bool changed;
  } const steps[] = {
      {false, "a", false},  // the same values: nothing new
      {false, "b", true},   // only the second part new
      {true, "b", true},    // only the first
      {false, std::nullopt, true},
      {false, std::nullopt, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(int(&step - steps));
    EXPECT_EQ(paletteRepaintOnChange(control, std::tie(on, name), std::tuple(step.on, step.name)), step.changed);
    EXPECT_EQ(on, step.on);
    EXPECT_EQ(name, step.name);
  }
}

}  // namespace
