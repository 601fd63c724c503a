// Settings ▸ MCP Server in the real vxm under an X server (run by
// x_harness.sh; skipped elsewhere or without tesseract, which reads the
// window: the clicks find their buttons by the words on them). A fake
// `claude` on the login PATH of the program's private HOME answers: Register
// sends the quoted add line and Remove appears, a failing one shows its exit
// status and words, a hanging one the time-out; both Copy buttons put their
// exact texts on the clipboard; the caption counts 72 tools. Each case has a
// vxm of its own, and a CTest entry with an X server of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/mcp_claude_section.h"
#include "app/settings/mcp_config.h"
#include "platform/platform_test_util.h"
#include "tests/app/xserver/vxm_process.h"
#include "tests/app/settings/fake_claude.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxm_process::Vxm;

// One word tesseract read on the screen, with its line.
struct McpXWord {
  std::string text;
  QRect box;
  std::string line;
};

// The words tesseract reads in the picture, their lines named with the tag.
std::vector<McpXWord> mcpXWords(const Vxm& vxm, const QImage& picture, const fs::path& shot, const std::string& tag) {
  picture.save(QString::fromStdString(shot.string()));
  const platform::RunResult r = vxm.run({"tesseract", shot.string(), "-", "tsv"}, 90s);
  std::vector<McpXWord> words;
  std::istringstream in(r.out);
  std::string row;
  std::getline(in, row);  // the header
  while (std::getline(in, row)) {
    std::vector<std::string> cells;
    std::istringstream fields(row);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    if (cells.size() < 12 || cells[0] != "5" || cells[11].empty()) continue;
    words.push_back({cells[11], QRect(std::stoi(cells[6]), std::stoi(cells[7]), std::stoi(cells[8]), std::stoi(cells[9])),
                     tag + cells[2] + "." + cells[3] + "." + cells[4]});
  }
  return words;
}

// The words on the screen: as it shows (buttons on their grey), then with
// light greys (disabled and caption text) turned black.
std::vector<McpXWord> mcpXRead(const Vxm& vxm, const fs::path& folder,
                               const QImage& screen = vxm_process::grabScreen()) {
  QImage grab = screen.convertToFormat(QImage::Format_Grayscale8);
  std::vector<McpXWord> words = mcpXWords(vxm, grab, folder / "screen.png", "a");
  for (int y = 0; y < grab.height(); ++y) {
    uchar* row = grab.scanLine(y);
    for (int x = 0; x < grab.width(); ++x) row[x] = row[x] < 225 ? 0 : 255;
  }
  const std::vector<McpXWord> dark = mcpXWords(vxm, grab, folder / "screen-dark.png", "b");
  words.insert(words.end(), dark.begin(), dark.end());
  return words;
}

// Every line's text, a line a row.
std::string mcpXText(const std::vector<McpXWord>& words) {
  std::string out, line;
  for (const McpXWord& w : words) {
    if (w.line != line && !out.empty()) out += "\n";
    else if (!out.empty()) out += " ";
    out += w.text;
    line = w.line;
  }
  return out;
}

// The box of the first run of words on one line that reads as the phrase.
std::optional<QRect> mcpXFind(const std::vector<McpXWord>& words, const std::vector<std::string>& phrase) {
  for (std::size_t i = 0; i + phrase.size() <= words.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < phrase.size() && match; ++k)
      match = words[i + k].line == words[i].line && words[i + k].text == phrase[k];
    if (!match) continue;
    return words[i].box.united(words[i + phrase.size() - 1].box);
  }
  return std::nullopt;
}

// How wide the box of the pixels that differ between two grabs is (their
// whole width when their sizes differ).
int mcpXChangedWidth(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return std::max(a.width(), b.width());
  int left = a.width(), right = -1;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      if (ra[x] != rb[x]) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  }
  return right < 0 ? 0 : right - left + 1;
}

template <class Pred>
bool mcpXWait(Pred pred, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(500ms);
  }
  return pred();
}

void mcpXClick(const Vxm& vxm, const QRect& box) {
  vxm.run({"xdotool", "mousemove", "--sync", std::to_string(box.center().x()), std::to_string(box.center().y())});
  vxm.run({"xdotool", "click", "1"});
}

bool mcpXOnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && ::access((fs::path(d) / tool).c_str(), X_OK) == 0) return true;
  return false;
}

// One page.
std::string mcpXPdf() {
  return pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
}

