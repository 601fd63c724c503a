/*
 * Creates the shared readout once and never destroys it, so references stay valid until exit.
 */
#include "app/dialogs/measure_readout.h"

#include "app/controller/palette_models.h"

VXMMeasureVM& vxmSharedEmptyMeasure() {
  static VXMMeasureVM* const empty = new VXMMeasureVM;
  return *empty;
}
