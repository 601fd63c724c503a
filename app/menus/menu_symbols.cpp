/*
 * Puts symbol pictures on menu items. The two apply functions walk a menu's actions, ask a matcher
 * for a symbol name and hand that name to set_image, which fetches the icon through the shared
 * image cache. The Edit, Window, Object and View tables go through one general matcher, while the
 * File menu has an ordered rule list with its own matcher. Both matchers compare titles in plain,
 * lower-cased form and answer "" when nothing fits, in which case the item is left as it was.
 * Tables and rules are built once, on first use, and then stay constant; the icon cache is the
 * state that changes.
 */
#include "app/menus/menu_symbols.h"

#include "app/icons/icon_lookup.h"

#include <QAction>
#include <QMenu>

#include "app/menus/menu_item.h"

namespace VXMMenuSymbolTables {

// The action entries decide first, so an item sending "copy:" gets its picture whatever its title
// says. The two prefixes at the end serve titles that go on after the verb: "Undo Typing" has no
// title entry, but it begins with "undo".
const VXMSymbolTables& edit() {
  static const VXMSymbolTables t{
      {{"undo:", "arrow.uturn.backward"},
       {"redo:", "arrow.uturn.forward"},
       {"cut:", "scissors"},
       {"copy:", "doc.on.doc"},
       {"paste:", "clipboard"},
       {"delete:", "trash"}},
      {{"paste in front", "arrow.up.doc.on.clipboard"},
       {"paste in back", "doc.on.clipboard"},
       {"clear", "trash"},
       {"select all", "checklist"},
       {"deselect all", "checklist.unchecked"},
       {"select", "filemenu.and.selection"},
       {"select again", "arrow.counterclockwise"},
       {"color settings…", "paintpalette"},
       {"keyboard shortcuts…", "keyboard"},
       {"find", "magnifyingglass"},
       {"find…", "magnifyingglass"},
       {"find next", "chevron.down.circle"},
       {"find previous", "chevron.up.circle"},
       {"spelling and grammar", "textformat.abc.dottedunderline"},
       {"substitutions", "text.badge.checkmark"},
       {"transformations", "textformat"},
       {"speech", "speaker.wave.2"},
       {"start dictation…", "mic"},
       {"emoji & symbols", "face.smiling"},
       {"emojis & symbols", "face.smiling"}},
      {{"undo", "arrow.uturn.backward"}, {"redo", "arrow.uturn.forward"}}};
  return t;
}

// There are no prefixes here, so apart from a final "…" a title must match a key in full:
// "Character Styles" is found, "Character" is not. Keys are compared with lower-cased titles, so a
// key holding a capital letter would never match.
const VXMSymbolTables& window() {
  static const VXMSymbolTables t{
      {{"performMiniaturize:", "arrow.down.right.and.arrow.up.left"},
       {"performZoom:", "arrow.up.left.and.arrow.down.right"},
       {"arrangeInFront:", "square.3.layers.3d.top.filled"}},
      {{"toolbox", "wrench.and.screwdriver"},
       {"swatches", "swatchpalette"},
       {"gradient", "circle.lefthalf.filled"},
       {"pattern", "circle.grid.3x3"},
       {"signatures", "signature"},
       {"edit", "slider.horizontal.3"},
       {"pathfinder", "square.on.square.intersection.dashed"},
       {"spray", "paintbrush.pointed"},
       {"brushes", "paintbrush"},
       {"symbols", "square.on.square"},
       {"stroke", "lineweight"},
       {"transparency", "checkerboard.rectangle"},
       {"text", "textformat"},
       {"align", "align.horizontal.left"},
       {"info", "info.circle"},
       {"links", "link"},
       {"pages", "doc.on.doc"},
       {"character styles", "textformat.abc"},
       {"paragraph styles", "paragraphsign"},
       {"object styles", "square.on.circle"},
       {"text wrap", "text.append"},
       {"separations", "printer"},
       {"bookmarks", "bookmark"},
       {"document info", "doc.text.magnifyingglass"},
       {"annotations", "bubble.left.and.bubble.right"},
       {"tags", "tag"},
       {"performance", "speedometer"},
       {"scripts", "curlybraces"},
       {"ai console", "brain"},
       {"ai script console", "curlybraces.square"},
       {"debug", "ant"},
       {"feedback", "text.bubble"},
       {"beta tools", "testtube.2"},
       {"navigator", "map"},
       {"layers", "square.stack.3d.up"},
       {"reset palettes", "arrow.counterclockwise"}},
      {}};
  return t;
}

// A key written with "…" matches only a title that has it, because vxmSymbolFor can drop a final
// "…" from the title but never adds one: "Move…" is found here, "Move" is not. In "image trace…
// (convert to vector)" the "…" is not at the end, so that title has to match as a whole.
const VXMSymbolTables& object() {
  static const VXMSymbolTables t{
      {},
      {{"transform", "arrow.up.and.down.and.arrow.left.and.right"},
       {"transform again", "arrow.clockwise"},
       {"move…", "arrow.up.and.down.and.arrow.left.and.right"},
       {"scale…", "arrow.up.left.and.arrow.down.right"},
       {"rotate…", "rotate.right"},
       {"reflect…", "arrow.left.and.right.righttriangle.left.righttriangle.right"},
       {"shear…", "rhombus"},
       {"transform each…", "arrow.2.squarepath"},
       {"reset bounding box", "rectangle.dashed"},
       {"arrange", "square.3.layers.3d"},
       {"bring to front", "square.3.layers.3d.top.filled"},
       {"bring forward", "square.2.layers.3d.top.filled"},
       {"send backward", "square.2.layers.3d.bottom.filled"},
       {"send to back", "square.3.layers.3d.bottom.filled"},
       {"group", "square.on.square"},
       {"ungroup", "square.on.square.dashed"},
       {"lock", "lock"},
       {"unlock all", "lock.open"},
       {"hide selection", "eye.slash"},
       {"show all", "eye"},
       {"expand…", "arrow.triangle.branch"},
       {"rasterize…", "photo"},
       {"path", "point.topleft.down.curvedto.point.bottomright.up"},
       {"join", "arrow.triangle.merge"},
       {"outline stroke", "pencil.and.outline"},
       {"offset path…", "arrow.up.left.and.down.right.and.arrow.up.right.and.down.left"},
       {"smooth", "scribble"},
       {"add anchor points", "plus.circle"},
       {"reorient path", "arrow.triangle.swap"},
       {"blend", "circle.lefthalf.filled"},
       {"compound paths", "square.on.circle"},
       {"pathfinder", "square.on.square.intersection.dashed"},
       {"clipping mask", "circle.square"},
       {"crop marks", "viewfinder"},
       {"convert to path", "point.3.connected.trianglepath.dotted"},
       {"image trace… (convert to vector)", "wand.and.stars"}},
      {}};
  return t;
}

// Items whose title switches between "Show" and "Hide" need an entry for each wording, since no
// prefix rule joins the two. The title is read when the symbols are applied, so "Hide Guides"
// gives "eye.slash" and "Show Guides" gives "eye" only if the symbols are applied again after the
// change.
const VXMSymbolTables& view() {
  static const VXMSymbolTables t{
      {},
      {{"outline", "square.dashed"},
       {"preview", "eye"},
       {"zoom in", "plus.magnifyingglass"},
       {"zoom out", "minus.magnifyingglass"},
       {"fit in window", "arrow.up.left.and.down.right.magnifyingglass"},
       {"fit page in window", "arrow.up.left.and.down.right.magnifyingglass"},
       {"fit spread in window", "book.pages"},
       {"actual size", "1.magnifyingglass"},
       {"hide edges", "eye.slash"},
       {"show edges", "eye"},
       {"hide artboard", "rectangle"},
       {"show artboard", "rectangle"},
       {"hide page tiling", "rectangle.split.2x2"},
       {"show page tiling", "rectangle.split.2x2"},
       {"show rulers", "ruler"},
       {"hide rulers", "ruler"},
       {"hide bounding box", "rectangle.dashed"},
       {"show bounding box", "rectangle.dashed"},
       {"show transparency grid", "checkerboard.rectangle"},
       {"hide transparency grid", "checkerboard.rectangle"},
       {"guides", "lines.measurement.horizontal"},
       {"hide guides", "eye.slash"},
       {"show guides", "eye"},
       {"lock guides", "lock"},
       {"make guides", "plus"},
       {"clear guides", "trash"},
       {"smart guides", "wand.and.rays"},
       {"show grid", "grid"},
       {"hide grid", "grid"},
       {"snap to grid", "grid.circle"},
       {"pixel perfect", "square.grid.3x3"},
       {"display performance", "speedometer"},
       {"pdfkit compare", "rectangle.split.2x1"},
       {"fast display (256 px)", "hare"},
       {"typical display (256 px)", "gauge"},
       {"high quality display (512 px)", "tortoise"}},
      {}};
  return t;
}

}  // namespace VXMMenuSymbolTables

