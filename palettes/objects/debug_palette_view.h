// The Debug palette: the shared debug log live, one line a row in a small
// monospaced font (error lines semibold in the error colour), the error
// filter with the error count, the total and the clear button; it follows the
// newest line. Rows are made as they come into view. Main thread.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "palettes/objects/debug_palette_model.h"
#include "palettes/common/once_per_turn.h"

class QLabel;
class QListView;
class QToolButton;
class VXMDebugLog;

namespace vxm::palettes {

class VXMDebugRowsModel;

class VXMDebugPaletteView : public QWidget {
  Q_OBJECT
 public:
  VXMDebugPaletteView(VXMDebugLog& log, bool errorsOnly, QColor normalColor, QColor errorColor,
                      QWidget* parent = nullptr);
  ~VXMDebugPaletteView() override;
  // 340 wide, ideally 380 high (at least 160, free to grow).
  QSize sizeHint() const override { return {340, 380}; }

  VXMDebugPaletteModel& model() { return *model_; }
  QToolButton* filterButton() const { return filter_; }
  QLabel* totalLabel() const { return total_; }
  QToolButton* clearButton() const { return clear_; }
  QListView* list() const { return list_; }
  // Reads the log again now (otherwise once a turn after a change).
  void refresh();
  // How many times the rows were read again (one a turn however many lines came).
  int refreshes() const { return refreshes_; }

 private:
  void scheduleRefresh();
  void showHeader();

  QPointer<VXMDebugLog> log_;
  std::unique_ptr<VXMDebugPaletteModel> model_;
  QColor normal_, error_;
  QToolButton* filter_ = nullptr;
  QLabel* total_ = nullptr;
  QToolButton* clear_ = nullptr;
  QListView* list_ = nullptr;
  VXMDebugRowsModel* rows_ = nullptr;
  VXMOncePerTurn refresh_later_{[this] { refresh(); }};
  int refreshes_ = 0;
};

// The "Debug" palette's body over the shared log (filter off, dark green
// lines, red error lines).
QWidget* makeDebugPalette();

}  // namespace vxm::palettes
