// Drawings edited in the built vxm under a window manager (x_harness.sh with
// VXM_X_WM=1; the cases skip elsewhere), driven with xdotool as a user drives
// them: a marquee over the empty corner of two objects' boxes takes neither;
// placed and linked images scale and turn by their cage's handles; text on a
// path copied into another drawing stays on its path. Each saved file is read
// by xmllint and drawn by rsvg-convert (which draws no text on a path: that
// text is looked for in the window). Where things stand on the screen is
// found from the colours the drawings paint (exact inside each shape).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QPoint>
#include <QRect>

#include "platform/core/run_program.h"
#include "platform/platform_test_util.h"
#include "tests/app/xserver/vxm_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxm_process::Vxm;
using vxm_process::waitUntil;

// The box of the pixels of exactly that colour; empty when there are none.
QRect drawingsx_colour_box(const QImage& img, QRgb colour) {
  int l = img.width(), t = img.height(), r = -1, b = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if ((img.pixel(x, y) | 0xFF000000u) != (colour | 0xFF000000u)) continue;
      l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    }
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// How the drawing lies on the screen: a square of the drawing (its corner
// and side, in the drawing's units) found by its colour.
struct DrawingsxView {
  QPointF origin;  // the screen point of the drawing's 0,0
  double scale = 0;
  QPoint at(double x, double y) const { return QPoint(int(origin.x() + x * scale), int(origin.y() + y * scale)); }
};

// Waits (up to a minute) until the square of `colour` at x, y of side `side`
// shows whole and still; how the drawing lies then.
std::optional<DrawingsxView> drawingsx_find(QRgb colour, double x, double y, double side) {
  QRect last;
  for (int i = 0; i < 240; ++i) {
    std::this_thread::sleep_for(250ms);
    const QRect box = drawingsx_colour_box(vxm_process::grabScreen(), colour);
    if (!box.isEmpty() && box == last && box.width() > 8 && std::abs(box.width() - box.height()) <= 2) {
      DrawingsxView v;
      v.scale = (box.width() + 1) / side;
      v.origin = QPointF(box.left() - x * v.scale, box.top() - y * v.scale);
      return v;
    }
    last = box;
  }
  return std::nullopt;
}

void drawingsx_xdo(const Vxm& vxm, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  vxm.run(args);
}

// A press at `from`, moves in steps, and a release at `to`.
void drawingsx_drag(const Vxm& vxm, QPoint from, QPoint to) {
  drawingsx_xdo(vxm, {"mousemove", "--sync", std::to_string(from.x()), std::to_string(from.y())});
  std::this_thread::sleep_for(200ms);
  drawingsx_xdo(vxm, {"mousedown", "1"});
  for (int i = 1; i <= 8; ++i) {
    const QPoint p = from + (to - from) * i / 8;
    drawingsx_xdo(vxm, {"mousemove", std::to_string(p.x()), std::to_string(p.y())});
    std::this_thread::sleep_for(60ms);
  }
  std::this_thread::sleep_for(200ms);
  drawingsx_xdo(vxm, {"mouseup", "1"});
  std::this_thread::sleep_for(400ms);
}

// Ctrl+S in the window, again while `holds` does not hold for the saved
// text (what a drag or key started may reach the document after a first
// save), up to two minutes.
template <class Holds>
bool drawingsx_save_until(const Vxm& vxm, const std::string& window, const fs::path& file, Holds holds) {
  return waitUntil(
      [&] {
        const ino_t before = vxm_process::inode(file);
        vxm.keys(window, {"ctrl+s"});
        return waitUntil([&] { return vxm_process::inode(file) != before; }, 10s) && holds(test::slurp(file));
      },
      120s);
}

