// The canvas's cursors (cached per key, drawn when the resource images are
// missing, fallbacks for what cannot be drawn) and the files it accepts as drops.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "canvas/core/drop_types.h"
#include "canvas/view/cursors.h"
#include "canvas/view/qt_env.h"
#include "canvas/view/skia_view.h"
#include "models/vector/model_test_util.h"
#include "models/vector/skia_model.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/vxm_cursors_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A PNG of the size in a solid colour, its folders made.
void writePng(const fs::path& file, int w, int h) {
  fs::create_directories(file.parent_path());
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

QImage cursorImage(const QCursor& c) { return c.pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }

class CursorsTest : public ::testing::Test {
 protected:
  void SetUp() override { vxmTestApp(); }
};

}  // namespace

TEST_F(CursorsTest, BrushRingFallbacksAndLimits) {
  const QCursor wait(Qt::WaitCursor);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double d : {0.4, 0.0, -3.0, nan, inf, -inf, 512.6, 1e9}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(vxmBrushRingCursor(d, &wait).shape(), Qt::WaitCursor);
    EXPECT_EQ(vxmBrushRingCursor(d).shape(), Qt::CrossCursor);
  }
  // The largest ring still drawn.
  const QCursor largest = vxmBrushRingCursor(512.4);
  ASSERT_EQ(largest.shape(), Qt::BitmapCursor);
  EXPECT_EQ(largest.pixmap().size(), QSize(516, 516));
  EXPECT_EQ(vxmBrushRingCursor(1).pixmap().size(), QSize(5, 5));
}

TEST_F(CursorsTest, BrushRingIsCachedPerWholeDiameter) {
  const QCursor a = vxmBrushRingCursor(10.4), b = vxmBrushRingCursor(9.6), ten = vxmBrushRingCursor(10);
  ASSERT_EQ(a.shape(), Qt::BitmapCursor);
  EXPECT_EQ(a.pixmap().cacheKey(), b.pixmap().cacheKey());
  EXPECT_EQ(a.pixmap().cacheKey(), ten.pixmap().cacheKey());
  EXPECT_NE(a.pixmap().cacheKey(), vxmBrushRingCursor(11).pixmap().cacheKey());
  EXPECT_EQ(a.pixmap().size(), QSize(14, 14));
  EXPECT_EQ(a.hotSpot(), QPoint(7, 7));
  // An odd diameter: the centre 7.5 rounds up.
  const QCursor odd = vxmBrushRingCursor(11);
  EXPECT_EQ(odd.pixmap().size(), QSize(15, 15));
  EXPECT_EQ(odd.hotSpot(), QPoint(8, 8));
}

TEST_F(CursorsTest, BrushRingIsBlackOverAWhiteHalo) {
  // Diameter 40 in a 44-pixel square: the ring runs through (22, 2) at the
  // top, the black line over the pixel rows 1 and 2, the white one from 0.75 to 3.25.
  const QImage ring = cursorImage(vxmBrushRingCursor(40));
  ASSERT_EQ(ring.size(), QSize(44, 44));
  const QColor onRing = ring.pixelColor(22, 1), halo = ring.pixelColor(22, 3);
  EXPECT_GT(onRing.alpha(), 200);
  EXPECT_LT(onRing.value(), 160);  // darkened by the black line
  EXPECT_GT(halo.alpha(), 30);
  EXPECT_GT(halo.value(), 240);  // only white reaches it
  EXPECT_GT(onRing.alpha(), halo.alpha());
  // The inside and the corners stay clear.
  EXPECT_EQ(ring.pixelColor(22, 22).alpha(), 0);
  EXPECT_EQ(ring.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(ring.pixelColor(22, 10).alpha(), 0);
}

TEST_F(CursorsTest, DuplicateCursorIsDrawnWhenTheImagesAreMissing) {
  TempDir empty;
  for (const std::string& folder : {std::string(), empty.path.string()}) {
    SCOPED_TRACE(folder);
    const QCursor c = vxmMakeDuplicateCursor(folder);
    ASSERT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.hotSpot(), QPoint(1, 1));
    const QImage image = cursorImage(c);
    ASSERT_EQ(image.size(), QSize(22, 22));
    // The front arrow (tip at (1, 1)) is filled black; the copy behind it
    // (tip at (8, 8)) is filled white where the front one does not cover it.
    const QColor front = image.pixelColor(3, 6), back = image.pixelColor(11, 15);
    EXPECT_EQ(front.alpha(), 255);
    EXPECT_LT(front.value(), 20);
    EXPECT_EQ(back.alpha(), 255);
    EXPECT_GT(back.value(), 235);
    EXPECT_EQ(image.pixelColor(20, 2).alpha(), 0);
  }
  // The process's own is made once.
  EXPECT_EQ(vxmDuplicateCursor().pixmap().cacheKey(), vxmDuplicateCursor().pixmap().cacheKey());
}

