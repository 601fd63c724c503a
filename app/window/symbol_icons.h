// System symbol names of the views mapped to freedesktop icon names, in one
// table; a symbol without a counterpart gives the null icon.
#pragma once

#include <QIcon>
#include <string_view>

// The freedesktop name of a symbol, or empty.
std::string_view vxmFreedesktopIconName(std::string_view symbol);
QIcon vxmSymbolIcon(std::string_view symbol);
