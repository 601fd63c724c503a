// The controls of the colour picker's picker tab: the 2-D colour field, the
// vertical colour strip with its knob, the axis radio, the holder of the
// focused text field's pending commit, and the invisible activator that
// makes the picker's window the active one once it is shown. The field and
// the strip draw the colour model a VXMAxisSpec describes from small images
// rendered through the axis spec's make function (128 x 128 for the field, 4 x
// 256 for the strip, stretched with smooth scaling) and kept in two
// process-wide caches, and they report every pick: at the press and at every
// move of a drag, none at the release. Main thread, except the image caches,
// which any thread may use (their lock is held only around lookups and
// insertions, never while rendering).
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "app/values/colour/colour_values.h"

namespace vxm::palettes {

// ---- images and their caches ------------------------------------------------------------------------

// "<axis>|<n>", n the fixed value's place in its range in 1/512 steps
// (halves away from zero; 0 for a range without width): "hue|256" at hue 180.
std::string fieldImageKey(const VXMAxisSpec& spec);
// "<axis>|<x steps>|<y steps>" of the strip's x and y (1 and 1 on the hue
// axis, whatever the axis spec holds, so the hue strip is always "hue|512|512").
std::string stripImageKey(const VXMAxisSpec& spec);
// Pixels from make (each component clamped to 0...1, times 255, truncated),
// rows from the top, the fourth byte 255; an empty image of the size when one
// cannot be made.
QImage renderFieldImage(int width, int height, const VXMAxisSpec& spec, double scale);
QImage renderStripImage(int width, int height, const VXMAxisSpec& spec, double scale, double x, double y);
// The cached images: the field map is emptied whole once it holds more than
// 32 images, the strip map past 192.
QImage fieldImage(const VXMAxisSpec& spec);
QImage stripImage(const VXMAxisSpec& spec);
struct VXMPickerImageCacheCounts {
  size_t fields = 0, strips = 0;
};
VXMPickerImageCacheCounts pickerImageCacheCounts();
// Empties both caches (tests start from nothing).
void clearPickerImageCaches();

// The strip's mapping between a value of the fixed axis and a place measured
// from the top as a fraction of the height: the hue runs from 0 at the top to
// 360 at the bottom, every other axis from its upper end at the top.
double sliderFraction(const VXMAxisSpec& spec, double value);
double sliderValue(const VXMAxisSpec& spec, double fraction);

// ---- the controls ------------------------------------------------------------------------------------

// What a field or a strip paints from: its image stretched over the widget
// with smooth scaling, and the same picture with the widget's 1-pixel outline
// drawn on it once, both kept while the image's key, the widget's size and
// its palette stay the same. Both are opaque (no alpha channel), so that the
// raster engine copies them into the window line by line rather than
// blending every pixel; a paint draws only the marks (the ring, the knob)
// over the outlined picture.
struct VXMPickerScaledPicture {
  std::string key;
  QImage plain, framed;
};

// The field and the strip: a picture of the colour model the axis spec
// describes, picked at the left button's press and at every move of its drag.
class VXMAxisControl : public QWidget {
  Q_OBJECT
 public:
  const VXMAxisSpec& spec() const { return spec_; }
  // The pick at a point of the widget (the press and the drag handler).
  virtual void pickAt(QPointF p) = 0;

 protected:
  VXMAxisControl(VXMAxisSpec spec, QWidget* parent) : QWidget(parent), spec_(std::move(spec)) {}
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

  VXMAxisSpec spec_;
  // The model's image scaled to the widget once per image and size.
  VXMPickerScaledPicture picture_;
};

class VXMModelField : public VXMAxisControl {
  Q_OBJECT
 public:
  explicit VXMModelField(VXMAxisSpec spec, std::function<void(double x, double y)> onPick, QWidget* parent = nullptr);
  void setSpec(const VXMAxisSpec& spec);
  void pickAt(QPointF p) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(double, double)> on_pick_;
};

class VXMModelSlider : public VXMAxisControl {
  Q_OBJECT
 public:
  explicit VXMModelSlider(VXMAxisSpec spec, std::function<void(double value)> onPick, QWidget* parent = nullptr);
  void setSpec(const VXMAxisSpec& spec);
  void pickAt(QPointF p) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(double)> on_pick_;
};

// The small round button that chooses the picker's axis: a 12-point circle
// in the control background colour with a separator-coloured outline, and a
// 6-point dot while on; the whole 14 x 14 points take the click.
class VXMAxisRadio : public QAbstractButton {
  Q_OBJECT
 public:
  VXMAxisRadio(bool on, const QString& help, std::function<void()> select, QWidget* parent = nullptr);
  void setOn(bool on);
  bool isOn() const { return on_; }
  QSize sizeHint() const override { return {14, 14}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_;
};

// The pending commit of the focused text field: each field hands its flush
// closure over as it gains focus, replacing the previous one.
struct VXMPickerFieldCommit {
  std::function<void()> flush;
};

// Sits behind the picker's controls (it takes no clicks and draws nothing);
// each time it is shown in a window, a later main-queue turn makes that
// window the active one when it is visible and not active yet.
class VXMPickerWindowActivator : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPickerWindowActivator(QWidget* parent = nullptr);
  // Makes the window active when it is visible and not active yet.
  void makeWindowKeyIfNeeded();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace vxm::palettes