TEST_F(CursorsTest, DuplicateCursorPrefersTheResourceImages) {
  TempDir res;
  const fs::path folder = res.path / "plimbard" / "images" / "ai-cursors";
  writePng(folder / "ai_cursor_arrow_copy.png", 8, 8);
  QCursor c = vxmMakeDuplicateCursor(res.path.string());
  EXPECT_EQ(c.pixmap().size(), QSize(8, 8));
  EXPECT_EQ(c.hotSpot(), QPoint(1, 1));
  // A file that is no image is passed over.
  { std::ofstream(folder / "ai_cursor_select_duplicate.png") << "not a picture"; }
  EXPECT_EQ(vxmMakeDuplicateCursor(res.path.string()).pixmap().size(), QSize(8, 8));
  writePng(folder / "ai_cursor_select_duplicate.png", 6, 6);
  EXPECT_EQ(vxmMakeDuplicateCursor(res.path.string()).pixmap().size(), QSize(6, 6));
}

TEST_F(CursorsTest, NamedCursorsAreCachedPerPathAndHotSpot) {
  TempDir res;
  vxmtest::ResourceFolderGuard guard(res.path.string());
  writePng(res.path / "plimbard" / "named" / "pen.png", 16, 16);
  const QCursor pen = vxmNamedCursor("named/pen.png", 3, 4.4);
  ASSERT_EQ(pen.shape(), Qt::BitmapCursor);
  EXPECT_EQ(pen.hotSpot(), QPoint(3, 4));
  EXPECT_EQ(pen.pixmap().size(), QSize(16, 16));
  // Same key ("named/pen.png|3|4"): the same cursor.
  EXPECT_EQ(vxmNamedCursor("named/pen.png", 3.2, 3.6).pixmap().cacheKey(), pen.pixmap().cacheKey());
  EXPECT_NE(vxmNamedCursor("named/pen.png", 5, 4).pixmap().cacheKey(), pen.pixmap().cacheKey());
  // A hot spot that is not finite counts as 0; one past the image sits on its edge.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(vxmNamedCursor("named/pen.png", nan, std::numeric_limits<double>::infinity()).hotSpot(), QPoint(0, 0));
  EXPECT_EQ(vxmNamedCursor("named/pen.png", nan, 0).pixmap().cacheKey(),
            vxmNamedCursor("named/pen.png", 0, 0).pixmap().cacheKey());
  EXPECT_EQ(vxmNamedCursor("named/pen.png", 1e300, -7).hotSpot(), QPoint(15, 0));
}

