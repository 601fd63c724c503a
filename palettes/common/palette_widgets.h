// Pieces the object, gradient, pattern and pathfinder palettes share: the
// section heading, the divider and the Fill / Stroke segments bound to the window's
// active paint target. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class SVGInfoPanelVM;

namespace vxm::palettes {

// A section title: the system font at 11 points, semibold, the full width,
// leading-aligned.
QLabel* paletteSectionHeading(const QString& title, QWidget* parent = nullptr);

// A horizontal divider line.
QWidget* paletteDivider(QWidget* parent = nullptr);

// Two exclusive segments, "Fill" and "Stroke", showing the model's active
// paint target; choosing one makes it the target (the engine hears of a
// change once, through the model).
class VXMFillStrokeSegments : public QWidget {
  Q_OBJECT
 public:
  explicit VXMFillStrokeSegments(SVGInfoPanelVM& vm, QWidget* parent = nullptr);
  QAbstractButton* fillSegment() const;
  QAbstractButton* strokeSegment() const;

 private:
  void showTarget();
  QPointer<SVGInfoPanelVM> vm_;
  QButtonGroup* group_ = nullptr;
};

VXMFillStrokeSegments* fillStrokeSegments(SVGInfoPanelVM& vm, QWidget* parent = nullptr);

}  // namespace vxm::palettes
