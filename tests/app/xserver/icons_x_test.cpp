// The built vxm's pictures on a real X server (run by x_harness.sh under
// xvfb-run on a screen large enough for two device pixels a point; the cases
// skip elsewhere): with a drawing and with a PDF, at QT_SCALE_FACTOR 1 and 2,
// in the light palette and in a dark one (the desktop's, read from its
// kdeglobals), every toolbox cell and every icon of the action band's tabs and
// tools row holds its picture: the grab's pixels that stand out from the
// cell's ground cover the same pixels as the lookup's drawing of that picture
// (letters would not). The screenshots are kept in <build>/icon-screens/.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/icons/icon_lookup.h"
#include "app/toolbox/tool_slots.h"
#include "app/window/action_bar_state.h"
#include "app/window/pdf_tools_bar_model.h"
#include "app/window/tool_catalogue.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "tests/app/xserver/vxm_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct IconsXLook {
  bool dark;
  QColor window, text, highlight;  // the palette the desktop gives (dark: the kdeglobals below)
};

const IconsXLook kIconsXLight{false, QColor(239, 239, 239), QColor(Qt::black), QColor(48, 140, 198)};
const IconsXLook kIconsXDark{true, QColor(42, 42, 46), QColor(232, 232, 232), QColor(61, 174, 233)};

// A dark desktop palette: the KDE colour scheme file Qt's desktop theme reads.
const char* kIconsXKdeGlobals =
    "[Colors:Window]\nBackgroundNormal=42,42,46\nForegroundNormal=232,232,232\n"
    "[Colors:View]\nBackgroundNormal=30,30,32\nForegroundNormal=232,232,232\n"
    "[Colors:Button]\nBackgroundNormal=50,50,54\nForegroundNormal=232,232,232\n"
    "[Colors:Selection]\nBackgroundNormal=61,174,233\nForegroundNormal=255,255,255\n"
    "[Colors:Tooltip]\nBackgroundNormal=50,50,54\nForegroundNormal=232,232,232\n";

const char* kIconsXDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect x=\"40\" y=\"40\" width=\"120\" height=\"80\" fill=\"#d02020\"/>\n</svg>\n";

