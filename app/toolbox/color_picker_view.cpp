#include "app/toolbox/color_picker_view.h"

namespace vxm::toolbox {

VXMColorPickerFactory& colorPickerViewFactory() {
  static VXMColorPickerFactory factory;
  return factory;
}

}  // namespace vxm::toolbox
