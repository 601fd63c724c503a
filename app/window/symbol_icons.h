// System symbol names of the views mapped to freedesktop icon names, in one
// table; a symbol without a counterpart gives the null icon.
#pragma once

#include <QIcon>
#include <string_view>

class QToolButton;
class QWidget;

// The freedesktop name of a symbol, or empty.
std::string_view vxmFreedesktopIconName(std::string_view symbol);
QIcon vxmSymbolIcon(std::string_view symbol);
// A round plain button of size x size points for the window's header and the
// find bar: the symbol's icon (or the glyph where the icon theme has none),
// white on a translucent disc.
QToolButton* vxmRoundHeaderButton(const char* symbol, const char* glyph, const char* tip, int size, QWidget* parent);
