/*
 * Shows a small mark beside a font family's name only when the family passes a test; the test runs
 * once, in the constructor, and its stored answer then decides visibility, size and painting
 * alike.
 */
#include "app/toolbox/variable_font_badge.h"

#include <QPainter>

#include <cmath>

#include "app/controller/font_families.h"
#include "app/icons/icon_lookup.h"

namespace vxm::toolbox {

// An empty test counts as "not variable"; calling an empty std::function would throw.
VXMVariableFontBadge::VXMVariableFontBadge(const std::string& family, double size, QWidget* parent,
                                           const VariableTest& is_variable)
    : QWidget(parent), variable_(is_variable && is_variable(family)), size_(size) {
  setObjectName(QStringLiteral("vxm.font.variablebadge"));
  if (variable_) {
    setAccessibleName(tr("Variable font"));
    setToolTip(tr("Variable font \u2014 this family has OpenType variation axes"));
  }
  setVisible(variable_);
  setFixedSize(sizeHint());
}

bool VXMVariableFontBadge::familyIsVariable(const std::string& family) { return isVariableFontFamily(family); }

QIcon VXMVariableFontBadge::picture() { return vxm::icons::icon("v.square"); }

QSize VXMVariableFontBadge::sizeHint() const {
  if (!variable_) return {0, 0};
  // Rounded up to whole pixels, so a size of 11 gives 13.2 and a side of 14.
  const int side = int(std::ceil(size_ * 1.2));
  return {side, side};
}

void VXMVariableFontBadge::paintEvent(QPaintEvent*) {
  if (!variable_) return;
  QPainter p(this);
  // The secondary colour: the palette's placeholder text.
  QPalette secondary = palette();
  // Only this copy changes, and it is made anew at each paint.
  secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
  vxm::icons::paint(p, QRectF(rect()), "v.square", secondary);
}

}  // namespace vxm::toolbox
