/*
 * Hooks the annotation features into the application: two factories that build a palette's root
 * widget for the window manager, three groups of commands, and a link from markups drawn on the
 * canvas to the change signal.
 */
#include "pdfui/annotations/annotation_palettes.h"

#include "app/palettes/palette_window_manager.h"
#include "canvas/view/skia_view.h"
#include "pdfui/annotations/annotations_view.h"
#include "pdfui/annotations/edit_palette_view.h"
#include "pdfui/annotations/note_commands.h"
#include "pdfui/annotations/record_sound_dialog.h"
#include "pdfui/annotations/stamp_dialog.h"

namespace vxm::pdfui {

void registerAnnotationPalettes() {
  using vxm::palettes::PaletteWindowManager;
  PaletteWindowManager::registerBody("Annotations", [](PaletteWindowManager& manager) -> QWidget* {
    return new VXMAnnotationsPaletteRoot(manager);
  });
  PaletteWindowManager::registerBody("Edit", [](PaletteWindowManager& manager) -> QWidget* {
    return new VXMEditPaletteRoot(manager);
  });
  registerNoteCommands();
  registerStampCommands();
  registerSoundCommands();
  // A markup drawn on a canvas: the Edit palettes read the page again.
  std::function<void()> before = VXMSkiaView::pdfMarkupsChangedNotifier();
  // The earlier notifier is held by value and runs first, so its listeners still hear the change.
  // Calling the function twice would wrap it twice and announce twice.
  VXMSkiaView::pdfMarkupsChangedNotifier() = [before] {
    if (before) before();
    pdfMarkupsChanged().announce();
  };
}

}  // namespace vxm::pdfui
