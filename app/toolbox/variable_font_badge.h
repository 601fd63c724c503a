// VXMVariableFontBadge: the "v.square" picture of the icon lookup in the
// secondary text colour, shown beside a family that has variation axes
// (labelled "Variable font", with a help text saying so); nothing for any
// other family. `picture` is the same mark as a menu item's or list item's
// icon.
#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>
#include <string>

namespace vxm::toolbox {

class VXMVariableFontBadge : public QWidget {
  Q_OBJECT
 public:
  // Whether a family has variation axes (the catalogue's isVariableFontFamily by default).
  using VariableTest = std::function<bool(const std::string& family)>;

  VXMVariableFontBadge(const std::string& family, double size, QWidget* parent = nullptr,
                       const VariableTest& is_variable = familyIsVariable);

  static bool familyIsVariable(const std::string& family);
  // The mark for item icons; the null icon when the set lacks the picture.
  static QIcon picture();

  bool shown() const { return variable_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool variable_;
  double size_;
};

}  // namespace vxm::toolbox
