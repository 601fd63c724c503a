// Small application-wide helpers for dialogs and panels: the colour mode
// word, colour and image conversions, the focus and default-button rules of
// dialogs, the save-panel accessory, and the window text of the exception
// recorder. Main thread only (except VXMColorMode).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <optional>
#include <string>
#include <string_view>

class QFileDialog;
class QMessageBox;
class QWidget;

// A document's colour mode, as the document models spell it.
enum class VXMColorMode { cmyk, rgb };
std::optional<VXMColorMode> vxmColorModeFromRaw(std::string_view raw);  // "cmyk" or "rgb" exactly
std::string_view vxmRawValue(VXMColorMode mode);

// "#RRGGBB" of a colour in sRGB, each channel times 255 rounded half away
// from zero; "#FFFFFF" for a colour without an RGB form (an invalid one).
std::string hexRGBString(const QColor& colour);

// The image drawn into a width x height pixel RGBA bitmap (the integer parts
// of the sizes) with the given smoothing, copied over transparency, as PNG
// bytes; none for a size that is not finite or below one pixel, or when the
// bitmap or the PNG cannot be made.
std::optional<QByteArray> pngDataOfImage(const QImage& image, double width, double height,
                                         Qt::TransformationMode interpolation);

// Focus rule of dialogs: push buttons stop taking focus (Return still
// triggers the default one); the editable, enabled line edit highest in the
// window (leftmost among those within 1 point of each other vertically) gets
// the focus with its text selected. Combo boxes are never touched.
void focusFirstEditableField(QWidget* window);

// The last button of the alert answers Return; the first no longer does.
void makeLastButtonDefault(QMessageBox* alert);

// Every visible window ends editing: the focused field commits its text.
void endEditingInVisibleWindows();

// Places a widget below a non-native file dialog's own controls; answers the
// text of what went wrong ("" when placed), catching what the dialog throws.
std::string setAccessoryView(QWidget* accessory, QFileDialog* panel);

// The guarded attachment: switches text prediction off in the accessory (Qt
// has none), ends editing in visible windows, places the accessory; a failure
// logs "Save-panel accessory view raised ..." and the panel opens without it.
// Answers whether it was placed.
bool attachSaveAccessory(QWidget* accessory, QFileDialog* panel);

// The windows part of the exception recorder's detail: "key=<title><class>
// main=<title><class>" and " firstResponder=<class>" when a widget has the
// focus; "(untitled)" for an empty title, "(none)" and "-" without a window.
std::string vxmCrashWindowText();

// Shows `path` selected in the desktop's file manager (its ShowItems on the
// session bus); when none answers, opens the folder `otherwise` instead.
void vxmRevealInFileManager(const std::string& path, const std::string& otherwise);
