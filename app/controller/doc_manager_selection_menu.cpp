// The Select commands: Deselect All, Select Same and the advanced criteria
// with Select Again. The canvas does the selecting; the controller picks the
// criterion and keeps what Select Again needs.
#include <QVariant>

#include "app/controller/doc_manager.h"
#include "canvas/view/skia_view.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/tolvendi/logger.h"

namespace {

// Passes only a variant that holds exactly a QString. Nothing is converted, so a number or an
// empty variant gives nullopt and the command returns without touching the canvas.
std::optional<std::string> criterion_of(const QVariant& data) {
  if (data.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
  return data.toString().toStdString();
}

}  // namespace

// Hands out one process-wide slot by reference, so assigning to it replaces the selecting step for
// all documents. The default answers -1 for a null canvas, which x_select_advanced reads as not
// run.
std::function<int64_t(VXMSkiaView*, const std::string&)>& VXMDocManager::canvasSelectByCriterion() {
  static std::function<int64_t(VXMSkiaView*, const std::string&)> run = [](VXMSkiaView* canvas,
                                                                            const std::string& criterion) {
    return canvas ? canvas->selectByCriterion(criterion) : int64_t(-1);
  };
  return run;
}

void VXMDocManager::x_deselect_all() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas) return;
  canvas->applySelectionNids({});
  if (pdf_model) pdf_model->clearTextSelection();
  clearPdfObjectPick();
}

void VXMDocManager::x_select_same(const QVariant& criterion) {
  const std::optional<std::string> c = criterion_of(criterion);
  if (!c) return;
  if (VXMSkiaView* canvas = main_skia_view.data())
    if (canvasSelectByCriterion()) canvasSelectByCriterion()(canvas, *c);
}

void VXMDocManager::x_select_advanced(const QVariant& criterion) {
  const std::optional<std::string> c = criterion_of(criterion);
  if (!c) return;
  const bool again = *c == "again";
  // After a run of kind "x", "again" runs "x" once more; with no kind stored the string is empty
  // and the command ends.
  const std::string kind = again ? menuState().last_select_kind.value_or("") : *c;
  if (kind.empty()) return;
  VXMSkiaView* canvas = main_skia_view.data();
  const int64_t selected = canvas && canvasSelectByCriterion() ? canvasSelectByCriterion()(canvas, kind) : -1;
  if (selected < 0) {
    tolvendi::ALog.generic_log("Select ▸ " + kind + ": no reference element — criterion not run",
                               tolvendi::tlog_level::warning);
    return;
  }
  // Zero selected still counts as a run; only a negative answer leaves the Select Again state as
  // it was.
  menuState().select_again_available = true;
  // The word "again" must not be stored, or the next repeat would hand it to the canvas as a
  // criterion.
  if (!again) menuState().last_select_kind = kind;
}
