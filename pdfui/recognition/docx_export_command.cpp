/*
 * Exports a document's text to a Word file. x_export_docx runs a save panel that carries the
 * accessory's page range and heading choices, then passes them with the chosen path to the
 * document's pdf_model. The answer comes back as JSON to a callback, which logs it and shows the
 * alert built by docxExportReport. The accessory lives only as long as the command, so its choices
 * are read before the export starts and the callbacks capture copies.
 */
#include "pdfui/recognition/docx_export_command.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/dialogs/export_progress_sheet.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/commands/answer_fields.h"
#include "pdfui/commands/command_text.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

using tolvendi::tlog_level;

// A signed decimal integer making up the whole text (blanks around it allowed).
std::optional<int64_t> docx_integer(const std::string& text) {
  const std::string t = trimmedSpacesAndLineBreaks(text);
  const char* begin = t.data();
  // from_chars accepts a leading minus but no plus, so a plus is stepped over by hand.
  if (!t.empty() && t[0] == '+') ++begin;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
  // from_chars stops at the first character that doesn't fit, so the end test refuses "12a". A
  // number too large for 64 bits sets ec, as do an empty text and a lone "+".
  if (ec != std::errc() || end != t.data() + t.size() || begin == end) return std::nullopt;
  return value;
}

// A count in the locale's grouping, then the word, plural unless 1.
std::string docx_counted(int64_t n, const std::string& one, const std::string& many) {
  // The words bring their own leading space, and empty words give the bare number. Zero takes the
  // plural: "0 pages".
  return QLocale().toString(qlonglong(n)).toStdString() + (n == 1 ? one : many);
}

QLabel* docx_label(const QString& text, QWidget* parent, int x, int y, int w, int h) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, w, h);
  return label;
}

}  // namespace

// Returns the first page and the number of pages, not the last page. Bad input never fails: an
// unreadable start becomes 1 and an unreadable end the last page. Of 10 pages, "3" to "99" gives
// {3, 8}.
std::pair<int64_t, int64_t> docxPageRange(bool all, const std::string& fromText, const std::string& toText,
                                          int64_t pageCount) {
  // At least 1, because clamp needs an upper bound that is not below its lower one.
  const int64_t count = std::max<int64_t>(pageCount, 1);
  if (all) return {1, count};
  const int64_t first = std::clamp<int64_t>(docx_integer(fromText).value_or(1), 1, count);
  std::optional<int64_t> to = docx_integer(toText);
  if (!to || *to > count) to = count;
  // An end before the start is raised to it, so at least one page is exported: "8" to "3" of 10
  // pages gives {8, 1}.
  const int64_t last = std::max(*to, first);
  return {first, last - first + 1};
}

// ---- the accessory ------------------------------------------------------------------------------

