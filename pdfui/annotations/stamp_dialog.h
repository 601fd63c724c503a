// Edit ▸ Add Stamp: three fixed stamps (Approved, Draft, Confidential) and a
// custom one whose text and colour come from a small application-modal
// dialog, each added at (72, 72) of the current page (moved in on a small
// page) as one undo step. A stamp the document refuses gets one alert.
// Main thread only.
#pragma once

#include <QDialog>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class VXMColorSwatch;
class VXMDocManager;

namespace vxm::pdfui {

struct VXMPdfFixedStamp {
  const char* action;
  const char* name;  // "/Approved"
  const char* text;  // "APPROVED"
  double red, green, blue;
};
const std::vector<VXMPdfFixedStamp>& fixedStamps();

// The custom dialog's answer: the trimmed text (never empty) and its colour.
struct VXMPdfStampCustom {
  std::string text;
  double red = 0, green = 0, blue = 0;
};

// The colour well: the swatch; a click opens the application's colour picker
// in a sheet over the dialog.
class VXMPdfColorWell : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPdfColorWell(const QColor& initial, QWidget* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  QDialog* pickerSheet() const { return sheet_; }  // the open picker's sheet, if any

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QColor color_;
  VXMColorSwatch* swatch_;
  QPointer<QDialog> sheet_;
};

// "Custom Stamp": 360 x 150, "Stamp text:" and its field, "Color:" and its
// well, Cancel (Escape) and OK (Return).
class VXMPdfStampDialog : public QDialog {
  Q_OBJECT
 public:
  explicit VXMPdfStampDialog(QWidget* parent = nullptr);
  QLineEdit* textField() const { return text_; }
  VXMPdfColorWell* colorWell() const { return well_; }
  // The answer once accepted: none for blank text.
  std::optional<VXMPdfStampCustom> answer() const;

 private:
  QLineEdit* text_;
  VXMPdfColorWell* well_;
};

// Runs the dialog centred over the parent (or the screen) through the
// commands' dialog runner; none when cancelled or blank.
std::optional<VXMPdfStampCustom> runCustomStampDialog(QWidget* parent);

void x_add_stamp_custom(VXMDocManager& doc);
void registerStampCommands();

}  // namespace vxm::pdfui
