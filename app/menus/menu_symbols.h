// Menu symbol images: each menu kind has tables from an item's action name,
// its lower-cased title and title prefixes to a symbol name; the File menu
// has a fixed chain of rules instead. Symbol names are the system's names
// ("arrow.uturn.backward"); vxmSymbolIconName gives the desktop theme's icon
// for one (one table, also used by the window's panels), and a symbol with
// no counterpart gives no image, so its item keeps what it had.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QAction;
class QWidget;

struct VXMSymbolTables {
  std::map<std::string, std::string, std::less<>> byAction;
  std::map<std::string, std::string, std::less<>> byTitle;  // lower-cased titles
  std::vector<std::pair<std::string, std::string>> prefixes;
};

namespace VXMMenuSymbolTables {
const VXMSymbolTables& edit();
const VXMSymbolTables& window();
const VXMSymbolTables& object();  // by title only
const VXMSymbolTables& view();    // by title only
}  // namespace VXMMenuSymbolTables

// The symbol of an item: the by-action entry, the by-title entry of the
// lower-cased title, the same without a final "…", then the first prefix the
// title begins with; "" when none.
std::string vxmSymbolFor(const VXMSymbolTables& tables, std::string_view action, const QString& title);
// The File menu's rule chain; "" when no rule matches.
std::string vxmFileMenuSymbolFor(std::string_view action, const QString& title);

// The desktop theme's icon name for a symbol ("" when there is none).
std::string vxmSymbolIconName(std::string_view symbol);

// Rendered symbol images, cached per name (a name without an image is asked
// again next time). The source is the theme by default; tests give their own.
class VXMMenuSymbolImages {
 public:
  static VXMMenuSymbolImages& shared();
  std::function<QIcon(const std::string& symbol)> source;
  QIcon image(const std::string& symbol);
  size_t cachedCount() const { return cache_.size(); }
  void clear() { cache_.clear(); }

 private:
  std::map<std::string, QIcon, std::less<>> cache_;
};

// Gives each non-separator item of the menu the image of its symbol (items
// without one keep theirs); descends into submenus when asked.
void vxmApplySymbols(QWidget* menu, const VXMSymbolTables& tables, bool recursive);
// The File rule chain over the menu's own items.
void vxmApplyFileMenuSymbols(QWidget* menu);