std::string drawingsx_xpath(const Vxm& vxm, const fs::path& file, const std::string& xpath) {
  std::string out = vxm.run({"xmllint", "--xpath", xpath, file.string()}).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The file as rsvg-convert draws it (at one pixel a unit), or a null image.
QImage drawingsx_outside(const Vxm& vxm, const fs::path& file) {
  const fs::path png = file.string() + ".rsvg.png";
  if (!vxm.run({"rsvg-convert", "-o", png.string(), file.string()}).ok()) return QImage();
  return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
}

// A small PNG of one colour, as base64.
std::string drawingsx_png(QRgb colour, const fs::path* file = nullptr) {
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(colour);
  if (file) img.save(QString::fromStdString(file->string()), "PNG");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

class DrawingsX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VXM_X_HARNESS") || !std::getenv("VXM_X_WM"))
      GTEST_SKIP() << "runs under a window manager in the X server harness (app_drawings_under_xvfb)";
    for (const char* peer : {"xmllint", "rsvg-convert"})
      if (std::system((std::string("command -v ") + peer + " >/dev/null").c_str()) != 0)
        GTEST_SKIP() << peer << " missing";
  }

  // Opens the drawings (name, text) in one vxm; the first one's window active.
  void open(const std::vector<std::pair<std::string, std::string>>& drawings) {
    std::vector<std::string> args;
    for (const auto& [name, text] : drawings) {
      test::spit(dir.path() / name, text);
      args.push_back((dir.path() / name).string());
    }
    vxm.emplace(dir.path(), args);
    for (const auto& [name, text] : drawings) {
      windows.push_back(vxm->windowId(name + " @"));
      ASSERT_FALSE(windows.back().empty()) << vxm->output();
      ASSERT_TRUE(vxm->pastBoot(name)) << vxm->output();
    }
  }
  void activate(const std::string& window) {
    vxm->run({"xdotool", "windowactivate", "--sync", window}, 20s);
    std::this_thread::sleep_for(300ms);
  }

  test::TempFolder dir;
  std::optional<Vxm> vxm;
  std::vector<std::string> windows;
};

// Two objects whose boxes reach over the drawing's empty top-right corner
// (a triangle below its diagonal, a line along it) and a small square inside
// that corner: a marquee over the corner takes the square alone, and Delete
// removes only it.
TEST_F(DrawingsX, AMarqueeTakesWhatItMeetsOfThePaintNotOfTheBoxes) {
  open({{"corner.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">"
         "<path id=\"triangle\" d=\"M200 0 L400 200 H200 Z\" fill=\"#d02020\"/>"
         "<path id=\"line\" d=\"M150 0 L400 250\" fill=\"none\" stroke=\"#2040c0\" stroke-width=\"4\"/>"
         "<rect id=\"square\" x=\"330\" y=\"30\" width=\"20\" height=\"20\" fill=\"#20a040\"/>"
         "<rect id=\"marker\" x=\"20\" y=\"240\" width=\"40\" height=\"40\" fill=\"#8020c0\"/>"
         "</svg>"}});
  const fs::path file = dir.path() / "corner.svg";
  activate(windows[0]);
  const std::optional<DrawingsxView> view = drawingsx_find(0xFF8020C0, 20, 240, 40);
  ASSERT_TRUE(view) << "the drawing does not show\n" << vxm->output();
  vxm->keys(windows[0], {"v"});
  // From the corner's top right to below its left: the triangle and the line
  // keep 60 units and more away.
  drawingsx_drag(*vxm, view->at(392, 8), view->at(300, 90));
  vxm->keys(windows[0], {"Delete"});
  ASSERT_TRUE(drawingsx_save_until(*vxm, windows[0], file, [](const std::string& s) {
    return s.find("id=\"square\"") == std::string::npos;
  })) << "the square was never deleted\n" << test::slurp(file) << vxm->output();
  EXPECT_EQ(drawingsx_xpath(*vxm, file, "count(//*[@id='triangle' or @id='line' or @id='marker'])"), "3")
      << test::slurp(file);
  const QImage drawn = drawingsx_outside(*vxm, file);
  ASSERT_FALSE(drawn.isNull());
  EXPECT_FALSE(drawingsx_colour_box(drawn, 0xFFD02020).isEmpty()) << "rsvg-convert draws no triangle";
}