std::string iconsXPdf() {
  auto doc = gfx::PdfDocument::Make();
  gfx::Canvas* c = doc->beginPage(300, 200);
  c->drawRect(gfx::Rect::XYWH(40, 40, 150, 90), gfx::Paint(0xFF008000u));
  doc->endPage();
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

// The toolbox's lists in grid order (row by row, left column first).
const std::vector<vxm_tool>& iconsXTools(bool pdf) {
  using T = vxm_tool;
  static const std::vector<vxm_tool> drawing = {
      T::tool_selection, T::tool_direct_select, T::tool_path,    T::tool_fhpath,      T::tool_spray,
      T::tool_eraser,    T::tool_line,          T::tool_rect,    T::tool_ellipse,     T::tool_rounded_rect,
      T::tool_polygon,   T::tool_star,          T::tool_text,    T::tool_text_pencil, T::tool_eyedropper,
      T::tool_scissor,   T::tool_measure,       T::tool_gradient, T::tool_rotate,     T::tool_scale,
      T::tool_reflect,   T::tool_shear,         T::tool_hand,    T::tool_zoom};
  static const std::vector<vxm_tool> pdfList = {
      T::tool_pdf_annot_select, T::tool_pdf_object, T::tool_pdf_fill_select, T::tool_pdf_read_select,
      T::tool_text,             T::tool_hand,       T::tool_zoom,            T::tool_pdf_pencil,
      T::tool_pdf_pen,          T::tool_pdf_square, T::tool_pdf_circle,      T::tool_pdf_line,
      T::tool_pdf_highlight,    T::tool_pdf_strikeout, T::tool_pdf_underline, T::tool_pdf_eraser,
      T::tool_link,             T::tool_note,       T::tool_pdf_textbox};
  return pdf ? pdfList : drawing;
}

int iconsXDiff(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The pixels of `image` that stand out from `ground` by more than `levels`.
std::vector<uint8_t> iconsXMask(const QImage& image, QRgb ground, int levels) {
  std::vector<uint8_t> out(size_t(image.width()) * image.height());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) out[size_t(y) * image.width() + x] = iconsXDiff(image.pixel(x, y), ground) > levels;
  return out;
}

// The best overlap (intersection over union) of a w x h template mask with the
// grab's mask, the template's top-left corner anywhere in `search`.
double iconsXBestOverlap(const std::vector<uint8_t>& grab, int gw, int gh, const std::vector<uint8_t>& tmpl, int w, int h,
                         const QRect& search, QPoint* at = nullptr) {
  double best = 0;
  for (int oy = std::max(0, search.top()); oy <= std::min(gh - h, search.bottom()); ++oy) {
    for (int ox = std::max(0, search.left()); ox <= std::min(gw - w, search.right()); ++ox) {
      int both = 0, either = 0;
      for (int y = 0; y < h; ++y) {
        const uint8_t* g = &grab[size_t(oy + y) * gw + ox];
        const uint8_t* t = &tmpl[size_t(y) * w];
        for (int x = 0; x < w; ++x) {
          both += g[x] & t[x];
          either += g[x] | t[x];
        }
      }
      const double overlap = either ? double(both) / either : 0;
      if (overlap > best) {
        best = overlap;
        if (at) *at = QPoint(ox, oy);
      }
    }
  }
  return best;
}

// What a cell of the toolbox shows for the tool, drawn by the toolbox's own
// painter on the ground colour: the picture's 16-point frame of the cell.
QImage iconsXCellGlyph(vxm_tool tool, const IconsXLook& look, QRgb ground, int scale) {
  QImage cell(32 * scale, 32 * scale, QImage::Format_ARGB32_Premultiplied);
  cell.setDevicePixelRatio(scale);
  cell.fill(QColor::fromRgb(ground));
  QPalette palette;
  palette.setColor(QPalette::Window, look.window);
  palette.setColor(QPalette::WindowText, look.text);
  palette.setColor(QPalette::Highlight, look.highlight);
  {
    QPainter p(&cell);
    if (tool == vxm_tool::tool_text_pencil)
      vxm::icons::paint(p, QRectF(8.5, 8.5, 15, 15), "signature", palette);
    else
      vxm::toolbox::paintToolCell(p, QRect(0, 0, 32, 32), palette, tool, false);
  }
  return cell.copy(8 * scale, 8 * scale, 16 * scale, 16 * scale);
}

// The window's rectangle on the screen (xdotool's geometry).
QRect iconsXWindowRect(const vxm_process::Vxm& vxm, const std::string& window) {
  const platform::RunResult r = vxm.run({"xdotool", "getwindowgeometry", "--shell", window});
  std::istringstream lines(r.out);
  std::string line;
  int x = 0, y = 0, w = 0, h = 0;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") x = value;
    if (key == "Y") y = value;
    if (key == "WIDTH") w = value;
    if (key == "HEIGHT") h = value;
  }
  return QRect(x, y, w, h);
}

// The screenshots' folder in the build tree.
fs::path iconsXScreens() {
  const fs::path folder = fs::path(VXM_BINARY).parent_path().parent_path() / "icon-screens";
  fs::create_directories(folder);
  return folder;
}

class IconsX : public ::testing::TestWithParam<std::tuple<bool, bool, int>> {
 protected:
  void SetUp() override {
    if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY"))
      GTEST_SKIP() << "runs in the X server harness (app_icons_*_under_xvfb)";
    const QRect screen = vxm_process::grabScreen().rect();
    if (screen.width() < 3000) GTEST_SKIP() << "needs a screen of two device pixels a point (app_icons_*_under_xvfb)";
  }
};

