// VXMUncrowdedRowLayout, the band's rows (defined in pdf_tools_bar.cpp).
#pragma once

#include <QHBoxLayout>

// A row laid out at least as wide as its items need: in a narrower widget
// the items keep their sizes and places, and what lies past the right end is
// cut (a plain box layout would squeeze them over one another).
class VXMUncrowdedRowLayout : public QHBoxLayout {
 public:
  using QHBoxLayout::QHBoxLayout;
  void setGeometry(const QRect& r) override;
};
