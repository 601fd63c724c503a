// Every menu road a text names exists in the menu bar: the help page's own
// paragraphs, and every text of the sources that users read (palettes,
// dialogs, refusals, alerts, the assistants' guides), read from the sources
// themselves. A road is "Menu ▸ Item" or "Menu ▸ Submenu ▸ Item" and names a
// top-level menu of the bar with the items under it, or "Settings ▸ Section"
// with a section of the Settings window, or "<palette> palette ▸ ..." with a
// palette of the catalogue. Log lines are not read.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/menus/main_menu.h"
#include "app/menus/menu_builder.h"
#include "app/menus/menu_item.h"
#include "app/menus/menu_test_util.h"
#include "app/palettes/palette_catalogue.h"
#include "app/settings/settings_window.h"
#include "app/shell/shortcuts_window.h"
#include "app/shell/updater.h"
#include "services/help/help_page.h"

namespace {

namespace fs = std::filesystem;

const QString kArrow = QStringLiteral(" \u25B8 ");

// One text that names roads and where it was read.
struct NamedRoads {
  QString text;
  std::string where;
};

// The string literals of a C++ source, adjacent ones joined (a text split
// over lines reads as one), escapes decoded; comments skipped; each with the
// line it starts on and the source before it on that line.
struct Literal {
  QString text;
  int line = 0;
  std::string before;
};

std::vector<Literal> sourceLiterals(const std::string& src) {
  std::vector<Literal> out;
  size_t i = 0;
  int line = 1;
  size_t line_start = 0;
  bool joining = false;  // only white space since the last literal
  while (i < src.size()) {
    const char c = src[i];
    if (c == '\n') {
      ++line;
      line_start = i + 1;
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      while (i < src.size() && src[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      const size_t end = src.find("*/", i + 2);
      for (size_t k = i; k < std::min(end, src.size()); ++k)
        if (src[k] == '\n') ++line, line_start = k + 1;
      i = end == std::string::npos ? src.size() : end + 2;
      continue;
    }
    if (c == '\'') {  // a character literal
      i += (i + 1 < src.size() && src[i + 1] == '\\') ? 4 : 3;
      continue;
    }
    if (c == 'R' && i + 1 < src.size() && src[i + 1] == '"') {  // a raw string: read as it stands
      const size_t open = src.find('(', i);
      const std::string delim = ")" + src.substr(i + 2, open - i - 2) + "\"";
      const size_t end = src.find(delim, open);
      Literal l{QString::fromUtf8(src.substr(open + 1, end - open - 1)), line,
                src.substr(line_start, i - line_start)};
      for (size_t k = i; k < end; ++k)
        if (src[k] == '\n') ++line, line_start = k + 1;
      out.push_back(l);
      i = end + delim.size();
      joining = false;
      continue;
    }
    if (c == '"') {
      std::string raw;
      size_t k = i + 1;
      for (; k < src.size() && src[k] != '"'; ++k) {
        if (src[k] == '\\' && k + 1 < src.size()) raw += src[k++];
        raw += src[k];
      }
      // Decode: UTF-8 bytes, \uXXXX and the simple escapes.
      QString text;
      std::string bytes;
      auto flush = [&] {
        text += QString::fromUtf8(bytes);
        bytes.clear();
      };
      for (size_t j = 0; j < raw.size(); ++j) {
        if (raw[j] != '\\' || j + 1 >= raw.size()) {
          bytes += raw[j];
          continue;
        }
        const char e = raw[++j];
        if ((e == 'u' || e == 'U') && j + (e == 'u' ? 4 : 8) < raw.size()) {
          flush();
          const int digits = e == 'u' ? 4 : 8;
          const char32_t code = char32_t(std::stoul(raw.substr(j + 1, digits), nullptr, 16));
          text += QString::fromUcs4(&code, 1);
          j += digits;
        } else if (e == 'n') {
          bytes += '\n';
        } else {
          bytes += e;
        }
      }
      flush();
      if (joining && !out.empty()) {
        out.back().text += text;
      } else {
        // The statement up to the literal: from the last ';', '{' or '}' before it.
        const size_t from = src.find_last_of(";{}", i);
        out.push_back({text, line, src.substr(from == std::string::npos ? 0 : from + 1, i - (from == std::string::npos ? 0 : from + 1))});
      }
      i = k + 1;
      joining = true;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) joining = false;
    ++i;
  }
  return out;
}

// A log call's text is not read by users.
bool isLogLine(const std::string& before) {
  static const QRegularExpression re(QStringLiteral("(log|Log|LOG)[A-Za-z_]*\\s*\\(|ALog|_log\\b|Logger"));
  return re.match(QString::fromStdString(before)).hasMatch();
}

// The texts of the sources that name a road.
std::vector<NamedRoads> sourceTexts() {
  const fs::path root = fs::path(VXM_FIXTURES_DIR).parent_path().parent_path();
  std::vector<NamedRoads> out;
  for (const char* folder : {"app", "palettes", "pdfui", "services", "canvas", "engines", "models", "sync"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      for (const Literal& l : sourceLiterals(s.str())) {
        if (!l.text.contains(kArrow) || isLogLine(l.before)) continue;
        out.push_back({l.text, fs::relative(entry.path(), root).string() + ":" + std::to_string(l.line)});
      }
    }
  }
  return out;
}

// The real menu bar, as a launch builds it (the rendering tools' items too).
QWidget* realMenuBar() {
  static VXMMainMenu* menu = [] {
    menutest::app();
    auto* made = new VXMMainMenu();
    static auto builder = menutest::builderFor(made->root(), true);
    builder->installMenus();
    installCheckForUpdatesItem(made->root());
    return made;
  }();
  return menu->root();
}

QAction* itemTitled(const QWidget* menu, const QString& title) {
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && vxmItemTitle(a) == title) return a;
  return nullptr;
}

// The longest title of an item of `menu` that `text` starts with.
QAction* itemAtStart(const QWidget* menu, const QString& text) {
  QAction* best = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    const QString t = vxmItemTitle(a);
    if (!t.isEmpty() && text.startsWith(t) && (!best || t.size() > vxmItemTitle(best).size())) best = a;
  }
  return best;
}

// Where the road whose first arrow is at `at` ends: past every arrow that
// follows it before a sentence's punctuation.
qsizetype roadEnd(const QString& text, qsizetype at) {
  static const QString stops = QStringLiteral(".,;:()\u2014/\n\"");
  qsizetype end = at + kArrow.size();
  for (;;) {
    const qsizetype next = text.indexOf(kArrow, end);
    if (next < 0) return end;
    for (qsizetype k = end; k < next; ++k)
      if (stops.contains(text[k]) && !(text[k] == '.' && k + 1 < next && text[k + 1] != ' ')) return end;
    end = next + kArrow.size();
  }
}

// Roots that name another program's own menus (the MCP client the pane
// configures), not this one's.
bool otherProgramsMenu(const QString& root) { return root == QStringLiteral("Claude"); }

// Every road of the text that does not exist, as the text names it.
std::vector<QString> missingRoads(const QString& text) {
  std::vector<QString> missing;
  static const QRegularExpression word(QStringLiteral("([A-Za-z][A-Za-z&]*)$"));
  qsizetype at = 0;
  while ((at = text.indexOf(kArrow, at)) >= 0) {
    const QString before = text.left(at);
    const QString after = text.mid(at + kArrow.size());
    const QString shown = (before.right(24) + kArrow + after.left(40)).simplified();
    at = roadEnd(text, at);
    // An arrow with nothing on one side joins the parts of a text made later
    // (a path built item by item, an echo's label): no road.
    if (before.trimmed().isEmpty() || after.trimmed().isEmpty()) continue;
    // "<name> palette ▸ …": a control of a palette of the catalogue.
    bool palette = false;
    if (before.endsWith(QStringLiteral(" palette"))) {
      const QString head = before.chopped(8);
      for (const auto& t : vxm::palettes::allPalettes())
        if (head.endsWith(QString::fromUtf8(t.name.data(), qsizetype(t.name.size())))) palette = true;
      if (!palette) missing.push_back(shown);
      continue;
    }
    const QRegularExpressionMatch m = word.match(before);
    const QString root = m.hasMatch() ? m.captured(1) : QString();
    if (otherProgramsMenu(root)) continue;
    if (root == QStringLiteral("Settings")) {
      bool found = false;
      for (VXMSettingsSection s : kVXMSettingsSections) {
        const std::string_view name = vxmSettingsSectionName(s);
        if (after.startsWith(QString::fromUtf8(name.data(), qsizetype(name.size())))) found = true;
      }
      if (!found) missing.push_back(shown);
      continue;
    }
    QAction* top = itemTitled(realMenuBar(), root);
    if (!top || !top->menu()) {
      missing.push_back(shown);
      continue;
    }
    // Down the submenus as long as the text goes on with " ▸ ".
    const QWidget* menu = top->menu();
    QString rest = after;
    for (;;) {
      QAction* item = itemAtStart(menu, rest);
      if (!item) {
        missing.push_back(shown);
        break;
      }
      rest = rest.mid(vxmItemTitle(item).size());
      if (!rest.startsWith(kArrow)) break;
      if (!item->menu()) {
        missing.push_back(shown);
        break;
      }
      menu = item->menu();
      rest = rest.mid(kArrow.size());
    }
  }
  return missing;
}

TEST(MenuPaths, TheRoadsTheHelpPageNamesAreInTheMenuBar) {
  const std::vector<VXMHelpPiece> page = vxmBuildHelpPage(realMenuBar(), tolvendi::TLBundle({}));
  int read = 0;
  for (const VXMHelpPiece& p : page) {
    if (p.style != VXMHelpPiece::Style::body && p.style != VXMHelpPiece::Style::bullet) continue;
    // The generated lists of the menus name items without roads.
    for (const QString& road : missingRoads(p.text)) ADD_FAILURE() << "the help page names " << road.toStdString();
    read += int(p.text.count(kArrow));
  }
  EXPECT_GE(read, 4) << "the page names the roads to its commands";
}

TEST(MenuPaths, TheRoadsTheSourcesTextsNameAreInTheMenuBar) {
  const std::vector<NamedRoads> texts = sourceTexts();
  ASSERT_GE(texts.size(), 20u) << "the texts that name roads were read";
  for (const NamedRoads& t : texts)
    for (const QString& road : missingRoads(t.text)) ADD_FAILURE() << t.where << " names " << road.toStdString();
}

TEST(MenuPaths, TheCheckFindsARoadThatIsNotThere) {
  EXPECT_TRUE(missingRoads(QStringLiteral("choose File \u25B8 Open\u2026 first")).empty());
  EXPECT_TRUE(missingRoads(QStringLiteral("Layout \u25B8 Rotate Pages 180\u00B0 turns them")).empty());
  EXPECT_TRUE(missingRoads(QStringLiteral("in Settings \u25B8 AI")).empty());
  EXPECT_TRUE(missingRoads(QStringLiteral("the Tags palette \u25B8 Language")).empty());
  EXPECT_EQ(missingRoads(QStringLiteral("File \u25B8 New creates one")).size(), 1u);
  EXPECT_TRUE(missingRoads(QStringLiteral("use Type \u25B8 Wrap \u25B8 Make on this drawing")).empty());
  EXPECT_TRUE(missingRoads(QStringLiteral("(Object \u25B8 Path \u25B8 Convert to Path, Type \u25B8 Create Outlines)")).empty());
  EXPECT_EQ(missingRoads(QStringLiteral("use Type \u25B8 Wrap \u25B8 Fold")).size(), 1u);
  EXPECT_EQ(missingRoads(QStringLiteral("Object \u25B8 Path \u25B8 Offset the path")).size(), 1u);
  EXPECT_EQ(missingRoads(QStringLiteral("Layout \u25B8 Pages \u25B8 Recognize Text")).size(), 1u);
  EXPECT_EQ(missingRoads(QStringLiteral("Settings \u25B8 Colours")).size(), 1u);
  EXPECT_EQ(missingRoads(QStringLiteral("Window \u25B8 Toolbox")).size(), 1u);
}

}  // namespace
