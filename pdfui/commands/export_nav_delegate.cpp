/*
 * Holds one continuation until the page's first successful load, then drops it, so later loads
 * change nothing.
 */
#include "pdfui/commands/export_nav_delegate.h"

#include <QWebEnginePage>
#include <utility>

VXMExportNavDelegate::VXMExportNavDelegate(QWebEnginePage* page) : QObject(page) {
  if (!page) return;
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (ok) didFinishNavigation();
  });
}

void VXMExportNavDelegate::waitForLoad(std::function<void()> resume) {
  if (finished_) {
    if (resume) resume();
    return;
  }
  continuation_ = std::move(resume);
}

void VXMExportNavDelegate::didFinishNavigation() {
  if (finished_) return;
  // The flag is set and the continuation moved out before it runs, so a resume that calls
  // waitForLoad again runs at once instead of being stored and never called.
  finished_ = true;
  std::function<void()> resume = std::move(continuation_);
  continuation_ = nullptr;
  if (resume) resume();
}
