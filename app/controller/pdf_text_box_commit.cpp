/*
 * Turns a committed text box into one call on the PDF model. The payload's text, size, alignment,
 * font and colours are gathered into a style first, and that style serves both outcomes: changing
 * an existing box or adding a new one. A new box goes to the page that holds its centre. The model
 * reports a refusal through a string, which loses its "pdf: " markers and is shown in a modal
 * alert.
 */
#include "app/controller/pdf_text_box_commit.h"

#include <QMessageBox>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/tolvendi/logger.h"

std::optional<std::array<double, 3>> rgbArrayFromHex6(const std::string& hex) {
  // Only one "#" is dropped, so in "##1A1A1" the second one stays among the six characters and is
  // rejected as a non-digit.
  const std::string digits = !hex.empty() && hex[0] == '#' ? hex.substr(1) : hex;
  if (digits.size() != 6) return std::nullopt;
  std::array<double, 3> rgb{};
  for (size_t i = 0; i < 3; ++i) {
    int value = 0;
    for (size_t j = 0; j < 2; ++j) {
      const char c = digits[i * 2 + j];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) return std::nullopt;
      // The first digit is the high one: "1A" gives 1 * 16 + 10 = 26, and 26 / 255 is about 0.102.
      value = value * 16 + d;
    }
    rgb[i] = value / 255.0;
  }
  return rgb;
}

namespace {

void pdf_text_box_alert(VXMDocManager& controller, const std::string& title, const std::string& message) {
  QWidget* view = controller.current_vc ? controller.current_vc->view() : nullptr;
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title), QMessageBox::Ok,
                  view ? view->window() : nullptr);
  box.setInformativeText(QString::fromStdString(message));
  box.exec();
}

std::string pdf_text_box_without_prefix(std::string text) {
  const std::string prefix = "pdf: ";
  // The search resumes where the text was cut, so prefixes standing back to back are all removed.
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) text.erase(at, prefix.size());
  return text;
}

}  // namespace

void vxmCommitPdfTextBox(VXMDocManager& controller, const VXMPdfTextBoxCommit& c) {
  const std::shared_ptr<VXMPdfControllerCalls> model = controller.pdf_model;
  if (!model || c.text.empty()) return;
  VXMPdfTypedTextBox style;
  style.text = c.text;
  style.sizePt = c.sizePt;
  style.align = c.align;
  if (!c.fontFamily.empty()) style.fontFamily = c.fontFamily;
  // An empty or unreadable stroke colour leaves strokeSet untouched, so the style keeps its own
  // default for the border.
  if (std::optional<std::array<double, 3>> stroke = rgbArrayFromHex6(c.strokeHex)) {
    style.strokeSet = true;
    style.strokeRed = (*stroke)[0], style.strokeGreen = (*stroke)[1], style.strokeBlue = (*stroke)[2];
  }
  if (std::optional<std::array<double, 3>> fill = rgbArrayFromHex6(c.colourHex)) {
    style.red = (*fill)[0], style.green = (*fill)[1], style.blue = (*fill)[2];
  }

  std::string refusal;
  // Editing needs both a box number and a page. This branch returns whatever the model answers, so
  // a refused edit never turns into a second, new box.
  if (c.objNum >= 1 && c.pageIndex >= 0) {
    if (model->setTextBoxAtPageIndex(c.pageIndex, c.objNum, style, &refusal)) return;
    pdf_text_box_alert(controller, "The text box could not be changed",
                       refusal.empty() ? "the document refused the change" : pdf_text_box_without_prefix(refusal));
    return;
  }
  // The centre picks the page, so a box hanging over a page edge still belongs to the page with
  // its middle.
  const double cx = c.x + c.w * 0.5, cy = c.y + c.h * 0.5;
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pages = model->pageChromeEntries();
  if (pages) {
    for (size_t i = 0; i < pages->size(); ++i) {
      const VXMPdfPageChromeEntry& p = (*pages)[i];
      // Written as a negated comparison so that a NaN size is skipped too.
      if (!(p.w > 0) || !(p.h > 0)) continue;
      // Edges count as inside; where pages touch or overlap, the first in the list wins.
      if (cx < p.x || cx > p.x + p.w || cy < p.y || cy > p.y + p.h) continue;
      // The model takes page-local coordinates: a box at world x 700 on a page starting at 650 is
      // added at 50.
      if (model->addTextBoxAtPageIndex(int64_t(i), gfx::Rect::XYWH(c.x - p.x, c.y - p.y, c.w, c.h), style, &refusal))
        return;
      pdf_text_box_alert(controller, "The text box could not be added",
                         refusal.empty() ? "the document refused the text box" : pdf_text_box_without_prefix(refusal));
      return;
    }
  }
  // Typed text is never dropped without a word.
  tolvendi::ALog.generic_log("PDF CO-1561: la casella e' caduta fuori da ogni pagina \u2014 ignorata",
                             tolvendi::tlog_level::debug);
  pdf_text_box_alert(controller, "The text box could not be added", "the text box lies outside every page");
}
