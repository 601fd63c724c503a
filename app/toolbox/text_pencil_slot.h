// The text pencil's toolbox cell: a click selects the text pencil; a
// double-click opens "Text Pencil Options", a popover editing a working copy
// of the text pencil preferences (VXMTextPencilPrefs, its one reader and
// writer). OK and Reset write the copy through VXMTextPencilPrefs::write,
// publish it to the active document's canvas (Reset also restarts the phrase)
// and select the tool; Cancel or a click outside keeps nothing. The two speed
// colours are picked with an embedded colour dialog in place of the options.
#pragma once

#include "app/settings/text_pencil_prefs.h"
#include "app/toolbox/tool_slots.h"

class QPushButton;
class QStackedWidget;
class SVGToolVM;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::toolbox {

class VXMTextPencilToolSlot : public VXMPopoverToolCell {
  Q_OBJECT
 public:
  VXMTextPencilToolSlot(SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager, int cell,
                        QWidget* parent = nullptr);

  // Fills the working copy from the stored preferences and opens the options.
  void openOptions();
  // OK (false) and Reset (true).
  void commit(bool reset_cursor);
  const VXMTextPencilPrefs& drafts() const { return drafts_; }

 protected:
  void doubleClicked() override { openOptions(); }
  void paintEvent(QPaintEvent* event) override;

 private:
  void loadDrafts();
  void buildOptions(QWidget* page);
  // The colour picker in place of the options, for the fast or slow colour.
  void pickColour(bool fast);
  // A colour well's swatch and accessibility from its dialog value.
  void showSwatch(QPushButton* swatch, bool fast);

  VXMTextPencilPrefs drafts_;
  double draft_start_ = 0;
  QStackedWidget* stack_ = nullptr;
};

}  // namespace vxm::toolbox
