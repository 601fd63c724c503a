// VXMExportNavDelegate: the load signal of an offscreen web page (the PDF
// vector importer's converter page, and other pages that draw or export
// without being shown). waitForLoad runs its continuation once the page's
// first navigation has finished: at once when it already has, else when it
// does, exactly once. A navigation that fails never runs it, and the wait has
// no limit of its own: callers bound it themselves. Main thread.
#pragma once

#include <QObject>
#include <functional>

class QWebEnginePage;

class VXMExportNavDelegate : public QObject {
  Q_OBJECT
 public:
  // Follows the page's loads; a child of the page, so it goes with it.
  explicit VXMExportNavDelegate(QWebEnginePage* page);

  // Runs `resume` once the first navigation has finished (a later wait
  // replaces a continuation still waiting).
  void waitForLoad(std::function<void()> resume);
  bool finished() const { return finished_; }

  // The page's report of a navigation that finished (successful loads only).
  void didFinishNavigation();

 private:
  std::function<void()> continuation_;
  bool finished_ = false;
};
