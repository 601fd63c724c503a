// The one icon lookup: every button, cell and menu item that shows a picture
// asks here by the asset or symbol name its view uses ("eye.fill",
// "tool_pen", "arrow.triangle.2.circlepath"). The pictures are the project's
// own drawings in resources/icons/, drawn at the widget's size and device
// pixel ratio; template pictures take the widget's foreground colour.
#pragma once

#include <QIcon>
#include <string_view>

namespace vxm::icons {

// The picture of `name`; the null icon for a name the set does not hold
// (tests list every name the code asks for and check that each is known).
QIcon icon(std::string_view name);
// Whether the set holds a picture for `name`.
bool known(std::string_view name);

}  // namespace vxm::icons
