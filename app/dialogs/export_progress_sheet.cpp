/*
 * Builds a fixed-size progress sheet, keeps its bar and caption in step with the count, and closes
 * it. The window pointer is the state: present() does nothing while it is set, update() and end()
 * do nothing while it is empty. The bar and label are children of the sheet, which deletes itself
 * on closing, so their plain pointers may be used only while the window pointer is set.
 */
#include "app/dialogs/export_progress_sheet.h"

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <climits>

// A total of 0 is raised to 1 because QProgressBar shows a busy indicator for the range 0 to 0.
VXMExportProgressSheet::VXMExportProgressSheet(std::string t, int64_t n)
    : title(std::move(t)), total(std::max<int64_t>(n, 1)) {}

VXMExportProgressSheet::~VXMExportProgressSheet() { end(); }

std::string VXMExportProgressSheet::pageText(int64_t done, int64_t total) {
  return "Page " + std::to_string(done) + " of " + std::to_string(total);
}

void VXMExportProgressSheet::present(QWidget* parentWindow) {
  if (!parentWindow || window) return;
  QWidget* top = parentWindow->window();
  parent = top;
  auto* sheet = new QDialog(top, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  sheet->setObjectName(QStringLiteral("vxm.sheet.progress"));
  sheet->setWindowTitle(QString::fromStdString(title));
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setFixedSize(360, 96);
  // The layout's rectangles, measured from the top.
  auto* heading = new QLabel(QString::fromStdString(title), sheet);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  heading->setGeometry(20, 16, 320, 20);
  bar = new QProgressBar(sheet);
  bar->setObjectName(QStringLiteral("vxm.sheet.progress.bar"));
  // The bar counts in int, so a larger total is capped here and update() clamps to the same limit.
  bar->setRange(0, int(std::min<int64_t>(total, INT_MAX)));
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setGeometry(20, 44, 320, 16);
  label = new QLabel(QString::fromStdString(pageText(0, total)), sheet);
  label->setObjectName(QStringLiteral("vxm.sheet.progress.label"));
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  label->setFont(small);
  label->setGeometry(20, 66, 320, 18);
  window = sheet;
  sheet->show();
}

void VXMExportProgressSheet::update(int64_t done) {
  if (!window) return;
  bar->setValue(int(std::clamp<int64_t>(done, 0, std::min<int64_t>(total, INT_MAX))));
  label->setText(QString::fromStdString(pageText(done, total)));
}

void VXMExportProgressSheet::end() {
  if (!window) return;
  QDialog* sheet = window;
  // The pointers are dropped before closing, so a second end(), such as the destructor's, returns
  // at once.
  window = nullptr;
  bar = nullptr;
  label = nullptr;
  sheet->close();
}
