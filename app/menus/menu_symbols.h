// Menu symbol images: each menu kind has tables from an item's action name,
// its lower-cased title and title prefixes to a symbol name; the File menu
// has a fixed chain of rules instead. Symbol names are the pictures' names
// of the icon lookup (app/icons/icon_lookup.h, "arrow.uturn.backward"); a
// symbol the set does not hold gives no image, so its item keeps what it had.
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

// One rule of the File menu's chain: the item's action is the pattern or
// starts with it, or its lower-cased plain title contains or starts with it.
struct VXMFileSymbolRule {
  enum class Match { actionIs, actionStarts, titleContains, titleStarts };
  Match match;
  std::string_view pattern;
  std::string_view symbol;
};

namespace VXMMenuSymbolTables {
// The File menu's rules, in the order they are tried.
const std::vector<VXMFileSymbolRule>& fileRules();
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

// Rendered symbol images, cached per name (a name without an image is asked
// again next time). The source is the icon lookup by default; tests give
// their own.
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
