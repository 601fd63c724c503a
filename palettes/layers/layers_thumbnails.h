// The small views of the Layers palette's rows: the thumbnail of a layer or
// object (drawn by the scene renderer from the text the layers model made,
// through one image cache for the whole application), the target circle and
// the object rows' lock button. Main thread.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

struct VXMThumbDefs;

namespace vxm::layers {

// The picture of a thumbnail text kept without its definitions (the layers
// model's form; `defs` may be null), linked images resolved against
// `baseDir`, `longSide` pixels on its long side in the box's proportions:
// drawn once and kept in the shared cache, keyed by the whole text, the
// folder and the size, until the cache (64 MiB of pixels) needs the room.
// The null image for an empty text or one without an svg root, which is not
// kept. The thumbnail view asks for the size it shows the picture at.
inline constexpr int kThumbnailLongSide = 96;
QImage layerThumbnailImage(const std::shared_ptr<const VXMThumbDefs>& defs, const std::string& svg,
                           const std::string& baseDir = {}, int longSide = kThumbnailLongSide);
// How many thumbnails were drawn (cache misses) since the start.
int64_t layerThumbnailDraws();
// Empties the shared cache (tests).
void clearLayerThumbnailCache();

// A thumbnail in a frame of exactly width x height: white under a rounded
// rectangle's outline, the picture stretched into the frame less 1 point all
// round, drawn at the device pixels of that inner frame's long side.
class VXMLayerThumbView : public QWidget {
  Q_OBJECT
 public:
  VXMLayerThumbView(int width, int height, QWidget* parent = nullptr);
  void setThumbnail(std::shared_ptr<const VXMThumbDefs> defs, std::string svg, std::string baseDir);
  void setThumbSize(int width, int height);
  const std::string& svg() const { return svg_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const VXMThumbDefs> defs_;
  std::string svg_, base_dir_;
};

// The target circle: a ring, with a dot of the colour inside while targeted
// (a smaller ring when there is no colour). 14 x 14, clickable all over.
class VXMTargetCircleView : public QAbstractButton {
  Q_OBJECT
 public:
  explicit VXMTargetCircleView(QWidget* parent = nullptr);
  void setTargeted(bool targeted, std::optional<QColor> color);
  bool targeted() const { return targeted_; }
  QSize sizeHint() const override { return {14, 14}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool targeted_ = false;
  std::optional<QColor> color_;
};

// The lock toggle of an object row: a closed lock while locked (secondary
// colour when inherited, and then disabled), an open lock that shows only
// while the pointer is over it.
class VXMObjectLockButton : public QToolButton {
  Q_OBJECT
 public:
  explicit VXMObjectLockButton(QWidget* parent = nullptr);
  void setState(bool locked, bool inherited, const std::string& name);
  bool hovering() const { return hovering_; }
  // The symbol and opacity the button shows now.
  const char* symbol() const;
  double symbolOpacity() const;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool locked_ = false, inherited_ = false, hovering_ = false;
};

}  // namespace vxm::layers
