// VXMVariableFontBadge, standing in for the font palettes' own: a small drawn
// "V" in a rounded square, in the secondary text colour, labelled "Variable
// font", shown beside a family that has variation axes; nothing for any other.
#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>
#include <string>

namespace vxm::toolbox {

class VXMVariableFontBadge : public QWidget {
  Q_OBJECT
 public:
  // Whether a family has variation axes (the family-axes lookup by default).
  using VariableTest = std::function<bool(const std::string& family)>;

  VXMVariableFontBadge(const std::string& family, double size, QWidget* parent = nullptr,
                       const VariableTest& is_variable = familyIsVariable);

  static bool familyIsVariable(const std::string& family);
  // The badge drawn at a point size, for item icons.
  static QIcon picture(double size, const QPalette& palette);

  bool shown() const { return variable_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool variable_;
  double size_;
};

}  // namespace vxm::toolbox
