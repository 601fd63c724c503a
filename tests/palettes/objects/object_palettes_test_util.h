// What the palettes' tests share: a panel delegate that records every request
// as text ("svg_set_paint stroke #ff0000"), selection records built from JSON,
// turns of the main queue, mouse events with the button held as a drag sends
// them, a slider's handle, and the values xmllint reads from a saved file.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/info_panel_protocol.h"
#include "engines/panel/selected_panel.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"

namespace objtest {

// A number as the recorded requests write it ("%g": 3, 4.5, 0.4).
inline std::string num(double v) {
  char out[32];
  std::snprintf(out, sizeof out, "%g", v);
  return out;
}

class RecordingDelegate : public SVGInfoPanelVMProtocol {
 public:
  std::vector<std::string> calls;
  void clear() { calls.clear(); }

  void svg_begin_undo(const std::string& attr) override { calls.push_back("svg_begin_undo " + attr); }
  void svg_end_undo() override { calls.push_back("svg_end_undo"); }
  void svg_change_attribute(const std::string& name, double value, bool final) override {
    calls.push_back("svg_change_attribute " + name + " " + num(value) +
                    (final ? " final" : " live"));
  }
  void svg_change_angle(int64_t degrees) override { calls.push_back("svg_change_angle " + std::to_string(degrees)); }
  void svg_change_blur(double v) override { calls.push_back("svg_change_blur " + num(v)); }
  void svg_align_element(const std::string& code) override { calls.push_back("svg_align_element " + code); }
  void svg_distribute(const std::string& type) override { calls.push_back("svg_distribute " + type); }
  void svg_change_stroke_style(const std::string& dash) override { calls.push_back("svg_change_stroke_style " + dash); }
  void svg_set_text_anchor(const std::string& a) override { calls.push_back("svg_set_text_anchor " + a); }
  void svg_set_stroke_attr(const std::string& attribute, const std::string& value) override {
    calls.push_back("svg_set_stroke_attr " + attribute + " " + value);
  }
  void svg_set_stroke_align(const std::string& mode) override { calls.push_back("svg_set_stroke_align " + mode); }
  void svg_set_marker(const std::string& pos, const std::string& type) override {
    calls.push_back("svg_set_marker " + pos + " " + type);
  }
  void svg_set_marker_scale(double percent) override {
    calls.push_back("svg_set_marker_scale " + num(percent));
  }
  void svg_set_blend_mode(const std::string& mode) override { calls.push_back("svg_set_blend_mode " + mode); }
  void svg_set_nonscaling_stroke(bool on) override {
    calls.push_back(std::string("svg_set_nonscaling_stroke ") + (on ? "on" : "off"));
  }
  void svg_open_color_picker(const std::string& initial, SVGPanelEnumColorType side) override {
    calls.push_back("svg_open_color_picker " + initial + (side == SVGPanelEnumColorType::stroke ? " stroke" : " fill"));
  }
  void svg_switch_paint() override { calls.push_back("svg_switch_paint"); }
  void svg_set_paint(const std::string& target, const std::string& colour) override {
    calls.push_back("svg_set_paint " + target + " " + colour);
  }
  void svg_set_segtype(VXMPPointEnum) override { calls.push_back("svg_set_segtype"); }
  void svg_set_font_family(const std::string& f) override { calls.push_back("svg_set_font_family " + f); }
  void svg_set_font_size(int64_t p) override { calls.push_back("svg_set_font_size " + std::to_string(p)); }
  void svg_nudge_font_size(double s) override {
    calls.push_back("svg_nudge_font_size " + num(s));
  }
  void svg_set_font_bold_italic(bool b, bool i) override {
    calls.push_back(std::string("svg_set_font_bold_italic ") + (b ? "1" : "0") + (i ? "1" : "0"));
  }
  void svg_node_clone() override { calls.push_back("svg_node_clone"); }
  void svg_node_delete() override { calls.push_back("svg_node_delete"); }
  void svg_open_close_path() override { calls.push_back("svg_open_close_path"); }
  void svg_round_selected_corners() override { calls.push_back("svg_round_selected_corners"); }
};

// A selection record from its JSON text.
inline std::shared_ptr<const SVGSelectedPanel> panel(const std::string& json) {
  return std::make_shared<const SVGSelectedPanel>(nlohmann::json::parse(json));
}

// Runs main-queue turns until nothing waits (delayed posts stay delayed).
inline void turns() {
  for (int i = 0; i < 100 && platform::MainQueue::shared().pending() > 0; ++i) platform::MainQueue::shared().drain();
}

// A mouse event with the button held (or released), as a drag sends them.
inline void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// The centre of the slider's handle at a value.
inline QPoint sliderHandle(QSlider* slider, int value) {
  QStyleOptionSlider opt;
  opt.initFrom(slider);
  opt.orientation = slider->orientation();
  opt.minimum = slider->minimum();
  opt.maximum = slider->maximum();
  opt.sliderPosition = opt.sliderValue = value;
  opt.subControls = QStyle::SC_All;
  return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider).center();
}

// The value of every match of the XPath in the file, read by xmllint.
inline std::vector<std::string> xpathValues(const std::filesystem::path& file, const std::string& xpath) {
  platform::RunOptions run;
  run.argv = {"xmllint", "--xpath", xpath, file.string()};
  const platform::RunResult r = platform::run_program(run);
  std::vector<std::string> values;
  size_t at = 0;
  // " x=\"10\"" pieces, one per attribute.
  while ((at = r.out.find('"', at)) != std::string::npos) {
    const size_t end = r.out.find('"', at + 1);
    if (end == std::string::npos) break;
    values.push_back(r.out.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return values;
}

}  // namespace objtest
