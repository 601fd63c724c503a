/*
 * Builds the help page as a flat list of styled pieces and lays that list out in a text document.
 * The menu parts are gathered by walking the live menus, so titles and shortcuts follow the menu
 * bar, while the prose, the tool letters and a few shortcut rows are written out here.
 * vxmBuildHelpPage decides content and order and knows nothing of fonts; vxmFillHelpDocument turns
 * each piece into one paragraph and gives its style a look. The walkers only read the actions and
 * append to the caller's vector, so the menus must stay alive while a page is built.
 */
#include "services/help/help_page.h"

#include <QAction>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QWidget>

#include "app/menus/menu_item.h"
#include "app/window/tool_catalogue.h"

namespace {

using Style = VXMHelpPiece::Style;

// Cuts spaces and tabs only, at both ends. A title made of nothing else comes out empty, which the
// walkers take as a reason to skip the item.
QString helpPageTrimmed(const QString& title) {
  qsizetype b = 0, e = title.size();
  while (b < e && (title[b] == ' ' || title[b] == '\t')) ++b;
  while (e > b && (title[e - 1] == ' ' || title[e - 1] == '\t')) --e;
  return title.mid(b, e - b);
}

// An item's title as the walk reads it: without mnemonic marks.
QString helpPageItemTitle(const QAction* item) {
  // A submenu's own title wins over the text of the item that opens it; an untitled submenu falls
  // back to that text.
  if (const QMenu* sub = item->menu(); sub && !sub->title().isEmpty()) return vxmPlainTitle(sub->title());
  return vxmPlainTitle(item->text());
}

// The title of a top-level menu: its submenu's title when not empty, else the item's own.
QString helpPageMenuTitle(const QAction* item) {
  if (const QMenu* sub = item->menu(); sub && !sub->title().isEmpty()) return vxmPlainTitle(sub->title());
  return vxmPlainTitle(item->text());
}

// The toolbox in order, with each tool's letter (0: none).
struct HelpPageTool {
  vxm_tool tool;
  char letter;
};
// Rows appear on the page in this order. The letters are literals, not read from the toolbox, so a
// change to a tool's key has to be made here as well.
constexpr HelpPageTool kHelpPageTools[] = {
    {vxm_tool::tool_selection, 'V'}, {vxm_tool::tool_direct_select, 'A'}, {vxm_tool::tool_path, 'P'},
    {vxm_tool::tool_fhpath, 0},      {vxm_tool::tool_spray, 'B'},         {vxm_tool::tool_eraser, 0},
    {vxm_tool::tool_line, '\\'},     {vxm_tool::tool_rect, 'M'},          {vxm_tool::tool_ellipse, 'L'},
    {vxm_tool::tool_rounded_rect, 0}, {vxm_tool::tool_polygon, 'G'},      {vxm_tool::tool_star, 'S'},
    {vxm_tool::tool_text, 'T'},      {vxm_tool::tool_text_pencil, 0},     {vxm_tool::tool_eyedropper, 'I'},
    {vxm_tool::tool_scissor, 'C'},   {vxm_tool::tool_measure, 0},         {vxm_tool::tool_gradient, 0},
    {vxm_tool::tool_rotate, 0},      {vxm_tool::tool_scale, 0},           {vxm_tool::tool_reflect, 0},
    {vxm_tool::tool_shear, 0},       {vxm_tool::tool_hand, 'H'},          {vxm_tool::tool_zoom, 'Z'},
};

}  // namespace

// Gives nullopt for an item without a key equivalent, which is how the walkers tell commands with
// a shortcut from those without.
std::optional<QString> vxmHelpShortcutText(const QAction* item) {
  return vxmHelpKeyText(vxmKeyEquivalent(item), vxmKeyModifiers(item));
}

