// The page picker of a PDF file imported into a drawing: a grid of page
// thumbnails (three columns in its 480 × 360 view) with one page selected.
// A click selects, the arrow keys move the selection (left at the start of
// a row goes to the end of the row above), a double click commits. The
// thumbnails are drawn by the page renderer on a serial queue of the
// picker's own and installed on the main queue, so the grid shows at once
// and fills in order; work left for a picker that has gone does nothing.
// Main thread only (the rendering aside).
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QScrollArea;
namespace platform {
class SerialQueue;
}

class VXMPDFThumbCell : public QWidget {
  Q_OBJECT
 public:
  VXMPDFThumbCell(int64_t pageIndex, const QRect& frame, QWidget* parent);
  int64_t pageIndex() const { return page_index_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  void setThumbnail(const QImage& image);
  QLabel* imageView() const { return image_; }
  QLabel* numberLabel() const { return number_; }

  std::function<void(int64_t)> onSelect;
  std::function<void()> onCommit;
  // A column step and a row step, each -1, 0 or +1.
  std::function<void(int, int)> onArrow;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int64_t page_index_;
  bool selected_ = false;
  QLabel* image_ = nullptr;
  QLabel* number_ = nullptr;
};

class VXMPDFPagePicker : public QObject {
  Q_OBJECT
 public:
  // The picker of the PDF file's pages (none when the bytes do not open).
  explicit VXMPDFPagePicker(const std::string& pdf);
  ~VXMPDFPagePicker() override;

  QWidget* container() const { return container_.data(); }
  int64_t pageCount() const { return int64_t(cells_.size()); }
  int64_t selectedIndex() const { return selected_; }
  int64_t columns() const { return columns_; }
  const std::vector<VXMPDFThumbCell*>& cells() const { return cells_; }
  // What a double click runs (the owner's commit).
  std::function<void()> onCommit;

  void select(int64_t index, bool scroll);
  void arrow(int dx, int dy);
  // Thumbnails installed so far (tests wait for them).
  int64_t thumbnailsShown() const { return shown_; }

 private:
  // Owned by the picker until a window takes it (then by the window).
  QPointer<QWidget> container_;
  QScrollArea* scroll_ = nullptr;
  std::vector<VXMPDFThumbCell*> cells_;
  int64_t selected_ = 0;
  int64_t columns_ = 1;
  int64_t shown_ = 0;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<platform::SerialQueue> queue_;
};

// The picker's grid for a page count in a view of that width: the columns
// (⌊(width − 24 + 10) ÷ 150⌋, at least 1) and the document view's size.
struct VXMPDFPickerLayout {
  int64_t columns = 1, rows = 0;
  double documentWidth = 0, documentHeight = 0;
};
VXMPDFPickerLayout vxmPDFPickerLayout(int64_t pageCount, double containerWidth);
// The cell an arrow step leads to, or -1 when it leaves the pages.
int64_t vxmPDFPickerArrowTarget(int64_t selected, int dx, int dy, int64_t columns, int64_t pageCount);
