// The Rendering Test window: every page of a document measured against
// poppler (a table of MAD and FRAC32 filled by a background sweep, sortable,
// unmeasured pages last), the OURS | POPPLER | DIFF picture of the selected
// page (the last 6 kept), Export PNGs… (three files per page) and Report
// Issue… (a ticket with the worst pages). Each piece of work runs on a job
// of its own over a copy of the bytes; one window per document key. Main
// thread.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/compare/render_test.h"
#include "services/compare/ticket.h"
#include "services/compare/window_texts.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class VXMMagnifyingView;
class VXMRenderTestTableModel;

class VXMRenderTestWindow : public QWidget {
 public:
  // Makes the key's window for the bytes, registers it, brings it forward
  // and starts its sweep (the caller has checked that none is open).
  static VXMRenderTestWindow* open(const std::string& pdfData, const std::string& name, const std::string& key,
                                   const std::optional<std::string>& documentPath, double scale);
  // The open window of a key, or null.
  static VXMRenderTestWindow* forKey(const std::string& key);
  // The folder Export PNGs… writes into (a folder panel unless replaced; none: cancelled).
  static std::function<std::optional<std::string>(QWidget*)>& exportFolderChooser();
  // The feedback settings a report is sent with (none configured unless replaced).
  static std::function<VXMTicketSettings()>& ticketSettings();

  ~VXMRenderTestWindow() override;

  // The views and the state, for tests.
  QTableView* table() const { return table_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* headerLabel() const { return header_; }
  QLabel* reportStatus() const { return reportStatus_; }
  QProgressBar* progress() const { return progress_; }
  QPushButton* exportButton() const { return exportButton_; }
  QPushButton* reportButton() const { return reportButton_; }
  QPushButton* fitButton() const { return fitButton_; }
  VXMMagnifyingView* imageView() const { return imageView_; }
  const std::vector<VXMRenderTestRow>& rows() const { return rows_; }
  const std::vector<int64_t>& order() const { return order_; }
  std::optional<int64_t> selectedPage() const { return selectedPage_; }
  const std::vector<int64_t>& cachedPages() const { return cache_.order(); }
  int64_t viewGeneration() const { return viewGeneration_; }
  bool reporting() const { return reporting_; }
  bool swept() const { return swept_; }
  // The jobs (tests hold them past a close to wait for their threads).
  const std::shared_ptr<VXMRenderTestJob>& sweepJob() const { return sweepJob_; }
  const std::shared_ptr<VXMRenderTestJob>& viewJob() const { return viewJob_; }

  // Sorts by a column (0 "page", 1 "mad", 2 "frac") as a header click does:
  // a new column sorts in its first-click direction, the same one turns round.
  void sortByColumn(int column);
  // Selects a page and shows its picture (cached, or rendered on the view job).
  void showPage(int64_t page);
  // The buttons' actions.
  void exportPNGs();
  void reportIssue();
  void fitToWindow();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class VXMRenderTestTableModel;
  VXMRenderTestWindow(std::string pdfData, std::string name, std::string key, std::optional<std::string> path,
                      double scale);
  void buildLayout();
  void runSweep();
  void sweepFailed(const std::string& error);
  void sweepStarted(int64_t pageCount);
  void pageResult(const VXMRenderTestPage& page);
  void sweepFinished();
  void applySortOrder();
  void restoreSelection();
  void selectionChanged();
  void updateReportButton();
  void reportFinished(const std::optional<std::string>& reference, const std::optional<std::string>& error);
  void updateHeader(int64_t page, const std::optional<std::string>& message);
  void display(const QImage& image);
  void exportInto(const std::string& folder);
  void reload();

  std::string pdfData_, name_, key_;
  std::optional<std::string> path_;
  double scale_;
  std::vector<VXMRenderTestRow> rows_;
  std::vector<int64_t> order_;
  std::optional<int64_t> selectedPage_;
  std::shared_ptr<VXMRenderTestJob> sweepJob_, viewJob_, exportJob_, reportJob_;
  bool reporting_ = false;
  bool swept_ = false;
  VXMPictureCache<QImage> cache_;
  int64_t viewGeneration_ = 0;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  QTableView* table_ = nullptr;
  VXMRenderTestTableModel* model_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* header_ = nullptr;
  VXMMagnifyingView* imageView_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* reportButton_ = nullptr;
  QLabel* reportStatus_ = nullptr;
  QPushButton* fitButton_ = nullptr;
};

// The OURS | POPPLER | DIFF picture of a page's three PNGs (any thread); null
// unless all three decode and the page has a size.
QImage vxmRenderTestTriplet(const VXMRenderTestPage& page);

// The file Export PNGs… writes a page's image of one kind ("ours",
// "poppler", "diff") to: "p" + (page + 1) + "_" + kind + ".png".
std::string vxmRenderTestExportName(int64_t page, const std::string& kind);
