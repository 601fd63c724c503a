// SVGInfoPanelVMProtocol: what the selection panels (the selection panel, the
// align, transparency, stroke, colours and character palettes and the fill
// and stroke proxy) ask of the document's active engine through the
// selection information view model. Every requirement is called on the main
// thread and returns at once; an engine applies the edit later, in its own
// turn of the main queue, as one labelled undo step or nothing.
#pragma once

#include <cstdint>
#include <string>

// Whether colour and swatch controls act on the fill or on the stroke.
enum class SVGPanelEnumColorType { fill, stroke };
// The kind of a path segment (raw values as the canvas's path edit takes them).
enum class VXMPPointEnum : int64_t;

class SVGInfoPanelVMProtocol {
 public:
  virtual ~SVGInfoPanelVMProtocol() = default;

  // A slider or dial drag: begin with the attribute, the changes (numeric
  // ones with `final` off), end; the drag becomes one undo step holding the
  // last value. A change with `final` set is applied at once as its own step.
  virtual void svg_begin_undo(const std::string& attr) = 0;
  virtual void svg_end_undo() = 0;
  virtual void svg_change_attribute(const std::string& name, double value, bool final) = 0;
  virtual void svg_change_angle(int64_t degrees) = 0;
  virtual void svg_change_blur(double stdDeviation) = 0;

  virtual void svg_align_element(const std::string& code) = 0;
  virtual void svg_distribute(const std::string& type) = 0;
  virtual void svg_change_stroke_style(const std::string& dash) = 0;
  virtual void svg_set_text_anchor(const std::string& anchor) = 0;
  virtual void svg_set_stroke_attr(const std::string& attribute, const std::string& value) = 0;
  virtual void svg_set_stroke_align(const std::string& mode) = 0;
  virtual void svg_set_marker(const std::string& pos, const std::string& type) = 0;
  virtual void svg_set_marker_scale(double percent) = 0;
  virtual void svg_set_blend_mode(const std::string& mode) = 0;
  virtual void svg_set_nonscaling_stroke(bool on) = 0;
  // Opens the floating colour picker for one side of the paint.
  virtual void svg_open_color_picker(const std::string& initial, SVGPanelEnumColorType side) = 0;
  virtual void svg_switch_paint() = 0;
  virtual void svg_set_paint(const std::string& target, const std::string& colour) = 0;
  // The canvas's path edit: the selected segments' kind, clone and delete of
  // the selected nodes, opening or closing the subpath.
  virtual void svg_set_segtype(VXMPPointEnum type) = 0;
  virtual void svg_set_font_family(const std::string& family) = 0;
  virtual void svg_set_font_size(int64_t points) = 0;
  virtual void svg_nudge_font_size(double step) = 0;
  virtual void svg_set_font_bold_italic(bool bold, bool italic) = 0;
  virtual void svg_node_clone() = 0;
  virtual void svg_node_delete() = 0;
  virtual void svg_open_close_path() = 0;
  // Asks the document controller for its "Round Selected Corners" dialog.
  virtual void svg_round_selected_corners() = 0;
};
