// VXMColorPickerView, standing in for the application's colour picker until
// it lands: Qt's colour dialog embedded as a plain widget (never the
// platform's native one) under the picker's title, with Cancel and OK. OK
// first commits the text being typed in the dialog's own fields, then answers
// the chosen colour as "#" and six upper-case hex digits.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <string>

class QColorDialog;

namespace vxm::toolbox {

class VXMColorPickerView : public QWidget {
  Q_OBJECT
 public:
  VXMColorPickerView(const QString& title, const QColor& initial, QWidget* parent = nullptr);

  std::function<void(const std::string& hex)> onOK;
  std::function<void()> onCancel;

  QColorDialog* dialog() const { return dialog_; }
  // OK and Cancel as their buttons do.
  void ok();
  void cancel();

 private:
  QColorDialog* dialog_;
};

}  // namespace vxm::toolbox
