// The application's colour picker in a window-modal sheet over a PDF dialog
// or palette (the Edit palette's swatches, the stamp dialog's colour well).
// Main thread.
#pragma once

#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace vxm::pdfui {

// Opens the picker titled `title` at `initialHex` ("#RRGGBB") in a sheet named
// `objectName` over `over`'s window; OK hands the chosen "#RRGGBB" to `chosen`,
// then OK and Cancel close the sheet (it deletes itself). None when no picker
// can be made (no factory installed, or it made no view).
QDialog* openColorPickerSheet(QWidget* over, const char* objectName, std::string title, std::string initialHex,
                              std::function<void(const std::string& hex)> chosen);

}  // namespace vxm::pdfui
