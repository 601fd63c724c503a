// The drags and drops that reach a palette's widget, taken in one place: a
// drag is accepted (its proposed action) where `accepts` says, `mark` shows
// where it would land while it is over the widget (none: the mark goes), and
// a drop goes to `take`, which answers whether it was taken, and then the
// mark goes. Made as a child of the widget it watches, which it sets to
// accept drops. Main thread.
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace vxm::palettes {

class VXMDropTarget : public QObject {
 public:
  using Accepts = std::function<bool(const QMimeData& data, QPoint at)>;
  using Mark = std::function<void(std::optional<QPoint> at)>;
  using Take = std::function<bool(const QMimeData& data, QPoint at)>;

  VXMDropTarget(QWidget* widget, Accepts accepts, Mark mark, Take take);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Accepts accepts_;
  Mark mark_;
  Take take_;
};

}  // namespace vxm::palettes
