// The icon lookup: templates take the foreground colour, coloured pictures
// their dark inversion; answers are drawn at the device pixel ratio and
// cached; every picture of the set draws as rsvg-convert draws its file.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/icons/icon_lookup.h"
#include "platform/core/run_program.h"
#include "platform/platform_test_util.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

// Runs a peer with its arguments and the default limits.
platform::RunResult icon_lookup_run(std::vector<std::string> argv) {
  platform::RunOptions options;
  options.argv = std::move(argv);
  return platform::run_program(options);
}

// How a run ended, for a failure's message: what stopped it and what it wrote.
std::string icon_lookup_outcome(const platform::RunResult& r) {
  std::string how;
  if (!r.started) how = "did not start: " + r.error.message();
  else if (r.timed_out) how = "timed out";
  else if (r.output_overflow) how = "wrote more than the output limit";
  else if (r.signal != 0) how = "killed by signal " + std::to_string(r.signal);
  else how = "exited with status " + std::to_string(r.exit_code);
  return how + (r.err.empty() ? std::string(", nothing on its standard error") : ": " + r.err);
}

namespace fs = std::filesystem;

// The colour of the most covered pixel of the image.
QColor iconLookupInk(const QImage& image) {
  QRgb best = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > qAlpha(best)) best = image.pixel(x, y);
  return QColor::fromRgba(best);
}

int iconLookupCovered(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 128;
  return n;
}

}  // namespace

TEST(IconLookup, TemplatesTakeTheForegroundAndColouredPicturesInvertWhenDark) {
  ctltest::app();
  ASSERT_TRUE(vxm::icons::isTemplate("trash"));
  const QImage red = vxm::icons::image("trash", {24, 24}, 1, QColor(200, 0, 0), false);
  EXPECT_EQ(iconLookupInk(red).rgba(), QColor(200, 0, 0).rgba()) << "its lines cover whole pixels at 24";
  // A scheme changes nothing of a template; a half-transparent foreground halves its cover.
  EXPECT_EQ(vxm::icons::image("trash", {24, 24}, 1, QColor(200, 0, 0), true), red);
  EXPECT_NEAR(qAlpha(iconLookupInk(vxm::icons::image("trash", {24, 24}, 1, QColor(0, 0, 0, 128), false)).rgba()), 128, 2);

  ASSERT_FALSE(vxm::icons::isTemplate("ai_tool_selection"));
  const QImage light = vxm::icons::image("ai_tool_selection", {16, 16}, 1, Qt::red, false);
  const QImage dark = vxm::icons::image("ai_tool_selection", {16, 16}, 1, Qt::red, true);
  EXPECT_LT(iconLookupInk(light).lightness(), 60) << "its own dark ink, not the foreground";
  EXPECT_GT(iconLookupInk(dark).lightness(), 200) << "inverted in the dark scheme";
  EXPECT_EQ(iconLookupInk(light).red(), 255 - iconLookupInk(dark).red());
}

TEST(IconLookup, AnswersAreDrawnAtTheDevicePixelRatioAndCached) {
  ctltest::app();
  for (const qreal ratio : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(ratio);
    const QImage image = vxm::icons::image("magnifyingglass", {16, 16}, ratio, Qt::black, false);
    EXPECT_EQ(image.size(), QSize(int(std::lround(16 * ratio)), int(std::lround(16 * ratio))));
    EXPECT_EQ(image.devicePixelRatio(), ratio);
    // Drawn for the pixels, not scaled up: the cover grows with the square of the ratio.
    const double one = iconLookupCovered(vxm::icons::image("magnifyingglass", {16, 16}, 1, Qt::black, false));
    EXPECT_NEAR(iconLookupCovered(image) / one, ratio * ratio, ratio * ratio * 0.35);
    // The second ask is the same pixels (a cached answer).
    EXPECT_EQ(vxm::icons::image("magnifyingglass", {16, 16}, ratio, Qt::black, false).constBits(), image.constBits());
  }
  // Another colour is another answer.
  EXPECT_NE(vxm::icons::image("magnifyingglass", {16, 16}, 1, Qt::white, false).constBits(),
            vxm::icons::image("magnifyingglass", {16, 16}, 1, Qt::black, false).constBits());
}

// Workers may draw ahead what a window will ask for: answers drawn by
// several threads at once, each over the others' pictures, are the ones the
// main thread draws, and the main thread then finds them cached.
TEST(IconLookup, AnswersDrawnByWorkersAtOnceAreTheMainThreadsAndStayCached) {
  ctltest::app();
  std::vector<std::string> names = vxm::icons::names();
  names.resize(std::min<size_t>(names.size(), 48));
  ASSERT_GE(names.size(), 8u);
  vxm::icons::clearCache();
  std::vector<std::pair<std::string, QImage>> onMain;
  for (const std::string& name : names)
    onMain.emplace_back(name, vxm::icons::image(name, {14, 14}, 2, Qt::white, false));

  vxm::icons::clearCache();
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&names, w] {
      for (size_t i = 0; i < names.size(); ++i) vxm::icons::image(names[(i + w * 7) % names.size()], {14, 14}, 2, Qt::white, false);
    });
  std::vector<const uchar*> firstAsked;
  for (const std::string& name : names)
    firstAsked.push_back(vxm::icons::image(name, {14, 14}, 2, Qt::white, false).constBits());
  for (std::thread& t : workers) t.join();
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const QImage again = vxm::icons::image(names[i], {14, 14}, 2, Qt::white, false);
    EXPECT_EQ(again, onMain[i].second);
    EXPECT_EQ(again.constBits(), firstAsked[i]) << "one drawing for each answer, kept";
  }
}