// Spells a key equivalent for reading: the modifiers as the platform writes them, then the key's
// name. An empty key means no shortcut and gives nullopt.
std::optional<QString> vxmHelpKeyText(const QString& key, int modifiers) {
  if (key.isEmpty()) return std::nullopt;
  // The menus show the key equivalent through this sequence; the arrows read as arrows.
  const QKeySequence sequence = vxmKeySequence(key, modifiers);
  // A key that yields no sequence is still shown, upper-cased and without its modifiers, so the
  // command does not drop out of the list.
  if (sequence.isEmpty()) return key.toUpper();
  // Only the first chord is spelled; later chords of a longer sequence would not show.
  const QKeyCombination combination = sequence[0];
  const QString mods = QKeySequence(QKeyCombination(combination.keyboardModifiers(), Qt::Key_A))
                           .toString(QKeySequence::NativeText)
                           .chopped(1);  // "Ctrl+Shift+" of "Ctrl+Shift+A"
  QString name;
  // Qt would write the arrows as words, so Ctrl with the up key reads "Ctrl+↑" here and not
  // "Ctrl+Up".
  switch (combination.key()) {
    case Qt::Key_Up: name = QStringLiteral("↑"); break;
    case Qt::Key_Down: name = QStringLiteral("↓"); break;
    case Qt::Key_Left: name = QStringLiteral("←"); break;
    case Qt::Key_Right: name = QStringLiteral("→"); break;
    default: name = QKeySequence(combination.key()).toString(QKeySequence::NativeText);
  }
  return mods + name;
}

// Walks the menu depth first and appends (path, shortcut) pairs in menu order, without clearing
// the vector. Called with an empty path on a menu that holds Transform ▸ Move…, it writes
// "Transform ▸ Move…"; the menu's own title is not part of the path unless the caller passes it.
void vxmHelpCollectShortcuts(const QMenu* menu, const QString& path, std::vector<std::pair<QString, QString>>& into) {
  if (!menu) return;
  for (const QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    const QString title = helpPageTrimmed(helpPageItemTitle(item));
    // Skipping an untitled item also skips whatever submenu hangs below it, since the path would
    // have a gap there.
    if (title.isEmpty()) continue;
    const QString itemPath = path.isEmpty() ? title : path + QStringLiteral(" ▸ ") + title;
    // An item that opens a submenu is only a step on the path: a key equivalent of its own is not
    // listed.
    if (const QMenu* sub = item->menu()) {
      vxmHelpCollectShortcuts(sub, itemPath, into);
    } else if (std::optional<QString> shortcut = vxmHelpShortcutText(item)) {
      into.emplace_back(itemPath, *shortcut);
    }
  }
}

// The same walk as vxmHelpCollectShortcuts, but it keeps only commands that have two keys. The
// path given at the top becomes the start of each entry.
void vxmHelpCollectSecondKeys(const QMenu* menu, const QString& path, std::vector<VXMHelpSecondKey>& into) {
  if (!menu) return;
  for (const QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    const QString title = helpPageTrimmed(helpPageItemTitle(item));
    if (title.isEmpty()) continue;
    const QString itemPath = path.isEmpty() ? title : path + QStringLiteral(" ▸ ") + title;
    if (const QMenu* sub = item->menu()) {
      vxmHelpCollectSecondKeys(sub, itemPath, into);
      continue;
    }
    const std::optional<QString> second = vxmHelpKeyText(vxmSecondKeyEquivalent(item), vxmSecondKeyModifiers(item));
    const std::optional<QString> first = vxmHelpShortcutText(item);
    // Both are required because the page prints the first key in brackets beside the path and the
    // second in the shortcut column.
    if (second && first) into.push_back({itemPath, *first, *second});
  }
}

// Names up to 12 items of one menu level on a single line, without going into submenus. A menu of
// 15 titled commands gives 12 names and ", …"; one of exactly 12 gives no ellipsis. A null menu or
// one without titles gives an empty string, and the page then leaves that menu out.
QString vxmHelpMenuSummary(const QMenu* menu) {
  if (!menu) return {};
  QStringList titles;
  int listable = 0;
  for (const QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    if (!helpPageItemTitle(item).isEmpty()) ++listable;
    // Continues rather than breaks, so that listable goes on counting past the twelfth title; the
    // ellipsis depends on that count.
    if (titles.size() >= 12) continue;
    QString title = helpPageTrimmed(helpPageItemTitle(item));
    if (title.isEmpty()) continue;
    if (item->menu()) title += QStringLiteral(" ▸");
    titles << title;
  }
  if (titles.isEmpty()) return {};
  QString summary = titles.join(", ");
  if (listable > titles.size()) summary += QStringLiteral(", …");
  return summary;
}

