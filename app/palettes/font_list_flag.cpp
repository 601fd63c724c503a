/*
 * Holds one plain bool, not a count: a single false clears it.
 */
#include "app/palettes/font_list_flag.h"

namespace vxm::palettes {
namespace {
bool font_list_flag_open = false;
}  // namespace

bool fontListOpen() { return font_list_flag_open; }
void setFontListOpen(bool open) { font_list_flag_open = open; }

}  // namespace vxm::palettes
