/*
 * Builds a translucent round tool button from an icon, a UTF-8 tip and a side length.
 */
#include "app/window/symbol_icons.h"

#include <QIcon>
#include <QString>
#include <QToolButton>

QToolButton* vxmRoundHeaderButton(const QIcon& icon, const char* tip, int size, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setFixedSize(size, size);
  button->setAutoRaise(true);
  button->setIcon(icon);
  // The symbol at 14 points in a 30-point disc.
  const int side = size >= 30 ? 16 : 14;
  button->setIconSize(QSize(side, side));
  button->setToolTip(QString::fromUtf8(tip));
  button->setAccessibleName(QString::fromUtf8(tip));
  // A radius of half the side turns the square into a disc: 30 gives 15. The division is integral,
  // so 25 gives 12.
  button->setStyleSheet(QString("QToolButton { border: none; border-radius: %1px; background: rgba(255,255,255,77); }"
                                "QToolButton:disabled { background: rgba(255,255,255,38); }")
                            .arg(size / 2));
  return button;
}
