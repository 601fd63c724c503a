// The colour picker a toolbox popover embeds in place of its own content: the
// palettes install the factory that builds it (the colour picker view of
// palettes/colour/), so the toolbox never depends on them. Without a factory
// no picker can be made and the popover keeps its content. Main thread.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

namespace vxm::toolbox {

struct VXMColorPickerRequest {
  std::string title;
  std::string initialHex;  // "#RRGGBB"
  std::function<void()> onCancel;
  std::function<void(const std::string& hex)> onOK;  // "#" and six upper-case hex digits
};

using VXMColorPickerFactory = std::function<QWidget*(VXMColorPickerRequest request, QWidget* parent)>;
VXMColorPickerFactory& colorPickerViewFactory();

}  // namespace vxm::toolbox