// The pane as each case meets it: the real vxm at twice the pixels a point,
// a fake claude on its login PATH, Help ▸ MCP Server… chosen once the PDF's
// window is past its boot's quiet period.
class McpPaneX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY"))
      GTEST_SKIP() << "runs in the X server harness (app_settings_mcp_pane_*_under_xvfb)";
    if (!mcpXOnPath("tesseract")) GTEST_SKIP() << "reading the window needs tesseract";
    root_ = dir_.path() / "vxm";
    home_ = root_ / "home";
    fake_claude::install(home_);
    test::spit(home_ / "Blank.pdf", mcpXPdf());
    exe_ = fs::canonical(VXM_BINARY).string();
  }

  // Launches vxm on Blank.pdf and opens the pane until it shows the phrase.
  void openPane(const std::vector<std::string>& phrase) {
    vxm_ = std::make_unique<Vxm>(root_, std::vector<std::string>{(home_ / "Blank.pdf").string()},
                                 std::vector<std::string>{"SHELL=/bin/sh", "QT_SCALE_FACTOR=2"});
    const std::string window = vxm_->windowId("Blank.pdf");
    ASSERT_FALSE(window.empty()) << vxm_->output();
    ASSERT_TRUE(vxm_->pastBoot("Blank.pdf")) << vxm_->output();
    // Help ▸ MCP Server…
    vxm_->keys(window, {"alt+h"});
    ASSERT_TRUE(mcpXWait([&] { return shows({"MCP", "Server..."}) || shows({"MCP", "Server…"}); }, 120s))
        << mcpXText(words_);
    auto item = mcpXFind(words_, {"MCP", "Server..."});
    if (!item) item = mcpXFind(words_, {"MCP", "Server…"});
    mcpXClick(*vxm_, *item);
    ASSERT_TRUE(mcpXWait([&] { return shows(phrase); }, 120s)) << mcpXText(words_);
  }
  // Reads the screen again: whether it shows the phrase. A screen that
  // changed from the last reading only within a box narrower than any phrase
  // sought (a busy indicator turning beside a question claude has not yet
  // answered) reads as it did: a wait on an answer that comes late asks many
  // times while only the indicator moves.
  bool shows(const std::vector<std::string>& phrase) {
    QImage screen = vxm_process::grabScreen();
    if (screen.isNull() || mcpXChangedWidth(screen, readScreen_) >= 64) {
      readWords_ = mcpXRead(*vxm_, dir_.path(), screen);
      readScreen_ = std::move(screen);
    }
    words_ = readWords_;
    return mcpXFind(words_, phrase).has_value();
  }
  void click(const std::vector<std::string>& phrase) {
    const std::optional<QRect> box = mcpXFind(words_, phrase);
    ASSERT_TRUE(box) << mcpXText(words_);
    mcpXClick(*vxm_, *box);
  }
  // How many of claude's calls so far begin with call ("[mcp][remove]").
  std::size_t calls(const std::string& call) const {
    std::istringstream lines(test::slurp(home_ / "calls"));
    std::size_t n = 0;
    for (std::string line; std::getline(lines, line);) n += line.rfind(call, 0) == 0;
    return n;
  }
  // Clicks the button until claude is called so once more: a loaded machine
  // can lose a click.
  void clickUntilCalled(const std::vector<std::string>& phrase, const std::string& call) {
    const std::size_t before = calls(call);
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) { ASSERT_TRUE(shows(phrase)) << mcpXText(words_); }
      ASSERT_NO_FATAL_FAILURE(click(phrase));
      if (mcpXWait([&] { return calls(call) > before; }, 30s)) return;
    }
    FAIL() << "no " << call << " call after three clicks\n" << test::slurp(home_ / "calls");
  }

  test::TempFolder dir_;
  fs::path root_, home_;
  std::string exe_;
  std::unique_ptr<Vxm> vxm_;
  std::vector<McpXWord> words_;
  QImage readScreen_;  // the screen shows() read last, and its words
  std::vector<McpXWord> readWords_;
};

