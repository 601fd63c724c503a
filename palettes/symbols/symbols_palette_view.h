// The Symbols palette's body over the symbols store: the Library tab
// (section menu, search, the shapes' grid with section headers, the count)
// and the Document tab (the drawing's symbols, a drop target that runs New
// Symbol, the count and the plus button), and the palette menu. The grids
// draw only the cells in view and take their pictures from the store's
// caches. Text sizes are pixel sizes (a point of the layout it follows is a
// pixel at 1x). Main thread.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class VXMSymbolsStore;
struct VXMSymbolDef;

namespace vxm::palettes {

// One grid of square cells with optional section headers, drawn lazily.
class VXMSymbolGrid : public QWidget {
  Q_OBJECT
 public:
  struct Cell {
    std::string id;
    QString tip;
    std::function<QImage()> picture;  // asked only while the cell is in view
    bool tinted = false;               // a template picture in the text colour
    bool selected = false;
  };
  struct Row {  // a header (title set) or one cell
    QString header;
    std::optional<Cell> cell;
  };
  VXMSymbolGrid(int cell, QWidget* parent = nullptr);
  void setRows(std::vector<Row> rows);
  int cellCount() const;
  int headerCount() const;
  // The cell's rectangle in the grid, or an empty one.
  QRect cellRect(const std::string& id) const;
  // How many pictures were asked for (the cells drawn).
  int64_t picturesAsked() const { return asked_; }
  std::function<void(const std::string& id)> onClick;
  std::function<void(const std::string& id, const QPoint& global)> onContextMenu;
  bool drop_targeted = false;

  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Placed {
    QRect rect;
    int row;
  };
  void layoutRows(int width);
  std::optional<size_t> cellAt(const QPoint& p) const;

  int cell_;
  std::vector<Row> rows_;
  std::vector<Placed> placed_;
  int height_ = 0;
  int64_t asked_ = 0;
  // The cell a left press began on; a click is its press and release on one
  // cell, and the second press of a double-click begins none, so a
  // double-click places once.
  std::optional<std::string> pressed_;
};

class VXMSymbolsPaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMSymbolsPaletteView(VXMSymbolsStore& store, QWidget* parent = nullptr);
  ~VXMSymbolsPaletteView() override;

  VXMSymbolGrid* libraryGrid() const { return library_grid_; }
  VXMSymbolGrid* documentGrid() const { return document_grid_; }
  QComboBox* sectionMenu() const { return sections_; }
  QLineEdit* searchField() const { return search_; }
  QToolButton* clearSearch() const { return clear_; }
  QLabel* libraryCount() const { return library_count_; }
  QLabel* documentCount() const { return document_count_; }
  QWidget* emptyState() const { return empty_; }
  QToolButton* tabButton(bool document) const { return document ? document_tab_ : library_tab_; }
  QToolButton* newSymbolButton() const { return plus_; }
  QList<QAction*> menuItems() const { return menu_items_; }
  // Opens Symbol Options for the symbol (the options dialog, modal).
  std::function<void(const VXMSymbolDef&)> openOptions;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void refreshLibrary();
  void refreshDocument();
  void rebuildMenu();
  void documentMenu(const std::string& id, const QPoint& global);
  bool overDocumentGrid(const QPoint& p) const;

  VXMSymbolsStore& store_;
  int token_ = 0;
  QToolButton* library_tab_ = nullptr;
  QToolButton* document_tab_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QComboBox* sections_ = nullptr;
  QLineEdit* search_ = nullptr;
  QToolButton* clear_ = nullptr;
  VXMSymbolGrid* library_grid_ = nullptr;
  QLabel* library_count_ = nullptr;
  QScrollArea* document_scroll_ = nullptr;
  VXMSymbolGrid* document_grid_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* document_count_ = nullptr;
  QToolButton* plus_ = nullptr;
  QList<QAction*> menu_items_;
  std::string library_key_;
};

// The text under the Library grid and under the Document grid.
QString symbolsLibraryCountText(size_t visibleItems, size_t visibleSections, size_t total, size_t sections);
QString symbolsDocumentCountText(size_t count);

void registerSymbolsPalette();

}  // namespace vxm::palettes
