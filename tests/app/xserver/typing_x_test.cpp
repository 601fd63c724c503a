// Typing into the built vxm in a real X server (run by x_harness.sh under
// xvfb-run; the cases skip elsewhere), where keys reach the program through
// the display and its input method: an accent composed with a dead key lands
// in a text once; the stroke palette's weight field takes a length in
// another unit and then a relative one typed straight after Return, and the
// transparency palette's opacity box an expression; a word typed into text
// placed character by character lands in it while the rest of the drawing
// keeps its bytes; keys typed right after the AI Console opens reach it, not
// the canvas.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "platform/core/run_program.h"
#include "platform/platform_test_util.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/xserver/vxm_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The page of 400 x 300 and a stroked rectangle at 40,40 of 120 x 80.
const char* kTypingXDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect id=\"page\" x=\"0\" y=\"0\" width=\"400\" height=\"300\" fill=\"#ffe0a0\"/>\n"
    "  <rect id=\"a\" x=\"40\" y=\"40\" width=\"120\" height=\"80\" fill=\"#d02020\" stroke=\"#000000\" "
    "stroke-width=\"1\"/>\n"
    "</svg>\n";

// The same page with converted page text: each character at its own x, and
// a second such text below it.
const char* kTypingXPositionedDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect id=\"page\" x=\"0\" y=\"0\" width=\"400\" height=\"300\" fill=\"#ffe0a0\"/>\n"
    "  <text id=\"t\" x=\"40 70 100 130\" y=\"100\" font-family=\"DejaVu Sans\" font-size=\"30\">Page</text>\n"
    "  <text id=\"u\" x=\"40 65 90 115\" y=\"200 204 208 212\" rotate=\"0 5 10 15\" "
    "font-family=\"DejaVu Sans\" font-size=\"30\">kept</text>\n"
    "</svg>\n";

// The screen point of a point of the drawing, from the page's top-left corner
// and height (a palette may cover the page's right part).
QPoint typingXScreenPoint(const QRect& page, double x, double y) {
  const double scale = page.height() / 300.0;
  return page.topLeft() + QPoint(int(x * scale), int(y * scale));
}

void typingXClick(const vxm_process::Vxm& vxm, const QPoint& p) {
  vxm.run({"xdotool", "mousemove", std::to_string(p.x()), std::to_string(p.y()), "click", "1"});
  std::this_thread::sleep_for(600ms);
}

