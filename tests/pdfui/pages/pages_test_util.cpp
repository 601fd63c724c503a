/*
 * Replaces the shared page dialog runner with one that shows each dialog and lets the test drive
 * it; confirming needs both the test's yes and an accepted dialog.
 */
#include "pages_test_util.h"

#include "pdfui/pages/page_dialogs.h"

namespace pagestest {

PageDialogAnswers::PageDialogAnswers(std::function<bool(QDialog&)> answer) : saved(vxmPageDialogRunner()) {
  vxmPageDialogRunner() = [this, answer = std::move(answer)](QDialog& dialog) {
    ++shown;
    dialog.show();
    QCoreApplication::processEvents();
    const bool confirmed = answer(dialog);
    return confirmed && dialog.result() == QDialog::Accepted;
  };
}

PageDialogAnswers::~PageDialogAnswers() { vxmPageDialogRunner() = saved; }

}  // namespace pagestest