// Returns the root's actions except the first, so a root with one action or none gives an empty
// list, as does a null root. The pointers are borrowed from the widget. An entry need not have a
// submenu, which is why the callers test item->menu() before using it.
std::vector<QAction*> vxmHelpMenuBarMenus(const QWidget* mainMenuRoot) {
  std::vector<QAction*> menus;
  if (!mainMenuRoot) return menus;
  const QList<QAction*> items = mainMenuRoot->actions();
  for (qsizetype i = 1; i < items.size(); ++i) menus.push_back(items[i]);
  return menus;
}

// Lists the pieces in reading order, top to bottom. A null root is allowed: the fixed sections
// still appear, the menu-driven rows are absent and a sentence says that no shortcuts are
// installed.
std::vector<VXMHelpPiece> vxmBuildHelpPage(const QWidget* mainMenuRoot, const tolvendi::TLBundle& bundle) {
  std::vector<VXMHelpPiece> page;
  // The defaults let a spacer be added with its style alone, and a heading or paragraph without a
  // shortcut.
  auto add = [&page](Style style, const QString& text = {}, const QString& shortcut = {}) {
    page.push_back({style, text, shortcut});
  };
  const std::string name = bundle.value("CFBundleName").value_or("");
  // A bundle without a name gives "vxm Help".
  add(Style::title, QString::fromStdString(name.empty() ? "vxm" : name) + " Help");
  const std::string shortVersion = bundle.releaseVersionNumber().value_or("");
  const std::string build = bundle.buildVersionNumber().value_or("");
  if (!shortVersion.empty() || !build.empty())
    add(Style::body, QString::fromStdString("Version " + shortVersion + " (build " + build + ")"));

  add(Style::spacer);
  add(Style::section, "Getting Started");
  add(Style::body,
      "vxm is a PDF and drawing editor built on a vector engine of its own. File ▸ Open… opens a document and "
      "File ▸ Save… writes it back to disk (a PDF as PDF, a drawing as SVG); File also holds the import/export "
      "commands (File ▸ Place… in, and File ▸ Export PDF… / Export PNG… / Export TIFF… out) and printing.");
  add(Style::body,
      "You draw on the canvas of the document window. The drawing tools live in the Tools palette (Window ▸ "
      "Tools), and each lettered tool can be reached from the keyboard while the canvas has focus. Toolbox slots "
      "that carry a small corner triangle are flyouts: press and hold the slot to reveal its sub-tools (for example "
      "the pen's Add / Delete / Convert anchor tools, or the type tool's Type on a Path and Area Type variants). "
      "Every palette — colour, stroke, type, layers and the rest — is shown or hidden from the Window menu.");

  add(Style::spacer);
  add(Style::section, "Tools");
  add(Style::body,
      "The toolbox, in order. The letter is the tool's shortcut: press it while the canvas has the keyboard focus "
      "(tools without a letter are chosen from the toolbox).");
  for (const HelpPageTool& t : kHelpPageTools) {
    const std::string_view display = vxm_tool_display_name(t.tool);
    // The display name is a string_view, which need not end in a null character, so its length is
    // passed along.
    add(Style::shortcutRow, QString::fromUtf8(display.data(), qsizetype(display.size())),
        t.letter ? QString(QChar(t.letter)) : QStringLiteral("—"));
  }

  // Taken once and used by the shortcut, second-key and menu sections, so all three follow the
  // same menus in the same order.
  const std::vector<QAction*> menus = vxmHelpMenuBarMenus(mainMenuRoot);
  add(Style::spacer);
  add(Style::section, "Keyboard Shortcuts");
  add(Style::body,
      "Every command in the menu bar that carries a key equivalent, grouped by its menu. This list is read from the "
      "menus themselves, so it always matches this build.");
  bool anyShortcut = false;
  for (const QAction* item : menus) {
    if (!item->menu()) continue;
    std::vector<std::pair<QString, QString>> pairs;
    // The path starts empty because the heading added below already names the menu.
    vxmHelpCollectShortcuts(item->menu(), {}, pairs);
    // A menu without shortcuts gets no heading, so no heading stands over an empty list.
    if (pairs.empty()) continue;
    anyShortcut = true;
    add(Style::menuHeading, helpPageMenuTitle(item));
    for (const auto& [path, shortcut] : pairs) add(Style::shortcutRow, path, shortcut);
  }
  if (!anyShortcut) add(Style::body, "No keyboard shortcuts are installed in the menu bar.");

  // The chords the desktop keeps for itself, and the second keys that reach their commands.
  add(Style::spacer);
  add(Style::section, "Keys Your Desktop Takes");
  add(Style::body,
      "Most Linux desktops keep every chord with the Super key, and Ctrl+Alt with an arrow, T, L, D or a function "
      "key, for themselves (switching workspaces, tiling windows, opening a terminal, locking the screen), so those "
      "chords never reach vxm. Each command on such a chord has a second key that does; it is listed here after the "
      "first, and both work where the desktop leaves the first alone.");
  for (const QAction* item : menus) {
    if (!item->menu()) continue;
    std::vector<VXMHelpSecondKey> seconds;
    // This section has no heading per menu, so the path starts with the menu's title. A command
    // Save in File with keys K1 and K2 becomes the row "File ▸ Save (K1)" with K2 in the shortcut
    // column.
    vxmHelpCollectSecondKeys(item->menu(), helpPageMenuTitle(item), seconds);
    for (const VXMHelpSecondKey& s : seconds) add(Style::shortcutRow, s.path + " (" + s.first + ")", s.second);
  }
  // These three rows are written by hand and appear whatever the menus hold; a change to one of
  // these chords has to be repeated here.
  add(Style::shortcutRow, "Turn the selected object 1° in a drawing (Meta+← / Meta+→)", "Ctrl+Alt+[ / Ctrl+Alt+]");
  add(Style::shortcutRow, "Show or hide the transparency grid on the canvas (Meta+Ctrl+T)", "Ctrl+Alt+Shift+T");
  add(Style::shortcutRow, "UPPERCASE the text being edited (Meta+Ctrl+Alt+U)", "Ctrl+Alt+Shift+U");

  add(Style::spacer);
  add(Style::section, "Menus");
  add(Style::body, "What each menu of the menu bar contains (submenus are marked with ▸).");
  // The roads to the commands a new user looks for first, beside the lists below.
  if (!menus.empty())
    add(Style::body,
        "The Object menu changes the selected objects: Object ▸ Transform ▸ Move…, Rotate… and Transform Again; "
        "Object ▸ Path ▸ Join, Outline Stroke and Offset Path…; Object ▸ Blend ▸ Make, Object ▸ Compound Paths ▸ "
        "Make and Object ▸ Clipping Mask ▸ Make, each with its Release; Object ▸ Expand… and Object ▸ Rasterize…. "
        "The Type menu changes the selected text: Type ▸ Change Case, Type ▸ Threaded Text ▸ Create, Type ▸ Wrap ▸ "
        "Make and Type ▸ Create Outlines, which turns it into paths. File ▸ Image Trace… traces an image into paths, "
        "and File ▸ Compare Documents… compares this PDF with another file.");
  // One heading and one summary line for each menu with something to name; deeper levels show only
  // as a ▸ after the title.
  for (const QAction* item : menus) {
    if (!item->menu()) continue;
    const QString summary = vxmHelpMenuSummary(item->menu());
    if (summary.isEmpty()) continue;
    add(Style::menuHeading, helpPageMenuTitle(item));
    add(Style::body, summary);
  }

  add(Style::spacer);
  add(Style::section, "Sending Feedback");
  add(Style::body,
      "Found a bug, or something behaves differently from what you expected? There are three ways to tell us, and "
      "they all reach the same place:");
  add(Style::bullet,
      "The 💬 button at the bottom-left of the canvas opens the Feedback palette — a chat where you can type a "
      "message, paste an image with Ctrl+V, drag a file in from the file manager or pick one with the file button.");
  add(Style::bullet, "Window ▸ Feedback opens that same palette without leaving the keyboard.");
  add(Style::bullet, "Help ▸ Send Feedback… opens the same palette too — it always shows it, never closes it.");
  add(Style::body,
      "Reports are sent to the project's feedback service. Only the app version, the system version, your message "
      "and the images you attached yourself are sent — never the contents of your document. If you are offline the "
      "report is kept on disk and sent automatically as soon as the connection is back.");
  add(Style::spacer);
  return page;
}