TEST(IconLookup, IconsGivePixmapsForTheRatioAndDimWhenDisabled) {
  ctltest::app();
  const QIcon white = vxm::icons::icon("chevron.down", Qt::white);
  ASSERT_FALSE(white.isNull());
  const QPixmap two = white.pixmap(QSize(16, 16), 2.0);
  EXPECT_EQ(two.size(), QSize(32, 32));
  EXPECT_EQ(two.devicePixelRatio(), 2.0);
  EXPECT_EQ(iconLookupInk(two.toImage()).rgb(), QColor(Qt::white).rgb());
  const QImage enabled = white.pixmap(QSize(16, 16), 1.0).toImage();
  const QImage disabled = white.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage();
  EXPECT_NEAR(qAlpha(iconLookupInk(disabled).rgba()), 0.4 * qAlpha(iconLookupInk(enabled).rgba()), 3)
      << "40 % of the foreground";
  // Without a colour: the application palette's button text, its disabled colour when disabled.
  const QPalette palette = QGuiApplication::palette();
  const QImage normal = vxm::icons::icon("chevron.down").pixmap(QSize(16, 16), 1.0).toImage();
  EXPECT_EQ(iconLookupInk(normal).rgb(), palette.color(QPalette::ButtonText).rgb());
  // The same answer again (one icon a name and colour).
  EXPECT_EQ(vxm::icons::icon("chevron.down", Qt::white).cacheKey(), white.cacheKey());
  // A painter on a device of ratio 2 gets the 32-pixel drawing.
  QImage target(32, 32, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  target.fill(Qt::transparent);
  QPalette black;
  black.setColor(QPalette::WindowText, Qt::black);
  black.setColor(QPalette::Window, Qt::white);
  {
    QPainter p(&target);
    ASSERT_TRUE(vxm::icons::paint(p, QRectF(0, 0, 16, 16), "chevron.down", black));
  }
  EXPECT_EQ(target, vxm::icons::image("chevron.down", {16, 16}, 2, Qt::black, false));
}

// Every picture drawn by the scene renderer against rsvg-convert's drawing of
// its file, at 16, 24 and 48 pixels: premultiplied channels within 48 levels
// on all but a few edge pixels, and close on average. The conversions run a
// few at a time (each writes its picture to its standard output), each with
// minutes to finish, as a loaded machine needs; a failed one says how it
// ended.
TEST(IconRendering, EveryPictureMatchesRsvgConvert) {
  ctltest::app();
  if (!icon_lookup_run({"rsvg-convert", "--version"}).ok()) GTEST_SKIP() << "rsvg-convert missing";
  struct Conversion {
    std::string name;
    int size;
    platform::RunResult run;
  };
  std::vector<Conversion> conversions;
  for (const std::string& name : vxm::icons::names())
    for (const int size : {16, 24, 48}) conversions.push_back({name, size, {}});
  std::atomic<size_t> next{0};
  const auto convert = [&] {
    for (size_t i = next++; i < conversions.size(); i = next++) {
      Conversion& c = conversions[i];
      platform::RunOptions options;
      options.argv = {"rsvg-convert", "-w", std::to_string(c.size), "-h", std::to_string(c.size),
                      (fs::path(vxm::icons::folder()) / (c.name + ".svg")).string()};
      options.time_limit = std::chrono::minutes(5);
      // A fork refused for a moment (EAGAIN: the machine's processes at
      // their limit) is tried again for a minute.
      c.run = platform::run_program(options);
      for (int again = 0; again < 60 && !c.run.started && c.run.error == std::errc::resource_unavailable_try_again;
           ++again) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        c.run = platform::run_program(options);
      }
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::clamp(std::thread::hardware_concurrency(), 1u, 8u); ++t) workers.emplace_back(convert);
  for (std::thread& w : workers) w.join();

  int compared = 0;
  for (const Conversion& c : conversions) {
    const std::string& name = c.name;
    const int size = c.size;
    SCOPED_TRACE(name + " at " + std::to_string(size));
    ASSERT_TRUE(c.run.ok()) << icon_lookup_outcome(c.run);
    const QImage theirs =
        QImage::fromData(reinterpret_cast<const uchar*>(c.run.out.data()), static_cast<int>(c.run.out.size()), "PNG")
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage ours = vxm::icons::image(name, {size, size}, 1, Qt::black, false);
    ASSERT_EQ(theirs.size(), ours.size()) << c.run.out.size() << " bytes of PNG";
    int off = 0;
    double sum = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        sum += d;
        off += d > 48;
      }
    }
    EXPECT_LE(off, size * size / 50 + 1) << "pixels off by more than 48 levels";
    EXPECT_LT(sum / (size * size), 4.0) << "mean difference";
    ++compared;
  }
  EXPECT_GT(compared, 600);
}
