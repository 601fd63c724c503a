// The files a drawing is saved as when its type is not SVG: a TIFF that
// carries one layer per object and the drawing's own text (so that it reopens
// as the drawing), an Illustrator-compatible PDF with the text appended
// between two comment lines, and a Photoshop file of its layers. Each takes
// the save text as the engine gave it (guides included) and renders it with
// the guides layer cut out; a refusal answers its message and no bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/layered/layer_pieces.h"

namespace vxm_export {

// The resolution every TIFF save is written at.
inline constexpr double kTiffSaveDpi = 225;

struct SaveBytes {
  std::optional<std::vector<uint8_t>> bytes;
  std::string refusal;  // set when there are no bytes
  std::string form;     // how the file was made, for the log
};

// The Photoshop-layered TIFF (one layer per object, tag 37724) of the
// drawing, else its flat TIFF, followed by the save text.
SaveBytes tiffSaveData(std::string_view saveText, double dpi = kTiffSaveDpi);
// The one-page vector PDF of the artwork followed by the save text in base64
// on one line between "%VEXMIRA-SOURCE-SVG-BEGIN" and "%VEXMIRA-SOURCE-SVG-END",
// then the last startxref again and "%%EOF".
SaveBytes illustratorSaveData(std::string_view saveText, bool cmyk);
// The PSD of the drawing at 72 dpi, its layers as the mode says.
SaveBytes psdSaveData(std::string_view saveText, LayerExportMode mode);

// The offset after the last "startxref" (blanks skipped, digits read); none
// without one, without digits, or past a 64-bit integer.
std::optional<int64_t> findStartxref(std::string_view pdf);
// The PDF with the source block appended; unchanged when it has no startxref.
std::vector<uint8_t> embedSourceSVGInPDF(std::string_view svg, std::vector<uint8_t> pdf);

}  // namespace vxm_export
