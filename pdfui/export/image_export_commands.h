// File ▸ Export PDF…, Export PNG…, Export TIFF… and Export JPEG… of both kinds
// of document: a drawing's artwork (the engine's text without its guides
// layer) through the export facade, a PDF document as a rebuilt copy or as
// one image per page rendered by its model. The save panels carry the
// accessories below; every file is written beside its place and renamed, so
// a failed export leaves an earlier file as it was. Main thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/layered/layer_pieces.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;
class VXMDocManager;

namespace vxm::pdfui {

// The resolution pop-up of the PNG and TIFF panels (300 x 44): "Resolution:"
// and one item per export resolution, 150 DPI selected. It owns its view
// until the panel takes it.
class VXMResolutionAccessory {
 public:
  VXMResolutionAccessory();
  ~VXMResolutionAccessory();
  VXMResolutionAccessory(const VXMResolutionAccessory&) = delete;
  VXMResolutionAccessory& operator=(const VXMResolutionAccessory&) = delete;
  QWidget* view = nullptr;
  QComboBox* dpi = nullptr;
  int resolution() const;

 protected:
  // A view named `name`, `width` x `height`, with the resolution row at `rowY`
  // (its label `labelWidth` wide).
  VXMResolutionAccessory(const char* name, int width, int height, int rowY, int labelWidth);
};

// The artwork TIFF panel's accessory (360 x 76): the resolution pop-up and
// "Layers:" with "Flatten", "One layer per layer", "One layer per object"
// (the last selected).
class VXMTiffExportAccessory : public VXMResolutionAccessory {
 public:
  VXMTiffExportAccessory();
  QComboBox* layers = nullptr;
  // Index 1 one layer per layer, 2 one layer per object, anything else flat.
  LayerExportMode layerMode() const;
};

// The JPEG folder panel's accessory (380 x 118): pages ("Current page", "All
// pages", "Range…" with its field), resolution and quality (0 to 100, 85).
class VXMJPEGOptions : public QObject {
 public:
  VXMJPEGOptions();
  ~VXMJPEGOptions() override;
  QWidget* view = nullptr;
  QComboBox* pages = nullptr;
  QLineEdit* range = nullptr;
  QComboBox* dpi = nullptr;
  QSlider* quality = nullptr;
  QLabel* qualityLabel = nullptr;

  // The range field shown exactly while "Range…" is chosen.
  void pagesChanged();
  // The label follows the slider.
  void qualityChanged();
  // 0-based pages: the current one, every page, or the typed range (none
  // when it does not read).
  std::optional<std::vector<int64_t>> selectedPageIndexes(int64_t current, int64_t pageCount) const;
  int resolution() const;
  // The slider's value over 100, within 0..1.
  double qualityValue() const;
};

// The refusal of the artwork-only exports on a PDF document (none for a
// drawing), by action name ("Export PDF", "Export TIFF", others).
std::optional<std::string> svgLaneRefusal(const VXMDocManager& doc, const std::string& action);

void x_export_pdf(VXMDocManager& doc);
void x_export_png(VXMDocManager& doc);
void x_export_tiff(VXMDocManager& doc);
void x_export_jpeg(VXMDocManager& doc);

void registerImageExportCommands();

}  // namespace vxm::pdfui
