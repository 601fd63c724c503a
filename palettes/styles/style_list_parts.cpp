#include "palettes/styles/style_list_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {

VXMStyleListParts styleListBody(QVBoxLayout* column, QLabel* empty, QListView* list, const char* hintName,
                                QLabel* count, int spacing) {
  auto* listArea = new QWidget;
  auto* listStack = new QVBoxLayout(listArea);
  listStack->setContentsMargins(0, 2, 0, 2);
  listStack->addWidget(empty, 0, Qt::AlignTop);
  listStack->addWidget(list, 1);
  column->addWidget(listArea, 1);
  column->addWidget(paletteDivider());
  VXMStyleListParts parts;
  parts.hint = paletteHintLabel(hintName);
  column->addWidget(parts.hint);
  column->addWidget(paletteDivider());
  parts.bar = paletteRow({8, 5, 8, 5}, spacing);
  paletteQuietText(count, 10);
  parts.bar->addWidget(count);
  parts.bar->addStretch(1);
  return parts;
}

}  // namespace vxm::palettes
