// VXMExportProgressSheet: the progress of a long export or recognition run,
// shown as a window-modal sheet over the document window: the title in bold,
// a bar from 0 to the total and "Page N of M" under it. The command that
// shows it updates it as pages finish and ends it itself. Without a parent
// window it shows nothing, and updates and ending do nothing. Main thread only.
#pragma once

#include <QPointer>
#include <cstdint>
#include <string>

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

class VXMExportProgressSheet {
 public:
  // A total below 2 counts as 1.
  VXMExportProgressSheet(std::string title, int64_t total);
  ~VXMExportProgressSheet();
  VXMExportProgressSheet(const VXMExportProgressSheet&) = delete;
  VXMExportProgressSheet& operator=(const VXMExportProgressSheet&) = delete;

  const std::string title;
  const int64_t total;
  // The sheet's window while it is shown, and the window it is shown on.
  QPointer<QDialog> window;
  QPointer<QWidget> parent;
  QProgressBar* bar = nullptr;
  QLabel* label = nullptr;

  // Builds the 360 x 96 sheet ("Page 0 of <total>") and shows it on the
  // parent's window; nothing without a parent.
  void present(QWidget* parentWindow);
  // The bar at `done` and "Page <done> of <total>", while the sheet is shown.
  void update(int64_t done);
  // The sheet ended and its window closed and forgotten.
  void end();

  // "Page 3 of 12".
  static std::string pageText(int64_t done, int64_t total);
};
