#include "app/menus/menu_symbols.h"

#include "app/window/symbol_icons.h"

#include <QAction>
#include <QMenu>

#include "app/menus/menu_item.h"

namespace VXMMenuSymbolTables {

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

template <typename Map>
const std::string* lookup(const Map& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? nullptr : &it->second;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

}  // namespace

std::string vxmSymbolFor(const VXMSymbolTables& tables, std::string_view action, const QString& title) {
  const std::string t = plain_title(title).toLower().toStdString();
  if (const std::string* s = lookup(tables.byAction, std::string(action))) return *s;
  if (const std::string* s = lookup(tables.byTitle, t)) return *s;
  static const std::string ellipsis = "…";
  if (t.size() > ellipsis.size() && t.compare(t.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
    if (const std::string* s = lookup(tables.byTitle, t.substr(0, t.size() - ellipsis.size()))) return *s;
  for (const auto& [prefix, symbol] : tables.prefixes)
    if (starts_with(t, prefix)) return symbol;
  return {};
}

std::string vxmFileMenuSymbolFor(std::string_view a, const QString& title) {
  const std::string tt = plain_title(title).toLower().toStdString();
  const std::string_view t = tt;
  if (a == "openDocument:") return "folder";
  if (a == "performClose:" || a == "close:") return "xmark.circle";
  if (starts_with(a, "saveDocumentAs")) return "square.and.arrow.down.on.square";
  if (starts_with(a, "saveDocument")) return "square.and.arrow.down";
  if (starts_with(a, "revert")) return "arrow.uturn.backward";
  if (a == "runPageLayout:") return "doc.plaintext";
  if (a == "printDocument:" || starts_with(a, "print")) return "printer";
  if (a == "x_move_to_cloud:") return "icloud.and.arrow.up";
  if (a == "x_remove_from_cloud:") return "icloud.slash";
  if (a == "x_open_from_cloud:") return "icloud";
  if (contains(t, "open recent")) return "clock.arrow.circlepath";
  if (contains(t, "import")) return "arrow.down.doc";
  if (contains(t, "place linked")) return "photo.on.rectangle";
  if (contains(t, "place image")) return "photo";
  if (starts_with(t, "place")) return "photo.badge.plus";
  if (contains(t, "trace")) return "wand.and.stars";
  if (contains(t, "export pdf")) return "arrow.up.doc";
  if (contains(t, "export png")) return "square.and.arrow.up";
  if (contains(t, "export tiff")) return "photo.stack";
  if (contains(t, "export jpeg")) return "photo";
  if (contains(t, "export word") || contains(t, ".docx")) return "doc.richtext";
  if (contains(t, "compression")) return "doc.zipper";
  if (starts_with(t, "share")) return "square.and.arrow.up.circle";
  if (contains(t, "grid")) return "grid";
  if (starts_with(t, "new")) return "doc.badge.plus";
  if (starts_with(t, "open")) return "folder";
  if (contains(t, "save as")) return "square.and.arrow.down.on.square";
  if (contains(t, "save")) return "square.and.arrow.down";
  if (contains(t, "close")) return "xmark.circle";
  if (contains(t, "revert")) return "arrow.uturn.backward";
  if (contains(t, "page setup")) return "doc.plaintext";
  if (contains(t, "print")) return "printer";
  return {};
}

std::string vxmSymbolIconName(std::string_view symbol) {
  // One table for the menus and the window's views; the rest show no image.
  return std::string(vxmFreedesktopIconName(symbol));
}

VXMMenuSymbolImages& VXMMenuSymbolImages::shared() {
  static VXMMenuSymbolImages images;
  return images;
}

QIcon VXMMenuSymbolImages::image(const std::string& symbol) {
  if (auto it = cache_.find(symbol); it != cache_.end()) return it->second;
  QIcon icon;
  if (source) {
    icon = source(symbol);
  } else if (const std::string name = vxmSymbolIconName(symbol); !name.empty()) {
    icon = QIcon::fromTheme(QString::fromStdString(name));
  }
  if (icon.isNull()) return {};  // asked again next time
  cache_.emplace(symbol, icon);
  return icon;
}

namespace {

void set_image(QAction* item, const std::string& symbol) {
  if (symbol.empty()) return;
  QIcon icon = VXMMenuSymbolImages::shared().image(symbol);
  if (icon.isNull()) return;
  item->setIcon(icon);
  item->setIconVisibleInMenu(true);
}

}  // namespace

void vxmApplySymbols(QWidget* menu, const VXMSymbolTables& tables, bool recursive) {
  if (!menu) return;
  for (QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    set_image(item, vxmSymbolFor(tables, vxmItemAction(item), item->text()));
    if (recursive && item->menu()) vxmApplySymbols(item->menu(), tables, true);
  }
}

void vxmApplyFileMenuSymbols(QWidget* menu) {
  if (!menu) return;
  for (QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    set_image(item, vxmFileMenuSymbolFor(vxmItemAction(item), item->text()));
  }
}
