// File ▸ Export ▸ Export Word (.docx)…: a save panel with the page range and
// heading detection under it (VXMDocxExportAccessory), the model's Word
// writer in the background behind a progress sheet (shown only for more than
// one page), then the report with "Show in File Manager". The document is not
// changed. Main thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "pdfui/commands/command_ui.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QWidget;
class VXMDocManager;

namespace vxm::pdfui {

// The range the accessory's fields give, as (first page, count), 1-based:
// all pages, or From (unreadable text: 1) clamped into the document and To
// (unreadable or beyond the document: the last page) never before From.
std::pair<int64_t, int64_t> docxPageRange(bool all, const std::string& fromText, const std::string& toText,
                                          int64_t pageCount);

// The accessory under the save panel: "All" or "From: … to: …" and "Detect
// headings". It owns its 420 x 104 view until the panel takes it.
class VXMDocxExportAccessory : public QObject {
  Q_OBJECT
 public:
  VXMDocxExportAccessory(int64_t pageCount, int64_t currentPage);
  ~VXMDocxExportAccessory() override;

  QWidget* view = nullptr;
  QRadioButton* all_radio = nullptr;
  QRadioButton* range_radio = nullptr;
  QLineEdit* from_field = nullptr;
  QLineEdit* to_field = nullptr;
  QCheckBox* headings_check = nullptr;
  const int64_t page_count;

  std::pair<int64_t, int64_t> pageRange() const;
  bool detectHeadings() const;
  // The radio buttons' action: the fields are enabled for From only.
  void mode_changed(QObject* sender);
};

void x_export_docx(VXMDocManager& doc);

// The report of the model's answer ("Exported to Word" with the counts, or
// "The Word file was not written").
CommandAlert docxExportReport(const nlohmann::json& result);

void registerDocxCommands();

}  // namespace vxm::pdfui
