// The round header buttons of the window's action band and the find bar.
// Their pictures come from the icon lookup (app/icons/icon_lookup.h).
#pragma once

class QIcon;
class QToolButton;
class QWidget;

// A round plain button of size x size points: the picture (drawn in white by
// the caller's lookup) on a translucent white disc; its tooltip is also its
// accessible name.
QToolButton* vxmRoundHeaderButton(const QIcon& icon, const char* tip, int size, QWidget* parent);