TEST_F(McpPaneX, RegisterSendsTheQuotedAddLineAndAFailingClaudeShowsItsStatus) {
  ASSERT_NO_FATAL_FAILURE(openPane({"Not", "registered", "yet"}));
  EXPECT_TRUE(mcpXFind(words_, {"exposes", "72", "tools"})) << mcpXText(words_);
  EXPECT_FALSE(mcpXFind(words_, {"Remove", "from", "Claude", "Code"})) << mcpXText(words_);

  // Register: the quoted add line reaches claude; Remove appears.
  ASSERT_NO_FATAL_FAILURE(clickUntilCalled({"Register", "in", "Claude", "Code"}, "[mcp][add]"));
  const std::string added = "[mcp][add][--scope][user][quirnel-pro][--][" + exe_ + "][--mcp-stdio]\n";
  ASSERT_TRUE(mcpXWait([&] { return test::slurp(home_ / "calls").find(added) != std::string::npos; }, 120s))
      << test::slurp(home_ / "calls");
  ASSERT_TRUE(mcpXWait([&] { return shows({"Remove", "from", "Claude", "Code"}); }, 120s)) << mcpXText(words_);
  EXPECT_NE(mcpXText(words_).find("Registered. Added server"), std::string::npos) << mcpXText(words_);

  // A failing claude: its status and words.
  std::ofstream(home_ / "fail") << "";
  ASSERT_NO_FATAL_FAILURE(clickUntilCalled({"Remove", "from", "Claude", "Code"}, "[mcp][remove]"));
  ASSERT_TRUE(mcpXWait([&] { return shows({"claude", "answered", "1:", "boom"}); }, 120s)) << mcpXText(words_);
}

TEST_F(McpPaneX, AHangingClaudeShowsTheTimeOut) {
  // Registered already: the pane offers Remove from the start.
  std::ofstream(home_ / "registered") << "";
  ASSERT_NO_FATAL_FAILURE(openPane({"Remove", "from", "Claude", "Code"}));
  // A hanging one: the time-out, after a minute.
  std::ofstream(home_ / "hang") << "";
  ASSERT_NO_FATAL_FAILURE(clickUntilCalled({"Remove", "from", "Claude", "Code"}, "[mcp][remove]"));
  ASSERT_TRUE(mcpXWait([&] { return shows({"claude", "answered", "-1:", "timed", "out"}); }, 240s))
      << mcpXText(words_);
  // The line wraps in the pane's width, and the reader may see a line of
  // the pane's edge between its two parts.
  const std::string outcome = mcpXText(words_);
  const std::size_t after = outcome.find("timed out after");
  const std::size_t seconds = after == std::string::npos ? after : outcome.find("60 s", after);
  EXPECT_TRUE(seconds != std::string::npos && seconds - after <= 40) << outcome;
}

TEST_F(McpPaneX, BothCopyButtonsCopyTheirExactTexts) {
  ASSERT_NO_FATAL_FAILURE(openPane({"Not", "registered", "yet"}));
  // Both Copy buttons: the add line and the pane's snippet, exactly.
  const std::set<std::string> expected = {
      vxmClaudeAddCommandLine(exe_),
      VXMMCPConfig::snippet(VXMMCPConfig::Client::codex, VXMMCPConfig::Transport::stdio, 8722, exe_)};
  std::set<std::string> copied;
  // They lie apart in the pane's scrolled column: from its top, a few wheel
  // turns at a time, each Copy in sight is pressed.
  const QRect pane = *mcpXFind(words_, {"Not", "registered", "yet"});
  const Vxm& vxm = *vxm_;
  vxm.run({"xdotool", "mousemove", "--sync", std::to_string(pane.center().x()), std::to_string(pane.center().y())});
  vxm.run({"xdotool", "click", "--repeat", "30", "--delay", "30", "4"});
  QClipboard* clipboard = vxm_process::guiApp().clipboard();
  for (int turn = 0; turn < 40 && copied.size() < expected.size(); ++turn) {
    std::this_thread::sleep_for(500ms);
    words_ = mcpXRead(vxm, dir_.path());
    for (std::size_t i = 0; i < words_.size(); ++i) {
      // The buttons, not the caption's "Copy this into …".
      if (words_[i].text != "Copy") continue;
      if (i + 1 < words_.size() && words_[i + 1].line == words_[i].line && words_[i + 1].text == "this") continue;
      clipboard->setText("before");
      mcpXClick(vxm, words_[i].box);
      std::string text;
      mcpXWait([&] {
        QCoreApplication::processEvents();
        text = clipboard->text().toStdString();
        return text != "before";
      }, 60s);
      copied.insert(text);
    }
    vxm.run({"xdotool", "mousemove", "--sync", std::to_string(pane.center().x()), std::to_string(pane.center().y())});
    vxm.run({"xdotool", "click", "--repeat", "3", "--delay", "30", "5"});
  }
  EXPECT_EQ(copied, expected);
}

}  // namespace