// Replaces whatever the document held. Colours and the base font are read from the application at
// this moment, so a later change of palette or font shows only after another fill.
void vxmFillHelpDocument(QTextDocument& document, const std::vector<VXMHelpPiece>& pieces) {
  document.clear();
  const QPalette palette = QGuiApplication::palette();
  const QColor label = palette.color(QPalette::WindowText);
  const QColor secondary = palette.color(QPalette::PlaceholderText);
  // Keeps the application's font family and changes only size, in points, and weight.
  auto font = [](qreal size, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    f.setPointSizeF(size);
    f.setWeight(weight);
    return f;
  };
  QTextCursor cursor(&document);
  bool first = true;
  for (const VXMHelpPiece& piece : pieces) {
    QTextBlockFormat block;
    QTextCharFormat chars;
    // The look of every style unless its case below overrides it; body, bullets and the names in
    // shortcut rows keep this 12 point text.
    chars.setForeground(label);
    chars.setFont(font(12, QFont::Normal));
    switch (piece.style) {
      case Style::title:
        chars.setFont(font(22, QFont::DemiBold));
        break;
      case Style::body:
        // LineDistanceHeight adds to the natural line height instead of replacing it, so lines
        // gain a little air whatever the font.
        block.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
        block.setBottomMargin(6);
        break;
      case Style::spacer:
        chars.setFont(font(6, QFont::Normal));
        break;
      case Style::section:
        chars.setFont(font(16, QFont::DemiBold));
        block.setTopMargin(6);
        block.setBottomMargin(4);
        break;
      case Style::menuHeading:
        chars.setFont(font(12, QFont::DemiBold));
        chars.setForeground(secondary);
        block.setTopMargin(8);
        block.setBottomMargin(2);
        break;
      case Style::bullet:
        block.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
        block.setBottomMargin(4);
        block.setLeftMargin(16);
        block.setTextIndent(-12);  // the first line starts 4 points in
        break;
      case Style::shortcutRow:
        block.setLeftMargin(12);
        // The tab is right-aligned, so shortcuts of different lengths all end at 430; it takes
        // effect through the "\t" inserted after the name.
        block.setTabPositions({QTextOption::Tab(430, QTextOption::RightTab)});
        break;
    }
    // A cleared document still has one empty block. The first piece formats that block and each
    // later one inserts its own; inserting for the first as well would leave a blank paragraph on
    // top.
    if (first) {
      cursor.setBlockFormat(block);
      first = false;
    } else {
      cursor.insertBlock(block);
    }
    cursor.setCharFormat(chars);
    if (piece.style == Style::bullet) {
      // The bullet sign is plain text, not a Qt list, which is why the hanging indent is set by
      // hand above. insertText takes the words literally, so a title with "<" or "&" in it is not
      // read as markup.
      cursor.insertText(QStringLiteral("•  ") + piece.text, chars);
    } else if (piece.style == Style::shortcutRow) {
      cursor.insertText(piece.text + "\t", chars);
      // A copy, so that the fixed-width font and the secondary colour apply to the shortcut and
      // not to the name before it.
      QTextCharFormat mono = chars;
      QFont m = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      m.setPointSizeF(12);
      m.setWeight(QFont::Medium);
      mono.setFont(m);
      mono.setForeground(secondary);
      cursor.insertText(piece.shortcut, mono);
    } else if (piece.style != Style::spacer) {
      // Spacers insert no text and stay empty paragraphs.
      cursor.insertText(piece.text, chars);
    }
  }
}
