// What the bookmarks, tags and separations palettes' lists share: their
// palette view's frame (following the model, the options menu), a list
// that makes widgets only for the rows on screen (reused as it scrolls), and
// the one look of a tree row: a leading inset of depth × 11 + 8 points, a
// 12 × 12 disclosure ("chevron.right" collapsed, "chevron.down" expanded,
// help "Expand" / "Collapse") or a blank placeholder of that size, and the
// selected row on the accent colour at 25 % (10 % for a highlighted one).
// The PDF palettes' empty states and secondary labels are here too.
// Main thread.
#pragma once

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "pdfui/annotations/change_observers.h"
#include "pdfui/annotations/palette_style.h"

class QAction;

namespace vxm::pdfui {

// The palettes' options menu: the item titled `title` (never a separator),
// else none.
QAction* optionsMenuAction(const QList<QAction*>& items, const QString& title);
// Hands the options menu's new `items` to the palette chrome round `view`
// (when there is one) and lets the `old` items go.
void publishOptionsMenu(QWidget* view, const QList<QAction*>& items, const QList<QAction*>& old);
// Runs `show` in a later turn of the event loop while `owner` lives, once
// however often it is asked for before then (`pending` says it is asked for;
// `show` clears it).
void showOnceLater(QObject* owner, bool& pending, std::function<void()> show);

// The palette view the bookmarks, tags and separations palettes share: it
// follows its view model's changes (a change shows the model in a later
// turn, once however many come before then) and keeps the options menu it
// hands to the palette chrome round it, which it takes back when it goes.
class VXMPdfPaletteView : public QWidget {
  Q_OBJECT
 public:
  ~VXMPdfPaletteView() override;
  // The options menu's items as they stand, and one by title.
  const QList<QAction*>& menuActions() const { return menu_actions_; }
  QAction* menuAction(const QString& title) const { return optionsMenuAction(menu_actions_, title); }
  // Shows the model as it stands now (also what a change schedules).
  virtual void showModel() = 0;

 protected:
  using QWidget::QWidget;
  // Follows `changes` while the view lives; `owner` (their view model) is
  // kept till then.
  void follow(std::shared_ptr<void> owner, VXMChangeObservers& changes);

  bool show_pending_ = false;  // a show is scheduled
  QList<QAction*> menu_actions_;

 private:
  std::shared_ptr<void> followed_;
  VXMChangeObservers* changes_ = nullptr;
  VXMChangeObservers::Token observer_ = 0;
};

// The leading inset of a tree row.
inline int treeRowInset(int64_t depth) { return int(depth * 11 + 8); }

class VXMLazyRowList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // `make` builds one row widget (parented by the list's viewport); `bind`
  // shows row `index` in a widget it made.
  using Make = std::function<QWidget*(QWidget* parent)>;
  using Bind = std::function<void(QWidget* row, size_t index)>;
  VXMLazyRowList(int rowHeight, Make make, Bind bind, QWidget* parent = nullptr);