TEST_P(IconsX, EveryToolboxCellAndBandIconShowsItsPicture) {
  const auto [pdf, dark, scale] = GetParam();
  const IconsXLook& look = dark ? kIconsXDark : kIconsXLight;
  const std::string tag = std::string(pdf ? "pdf" : "drawing") + (dark ? "-dark" : "-light") + "-x" + std::to_string(scale);
  test::TempFolder dir;
  fs::create_directories(dir.path() / "config/vxm");
  // The toolbox was left shown in the last session.
  platform::UserDefaults((dir.path() / "config/vxm/defaults.ini").string()).set_boolean("VXMPaletteVisible.Tools", true);
  std::vector<std::string> env = {"QT_SCALE_FACTOR=" + std::to_string(scale)};
  if (dark) {
    test::spit(dir.path() / "config/kdeglobals", kIconsXKdeGlobals);
    env.insert(env.end(), {"XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=5", "QT_QPA_PLATFORMTHEME=kde"});
  }
  const fs::path file = dir.path() / (pdf ? "pages.pdf" : "drawing.svg");
  test::spit(file, pdf ? iconsXPdf() : std::string(kIconsXDrawing));
  vxm_process::Vxm vxm(dir.path(), {file.string()}, env);
  const std::string window = vxm.windowId(file.filename().string());
  ASSERT_FALSE(window.empty()) << vxm.output();
  // Window > Reset Palettes… (the menu's last item) and its Reset button: the
  // standard workspace, the toolbox among it.
  ASSERT_TRUE(vxm.pastBoot(file.filename().string())) << vxm.output();  // the window's menus are in place
  vxm.keys(window, {"alt+w", "Up", "Return"});
  std::this_thread::sleep_for(700ms);
  for (const char* key : {"Tab", "space"}) {  // in the alert, which has the keyboard
    vxm.run({"xdotool", "key", "--clearmodifiers", key});
    std::this_thread::sleep_for(300ms);
  }
  const std::string tools = vxm.windowId("^Tools");
  ASSERT_FALSE(tools.empty()) << "the toolbox does not show\n" << vxm.output();
  // Below the band, which its first place covers.
  vxm.run({"xdotool", "windowmove", "--sync", tools, "20", std::to_string(260 * scale)});
  std::this_thread::sleep_for(1500ms);  // every window drawn and still
  const QImage screen = vxm_process::grabScreen();
  screen.save(QString::fromStdString((iconsXScreens() / ("screen-" + tag + ".png")).string()));
  const QRect toolsRect = iconsXWindowRect(vxm, tools).intersected(screen.rect());
  const QRect windowRect = iconsXWindowRect(vxm, window).intersected(screen.rect());
  ASSERT_FALSE(toolsRect.isEmpty());
  ASSERT_FALSE(windowRect.isEmpty());
  const QImage toolbox = screen.copy(toolsRect);
  const QImage band = screen.copy(windowRect);
  const fs::path screens = iconsXScreens();
  toolbox.save(QString::fromStdString((screens / ("toolbox-" + tag + ".png")).string()));

  // ---- the toolbox: find the first cell's picture in the first row (the
  // next rows hold look-alikes), then every cell at its place in the grid.
  const std::vector<vxm_tool>& list = iconsXTools(pdf);
  const int s = scale, pitch = 33 * s, glyph = 16 * s;
  const QRgb ground = toolbox.pixel(2 * s, toolbox.height() / 2);  // the palette's own ground beside the grid
  auto glyphMask = [&](vxm_tool tool, QRgb cellGround) {
    return iconsXMask(iconsXCellGlyph(tool, look, cellGround, s), cellGround, 60);
  };
  const std::vector<uint8_t> grabbed = iconsXMask(toolbox, ground, 60);
  QPoint first;
  const double firstOverlap = iconsXBestOverlap(grabbed, toolbox.width(), toolbox.height(), glyphMask(list[0], ground),
                                                glyph, glyph, QRect(0, 0, toolbox.width() / 2, 40 * s), &first);
  ASSERT_GT(firstOverlap, 0.5) << "the first cell's picture is nowhere in the toolbox (" << tag << ")";
  std::ostringstream scores;
  for (size_t i = 0; i < list.size(); ++i) {
    const QPoint at = first + QPoint(int(i % 2) * pitch, int(i / 2) * pitch);
    // The cell's own ground (the accent behind the current tool), above its picture.
    const QRgb cellGround = toolbox.pixel(std::clamp(at.x() + glyph / 2, 0, toolbox.width() - 1),
                                          std::clamp(at.y() - 5 * s, 0, toolbox.height() - 1));
    const std::vector<uint8_t> cellGrab = iconsXMask(toolbox, cellGround, 60);
    const double overlap = iconsXBestOverlap(cellGrab, toolbox.width(), toolbox.height(), glyphMask(list[i], cellGround),
                                             glyph, glyph, QRect(at - QPoint(2 * s, 2 * s), QSize(4 * s + 1, 4 * s + 1)));
    scores << vxm_tool_raw_value(list[i]) << " " << overlap << "; ";
    EXPECT_GT(overlap, 0.5) << vxm_tool_raw_value(list[i]) << " in " << tag << ": its cell does not hold its picture";
  }
  RecordProperty("toolbox_" + tag, scores.str());

  // ---- the band: the red rows at the window's top; each tab's and tool's icon in its row.
  const QRgb red = qRgb(255, 59, 48);
  int top = -1;
  for (int y = 0; y < band.height() && top < 0; ++y)
    if (iconsXDiff(band.pixel(band.width() / 2, y), red) < 8 && iconsXDiff(band.pixel(4, y), red) < 8) top = y;
  ASSERT_GE(top, 0) << "no action band in " << tag;
  const QImage rows = band.copy(0, top, band.width(), 88 * s);
  rows.save(QString::fromStdString((screens / ("actionbar-" + tag + ".png")).string()));
  // Three kinds of picture: white on the band (nearer white than red), faded
  // on an unavailable button (off the red), black on the selected one's white.
  const std::vector<uint8_t> offRed = iconsXMask(rows, red, 40);
  std::vector<uint8_t> white(offRed.size()), black(offRed.size());
  for (int y = 0; y < rows.height(); ++y) {
    for (int x = 0; x < rows.width(); ++x) {
      const QRgb px = rows.pixel(x, y);
      white[size_t(y) * rows.width() + x] = iconsXDiff(px, qRgb(255, 255, 255)) < iconsXDiff(px, red);
      black[size_t(y) * rows.width() + x] = qGray(px) < 128;
    }
  }
  auto find = [&](std::string_view name, int side, int rowTop) {
    const QImage picture = vxm::icons::image(name, {side, side}, s, Qt::white, false);
    std::vector<uint8_t> tmpl(size_t(picture.width()) * picture.height());
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) tmpl[size_t(y) * picture.width() + x] = qAlpha(picture.pixel(x, y)) > 128;
    const QRect search(0, rowTop + 8 * s, rows.width(), 28 * s - picture.height());
    double best = 0;
    for (const std::vector<uint8_t>* mask : std::initializer_list<const std::vector<uint8_t>*>{&offRed, &white, &black})
      best = std::max(best, iconsXBestOverlap(*mask, rows.width(), rows.height(), tmpl, picture.width(), picture.height(), search));
    return best;
  };
  std::ostringstream bandScores;
  for (VXMActionBarTab tab : kVXMActionBarTabs) {
    const double overlap = find(vxmActionBarTabSymbol(tab), 15, 0);
    bandScores << vxmRawValue(tab) << " " << overlap << "; ";
    EXPECT_GT(overlap, 0.5) << "the " << vxmRawValue(tab) << " tab in " << tag << " shows no picture";
  }
  for (const VXMActionBarItem& item : vxmItemsForTab(VXMActionBarTab::annotate)) {
    if (item.kind != VXMActionBarItem::Kind::tool) continue;
    const double overlap = find(vxm_tool_symbol_for_raw(item.tool), 16, 44 * s);
    bandScores << item.tool << " " << overlap << "; ";
    EXPECT_GT(overlap, 0.5) << item.tool << " in the tools row of " << tag << " shows no picture";
  }
  RecordProperty("band_" + tag, bandScores.str());
  std::printf("%s\n  toolbox: %s\n  band: %s\n", tag.c_str(), scores.str().c_str(), bandScores.str().c_str());
}

INSTANTIATE_TEST_SUITE_P(DocumentsSchemesAndScales, IconsX,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(), ::testing::Values(1, 2)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Pdf" : "Drawing") +
                                  (std::get<1>(info.param) ? "Dark" : "Light") + "X" +
                                  std::to_string(std::get<2>(info.param));
                         });

}  // namespace
