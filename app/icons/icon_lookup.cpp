#include "app/icons/icon_lookup.h"

#include "app/window/symbol_icons.h"

namespace vxm::icons {

QIcon icon(std::string_view name) { return vxmSymbolIcon(name); }

bool known(std::string_view name) { return !vxmSymbolIcon(name).isNull(); }

}  // namespace vxm::icons