TEST_F(CursorsTest, NamedCursorThatFailsGivesTheFallbackAndIsRemembered) {
  TempDir res;
  vxmtest::ResourceFolderGuard guard(res.path.string());
  const QCursor wait(Qt::WaitCursor), cross(Qt::CrossCursor);
  EXPECT_EQ(vxmNamedCursor("named/missing.png", 2, 2, &wait).shape(), Qt::WaitCursor);
  EXPECT_EQ(vxmNamedCursor("named/missing.png", 2, 2).shape(), Qt::ArrowCursor);
  // The failure is kept: the file is not read again, and each call gets its own fallback.
  writePng(res.path / "plimbard" / "named" / "missing.png", 8, 8);
  EXPECT_EQ(vxmNamedCursor("named/missing.png", 2, 2, &cross).shape(), Qt::CrossCursor);
  EXPECT_EQ(vxmNamedCursor("named/missing.png", 2, 2).shape(), Qt::ArrowCursor);
  // Another hot spot is another key, read now.
  EXPECT_EQ(vxmNamedCursor("named/missing.png", 1, 1).shape(), Qt::BitmapCursor);
  // No resource folder: nothing loads.
  vxmtest::ResourceFolderGuard none("");
  EXPECT_EQ(vxmNamedCursor("named/pen-none.png", 0, 0, &wait).shape(), Qt::WaitCursor);
}

TEST_F(CursorsTest, DiagonalResizeCursorsAreTheSystemOnes) {
  EXPECT_EQ(vxmResizeCursorNWSE().shape(), Qt::SizeFDiagCursor);
  EXPECT_EQ(vxmResizeCursorNESW().shape(), Qt::SizeBDiagCursor);
}

TEST(DropTypes, AcceptedExtensions) {
  EXPECT_EQ(vxmAcceptedDropExtensions().size(), 14u);
  const struct {
    const char* path;
    bool accepted;
  } cases[] = {
      {"x.PDF", true},          {"/a/b/photo.jpeg", true}, {"scan.TiF", true},    {"art.svg", true},
      {"a.heic", true},         {"layers.psb", true},      {"x.txt", false},      {"noextension", false},
      {"", false},              {"trailing.", false},      {"dir.png/file", false}, {"archive.png.zip", false},
      {"/dir.v2/readme", false}, {"x.pdfx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vxmAcceptsDroppedFile(c.path), c.accepted) << c.path;

  EXPECT_TRUE(vxmAcceptsDroppedUrl(QUrl("file:///tmp/Scan.PNG")));
  EXPECT_TRUE(vxmAcceptsDroppedUrl(QUrl::fromLocalFile("/tmp/with space/a.pdf")));
  EXPECT_FALSE(vxmAcceptsDroppedUrl(QUrl("file:///tmp/a.txt")));
  EXPECT_FALSE(vxmAcceptsDroppedUrl(QUrl("https://example.com/a.png")));
  EXPECT_FALSE(vxmAcceptsDroppedUrl(QUrl()));
}

TEST_F(CursorsTest, CanvasAcceptsOnlyDropsOfAcceptedFiles) {
  VXMSkiaView view;
  view.resize(200, 150);
  EXPECT_TRUE(view.acceptDrops());
  QList<QUrl> got;
  double gx = -1, gy = -1;
  int calls = 0;
  view.onDropFiles = [&](const QList<QUrl>& urls, double x, double y) {
    ++calls;
    got = urls;
    gx = x;
    gy = y;
  };

  QMimeData text;
  text.setUrls({QUrl::fromLocalFile("/tmp/notes.txt"), QUrl("https://example.com/a.png")});
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  refused.accept();
  QCoreApplication::sendEvent(&view, &refused);
  EXPECT_FALSE(refused.isAccepted());

  QMimeData mixed;
  mixed.setUrls({QUrl::fromLocalFile("/tmp/notes.txt"), QUrl::fromLocalFile("/tmp/Photo.JPG")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(40.5, 30), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_EQ(calls, 1);
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0], QUrl::fromLocalFile("/tmp/Photo.JPG"));
  EXPECT_DOUBLE_EQ(gx, 40.5);
  EXPECT_DOUBLE_EQ(gy, 30);

  // Qt delivers a drop to the widget that accepted the drag: a drop whose
  // files are all refused there reports nothing.
  QDragEnterEvent again(QPoint(10, 10), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &again);
  ASSERT_TRUE(again.isAccepted());
  QDropEvent refusedDrop(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  refusedDrop.accept();
  QCoreApplication::sendEvent(&view, &refusedDrop);
  EXPECT_FALSE(refusedDrop.isAccepted());
  EXPECT_EQ(calls, 1);
}