  // A new number of rows; the rows on screen are bound again.
  void setRowCount(size_t count);
  size_t rowCount() const { return count_; }
  int rowHeight() const { return row_height_; }
  // Binds the rows on screen again (their data changed).
  void rebind();
  // The widget showing row `index`, or null when it is not on screen.
  QWidget* rowWidget(size_t index) const;
  // The widget showing the row of `id`, where `shown` lists the rows' ids in
  // order; null when it is not on screen.
  QWidget* rowWidgetOf(const std::vector<int64_t>& shown, int64_t id) const;
  // The row widgets made so far (on screen and waiting for reuse).
  size_t madeRowWidgets() const { return shown_.size() + free_.size(); }
  // Scrolls as little as needed to bring the row on screen.
  void scrollToRow(size_t index);
  // Room above the first row and below the last.
  void setEndMargins(int top, int bottom) { setViewportMargins(0, top, 0, bottom); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void layoutRows();

  int row_height_;
  Make make_;
  Bind bind_;
  size_t count_ = 0;
  std::map<size_t, QWidget*> shown_;
  std::vector<QWidget*> free_;
};

// The disclosure of a tree row.
class VXMTreeDisclosure : public QToolButton {
  Q_OBJECT
 public:
  explicit VXMTreeDisclosure(QWidget* parent = nullptr);
  // Without children: a blank that takes no clicks.
  void setState(bool hasChildren, bool expanded);
  bool expandedState() const { return expanded_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool has_children_ = false, expanded_ = false;
};

// A row widget that paints the tree rows' background.
class VXMTreeRowBase : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  void setMarks(bool selected, bool highlighted);
  bool selectedMark() const { return selected_; }
  bool highlightedMark() const { return highlighted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_ = false, highlighted_ = false;
};

// A label that shows a symbol of the icon lookup at `size` points in a
// colour role of the palette; its "vxm_symbol" property names the symbol.
class VXMSymbolLabel : public QWidget {
  Q_OBJECT
 public:
  VXMSymbolLabel(int width, int size, QWidget* parent = nullptr);
  void setSymbol(const std::string& name, const QColor& colour);
  const std::string& symbol() const { return symbol_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  std::string symbol_;
  QColor colour_;
};

// One line of text cut with an ellipsis (at the end, or in the middle) when
// it is wider than the label; text() is the shown form, fullText() the whole.
class VXMElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit VXMElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();
  QString full_;
  Qt::TextElideMode mode_;
};

// A row of a tree list: the disclosure, a symbol and the title, one line
// inset by the row's depth, showing the row `id_` (-1: none). A click on the
// disclosure of a shown row runs `toggle`, a left press on it `pressed`.
class VXMTreeItemRow : public VXMTreeRowBase {
  Q_OBJECT
 public:
  int64_t rowId() const { return id_; }
  int leadingInset() const;
  VXMTreeDisclosure* disclosure() const { return disclosure_; }
  VXMSymbolLabel* icon() const { return icon_; }

 protected:
  // Named `name`, `vertical` points above and below its line, the symbol
  // `symbolSize` points in an 11-point column; what follows the title goes
  // into line().
  VXMTreeItemRow(const QString& name, int vertical, int symbolSize, QWidget* parent);
  QHBoxLayout* line() const;
  // Shows the row `id` at `depth`, its disclosure open or closed.
  void bindPlace(int64_t id, int64_t depth, bool hasChildren, bool expanded);
  void mousePressEvent(QMouseEvent* event) override;
  virtual void toggle() = 0;
  virtual void pressed() = 0;

  int64_t id_ = -1;
  VXMTreeDisclosure* disclosure_;
  VXMSymbolLabel* icon_;
  VXMElidedLabel* title_;

 private:
  int vertical_;
};

// The accent of a widget's palette (the fonts and the secondary colour are
// the annotation palettes' palette_style.h).
QColor accentColour(const QWidget& w, double alpha = 1);
// The empty state the palettes share: a symbol at 22 points above a centred
// message, both in the secondary colour, 20 points of inset. The palettes'
// views ask for their width (250 points) through their size hints: the
// palette framework makes the palettes of one column equally wide, and a
// content wider than its panel would be cut.
QWidget* paletteEmptyState(const char* symbol, const QString& message, int minHeight, QWidget* parent = nullptr);

// A label of `text` in the secondary colour, at `points` and `weight`.
QLabel* paletteSecondaryLabel(const QString& text, double points, QWidget* parent,
                              QFont::Weight weight = QFont::Normal);

// The empty state of a palette whose message changes as it reads: a picture
// above a centred, wrapped message in the secondary colour, between
// stretches. Its maker gives the picture, the size and the message's font.
class VXMPaletteMessageState : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPaletteMessageState(QWidget* parent = nullptr);
  void setPicture(const QPixmap& picture);
  void setMessage(const QString& message);
  QString message() const;
  QLabel* messageLabel() const { return text_; }

 private:
  QLabel* icon_;
  QLabel* text_;
};

}  // namespace vxm::pdfui
