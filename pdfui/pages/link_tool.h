// The link tool of PDF pages: the canvas's link rectangles go to the page
// under their centre; a dragged rectangle opens the link dialog for a new
// link there, a click opens it on the innermost link under the click. A
// confirmed dialog becomes one undoable step of the PDF model ("Add Link",
// "Edit Link"); a refusal is a warning line and a beep (the model logs the
// reason). The dialog ("Link Properties") sets the border, the highlight and
// the action: a page of this document, a web address, none, or the link's
// own action kept as it is. The note tool's clicks and rectangles open a new
// note's popup at that point of the page. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "gfx/geometry.h"
#include "pdfui/pages/link_dialog_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class VXMDocManager;

// The canvas's rectangle report of the PDF annotation tools (the gesture slot).
void vxmHandlePdfAnnotRect(VXMDocManager& doc, const std::string& tool, const gfx::Rect& world);
// The two flows, for a page (0-based) and page-local geometry.
void vxmAddPdfLink(VXMDocManager& doc, int64_t page, const gfx::Rect& pageLocal);
void vxmEditPdfLink(VXMDocManager& doc, int64_t page, double x, double y);

// Runs the dialog modally (through the page dialogs' runner): the confirmed choices, none on Cancel.
std::optional<VXMPdfLinkParams> runPdfLinkDialog(const VXMPdfLinkInfo& info, const VXMPdfLinkParams& params);

class VXMPdfLinkView : public QWidget {
  Q_OBJECT
 public:
  VXMPdfLinkView(VXMPdfLinkModel& model, std::function<void()> onOK, std::function<void()> onCancel,
                 QWidget* parent = nullptr);
  VXMPdfLinkModel& model() const { return model_; }
  void refresh();
  // The colour sheet ("Link Color") over the dialog.
  void showColorSheet();

 private:
  VXMPdfLinkModel& model_;
  QComboBox *type_ = nullptr, *width_ = nullptr, *highlight_ = nullptr, *style_ = nullptr, *action_ = nullptr,
            *magnification_ = nullptr;
  QPushButton* colour_ = nullptr;
  QPushButton* ok_ = nullptr;
  QLabel* explanation_ = nullptr;
  QWidget* goto_ = nullptr;
  QWidget* web_ = nullptr;
  QLineEdit* page_ = nullptr;
  QLineEdit* uri_ = nullptr;
};