VXMDocxExportAccessory::VXMDocxExportAccessory(int64_t pageCount, int64_t currentPage)
    : page_count(std::max<int64_t>(pageCount, 1)) {
  // The layout's rectangles, measured from the top of the 104-point view.
  view = new QWidget;
  view->setObjectName(QStringLiteral("vxm.docx.accessory"));
  view->setFixedSize(420, 104);
  docx_label(QStringLiteral("Pages:"), view, 20, 16, 50, 18);
  // Radio buttons under one parent exclude each other by default, so All and From need no button
  // group.
  all_radio = new QRadioButton(QStringLiteral("All"), view);
  all_radio->setObjectName(QStringLiteral("vxm.docx.all"));
  all_radio->setGeometry(74, 16, 60, 20);
  all_radio->setChecked(true);
  range_radio = new QRadioButton(QStringLiteral("From:"), view);
  range_radio->setObjectName(QStringLiteral("vxm.docx.range"));
  range_radio->setGeometry(142, 16, 66, 20);
  // page_count is already at least 1 here, so the clamp is valid; a current page of 0 shows as 1.
  from_field = new QLineEdit(QString::number(std::clamp<int64_t>(currentPage, 1, page_count)), view);
  from_field->setObjectName(QStringLiteral("vxm.docx.from"));
  from_field->setGeometry(208, 15, 56, 22);
  from_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Starts disabled to match the checked All button: setChecked does not emit clicked, so
  // mode_changed has not run yet.
  from_field->setEnabled(false);
  docx_label(QStringLiteral("to:"), view, 272, 16, 26, 18);
  to_field = new QLineEdit(QString::number(page_count), view);
  to_field->setObjectName(QStringLiteral("vxm.docx.to"));
  to_field->setGeometry(300, 15, 56, 22);
  to_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  to_field->setEnabled(false);
  headings_check = new QCheckBox(QStringLiteral("Detect headings"), view);
  headings_check->setObjectName(QStringLiteral("vxm.docx.headings"));
  headings_check->setGeometry(74, 42, 200, 20);
  headings_check->setChecked(true);
  QLabel* note = docx_label(QStringLiteral("Text only: images are not exported, and tables and lists become plain "
                                           "paragraphs."),
                            view, 20, 68, 384, 30);
  note->setWordWrap(true);
  QFont small = note->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  note->setFont(small);
  note->setForegroundRole(QPalette::PlaceholderText);
  note->setTextInteractionFlags(Qt::NoTextInteraction);
  for (QRadioButton* radio : {all_radio, range_radio})
    connect(radio, &QRadioButton::clicked, this, [this, radio] { mode_changed(radio); });
}

// Deleting the view also deletes the labels, buttons and fields, which were created as its
// children.
VXMDocxExportAccessory::~VXMDocxExportAccessory() {
  // The view belongs to the panel once it took it.
  if (view && !view->parent()) delete view;
}

// Both buttons are connected here, so the one clicked decides the mode. The fields keep their text
// while disabled, and it returns to use when From is chosen again.
void VXMDocxExportAccessory::mode_changed(QObject* sender) {
  const bool range = sender == range_radio;
  from_field->setEnabled(range);
  to_field->setEnabled(range);
}

// The texts are passed on unchecked, since docxPageRange copes with anything typed and ignores
// them when From is not chosen.
std::pair<int64_t, int64_t> VXMDocxExportAccessory::pageRange() const {
  return docxPageRange(!range_radio->isChecked(), from_field->text().toStdString(), to_field->text().toStdString(),
                       page_count);
}

bool VXMDocxExportAccessory::detectHeadings() const { return headings_check->isChecked(); }

// ---- the report ----------------------------------------------------------------------------------

CommandAlert docxExportReport(const nlohmann::json& result) {
  // The failure alert has a single button, so it offers no file to show.
  if (!answerFlagIs(result, "ok", true)) {
    const std::string reason = answerOptionalText(result, "error").value_or("the model refused the export");
    return {CommandAlert::Style::warning, "The Word file was not written", reason, {"OK"}};
  }
  const int64_t headings = answerInteger(result, "headings"), images = answerInteger(result, "imagesSkipped");
  const int64_t empty = answerInteger(result, "pagesWithoutText"), glyphs = answerInteger(result, "glyphsWithoutText");
  std::string text = docx_counted(answerInteger(result, "pages"), " page", " pages") + ", " +
                     docx_counted(answerInteger(result, "paragraphs"), " paragraph", " paragraphs") + ", " +
                     docx_counted(answerInteger(result, "words"), " word", " words") + ".";
  // No headings, no sentence. The plural passes empty words to docx_counted to get only the
  // grouped number, as in " 3 paragraphs were written as headings."
  if (headings > 0)
    text += headings == 1 ? std::string(" 1 paragraph was written as a heading.")
                          : " " + docx_counted(headings, "", "") + " paragraphs were written as headings.";
  std::vector<std::string> left;
  if (images >= 1) left.push_back(docx_counted(images, " image not exported", " images not exported"));
  if (empty > 0)
    left.push_back(docx_counted(empty, " page has no text and came out empty", " pages have no text and came out empty"));
  if (glyphs > 0) left.push_back(docx_counted(glyphs, " glyph", " glyphs") + " the file gives no character for were left out");
  // Added whatever the counts are, so the list is never empty and the sentence after "Not
  // exported:" always has an ending.
  left.push_back("tables and lists are written as plain paragraphs");
  text += "\n\nNot exported: ";
  for (size_t i = 0; i < left.size(); ++i) text += (i ? "; " : "") + left[i];
  text += ".";
  // The order of the buttons matters: x_export_docx takes index 1 as the wish to show the file.
  return {CommandAlert::Style::informational, "Exported to Word", text, {"OK", "Show in File Manager"}};
}

