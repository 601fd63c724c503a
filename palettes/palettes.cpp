/*
 * Hooks the palettes into the application by calling their registration functions one after
 * another, including those in the layers, links, navigator and feedback namespaces. A static flag
 * lets the sequence run once per process, so repeated calls do nothing. Adding a palette here
 * means including its header and adding its call to the list.
 */
#include "palettes/palettes.h"

#include "palettes/colour/colour_picker_panel.h"
#include "palettes/gradient/gradient_palette_view.h"
#include "palettes/layers/layers_view.h"
#include "palettes/links/links_view.h"
#include "palettes/navigator/navigator_view.h"
#include "palettes/objects/object_palettes.h"
#include "palettes/styles/object_styles_view.h"
#include "palettes/styles/style_palette_view.h"
#include "palettes/styles/text_wrap_view.h"
#include "palettes/swatches/swatches_palette.h"
#include "palettes/text/text_palette.h"
#include "palettes/tools/tool_palettes.h"
#include "palettes/brushes/brushes_palette_view.h"
#include "palettes/symbols/symbols_palette_view.h"
#include "palettes/feedback/feedback_palette.h"

namespace vxm::palettes {

void registerPaletteBodies() {
  static bool registered = false;
  if (registered) return;
  // Set before the calls below, so a registration function that led back here would return at once
  // instead of starting the list again.
  registered = true;
  // One line a palette, added by the palette's folder.
  installColorPicker();
  registerGradientPalette();
  registerColorsPalette();
  registerAlignPalette();
  registerInfoPalette();
  registerTransparencyPalette();
  registerStrokePalette();
  registerDebugPalette();
  vxm::layers::registerLayersPalette();
  registerTextPalette();
  vxm::links::registerLinksPalette();
  vxm::navigator::registerNavigatorPalette();
  registerPathfinderPalette();
  registerSprayPalette();
  registerPatternPalette();
  registerHatchPalettes();
  registerStylePalettes();
  registerTextWrapPalette();
  registerObjectStylesPalette();
  registerBrushesPalette();
  registerSymbolsPalette();
  registerSwatchesPalette();
  vxm::feedback::registerFeedbackPalette();
}

}  // namespace vxm::palettes
