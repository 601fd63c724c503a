// The performance palette's content: the toolbar (Trace, Pause, Recent, the
// tape floor, copy and clear), the table of operations, the tape of recent
// events and the footer, all fed by the VXMPerfVM it owns. It refreshes while
// it is on screen. Main thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "app/perf/perf_vm.h"

class QCheckBox;
class QLineEdit;
class QListView;
class VXMPerfTapeModel;
class QTableWidget;
class QToolButton;

class VXMPerformancePaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPerformancePaletteView(VXMPerfSource source = VXMPerfSource::process(), QWidget* parent = nullptr);

  VXMPerfVM& vm() { return *vm_; }
  QCheckBox* traceSwitch() const { return trace_; }
  QCheckBox* pauseBox() const { return pause_; }
  QCheckBox* recentBox() const { return recent_; }
  QLineEdit* floorField() const { return floor_; }
  QToolButton* copyButton() const { return copy_; }
  QToolButton* clearButton() const { return clear_; }
  QTableWidget* table() const { return table_; }
  // The tape: one row per line of the model, formatted only when drawn.
  QListView* tape() const { return tape_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void showRows();
  void showLines();
  void showState();
  std::unique_ptr<VXMPerfVM> vm_;
  QCheckBox* trace_ = nullptr;
  QCheckBox* pause_ = nullptr;
  QCheckBox* recent_ = nullptr;
  QLineEdit* floor_ = nullptr;
  QToolButton* copy_ = nullptr;
  QToolButton* clear_ = nullptr;
  QTableWidget* table_ = nullptr;
  QWidget* tape_box_ = nullptr;
  QListView* tape_ = nullptr;
  VXMPerfTapeModel* tape_model_ = nullptr;
};

// Makes the view the body of the floating palette "Performance": built when
// the palette is first shown, with its own model over the source.
void registerPerformancePalette(VXMPerfSource source = VXMPerfSource::process());
