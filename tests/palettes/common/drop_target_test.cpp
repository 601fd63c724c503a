// The shared drop handling of the palettes' widgets: which drags it accepts,
// the mark it keeps while a drag is over the widget, and the drop's answer.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../../app/controller/controller_test_util.h"
#include "palettes/common/drop_target.h"

namespace {

using vxm::palettes::VXMDropTarget;

TEST(PaletteDropTarget, AcceptsWhereAskedMarksWhileOverAndAnswersTheDrop) {
  ctltest::app();
  QWidget widget;
  widget.resize(100, 100);
  // Text is taken on the left half only; only "yes" is taken when dropped.
  std::vector<std::optional<QPoint>> marks;
  std::optional<QPoint> shown;
  std::vector<std::string> taken;
  new VXMDropTarget(
      &widget, [](const QMimeData& data, QPoint at) { return data.hasText() && at.x() < 50; },
      [&](std::optional<QPoint> at) {
        marks.push_back(at);
        shown = at;
      },
      [&](const QMimeData& data, QPoint) {
        taken.push_back(data.text().toStdString());
        // The mark is still shown while the drop is taken.
        EXPECT_TRUE(shown);
        return data.text() == "yes";
      });
  EXPECT_TRUE(widget.acceptDrops());

  QMimeData yes, no, image;
  yes.setText("yes");
  no.setText("no");
  image.setImageData(QColor(Qt::red));
  struct Step {
    QEvent::Type type;
    QPoint at;
    const QMimeData* data;
    bool accepted;
    std::optional<QPoint> mark;
  } const steps[] = {
      {QEvent::DragEnter, {10, 10}, &image, false, std::nullopt},  // not text: refused
      {QEvent::DragEnter, {10, 10}, &yes, true, QPoint(10, 10)},
      {QEvent::DragMove, {20, 30}, &yes, true, QPoint(20, 30)},
      {QEvent::DragMove, {80, 30}, &yes, false, std::nullopt},  // off the accepting half
      {QEvent::DragMove, {30, 30}, &no, true, QPoint(30, 30)},
      {QEvent::Drop, {30, 30}, &no, false, std::nullopt},  // refused by the taker
      {QEvent::DragEnter, {40, 40}, &yes, true, QPoint(40, 40)},
      {QEvent::DragLeave, {}, nullptr, false, std::nullopt},
      {QEvent::DragEnter, {40, 40}, &yes, true, QPoint(40, 40)},
      {QEvent::Drop, {40, 40}, &yes, true, std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(int(&step - steps));
    marks.clear();
    bool accepted = false;
    if (step.type == QEvent::DragLeave) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(&widget, &leave);
    } else if (step.type == QEvent::Drop) {
      QDropEvent drop(QPointF(step.at), Qt::CopyAction, step.data, Qt::LeftButton, {});
      QApplication::sendEvent(&widget, &drop);
      accepted = drop.isAccepted();
    } else if (step.type == QEvent::DragEnter) {
      QDragEnterEvent enter(step.at, Qt::CopyAction, step.data, Qt::LeftButton, {});
      QApplication::sendEvent(&widget, &enter);
      accepted = enter.isAccepted();
    } else {
      QDragMoveEvent move(step.at, Qt::CopyAction, step.data, Qt::LeftButton, {});
      QApplication::sendEvent(&widget, &move);
      accepted = move.isAccepted();
    }
    EXPECT_EQ(accepted, step.accepted);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.back(), step.mark);
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"no", "yes"}));
}

}  // namespace
