// The find bar of a PDF document window and its model.
//
// VXMPdfFindVM holds the find state of one document: the query typed in the
// bar, the hits of the last completed search, the current hit and the status
// shown. A search runs over every page on the model's own serial queue, the
// newest request winning (an older scan stops at its next page and its result
// is dropped); every hit is highlighted on the canvas, the current one is the
// document's text selection and is brought into view. Typing searches 0.25 s
// after the last keystroke. The document controller makes one per document
// (its find_vm), installs the hooks below and resets it after every change of
// the document, so hits never outlive an edit.
//
// VXMPdfFindBar shows one VXMPdfFindVM in the action bar: collapsed, one
// magnifier button that sends "x_find_text"; expanded, a capsule with the
// search field and the status, then Previous, Next and Close. In the field
// Return finds the next hit, Shift+Return the previous one and Escape closes
// the bar. While expanded the bar tells the palette manager where it lies on
// the screen, and palettes under it move away.
//
// Everything here runs on the main thread except the scans.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/geometry.h"
#include "models/pdf/pdf_find.h"

class QFrame;
class QLabel;
class QToolButton;
class VXMPdfControllerCalls;

namespace platform {
class DelayedPost;
class SerialQueue;
}  // namespace platform

// The newest request's number, shared with the scan queue.
struct VXMPdfFindTokenBox {
  int64_t get() {
    std::lock_guard<std::mutex> guard(lock);
    return value;
  }
  void set(int64_t v) {
    std::lock_guard<std::mutex> guard(lock);
    value = v;
  }
  std::mutex lock;
  int64_t value = 0;
};

class VXMPdfFindVM : public QObject {
  Q_OBJECT

 public:
  enum class State { idle, searching, found, notFound };
  // Hits past this many get their highlight rectangles only while current.
  static constexpr size_t kBandLimit = 2000;
  // The live search's wait after the last change of the query, in seconds.
  static constexpr double kLiveSearchDelay = 0.25;

  VXMPdfFindVM();
  ~VXMPdfFindVM() override;

  // Published: changed() follows every change.
  bool visible = false;  // the bar is expanded
  State state = State::idle;
  int64_t total = 0;      // hits of the last completed search
  int64_t current = 0;    // 1-based index of the current hit; 0 for none
  int64_t focus_seq = 0;  // raised whenever the search field is to take the focus
  const std::string& query() const { return query_; }
  // The search field's text: a new query drops the hits of another one and
  // schedules the live search.
  void setQuery(const std::string& query);

  std::optional<std::string> searched_query;  // the query whose hits `hits` holds
  std::vector<VXMPdfFindHit> hits;            // in page order
  std::vector<std::vector<gfx::Rect>> bands;  // highlight rectangles of the first kBandLimit hits
  int64_t scan_token = 0;
  std::optional<std::string> inflight_query;
  bool current_unvisited = false;  // chosen by a live search, not yet brought into view

  // Installed by the document controller; without them the model searches
  // nothing and shows nothing. `model`: the document's PDF model (none for a
  // drawing or once it is gone). `anchorPage`: the page in view.
  // `onHighlights`: every hit's rectangles but the current one's, the
  // current one's, and whether there are hits. `onReveal`: shows a page and
  // brings the rectangles into view.
  std::function<std::shared_ptr<VXMPdfControllerCalls>()> model;
  std::function<int64_t()> anchorPage;
  std::function<void(const std::vector<gfx::Rect>&, const std::vector<gfx::Rect>&, bool)> onHighlights;
  std::function<void(int64_t page, const std::vector<gfx::Rect>& rects)> onReveal;

  // Find Next (+1) or Find Previous (-1): moves to another hit, wrapping, or
  // searches the query first.
  void step(int delta);
  void startSearch(int direction, bool reveal);
  // Cancels the search under way and the pending live search, clears hits,
  // counts, the text selection and the highlights; hides the bar unless told
  // to keep it. The query stays.
  void resetSearch(bool keepVisible);
  void closeBar();
  // Publishes the highlights and selects the current hit.
  void applyCurrent();
  void revealCurrent();
  std::vector<gfx::Rect> rectsForHit(int64_t index);
  // "", "Searching…", "3 of 17" or "Not found".
  std::string statusText() const;

  // Tests: blocks until the scans queued so far have run (their results then
  // wait on the main queue).
  void waitForScans();

 Q_SIGNALS:
  void changed();

 private:
  struct ScanResult;
  void scheduleLiveSearch();
  void fireLiveSearch(const std::string& query);
  void finishScan(int64_t token, const std::shared_ptr<VXMPdfControllerCalls>& searched, const std::string& query,
                  ScanResult result, int direction, int64_t anchor, bool reveal);

  std::string query_;
  std::shared_ptr<VXMPdfFindTokenBox> live_token_ = std::make_shared<VXMPdfFindTokenBox>();
  std::shared_ptr<platform::DelayedPost> live_work_;
  std::unique_ptr<platform::SerialQueue> scan_queue_;
};

// The search field: Return and Shift+Return step, Escape closes the bar.
class VXMPdfFindField : public QLineEdit {
  Q_OBJECT
 public:
  explicit VXMPdfFindField(VXMPdfFindVM& vm, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<VXMPdfFindVM> vm_;
};

class VXMPdfFindBar : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPdfFindBar(QWidget* parent = nullptr);
  ~VXMPdfFindBar() override;

  // The model shown (none: the magnifier alone).
  void setVM(VXMPdfFindVM* vm);
  VXMPdfFindVM* vm() const { return vm_; }
  // Sends a menu action along the responder chain (the magnifier's "x_find_text").
  std::function<void(std::string_view action)> sendAction;

  QToolButton* findButton() const { return find_button_; }
  // The expanded bar's parts; none while collapsed.
  VXMPdfFindField* field() const { return field_; }
  QLabel* statusLabel() const { return status_; }
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  QToolButton* closeButton() const { return close_; }

  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void expand();
  void collapse();
  void focusField(int triesLeft);
  void reportZone();

  QPointer<VXMPdfFindVM> vm_;
  QMetaObject::Connection watch_;
  QToolButton* find_button_ = nullptr;
  QWidget* expanded_ = nullptr;
  VXMPdfFindField* field_ = nullptr;
  QLabel* status_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  QToolButton* close_ = nullptr;
  int64_t served_focus_ = 0;
  bool zone_reported_ = false;
};
