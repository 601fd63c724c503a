// VXMNumberBox: the palettes' compact numeric entry, a line edit with an
// optional unit suffix and a two-arrow stepper, over NumberBoxModel. The
// owner gives the value's getter and setter (the binding) and hears commits.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "app/fields/number_box_model.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace vxm {
class KDPrefUIObj;
}

namespace vxm::fields {

class VXMNumberBox : public QWidget {
  Q_OBJECT
 public:
  struct Binding {
    std::function<double()> get;
    std::function<void(double)> set;
    std::function<void(double)> on_commit;
    std::function<bool(double)> on_relative_step;
  };

  // `prefs` names the display unit (the shared holder when null).
  VXMNumberBox(NumberBoxConfig config, Binding binding, bool shows_stepper = false,
               vxm::KDPrefUIObj* prefs = nullptr, QWidget* parent = nullptr);
  ~VXMNumberBox() override;

  QLineEdit* field() const { return field_; }
  NumberBoxModel& model() { return *model_; }
  // The owner's value or mixed state changed.
  void refreshFromModel();
  void setMixed(bool mixed);
  void setAccessibility(const QString& identifier, const QString& label);

 Q_SIGNALS:
  // Return was pressed: the keyboard goes back to the document's canvas.
  void focusReturnRequested();
  // An out-of-range value was refused: (title, message); the message may be empty.
  void rejected(const QString& title, const QString& message);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showText();
  void step(int direction);

  std::unique_ptr<NumberBoxModel> model_;
  QLineEdit* field_ = nullptr;
  QLabel* suffix_ = nullptr;
  QString ax_identifier_;
};

}  // namespace vxm::fields
