// The PDF save options accessory of the Save As and Save To panels: three
// pop-ups ("Compression:", "Image quality:", "Downsample above:") in a grid,
// bound to VXMPdfSaveOptions. Each panel gets a freshly built view; the
// options keep weak references to the newest view's pop-ups.
#pragma once

#include <QPointer>
#include <QWidget>

class QComboBox;
class VXMPdfSaveOptions;

class VXMPdfSaveOptionsView : public QWidget {
  Q_OBJECT

 public:
  // A new accessory over options (the shared ones by default).
  static VXMPdfSaveOptionsView* makeAccessoryView(VXMPdfSaveOptions* options = nullptr, QWidget* parent = nullptr);

  QComboBox* presetPopup() const { return preset_; }
  QComboBox* qualityPopup() const { return quality_; }
  QComboBox* dpiPopup() const { return dpi_; }

  // The pop-ups of the most recently built view (null once it is gone).
  static QComboBox* lastPresetPopup();
  static QComboBox* lastQualityPopup();
  static QComboBox* lastDpiPopup();

 private:
  VXMPdfSaveOptionsView(VXMPdfSaveOptions* options, QWidget* parent);
  void applyEnabledState();

  VXMPdfSaveOptions* options_;
  QComboBox* preset_;
  QComboBox* quality_;
  QComboBox* dpi_;
};
