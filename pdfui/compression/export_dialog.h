// The Export with Compression window: one per document (the process-wide
// table of open windows, by key), built in code. The user picks a preset or
// custom writer settings and a preview page; every change measures again in
// the background (export_job.h) and only the newest result is shown: the
// exact size of the file Export would write, its image ledger and the page
// rendered before and after with their difference. Export hands those very
// bytes to the export command's handler, unless the document changed since
// the window opened (an alert, and the window closes). The window never
// changes the open document. Main thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QSpinBox>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pdfui/compression/export_job.h"
#include "pdfui/compression/export_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace vxm::pdfui {

// A page render scaled to fit, centred, on the under-page colour with a
// one-point border; empty without an image.
class VXMPdfExportPageView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPdfExportPageView(QWidget* parent = nullptr);
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  QSize sizeHint() const override { return {164, 150}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

// The preview page's field and stepper in one: any text may be typed (a
// number beyond the pages reads as the last page, 0 or text as page 1), the
// arrows step within 1 … pageCount, and Return stays in the field.
class VXMPdfExportPageBox : public QSpinBox {
  Q_OBJECT
 public:
  explicit VXMPdfExportPageBox(QWidget* parent = nullptr);
  std::function<void(int steps)> onStep;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  int valueFromText(const QString& text) const override;
  void stepBy(int steps) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class VXMPdfExportDialogController : public QDialog {
  Q_OBJECT
 public:
  // The export command's handler: the measured bytes, the settings, the
  // measurement's save report and the completion (true: the file was written).
  using ExportHandler = std::function<void(const pdfm::SavedBytes& bytes, const VXMPdfExportSettings& settings,
                                           const std::string& saveReport, std::function<void(bool written)> done)>;
  // Whether the document changed since the window opened.
  using StaleCheck = std::function<bool()>;

  // The only way to make the window (not yet shown): the snapshot is the
  // document as assembled at this moment.
  static VXMPdfExportDialogController* create(const std::string& key, const std::string& documentName,
                                              pdfm::SavedBytes snapshot, int64_t pageCount, int64_t pageIndex,
                                              ExportHandler onExport, StaleCheck isStale);
  // The open windows by key; a window leaves it when it closes.
  static std::map<std::string, QPointer<VXMPdfExportDialogController>>& openWindows();
  ~VXMPdfExportDialogController() override;

  // Starts a new measurement of the current settings and page.
  void remeasure();

  const std::string& key() const { return key_; }
  const VXMPdfExportSettings& settings() const { return settings_; }
  int64_t pageIndex() const { return pageIndex_; }
  int64_t pageCount() const { return pageCount_; }
  const std::optional<VXMPdfExportMeasurement>& result() const { return result_; }
  VXMPdfExportJob& job() const { return *job_; }

  QComboBox* presetPopup() const { return presetPopup_; }
  QLabel* claimLabel() const { return claimLabel_; }
  QCheckBox* imagesCheck() const { return imagesCheck_; }
  QCheckBox* flattenCheck() const { return flattenCheck_; }
  QComboBox* dpiPopup() const { return dpiPopup_; }
  QComboBox* qualityPopup() const { return qualityPopup_; }
  VXMPdfExportPageBox* pageBox() const { return pageBox_; }
  QLabel* pageCountLabel() const { return pageCountLabel_; }
  QLabel* sizeLabel() const { return sizeLabel_; }
  QLabel* ledgerLabel() const { return ledgerLabel_; }
  QLabel* lossLabel() const { return lossLabel_; }
  VXMPdfExportPageView* beforeView() const { return beforeView_; }
  VXMPdfExportPageView* afterView() const { return afterView_; }
  QProgressBar* spinner() const { return spinner_; }
  QLabel* statusLabel() const { return statusLabel_; }
  QPushButton* closeButton() const { return closeButton_; }
  QPushButton* exportButton() const { return exportButton_; }
  QScrollArea* scrollView() const { return scrollView_; }

  // A byte count as the window writes it (file-size style, decimal units).
  static std::string byteCountText(int64_t bytes);

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape closes the window as its close button does.
  void reject() override;

 private:
  VXMPdfExportDialogController(const std::string& key, const std::string& documentName, pdfm::SavedBytes snapshot,
                               int64_t pageCount, int64_t pageIndex, ExportHandler onExport, StaleCheck isStale);
  void buildContent();
  void sizeWindow();
  void syncControls();
  QLabel* captionLabel(const QString& text);

  void presetChanged(int index);
  void customChanged();
  void pageFieldChanged();
  void pageStepperChanged(int steps);
  void applyPageNumber(int64_t number);
  void closePressed();
  void exportPressed();
  void measurementFinished(std::optional<VXMPdfExportMeasurement> measurement, std::optional<std::string> failure);
  void showMeasurement();
  void exportFinished(bool written);
  void windowWillClose();

  const std::string key_;
  const std::string documentName_;
  std::shared_ptr<VXMPdfExportJob> job_;
  int64_t pageCount_ = 1;
  ExportHandler onExport_;
  StaleCheck isStale_;
  VXMPdfExportSettings settings_;
  int64_t pageIndex_ = 0;
  std::optional<VXMPdfExportMeasurement> result_;
  bool closed_ = false;

  QComboBox* presetPopup_ = nullptr;
  QLabel* claimLabel_ = nullptr;
  QCheckBox* imagesCheck_ = nullptr;
  QCheckBox* flattenCheck_ = nullptr;
  QLabel* flattenNote_ = nullptr;
  QComboBox* dpiPopup_ = nullptr;
  QComboBox* qualityPopup_ = nullptr;
  VXMPdfExportPageBox* pageBox_ = nullptr;
  QLabel* pageCountLabel_ = nullptr;
  QLabel* sizeLabel_ = nullptr;
  QLabel* ledgerLabel_ = nullptr;
  QLabel* lossLabel_ = nullptr;
  VXMPdfExportPageView* beforeView_ = nullptr;
  VXMPdfExportPageView* afterView_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QScrollArea* scrollView_ = nullptr;
  QWidget* documentBox_ = nullptr;
};

}  // namespace vxm::pdfui
