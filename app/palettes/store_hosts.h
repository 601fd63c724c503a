// The brush and symbol stores' hosts over the palette manager: the active
// document's engine and selection, the alerts (the beep, then an information
// box with one "OK"), the Delete confirmation (Return cancels) and the
// store-owned panels of the manager. Main thread.
#pragma once

class VXMBrushesStore;
class VXMSymbolsStore;

namespace vxm::palettes {

class PaletteWindowManager;

// Points both stores' hosts at the manager; a later call moves them to
// another manager; withdrawStoreHosts takes them back from the manager.
void installStoreHosts(PaletteWindowManager& manager, ::VXMBrushesStore& brushes, ::VXMSymbolsStore& symbols);
void withdrawStoreHosts(PaletteWindowManager& manager, ::VXMBrushesStore& brushes, ::VXMSymbolsStore& symbols);

// The stores' information alert and the symbols' Delete question as the
// application shows them.
void showStoreInfoAlert(const char* message, const char* informative);

}  // namespace vxm::palettes
