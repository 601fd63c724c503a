// The Navigator palette's widgets: the body of "Navigator"
// (VXMNavigatorPaletteRoot: the active document's navigator, or "No open
// document."), the navigator of one document (thumbnail box and zoom row)
// and the drag layer over the box. The box is redrawn on every change the
// document's status-bar model publishes, its geometry computed afresh each
// time; presses and drags on the layer pan the canvas.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "palettes/navigator/navigator_geometry.h"
#include "palettes/navigator/navigator_model.h"

class QLineEdit;
class QSlider;
class QToolButton;
class VXMDocManager;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::navigator {

// The transparent layer over the thumbnail box: a press moves the view
// rectangle's centre to the pressed point, a drag moves it with the pointer,
// positions held inside the page; each movement is one pan callback.
class VXMNavigatorDragLayer : public QWidget {
  Q_OBJECT
 public:
  explicit VXMNavigatorDragLayer(QWidget* parent = nullptr);
  void setGeometryValue(const std::optional<VXMNavigatorGeometry>& geometry);
  std::function<void(double dx, double dy)> onPan;
  // The running press's clamped position (box points), if any.
  const std::optional<gfx::Point>& centre() const { return centre_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void send(double dx, double dy);
  std::optional<VXMNavigatorGeometry> geometry_;
  std::optional<gfx::Point> centre_;
  bool pressing_ = false;
};

class VXMNavigatorPaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMNavigatorPaletteView(const std::shared_ptr<VXMDocManager>& doc, QWidget* parent = nullptr);
  ~VXMNavigatorPaletteView() override;

  std::optional<VXMNavigatorGeometry> currentGeometry() const;
  VXMNavigatorDragLayer* dragLayer() const { return layer_; }
  QWidget* thumbnailBox() const { return box_; }
  QLineEdit* zoomField() const { return field_; }
  QSlider* zoomSlider() const { return slider_; }
  QToolButton* zoomOutButton() const { return zoom_out_; }
  QToolButton* zoomInButton() const { return zoom_in_; }
  const QImage& thumbnail() const { return thumb_; }
  VXMNavigatorThumbnails& thumbnails() { return *thumbnails_; }

  void requestZoomPercent(double percent);
  void commitZoomText();
  void refreshWorkareaScroll();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void statusChanged(const QString& property);
  void paintBox();
  double statusZoom() const;

  std::weak_ptr<VXMDocManager> doc_;
  QWidget* box_ = nullptr;
  VXMNavigatorDragLayer* layer_ = nullptr;
  QToolButton* zoom_out_ = nullptr;
  QToolButton* zoom_in_ = nullptr;
  QSlider* slider_ = nullptr;
  QLineEdit* field_ = nullptr;
  QImage thumb_;
  std::optional<double> slider_override_;
  bool setting_slider_ = false;
  std::unique_ptr<VXMNavigatorThumbnails> thumbnails_;
};

class VXMNavigatorPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  explicit VXMNavigatorPaletteRoot(palettes::PaletteWindowManager& manager, QWidget* parent = nullptr);
  VXMNavigatorPaletteView* view() const { return view_; }
  QWidget* emptyState() const { return empty_; }

 private:
  void rebuild();

  palettes::PaletteWindowManager& manager_;
  QPointer<VXMNavigatorPaletteView> view_;
  QPointer<QWidget> empty_;
  const VXMDocManager* shown_ = nullptr;
};

void registerNavigatorPalette();

}  // namespace vxm::navigator