// Clicks a field at p of window and waits until the keyboard is on that
// window (up to ten seconds): with no window manager the program moves the
// keyboard itself once it has read the click, and keys sent sooner go to the
// window that had it.
bool typingXClickToType(const vxm_process::Vxm& vxm, const QPoint& p, const std::string& window) {
  typingXClick(vxm, p);
  for (int i = 0; i < 100; ++i) {
    const platform::RunResult focus = vxm.run({"xdotool", "getwindowfocus", "-f"});
    if (focus.out.substr(0, focus.out.find_last_not_of("\n") + 1) == window) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// How many times the canvas began editing a text.
size_t typingXEdits(const vxm_process::Vxm& vxm) {
  const std::string out = vxm.output();
  size_t n = 0;
  for (size_t at = out.find("[textedit] enter"); at != std::string::npos; at = out.find("[textedit] enter", at + 1)) ++n;
  return n;
}

// A click of the text tool that begins editing a text, and the wait until
// the editor has the keys: typed sooner, a loaded machine gave the first
// key (a dead key) to the canvas.
bool typingXClickIntoText(const vxm_process::Vxm& vxm, const QPoint& p) {
  const size_t before = typingXEdits(vxm);
  typingXClick(vxm, p);
  for (int i = 0; i < 600 && typingXEdits(vxm) == before; ++i) std::this_thread::sleep_for(100ms);
  return typingXEdits(vxm) > before;
}

class TypingX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY"))
      GTEST_SKIP() << "runs in the X server harness (app_typing_under_xvfb)";
  }

  // Launches vxm on the drawing with the given palettes open, and waits for
  // its page.
  void launch(const std::vector<std::string>& palettes, const char* drawing = kTypingXDrawing) {
    svg = dir.path() / "typing.svg";
    test::spit(svg, drawing);
    fs::create_directories(dir.path() / "config/vxm");
    platform::UserDefaults defaults((dir.path() / "config/vxm/defaults.ini").string());
    defaults.set_boolean("vxm_pages_sidebar_visible", false);
    for (const std::string& name : palettes) defaults.set_boolean("VXMPaletteVisible." + name, true);
    // A UTF-8 locale, so that the input method composes with its table.
    vxm.emplace(dir.path(), std::vector<std::string>{svg.string()}, std::vector<std::string>{"LANG=C.UTF-8"});
    window = vxm->windowId("typing.svg");
    ASSERT_FALSE(window.empty()) << vxm->output();
    QImage grab;
    page = vxm_process::shownPage(&grab);
    ASSERT_FALSE(page.isEmpty()) << "the page does not show";
  }

  std::string save() {
    const ino_t before = vxm_process::inode(svg);
    vxm->keys(window, {"ctrl+s"});
    EXPECT_TRUE(vxm_process::replaced(svg, before)) << vxm->output();
    return test::slurp(svg);
  }

  std::string attribute(const std::string& xpath) {
    const platform::RunResult r = vxm->run({"xmllint", "--xpath", xpath, svg.string()});
    EXPECT_TRUE(r.ok()) << r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  test::TempFolder dir;
  fs::path svg;
  std::optional<vxm_process::Vxm> vxm;
  std::string window;
  QRect page;
};

// A keyboard whose layout has the dead acute on a key of its own (the
// apostrophe key of the US international layout), for the life of a test.
// On the server's plain US layout xdotool binds a spare key code for the
// dead key and takes it back straight after the press; a loaded program
// read the keymap after it was taken back and lost the accent.
class TypingXDeadKeyLayout {
 public:
  explicit TypingXDeadKeyLayout(const vxm_process::Vxm& vxm) : vxm_(vxm) {
    set = vxm_.run({"setxkbmap", "-layout", "us", "-variant", "intl"}).ok();
  }
  ~TypingXDeadKeyLayout() { vxm_.run({"setxkbmap", "-layout", "us"}); }
  bool set = false;

 private:
  const vxm_process::Vxm& vxm_;
};

TEST_F(TypingX, AnAccentComposedWithADeadKeyLandsInTheTextOnce) {
  launch({});
  const TypingXDeadKeyLayout layout(*vxm);
  ASSERT_TRUE(layout.set) << "setxkbmap could not load the US international layout";
  vxm->keys(window, {"t"});
  ASSERT_TRUE(typingXClickIntoText(*vxm, typingXScreenPoint(page, 200, 220))) << vxm->output();
  // The dead key holds the accent in the input method; the letter after it
  // commits one composed character.
  vxm->keys(window, {"dead_acute", "e", "x", "Escape"});
  save();
  EXPECT_EQ(attribute("string(//*[local-name()='text'])"), "\xC3\xA9x")
      << "é once, then x, and no accent of its own\n"
      << test::slurp(svg) << vxm->output();
  EXPECT_EQ(attribute("count(//*[local-name()='text'])"), "1");
}

TEST_F(TypingX, AWordTypedIntoPositionedTextLandsAndTheRestKeepsItsBytes) {
  launch({}, kTypingXPositionedDrawing);
  vxm->keys(window, {"t"});
  // After the last letter of "Page", which stands at x 130.
  ASSERT_TRUE(typingXClickIntoText(*vxm, typingXScreenPoint(page, 150, 92))) << vxm->output();
  vxm->keys(window, {"End", "space", "w", "o", "r", "d", "Escape"});
  const std::string saved = save();
  EXPECT_EQ(attribute("string(//*[local-name()='text'][@id='t'])"), "Page word") << saved << vxm->output();
  EXPECT_EQ(attribute("string(//*[local-name()='text'][@id='t']/@x)"), "40 70 100 130") << saved;
  const std::string source = kTypingXPositionedDrawing;
  for (const char* id : {"<rect id=\"page\"", "<text id=\"u\""}) {
    const size_t at = source.find(id);
    const std::string element = source.substr(at, source.find('\n', at) - at);
    EXPECT_NE(saved.find(element), std::string::npos) << "not byte for byte: " << element << "\n" << saved;
  }
}

TEST_F(TypingX, PaletteFieldsTakeALengthInInchesARelativeLengthAfterReturnAndArithmetic) {
  launch({"Stroke", "Transparency"});
  typingXClick(*vxm, typingXScreenPoint(page, 100, 80));  // selects the rectangle
  // A palette window's top-left corner on the screen.
  auto corner = [&](const std::string& title, std::string* window) {
    *window = vxm->windowId(title);
    const platform::RunResult geometry = vxm->run({"xdotool", "getwindowgeometry", "--shell", *window});
    auto value = [&](const std::string& key) {
      const size_t at = geometry.out.find(key + "=");
      return at == std::string::npos ? -1 : std::stoi(geometry.out.substr(at + key.size() + 1));
    };
    return QPoint(value("X"), value("Y"));
  };
  std::string stroke, transparency;
  const QPoint strokeAt = corner("^Stroke", &stroke), transparencyAt = corner("^Transparency", &transparency);
  ASSERT_GE(strokeAt.x(), 0) << vxm->output();
  ASSERT_GE(transparencyAt.x(), 0) << vxm->output();

  // The weight's text, in the palette's first row after its label. Entry
  // selects the value, so typing replaces it; after Return the new value
  // stays selected for the next one.
  ASSERT_TRUE(typingXClickToType(*vxm, strokeAt + QPoint(90, 57), stroke)) << vxm->output();
  vxm->run({"xdotool", "type", "--delay", "80", "0.25in"});
  vxm->keys(stroke, {"Return"});
  vxm->run({"xdotool", "type", "--delay", "80", "+2pt"});
  vxm->keys(stroke, {"Return"});
  // The opacity box, at the end of the Transparency palette's second row,
  // reads an expression.
  ASSERT_TRUE(typingXClickToType(*vxm, transparencyAt + QPoint(219, 98), transparency)) << vxm->output();
  vxm->run({"xdotool", "type", "--delay", "80", "(40+10)"});
  vxm->keys(transparency, {"Return"});
  save();
  const std::string weight = attribute("string(//*[@id='a']/@stroke-width)");
  EXPECT_DOUBLE_EQ(std::strtod(weight.c_str(), nullptr), 20) << "0.25in is 18 pt, and 2 pt more\n"
                                                             << test::slurp(svg);
  const std::string opacity = attribute("string(//*[@id='a']/@opacity)");
  EXPECT_DOUBLE_EQ(std::strtod(opacity.c_str(), nullptr), 0.5) << "(40+10) per cent\n" << test::slurp(svg);
}

// F7 shows the AI Console, and what is typed straight after (without
// waiting for the console to come up) goes to its prompt: none of it reaches
// the canvas's one-key shortcuts ("x" swaps the fill and the stroke, "d"
// gives the default paint, "/" no fill, "v" and "e" tools), so the drawing
// keeps its bytes and its view.
TEST_F(TypingX, KeysTypedRightAfterTheAIConsoleOpensNeverReachTheCanvas) {
  launch({});
  typingXClick(*vxm, typingXScreenPoint(page, 100, 80));  // selects the rectangle
  const std::string before = test::slurp(svg);
  vxm->run({"xdotool", "windowfocus", "--sync", window});
  vxm->run({"xdotool", "key", "--clearmodifiers", "F7"});
  vxm->run({"xdotool", "type", "--delay", "20", "xd/ make a circle, then save"});
  const std::string console = vxm->windowId("^AI Console");
  ASSERT_FALSE(console.empty()) << vxm->output();
  bool keyed = false;
  for (int i = 0; i < 100 && !keyed; ++i) {
    const platform::RunResult focus = vxm->run({"xdotool", "getwindowfocus", "-f"});
    keyed = focus.out.substr(0, focus.out.find_last_not_of("\n") + 1) == console;
    if (!keyed) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(keyed) << "the keyboard is on the console";
  const platform::RunResult title = vxm->run({"xdotool", "getwindowname", window});
  EXPECT_EQ(title.out.find("Outline"), std::string::npos) << title.out;
  EXPECT_EQ(save(), before) << "the canvas took none of the keys\n" << vxm->output();
}

}  // namespace
