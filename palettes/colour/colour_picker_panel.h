// The document controller's floating colour picker: one panel per document
// (VXMDocManager::color_window), a titled, closable tool window above its
// document window hosting the picker view at its fitted size. Every colour
// the user picks goes to the caller as a live preview (the drawing engine
// previews fill and stroke colours meanwhile, leaving no undo step); OK,
// Cancel or any other closing commits or rolls the preview back and tells
// onFinish once. With a target ("fill" or "stroke") OK also carries the
// colour to the document: a PDF document's engine gets a colour
// description instead of onColor, and CMYK values the user set are pinned
// to the drawing's swatch library so that the document keeps them.
//
// installColorPicker() makes VXMDocManager::showColorPickerPanel open it and
// the toolbox's popovers embed the picker view (registerPaletteBodies()
// calls it). Main thread.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/values/colour/colour_values.h"

class VXMDocManager;
struct VXMColor;

namespace vxm::palettes {

class VXMColorPickerView;

class VXMColorPickerPanel : public QWidget {
  Q_OBJECT
 public:
  VXMColorPickerPanel(QWidget* parentWindow, const QString& title, VXMColorPickerView* picker);
  VXMColorPickerView* picker() const { return picker_; }
  // Runs when the panel is about to close, whatever closed it (a new picker,
  // OK, Cancel, its close button).
  std::function<void()> onWillClose;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  VXMColorPickerView* picker_;
};

void showColorPickerPanel(VXMDocManager& controller, const std::optional<std::string>& initial,
                          const std::string& title, const std::optional<std::string>& target,
                          std::function<void(bool ok)> onFinish, std::function<void(const VXMColor&)> onColor);
void installColorPicker();

// The colour description a PDF document's engine takes on OK, as compact
// JSON text: {"target", "label" ("Stroke Color" for the target "stroke",
// else "Fill Color"), "space" ("DeviceRGB" from the hex, or "DeviceCMYK"
// from the CMYK percentages divided by 100), "comps"}. None when a
// component is not finite: no description can be made of it.
std::optional<std::string> colorSpecificationJSON(const std::string& target, const std::string& hex,
                                                  const std::optional<VXMCMYK>& cmyk);

}  // namespace vxm::palettes
