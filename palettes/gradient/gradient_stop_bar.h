// The gradient's stop bar: a strip drawing the gradient over a checkerboard
// with one round marker per stop. A press on a marker selects its stop, a
// drag moves it (snapping onto the ends within 0.015), a double click on an
// empty place adds a stop there (held, so the same gesture can drag it), and
// a marker dragged more than 22 points below the strip and released there is
// removed while more than two stops remain. The bar holds the mouse from the
// press to the release, so a drag outside it still reaches it.
//
// VXMGradientBarView knows nothing of the gradient model: it gets plain
// stops and the selected id and reports ids and offsets. VXMGradientRamp
// connects it to a VXMGradientVM, telling onCommit when a change is done.
// VXMAlphaChecker draws the bar's checkerboard on its own. Main thread.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace vxm::palettes {

class VXMGradientVM;

class VXMGradientBarView : public QWidget {
  Q_OBJECT
 public:
  struct Stop {
    std::string id;
    double offset = 0;
    QColor color;  // opaque
    double opacity = 1;
    bool operator==(const Stop&) const = default;
  };

  explicit VXMGradientBarView(QWidget* parent = nullptr);

  std::function<void(const std::string& id)> onPress;
  std::function<void(const std::string& id, double offset)> onMove;
  std::function<void(const std::string& id, bool moved, bool remove)> onEnd;
  // A double click on a place without a stop; answers the added stop's id.
  std::function<std::optional<std::string>(double offset)> onAdd;

  // Stores and redraws only when the stops or the selection changed.
  void setStops(const std::vector<Stop>& stops, const std::optional<std::string>& selected);
  const std::vector<Stop>& stops() const { return stops_; }

  // Geometry: the strip runs from x 7 to 7 + W (W = width - 14, at least 1),
  // y 0 to 26; a marker's centre is at 7 + clamp(offset) x W, y 26.
  double stripWidth() const;
  double markerX(double offset) const;
  double offsetAtX(double x) const;
  // The first stop nearest to x within 11 points.
  std::optional<std::string> stopAtX(double x) const;
  const std::optional<std::string>& held() const { return held_; }
  const std::optional<std::string>& pendingDelete() const { return pending_delete_; }
  const std::optional<std::string>& hovered() const { return hovered_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void beginPress(QPointF p, bool multipleClick);
  void continuePress(QPointF p);
  void endPress();
  void hover(QPointF p);

  std::vector<Stop> stops_;
  std::optional<std::string> selected_;
  std::optional<std::string> held_;
  double press_offset_ = 0;
  bool moved_ = false;
  std::optional<std::string> pending_delete_;
  std::optional<std::string> hovered_;
};

// The ramp: the bar 37.5 points high over the model's stops (sorted by
// offset) and selection; a press selects and marks the drag, a move sets the
// offset, the end removes an armed stop or commits a move (a plain click
// commits nothing), a double click adds a stop and commits.
class VXMGradientRamp : public QWidget {
  Q_OBJECT
 public:
  VXMGradientRamp(VXMGradientVM& vm, std::function<void()> onCommit, QWidget* parent = nullptr);
  ~VXMGradientRamp() override;
  VXMGradientBarView* bar() const { return bar_; }
  void refresh();

 private:
  VXMGradientVM& vm_;
  std::function<void()> on_commit_;
  VXMGradientBarView* bar_;
  int observer_ = 0;
};

// White with 5-point squares of the grey of white level 0.8, every other
// one, in rows 5 points apart.
void paintAlphaChecker(QPainter& p, const QRectF& area);

class VXMAlphaChecker : public QWidget {
  Q_OBJECT
 public:
  explicit VXMAlphaChecker(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vxm::palettes
