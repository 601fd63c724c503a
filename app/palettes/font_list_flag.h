// fontListOpen: the process-wide flag that a font family list is open. While
// it is set, a palette made the active window does not hand the keyboard back
// to the document's canvas (the list's search field keeps it). The font
// family picker sets it when its list opens and clears it whenever the list
// goes, by any road. Main thread only.
#pragma once

namespace vxm::palettes {

bool fontListOpen();
void setFontListOpen(bool open);

}  // namespace vxm::palettes