namespace {

QString plain_title(const QString& title) { return vxmPlainTitle(title); }

// Answers a pointer into the map instead of a copy, with null for a missing key. The pointer is
// good as long as the entry stays in the map, which holds for the constant tables.
template <typename Map>
const std::string* lookup(const Map& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? nullptr : &it->second;
}

// substr cuts at the end of s, so a text shorter than the prefix compares unequal instead of
// reading past its end. An empty prefix matches every text.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

}  // namespace

// A later step runs only when the earlier ones missed. With the Edit tables, an unlisted action
// and the title "Undo Typing", the action and title lookups fail, there is no "…" to drop, and the
// prefix "undo" gives "arrow.uturn.backward".
std::string vxmSymbolFor(const VXMSymbolTables& tables, std::string_view action, const QString& title) {
  const std::string t = plain_title(title).toLower().toStdString();
  if (const std::string* s = lookup(tables.byAction, std::string(action))) return *s;
  if (const std::string* s = lookup(tables.byTitle, t)) return *s;
  // Kept as a string because the lengths below count bytes, and this single character takes
  // several bytes in UTF-8.
  static const std::string ellipsis = "…";
  // "Find Next…" has no entry of its own in the Edit table, so it is cut to "find next" and found.
  // The strict ">" keeps a title that is nothing but "…" from being looked up as an empty key.
  if (t.size() > ellipsis.size() && t.compare(t.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
    if (const std::string* s = lookup(tables.byTitle, t.substr(0, t.size() - ellipsis.size()))) return *s;
  // The vector's order decides when two prefixes fit the same title, so a longer prefix has to
  // stand before a shorter one that it begins with.
  for (const auto& [prefix, symbol] : tables.prefixes)
    if (starts_with(t, prefix)) return symbol;
  return {};
}

// The order carries meaning, because the first rule that fits wins and narrow patterns must stand
// before the wider ones that would swallow them. "saveDocumentAs" comes before "saveDocument",
// "open recent" before "open", "place linked" and "place image" before "place", and "save as"
// before "save". The action rules stand ahead of the title rules, so a title is consulted only
// when the action says nothing.
const std::vector<VXMFileSymbolRule>& VXMMenuSymbolTables::fileRules() {
  using M = VXMFileSymbolRule::Match;
  // Patterns and symbols are string views, which own no text. The literals used here last for the
  // whole run; a rule made from a temporary string would be left pointing at freed memory.
  static const std::vector<VXMFileSymbolRule> rules = {
      {M::actionIs, "openDocument:", "folder"},
      {M::actionIs, "performClose:", "xmark.circle"},
      {M::actionIs, "close:", "xmark.circle"},
      {M::actionStarts, "saveDocumentAs", "square.and.arrow.down.on.square"},
      {M::actionStarts, "saveDocument", "square.and.arrow.down"},
      {M::actionStarts, "revert", "arrow.uturn.backward"},
      {M::actionIs, "runPageLayout:", "doc.plaintext"},
      {M::actionStarts, "print", "printer"},
      {M::actionIs, "x_move_to_cloud:", "icloud.and.arrow.up"},
      {M::actionIs, "x_remove_from_cloud:", "icloud.slash"},
      {M::actionIs, "x_open_from_cloud:", "icloud"},
      {M::titleContains, "open recent", "clock.arrow.circlepath"},
      {M::titleContains, "import", "arrow.down.doc"},
      {M::titleContains, "place linked", "photo.on.rectangle"},
      {M::titleContains, "place image", "photo"},
      {M::titleStarts, "place", "photo.badge.plus"},
      {M::titleContains, "trace", "wand.and.stars"},
      {M::titleContains, "export pdf", "arrow.up.doc"},
      {M::titleContains, "export png", "square.and.arrow.up"},
      {M::titleContains, "export tiff", "photo.stack"},
      {M::titleContains, "export jpeg", "photo"},
      {M::titleContains, "export word", "doc.richtext"},
      {M::titleContains, ".docx", "doc.richtext"},
      {M::titleContains, "compression", "doc.zipper"},
      {M::titleStarts, "share", "square.and.arrow.up.circle"},
      {M::titleContains, "grid", "grid"},
      {M::titleStarts, "new", "doc.badge.plus"},
      {M::titleStarts, "open", "folder"},
      {M::titleContains, "save as", "square.and.arrow.down.on.square"},
      {M::titleContains, "save", "square.and.arrow.down"},
      {M::titleContains, "close", "xmark.circle"},
      {M::titleContains, "revert", "arrow.uturn.backward"},
      {M::titleContains, "page setup", "doc.plaintext"},
      {M::titleContains, "print", "printer"},
  };
  return rules;
}

// With an action no rule knows, "Save As…" becomes "save as…", passes the earlier rules and stops
// at "save as", never reaching "save". With the action "saveDocumentAs:" it gets the same symbol
// from the action rule, before its title is looked at.
std::string vxmFileMenuSymbolFor(std::string_view a, const QString& title) {
  const std::string tt = plain_title(title).toLower().toStdString();
  // A view into tt, so tt has to stay alive and unchanged for the whole loop.
  const std::string_view t = tt;
  using M = VXMFileSymbolRule::Match;
  for (const VXMFileSymbolRule& rule : VXMMenuSymbolTables::fileRules()) {
    bool hit = false;
    switch (rule.match) {
      // Actions are compared with their case as given, unlike titles, so the action patterns keep
      // their capitals.
      case M::actionIs: hit = a == rule.pattern; break;
      case M::actionStarts: hit = starts_with(a, rule.pattern); break;
      case M::titleContains: hit = contains(t, rule.pattern); break;
      case M::titleStarts: hit = starts_with(t, rule.pattern); break;
    }
    // Copied into a string for the caller; returning here is what makes the earlier rule win.
    if (hit) return std::string(rule.symbol);
  }
  return {};
}

VXMMenuSymbolImages& VXMMenuSymbolImages::shared() {
  static VXMMenuSymbolImages images;
  return images;
}

// A name already in the cache is answered without asking the source. After `source` is replaced,
// names drawn earlier therefore keep their old icons until clear() is called. The map has no lock,
// so calls belong on the GUI thread with the menus.
QIcon VXMMenuSymbolImages::image(const std::string& symbol) {
  if (auto it = cache_.find(symbol); it != cache_.end()) return it->second;
  QIcon icon;
  // A source that has been set replaces the icon lookup completely: when it answers a null icon,
  // the lookup is not tried as a second choice.
  if (source) {
    icon = source(symbol);
  } else {
    icon = vxm::icons::icon(symbol);
  }
  // Returning before the emplace keeps the miss out of the cache, so a picture that becomes
  // available later can still be found.
  if (icon.isNull()) return {};  // asked again next time
  cache_.emplace(symbol, icon);
  return icon;
}

namespace {

// Both early returns come before the item is touched, so an unknown symbol or a missing picture
// never clears an icon set elsewhere.
void set_image(QAction* item, const std::string& symbol) {
  if (symbol.empty()) return;
  QIcon icon = VXMMenuSymbolImages::shared().image(symbol);
  if (icon.isNull()) return;
  item->setIcon(icon);
  // Without this the item follows the application-wide setting, which can hide icons in menus.
  item->setIconVisibleInMenu(true);
}

}  // namespace

// The same tables serve every level of a recursive walk, so an entry for a submenu's items belongs
// in the table of the top menu: the Object table holds "arrange" as well as "bring to front".
void vxmApplySymbols(QWidget* menu, const VXMSymbolTables& tables, bool recursive) {
  if (!menu) return;
  for (QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    set_image(item, vxmSymbolFor(tables, vxmItemAction(item), item->text()));
    // The item that opens a submenu has already received its own picture above; this goes on to
    // the items inside it.
    if (recursive && item->menu()) vxmApplySymbols(item->menu(), tables, true);
  }
}

// Submenus are left alone here. The title rules look for words anywhere in the text, so the row of
// a document called "Print test" in a submenu would otherwise be given the printer.
void vxmApplyFileMenuSymbols(QWidget* menu) {
  if (!menu) return;
  for (QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    set_image(item, vxmFileMenuSymbolFor(vxmItemAction(item), item->text()));
  }
}