// A placed (embedded) image scaled by its cage's corner, a linked one turned
// by the ring beyond its corner; rsvg-convert then draws the first larger
// and the second turned (its box wider than its side).
TEST_F(DrawingsX, PlacedAndLinkedImagesScaleAndTurnByTheirCage) {
  // The linked image as the editor keeps one: its file named by the link,
  // its pixels kept beside it.
  const fs::path linked = dir.path() / "teal.png";
  const std::string embedded = drawingsx_png(0xFFC08020), teal = drawingsx_png(0xFF20A0A0, &linked);
  open({{"images.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "xmlns:se=\"http://svg-edit.googlecode.com\" width=\"400\" "
         "height=\"300\" viewBox=\"0 0 400 300\"><g id=\"layer1\"><title>Layer 1</title>"
         "<image id=\"placed\" x=\"40\" y=\"60\" width=\"100\" height=\"100\" preserveAspectRatio=\"none\" "
         "xlink:href=\"data:image/png;base64," + embedded + "\"/>"
         "<image id=\"linked\" x=\"240\" y=\"60\" width=\"100\" height=\"100\" preserveAspectRatio=\"none\" "
         "se:link-href=\"" + linked.string() + "\" xlink:href=\"data:image/png;base64," + teal +
             "\"/></g></svg>"}});
  const fs::path file = dir.path() / "images.svg";
  activate(windows[0]);
  const std::optional<DrawingsxView> view = drawingsx_find(0xFFC08020, 40, 60, 100);
  ASSERT_TRUE(view) << "the placed image does not show\n" << vxm->output();
  ASSERT_FALSE(drawingsx_colour_box(vxm_process::grabScreen(), 0xFF20A0A0).isEmpty()) << "the linked image does not show";
  vxm->keys(windows[0], {"v"});

  // The placed image: clicked, then its lower-right handle (the corner of
  // its pixels on the screen) dragged 40 units out.
  drawingsx_xdo(*vxm, {"mousemove", "--sync", std::to_string(view->at(90, 110).x()),
                       std::to_string(view->at(90, 110).y()), "click", "1"});
  std::this_thread::sleep_for(600ms);
  const QPoint corner = drawingsx_colour_box(vxm_process::grabScreen(), 0xFFC08020).bottomRight();
  drawingsx_drag(*vxm, corner, corner + QPoint(int(40 * view->scale), int(40 * view->scale)));
  // The linked image: clicked, then the ring 8 pixels beyond its lower-right
  // corner dragged a quarter round towards the lower left.
  drawingsx_xdo(*vxm, {"mousemove", "--sync", std::to_string(view->at(290, 110).x()),
                       std::to_string(view->at(290, 110).y()), "click", "1"});
  std::this_thread::sleep_for(600ms);
  const QRect shown = drawingsx_colour_box(vxm_process::grabScreen(), 0xFF20A0A0);
  ASSERT_FALSE(shown.isEmpty());
  const QPoint ring = shown.bottomRight() + QPoint(8, 8);
  drawingsx_drag(*vxm, ring, ring + QPoint(-int(40 * view->scale), int(40 * view->scale)));

  QImage drawn;
  QRect placed, turned;
  const bool edited = drawingsx_save_until(*vxm, windows[0], file, [&](const std::string&) {
    drawn = drawingsx_outside(*vxm, file);
    placed = drawingsx_colour_box(drawn, 0xFFC08020);
    turned = drawingsx_colour_box(drawn, 0xFF20A0A0);
    return placed.width() > 120 && turned.width() > 110;
  });
  EXPECT_TRUE(edited) << "rsvg-convert draws the placed image " << placed.width() << " x " << placed.height()
                      << " at " << placed.x() << "," << placed.y() << " and the linked one " << turned.width()
                      << " x " << turned.height() << "\n" << test::slurp(file);
  // Scaled about its opposite corner: the upper-left corner stays.
  EXPECT_NEAR(placed.left(), 40, 3);
  EXPECT_NEAR(placed.top(), 60, 3);
  EXPECT_NEAR(placed.width(), 140, 6);
  EXPECT_NEAR(placed.height(), 140, 6);
  EXPECT_EQ(drawingsx_xpath(*vxm, file, "count(//*[local-name()='image'])"), "2");
  EXPECT_EQ(drawingsx_xpath(*vxm, file, "string(//*[@id='linked']/@*[local-name()='link-href'])"), linked.string());
}

