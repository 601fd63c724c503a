// The separations palette's widgets: the palette view over one document's
// VXMSeparationsVM (the "Separation Preview" switch, the plate list with an
// eye per plate, the single-plate switch, the hint and the status line, the
// palette menu) and the plate rows. An eye clicked with Alt held shows its
// plate alone. Every control is one operation of the view model; the widgets
// keep no document state. Main thread.
#pragma once

#include <QCheckBox>
#include <QList>
#include <QToolButton>
#include <QWidget>

#include <memory>

#include "pdfui/common/tree_rows.h"
#include "pdfui/separations/separations_model.h"

class QAction;
class QLabel;
class QStackedLayout;

namespace vxm::pdfui {

class VXMSeparationsPaletteView;

// The plate's colour: a 14-point rounded square outlined in black at 25 %,
// black when the colour does not have exactly three components.
class VXMPlateSwatch : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPlateSwatch(QWidget* parent = nullptr);
  void setColour(const std::vector<double>& rgb);
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_ = Qt::black;
};

class VXMSeparationsRow : public VXMTreeRowBase {
  Q_OBJECT
 public:
  explicit VXMSeparationsRow(VXMSeparationsPaletteView& palette, QWidget* parent = nullptr);
  void bind(const VXMSepPlate& plate);
  int64_t plateIndex() const { return index_; }
  QToolButton* eye() const { return eye_; }
  VXMPlateSwatch* swatch() const { return swatch_; }
  VXMElidedLabel* name() const { return name_; }
  QWidget* spotMark() const { return spot_; }
  double contentOpacity() const { return opacity_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void eyeClicked();

  VXMSeparationsPaletteView& palette_;
  int64_t index_ = -1;
  double opacity_ = 1;
  QToolButton* eye_;
  QWidget* eye_space_;
  VXMPlateSwatch* swatch_;
  VXMElidedLabel* name_;
  QWidget* spot_;
};

class VXMSeparationsPaletteView : public VXMPdfPaletteView {
  Q_OBJECT
 public:
  explicit VXMSeparationsPaletteView(std::shared_ptr<VXMSeparationsVM> vm, QWidget* parent = nullptr);

  VXMSeparationsVM& vm() const { return *vm_; }
  // "unsupported" or "plates".
  std::string content() const;
  QCheckBox* previewSwitch() const { return preview_; }
  QCheckBox* singleSwitch() const { return single_; }
  VXMLazyRowList* list() const { return list_; }
  VXMElidedLabel* statusLine() const { return status_; }
  VXMSeparationsRow* rowView(int64_t plateIndex) const;
  void showModel() override;
  // 250 points wide, ideally 300 high.
  QSize sizeHint() const override { return {250, 300}; }

 private:
  void rebuildMenu();

  std::shared_ptr<VXMSeparationsVM> vm_;
  QStackedLayout* contents_;
  QWidget* unsupported_;
  QWidget* plates_;
  QCheckBox* preview_;
  VXMLazyRowList* list_;
  QCheckBox* single_;
  VXMElidedLabel* status_;
};

// Makes the separations palette view, in the shared PDF palette body
// (pdf_palette_root.h), the body of the floating palette "Separations".
void registerSeparationsPalette();

}  // namespace vxm::pdfui
