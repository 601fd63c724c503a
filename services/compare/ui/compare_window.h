// The Compare Documents window: this document (OLD) against another PDF
// (NEW). An outline of the pages with their word changes, a summary and a
// caution line, the OLD | NEW | DIFF picture of the selected pair with the
// changes marked, a visual sweep over every matched page, and Reveal in
// Document, which hands a change back to the document through its callback.
// The engine runs on three jobs of the window's own (the text sweep, the
// picture, the visual sweep); one window per comparison key. Main thread.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/compare/doc_compare.h"
#include "services/compare/window_texts.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class VXMMagnifyingView;

class VXMCompareDocumentsWindow : public QWidget {
 public:
  // (this document's page, glyph location, glyph length); location INT64_MAX
  // with length 0 asks only for the page.
  using Reveal = std::function<void(int64_t page, int64_t location, int64_t length)>;

  // The key's window brought forward, or a new one comparing the two.
  static VXMCompareDocumentsWindow* showComparison(const std::string& oldData, const std::string& oldName,
                                                   const std::string& newData, const std::string& newName,
                                                   const std::optional<std::string>& newPassword, double scale,
                                                   const std::string& key, Reveal reveal);
  // The open window of a key, or null.
  static VXMCompareDocumentsWindow* forKey(const std::string& key);
  // The beep of the windows (tests count it).
  static std::function<void()>& beeper();

  ~VXMCompareDocumentsWindow() override;

  // The views, for tests and the layout.
  QTreeView* outline() const { return outline_; }
  QStandardItemModel* outlineModel() const { return model_; }
  QLabel* summaryLabel() const { return summary_; }
  QLabel* cautionLabel() const { return caution_; }
  QLabel* headerLabel() const { return header_; }
  QLabel* statusLabel() const { return status_; }
  QProgressBar* progress() const { return progress_; }
  QPushButton* revealButton() const { return revealButton_; }
  QPushButton* visualButton() const { return visualButton_; }
  QCheckBox* changedOnly() const { return changedOnly_; }
  VXMMagnifyingView* imageView() const { return imageView_; }
  const std::shared_ptr<VXMDocCompareResult>& result() const { return result_; }
  const VXMVisualScores& visualScores() const { return visualScores_; }
  bool visualRunning() const { return visualJob_ != nullptr; }
  // The jobs (tests hold them past a close to wait for their threads).
  const std::shared_ptr<VXMCompareJob>& sweepJob() const { return sweepJob_; }
  const std::shared_ptr<VXMCompareJob>& visualJob() const { return visualJob_; }
  const std::shared_ptr<VXMCompareJob>& viewJob() const { return viewJob_; }

  // The actions.
  void toggleChangedOnly();
  void revealInDocument();
  void compareVisually();
  void fitToWindow();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Node {
    int64_t position = -1;          // in result_->pages
    VXMDocCompareChangeRef change;  // null for a page row
  };
  VXMCompareDocumentsWindow(std::string oldData, std::string oldName, std::string newData, std::string newName,
                            std::optional<std::string> newPassword, double scale, std::string key, Reveal reveal);
  void buildLayout();
  template <class F>
  void post(F f);
  void startTextComparison();
  void applyResult(std::shared_ptr<VXMDocCompareResult> result);
  void showStartFailure(const std::string& message);
  void rebuildRows();
  void updateSummary();
  void selectionChanged();
  void updateRevealButton(const Node& node);
  void showPair(const Node& node);
  void showVisual(const VXMDocCompareVisual& visual, const Node& node);
  void finishVisual(const std::optional<std::string>& message);
  const VXMDocComparePage* pageOf(const Node& node) const;

  std::string oldData_, oldName_, newData_, newName_;
  std::optional<std::string> newPassword_;
  std::string key_;
  double scale_;
  Reveal reveal_;
  std::vector<Node> nodes_;  // the outline's rows, by their item's data
  std::shared_ptr<VXMDocCompareResult> result_;
  std::optional<Node> selected_;
  std::shared_ptr<VXMCompareJob> sweepJob_, viewJob_, visualJob_;
  VXMVisualScores visualScores_;
  bool visualSweepDone_ = false;
  int64_t viewGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  QLabel* summary_ = nullptr;
  QLabel* caution_ = nullptr;
  QTreeView* outline_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QCheckBox* changedOnly_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* header_ = nullptr;
  VXMMagnifyingView* imageView_ = nullptr;
  QPushButton* revealButton_ = nullptr;
  QPushButton* visualButton_ = nullptr;
  QPushButton* fitButton_ = nullptr;
};

// An alert on the window: window-modal while the window is visible, else modal.
void vxmCompareWarningAlert(QWidget* window, const QString& message, const QString& informative);
