// The Layers palette's thumbnails, target circle and lock button, drawn
// offscreen: what the cache keeps, where the picture lands in its frame, and
// the states of the two small controls.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QImage>
#include <QPainter>

#include "app/controller/layers_vm.h"
#include "app/icons/icon_lookup.h"
#include "palettes/layers/layers_thumbnails.h"
#include "tests/app/controller/controller_test_util.h"

using vxm::layers::layerThumbnailDraws;
using vxm::layers::layerThumbnailImage;

namespace {

// The rectangle covers the whole view box, so a drawn thumbnail is this colour from edge to edge.
// Nothing but the colour varies between two calls with different arguments.
std::string layers_thumbs_red(const char* colour = "#ff0000") {
  return VXMLayersVM::thumbnailSVG(std::string("<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"") + colour +
                                       "\"/>",
                                   "0 0 10 10", {});
}

// Only DrawChildren is passed, so Qt does not paint the window background. Pixels the widget
// leaves alone stay transparent, which the check for the bare ring depends on. The fill comes
// first because a new QImage starts with undefined pixels.
QImage layers_thumbs_grab(QWidget& w) {
  QImage image(w.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

}  // namespace

// The cache is shared by the whole process and is emptied first, so that pictures from other tests
// can't save a draw. The draw counter is compared only with values read earlier in this test.
TEST(LayerThumbnails, EqualTextsDrawOnceAndWhatDoesNotDrawIsNotKept) {
  ctltest::app();
  vxm::layers::clearLayerThumbnailCache();
  const int64_t before = layerThumbnailDraws();
  const QImage a = layerThumbnailImage(nullptr, layers_thumbs_red());
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a.size(), QSize(96, 96)) << "the long side, the box's proportions";
  EXPECT_EQ(layerThumbnailImage(nullptr, layers_thumbs_red()), a);
  EXPECT_EQ(layerThumbnailDraws(), before + 1) << "equal texts draw once";
  // The new colour has the same length as the old one, so the cache must tell texts apart by their
  // content.
  layerThumbnailImage(nullptr, layers_thumbs_red("#ff0001"));
  EXPECT_EQ(layerThumbnailDraws(), before + 2) << "one character more draws again";

  // The definitions are part of the text: the same rest with other definitions draws again.
  const std::string body = VXMLayersVM::thumbnailSVG("<rect width=\"10\" height=\"10\" fill=\"url(#g)\"/>", "0 0 10 20", {});
  // Each call makes a new object, so equal definitions arrive at different addresses. The cache
  // has to compare what they say and not where they are.
  auto defs = [](const char* colour) {
    return std::make_shared<const VXMThumbDefs>(std::string("<defs><linearGradient id=\"g\"><stop stop-color=\"") +
                                                colour + "\"/></linearGradient></defs>");
  };
  const QImage blue = layerThumbnailImage(defs("#0000ff"), body);
  ASSERT_FALSE(blue.isNull());
  // The box is 10 by 20. The long side becomes 96 and the short one 96 * 10 / 20 = 48.
  EXPECT_EQ(blue.size(), QSize(48, 96));
  // At 4.8 pixels a unit the rectangle covers the upper 48 by 48 pixels, and (24, 24) is its
  // middle. A gradient with a single stop paints that stop's colour throughout.
  EXPECT_EQ(blue.pixelColor(24, 24), QColor(0, 0, 255)) << "the gradient drawn from the shared definitions";
  const int64_t drawn = layerThumbnailDraws();
  EXPECT_EQ(layerThumbnailImage(defs("#0000ff"), body), blue) << "equal definitions in another parse";
  EXPECT_EQ(layerThumbnailDraws(), drawn);
  EXPECT_EQ(layerThumbnailImage(defs("#00ff00"), body).pixelColor(24, 24), QColor(0, 255, 0));

  // Nothing to draw: no image, nothing kept, drawn again the next time.
  EXPECT_TRUE(layerThumbnailImage(nullptr, "").isNull());
  // Read after the empty text, so whether that one counts as a draw is left open. The two asks
  // below must add two, since a failure is not remembered.
  const int64_t now = layerThumbnailDraws();
  EXPECT_TRUE(layerThumbnailImage(nullptr, "not svg at all").isNull());
  EXPECT_TRUE(layerThumbnailImage(nullptr, "not svg at all").isNull());
  EXPECT_EQ(layerThumbnailDraws(), now + 2);
}

// The frame is 20 by 15, which leaves an inner area of 18 by 13 from (1, 1) to (18, 13).
TEST(LayerThumbnails, AFramesPictureFillsItLessOnePointAllRound) {
  ctltest::app();
  vxm::layers::VXMLayerThumbView view(20, 15);
  view.setThumbnail(nullptr, layers_thumbs_red(), {});
  const QImage shot = layers_thumbs_grab(view);
  // Allows for slight smoothing at the borders instead of asking for pure red.
  auto red = [&](int x, int y) {
    const QColor c = shot.pixelColor(x, y);
    return c.red() > 240 && c.green() < 20 && c.blue() < 20;
  };
  // Opposite corners of the inner area. The picture's box is square and the area is not, yet both
  // ends must be covered.
  EXPECT_TRUE(red(1, 1));
  EXPECT_TRUE(red(18, 13));
  EXPECT_TRUE(red(10, 7)) << "a red rectangle's thumbnail is red inside";
  // The middle of each outer edge: the last column is 19 and the last row is 14.
  for (const QPoint& edge : {QPoint(0, 7), QPoint(19, 7), QPoint(10, 0), QPoint(10, 14)})
    EXPECT_FALSE(red(edge.x(), edge.y())) << edge.x() << "," << edge.y();

  // The picture is drawn and kept at the size it is shown: 18 pixels on
  // the inner frame's long side, not the 96 of a picture asked for alone.
  const int64_t drawn = layerThumbnailDraws();
  // 20 less one point on either side gives 18. Asking for that size finds the picture the view has
  // drawn, so the counter must not move.
  EXPECT_EQ(layerThumbnailImage(nullptr, layers_thumbs_red(), {}, 18).size(), QSize(18, 18));
  EXPECT_EQ(layerThumbnailDraws(), drawn) << "the view's picture, from the cache";

  vxm::layers::VXMLayerThumbView empty(20, 15);
  const QImage blank = layers_thumbs_grab(empty);
  EXPECT_EQ(blank.pixelColor(10, 7), QColor(Qt::white)) << "no picture: the white frame";
}

TEST(LayerThumbnails, TheTargetCircleAndTheObjectLockButton) {
  ctltest::app();
  vxm::layers::VXMTargetCircleView target;
  target.setTargeted(true, QColor(0xE0, 0x3B, 0x3B));
  EXPECT_EQ(layers_thumbs_grab(target).pixelColor(7, 7), QColor(0xE0, 0x3B, 0x3B)) << "a dot of the layer's colour";
  // The colour is passed again unchanged, so only the flag can make the dot disappear.
  target.setTargeted(false, QColor(0xE0, 0x3B, 0x3B));
  EXPECT_EQ(layers_thumbs_grab(target).pixelColor(7, 7).alpha(), 0) << "the bare ring";

  vxm::layers::VXMObjectLockButton lock;
  // An inherited lock shows the closed symbol at full strength although locked is false, and the
  // button is disabled because the parent holds the lock. An unlocked object's symbol is invisible
  // at rest and shows at 0.45 under the pointer; hovering does not alter a locked one.
  struct Case {
    bool locked, inherited, hovering;
    const char* symbol;
    double opacity;
    bool enabled;
    const char* help;
  };
  for (const Case& c : {Case{false, false, false, "lock.open", 0, true, "Lock Frame"},
                        Case{false, false, true, "lock.open", 0.45, true, "Lock Frame"},
                        Case{true, false, false, "lock.fill", 1, true, "Unlock Frame"},
                        Case{true, false, true, "lock.fill", 1, true, "Unlock Frame"},
                        Case{false, true, false, "lock.fill", 1, false, "Locked with its parent"}}) {
    SCOPED_TRACE(c.help);
    lock.setState(c.locked, c.inherited, "Frame");
    if (c.hovering) {
      // The events are sent straight to the button, so no window has to be shown and no real
      // pointer moved. One button serves all the cases, so those without hovering send a leave
      // event to undo an earlier enter.
      QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
      QCoreApplication::sendEvent(&lock, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(&lock, &leave);
    }
    EXPECT_EQ(std::string(lock.symbol()), c.symbol);
    EXPECT_DOUBLE_EQ(lock.symbolOpacity(), c.opacity);
    EXPECT_EQ(lock.isEnabled(), c.enabled);
    EXPECT_EQ(lock.toolTip().toStdString(), c.help);
  }
  // An empty label leaves the blank after the verb in place, so the tooltip is not trimmed.
  lock.setState(true, false, "");
  EXPECT_EQ(lock.toolTip(), QStringLiteral("Unlock ")) << "the label taken as it is";
}

TEST(LayerThumbnails, EveryPictureThePaletteAsksForIsDrawn) {
  ctltest::app();
  // Each name must pass two separate checks: the lookup knows it, and it is marked as a template.
  // lock.fill and lock.open are the names the lock button returns from symbol(), so a change there
  // has to be followed here.
  for (const char* name : {"eye.fill", "eye.slash", "lock.fill", "lock.open", "chevron.right", "plus", "trash",
                           "arrow.up", "arrow.down"}) {
    EXPECT_TRUE(vxm::icons::known(name)) << name;
    EXPECT_TRUE(vxm::icons::isTemplate(name)) << name;
  }
}
