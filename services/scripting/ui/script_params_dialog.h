// The Script Parameters dialog: one field per declared parameter, edited as
// text (a checkbox, a pop-up of the choices, a number field with a stepper
// and its range hint, or a text field), in a column that scrolls past 260
// points; OK (Return) hands the value texts on, Cancel (Escape) runs nothing.
// Values are not checked here: the run converts them. Shown in a floating
// window of its own by the presenter the application installs on the scripts
// palette model. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/scripting/script_params.h"
#include "services/scripting/scripts_vm.h"

class QPushButton;
class QScrollArea;

namespace vxm::scripting {

// "This script asks for 1 parameter." / "... N parameters."
std::string paramsCountLine(size_t count);
// A number as the dialog writes it: a whole number as an integer, any other
// as the shortest decimal text that reads back the same.
std::string paramNumberText(double value);
// "min A", "max B", "A – B", or none. A bound that is not finite or not
// within the signed 64-bit range counts as absent.
std::optional<std::string> paramRangeHint(const VXMScriptParam& param);
// The value text after one step (+1 or -1) of the stepper from `value`.
std::string paramStepped(const VXMScriptParam& param, const std::string& value, int delta);

class VXMScriptParamsDialog : public QWidget {
  Q_OBJECT
 public:
  VXMScriptParamsDialog(const std::string& scriptName, std::vector<VXMScriptParam> params, QWidget* parent = nullptr);

  std::function<void()> onCancel;
  std::function<void(std::vector<std::string>)> onRun;

  const std::vector<std::string>& values() const { return values_; }
  QScrollArea* fieldArea() const { return area_; }
  void ok();
  void cancel();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* makeField(size_t at);
  std::string value(size_t at) const { return at < values_.size() ? values_[at] : std::string(); }
  void setValue(size_t at, std::string v) {
    if (at < values_.size()) values_[at] = std::move(v);
  }

  std::vector<VXMScriptParam> params_;
  std::vector<std::string> values_;
  QScrollArea* area_ = nullptr;
};

// Opens the dialog in a floating window titled "Script Parameters" when the
// document has a window; false (the model then runs the defaults) when not.
class VXMScriptParamsWindowPresenter : public VXMScriptParamsPresenter {
 public:
  bool present(const std::string& title, const std::vector<VXMScriptParam>& params, VXMDocManager* doc,
               std::function<void(std::vector<std::string>)> onRun) override;
};

// The window of the document's current view, or null.
QWidget* documentWindowOf(VXMDocManager* doc);

}  // namespace vxm::scripting