// ---- the command ----------------------------------------------------------------------------------

void x_export_docx(VXMDocManager& doc) {
  // Holds the document for the length of this function, including while the save panel is open.
  // shared_from_this requires that a shared_ptr already owns it.
  const std::shared_ptr<VXMDocManager> keep = doc.shared_from_this();
  const int64_t count = commandPageCount(doc, "PDF CO-963: Export Word needs an open PDF document with pages");
  if (count <= 0) return;
  VXMDocxExportAccessory accessory(count, currentPageNumber(doc, count));
  CommandSavePanel panel;
  panel.proposedName = doc.documentFileURL() + ".docx";
  panel.nameFilter = "Word Document (*.docx)";
  panel.defaultSuffix = "docx";
  panel.message = "Export the document's text as a Word (.docx) file";
  panel.accessory = accessory.view;
  const std::optional<std::string> chosen = runCommandSavePanel(doc, panel);
  // The callback gets a weak reference, so a running export does not by itself keep the document
  // alive.
  const std::weak_ptr<VXMDocManager> weak = keep;
  // Tested after the panel has returned, right before the model is needed; a cancelled panel ends
  // the command here too.
  if (!chosen || !doc.pdf_model) return;
  const auto [first, pages] = accessory.pageRange();
  const bool headings = accessory.detectHeadings();
  const std::string name = std::filesystem::path(*chosen).filename().string();
  auto sheet = std::make_shared<VXMExportProgressSheet>("Exporting to Word\u2026", pages);
  // A single page is exported without showing the sheet, though the callbacks still call update
  // and end on it.
  if (pages > 1) sheet->present(documentWindow(doc));
  tolvendi::ALog.generic_log("PDF CO-963: exporting " + std::to_string(pages) + " page(s) to " + name +
                                 " (headings: " + (headings ? "true" : "false") + ")",
                             tlog_level::base);
  const std::string path = *chosen;
  // Both callbacks share ownership of the sheet, which therefore outlives this function for as
  // long as either is held.
  doc.pdf_model->exportDocxToURL(
      path, first, pages, headings, [sheet](int64_t done, int64_t) { sheet->update(done); },
      [sheet, weak, name, path](const nlohmann::json& result) {
        // Ended before the document is looked up, so the sheet goes away even if the document is
        // already gone.
        sheet->end();
        const std::shared_ptr<VXMDocManager> self = weak.lock();
        if (!self) return;
        const CommandAlert alert = docxExportReport(result);
        if (answerFlagIs(result, "ok", true)) {
          tolvendi::ALog.generic_log("PDF CO-963: wrote " + name + " \u2014 " +
                                         std::to_string(answerInteger(result, "pages")) + " page(s), " +
                                         std::to_string(answerInteger(result, "paragraphs")) + " paragraph(s), " +
                                         std::to_string(answerInteger(result, "words")) + " word(s), " +
                                         std::to_string(answerInteger(result, "imagesSkipped")) + " image(s) skipped",
                                     tlog_level::base);
        } else {
          tolvendi::ALog.generic_log("PDF CO-963: Export Word \u2014 " + alert.informative + "; nothing was written",
                                     tlog_level::warning);
        }
        // The document is locked through self while the alert runs, so it is still there for
        // revealInFinder.
        if (runCommandAlert(alert) == 1 && answerFlagIs(result, "ok", true)) self->revealInFinder(path);
      });
}

// Ties the command to its action name; registerPdfUi calls this once.
void registerDocxCommands() { VXMDocManager::registerMenuAction("x_export_docx", x_export_docx); }

}  // namespace vxm::pdfui
