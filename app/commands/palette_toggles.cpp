// The Window menu's palette items of a document. Visibility is the palette
// manager's (one for all windows); the models of the palettes that read a
// document hold its engine weakly and are bound here just before the toggle.
#include <QWidget>
#include <string_view>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/palette_manager.h"
#include "engines/core/editor_engine.h"

namespace {

using Action = void (VXMDocManager::*)();

// The name is a view of a string literal and the action a member pointer, so the table can be
// built at compile time and owns nothing.
struct PaletteItem {
  std::string_view action;
  Action run;
};

// Listing, testing and running all read this one table. A palette action without a row is not
// recognised by name, even if its method exists.
constexpr PaletteItem kPaletteItems[] = {
    {"x_toggle_tools_palette", &VXMDocManager::x_toggle_tools_palette},
    {"x_toggle_align_palette", &VXMDocManager::x_toggle_align_palette},
    {"x_toggle_layers_palette", &VXMDocManager::x_toggle_layers_palette},
    {"x_toggle_transparency_palette", &VXMDocManager::x_toggle_transparency_palette},
    {"x_toggle_stroke_palette", &VXMDocManager::x_toggle_stroke_palette},
    {"x_toggle_swatches_palette", &VXMDocManager::x_toggle_swatches_palette},
    {"x_toggle_ai_console", &VXMDocManager::x_toggle_ai_console},
    {"x_toggle_gradient_palette", &VXMDocManager::x_toggle_gradient_palette},
    {"x_toggle_pattern_palette", &VXMDocManager::x_toggle_pattern_palette},
    {"x_toggle_scripts_palette", &VXMDocManager::x_toggle_scripts_palette},
    {"x_toggle_colors_palette", &VXMDocManager::x_toggle_colors_palette},
    {"x_toggle_info_palette", &VXMDocManager::x_toggle_info_palette},
    {"x_toggle_links_palette", &VXMDocManager::x_toggle_links_palette},
    {"x_toggle_debug_palette", &VXMDocManager::x_toggle_debug_palette},
    {"x_reset_palettes", &VXMDocManager::x_reset_palettes},
};

}  // namespace

// Reset is left out because it toggles no palette. The views point at literals and stay valid
// after the table walk.
std::vector<std::string_view> VXMDocManager::paletteToggleActions() {
  std::vector<std::string_view> out;
  for (const PaletteItem& item : kPaletteItems)
    if (item.action != "x_reset_palettes") out.push_back(item.action);
  return out;
}

// Also true for x_reset_palettes, which the list above omits, so the two functions do not cover
// the same set.
bool VXMDocManager::isPaletteToggle(std::string_view action) {
  for (const PaletteItem& item : kPaletteItems)
    if (item.action == action) return true;
  return false;
}

// Returns after the first match. An unknown name does nothing and is not reported, so a caller
// that needs to know asks isPaletteToggle first.
void VXMDocManager::performPaletteToggle(std::string_view action) {
  for (const PaletteItem& item : kPaletteItems)
    if (item.action == action) return (this->*item.run)();
}

// Align, Transparency and Stroke read the selection through the info panel's model.
static void bindInfoPanel(VXMDocManager& ctl) {
  // Set anew on each toggle, since the active engine may have changed since the palette was last
  // used.
  ctl.panelState().svg_info_panel_sui_vm.svg_info_delegatex = ctl.activeEngine();
}

static void bindSwatches(VXMDocManager& ctl) {
  // The engine is set before the reload, so that the swatches are read from this document and not
  // from the one bound earlier.
  ctl.panelState().svg_swatches_vm.setJs(ctl.activeEngine());
  ctl.panelState().svg_swatches_vm.reload(false);
}

void VXMDocManager::x_toggle_tools_palette() { togglePalette("Tools"); }

void VXMDocManager::x_toggle_align_palette() {
  // Binding comes before the toggle, so a palette that opens starts with this document's engine.
  // It also runs when the toggle hides the palette.
  bindInfoPanel(*this);
  togglePalette("Align");
}

void VXMDocManager::x_toggle_layers_palette() {
  // As with the swatches, the engine comes first and the refresh second; here the refresh is only
  // scheduled.
  panelState().svg_layers_vm.setJs(activeEngine());
  panelState().svg_layers_vm.scheduleRefresh();
  togglePalette("Layers");
}

void VXMDocManager::x_toggle_transparency_palette() {
  bindInfoPanel(*this);
  togglePalette("Transparency");
}

void VXMDocManager::x_toggle_stroke_palette() {
  bindInfoPanel(*this);
  togglePalette("Stroke");
}

void VXMDocManager::x_toggle_swatches_palette() {
  bindSwatches(*this);
  togglePalette("Swatches");
}

// These four bind no model here and just pass on the palette's name.
void VXMDocManager::x_toggle_ai_console() { togglePalette("AI Console"); }
void VXMDocManager::x_toggle_gradient_palette() { togglePalette("Gradient"); }
void VXMDocManager::x_toggle_pattern_palette() { togglePalette("Pattern"); }
void VXMDocManager::x_toggle_scripts_palette() { togglePalette("Scripts"); }

void VXMDocManager::x_reset_palettes() {
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  // The manager is told which document is active before it asks for confirmation. shared_from_this
  // needs a controller already owned by a shared_ptr and throws otherwise.
  palettes.setActiveDoc(shared_from_this());
  // Without a view controller or a view, the confirmation gets a null parent window.
  QWidget* root = current_vc ? current_vc->view() : nullptr;
  palettes.confirmResetAllPalettes(root ? root->window() : nullptr);
}

void VXMDocManager::showGradientPalette() { showPalette("Gradient"); }

void VXMDocManager::showSwatchesPalette() {
  // The same binding as in the toggle, so both ways of opening the palette show this document's
  // swatches.
  bindSwatches(*this);
  showPalette("Swatches");
}