// Text on a path picked alone in one drawing, copied, and pasted into
// another: the pasted text lies on a pasted copy of its path, without the x
// and y that would push it along the path, and rsvg-convert draws it.
TEST_F(DrawingsX, TextOnAPathPastedIntoAnotherDrawingStaysOnItsPath) {
  open({{"source.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"400\" "
         "height=\"300\" viewBox=\"0 0 400 300\"><g><title>Layer 1</title>"
         "<path id=\"curve\" d=\"M40 200 C 120 60 280 60 360 200\" fill=\"none\" stroke=\"#2040c0\" stroke-width=\"2\"/>"
         "<text id=\"label\" font-family=\"DejaVu Sans\" font-weight=\"bold\" font-size=\"40\" fill=\"#d02020\">"
         "<textPath xlink:href=\"#curve\">Along</textPath></text>"
         "<rect id=\"marker\" x=\"20\" y=\"240\" width=\"40\" height=\"40\" fill=\"#8020c0\"/>"
         "</g></svg>"},
        {"target.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">"
         "<g><title>Layer 1</title><rect id=\"box\" x=\"300\" y=\"220\" width=\"40\" height=\"40\" fill=\"#20a040\"/>"
         "</g></svg>"}});
  const fs::path target = dir.path() / "target.svg";
  activate(windows[0]);
  ASSERT_TRUE(drawingsx_find(0xFF8020C0, 20, 240, 40)) << "the source drawing does not show\n" << vxm->output();
  // A pixel of the text's own colour, clicked with the selection tool.
  std::optional<QPoint> glyph;
  ASSERT_TRUE(waitUntil(
      [&] {
        const QImage grab = vxm_process::grabScreen();
        const QRect box = drawingsx_colour_box(grab, 0xFFD02020);
        for (int y = box.center().y(); !glyph && !box.isEmpty() && y <= box.bottom(); ++y)
          for (int x = box.left(); x <= box.right(); ++x)
            if ((grab.pixel(x, y) | 0xFF000000u) == 0xFFD02020u && (grab.pixel(x + 1, y) | 0xFF000000u) == 0xFFD02020u) {
              glyph = QPoint(x, y);
              break;
            }
        return glyph.has_value();
      },
      60s))
      << "the text does not show";
  vxm->keys(windows[0], {"v"});
  drawingsx_xdo(*vxm, {"mousemove", "--sync", std::to_string(glyph->x()), std::to_string(glyph->y()), "click", "1"});
  std::this_thread::sleep_for(600ms);
  vxm->keys(windows[0], {"ctrl+c"});
  activate(windows[1]);
  ASSERT_TRUE(drawingsx_find(0xFF20A040, 300, 220, 40)) << "the target drawing does not show\n" << vxm->output();
  vxm->keys(windows[1], {"ctrl+v"});

  QImage drawn;
  ASSERT_TRUE(drawingsx_save_until(*vxm, windows[1], target, [](const std::string& s) {
    return s.find("textPath") != std::string::npos;
  })) << "nothing was pasted\n" << test::slurp(target) << vxm->output();
  const std::string saved = test::slurp(target);
  const std::string href = drawingsx_xpath(*vxm, target, "string(//*[local-name()='textPath']/@*[local-name()='href'])");
  ASSERT_EQ(href.rfind('#', 0), 0u) << saved;
  EXPECT_EQ(drawingsx_xpath(*vxm, target, "count(//*[local-name()='path'][@id='" + href.substr(1) + "'])"), "1")
      << "the text's path was not pasted with it\n" << saved;
  EXPECT_EQ(drawingsx_xpath(*vxm, target, "count(//*[local-name()='text'][@x or @y])"), "0") << saved;
  // rsvg-convert reads the file and draws the pasted path (it draws no text
  // on a path at all: the window shows the text).
  drawn = drawingsx_outside(*vxm, target);
  ASSERT_FALSE(drawn.isNull()) << saved;
  EXPECT_FALSE(drawingsx_colour_box(drawn, 0xFF2040C0).isEmpty()) << saved;
  // In the target's window the text lies along the pasted path.
  const QRect frame = vxm_process::windowFrame(*vxm, windows[1]);
  QRect text, path;
  EXPECT_TRUE(waitUntil(
      [&] {
        const QImage grab = vxm_process::grabScreen().copy(frame);
        text = drawingsx_colour_box(grab, 0xFFD02020);
        path = drawingsx_colour_box(grab, 0xFF2040C0);
        return text.width() > 20 && !path.isEmpty() && path.adjusted(-60, -60, 60, 60).contains(text);
      },
      60s))
      << "the window shows the text at " << text.x() << "," << text.y() << " " << text.width() << "x"
      << text.height() << " and the path at " << path.x() << "," << path.y() << " " << path.width() << "x"
      << path.height() << "\n" << saved;
}

}  // namespace
