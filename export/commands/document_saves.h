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
// A layered TIFF save: the Photoshop-layered TIFF of the mode, else one page
// per piece (the objects, or the visible layers; the whole artwork when there
// are none), followed by the save text. Flatten is tiffSaveData's. Every
// picture is drawn by `rasterise` (empty: the native renderer).
SaveBytes layeredTiffSaveData(std::string_view saveText, LayerExportMode mode, double dpi = kTiffSaveDpi,
                              const LayerRasteriser& rasterise = {});
// The one-page vector PDF of the artwork followed by the save text in base64
// on one line between "%VEXMIRA-SOURCE-SVG-BEGIN" and "%VEXMIRA-SOURCE-SVG-END",
// then the last startxref again and "%%EOF".
SaveBytes illustratorSaveData(std::string_view saveText, bool cmyk);
// The PSD of the drawing at 72 dpi, its layers as the mode says.
SaveBytes psdSaveData(std::string_view saveText, LayerExportMode mode);

// The pieces of a layered TIFF: each object's document, or each visible
// layer's; none when the text gives none.
std::optional<std::vector<std::string>> objectSVGs(std::string_view svg);
std::optional<std::vector<std::string>> visibleLayerSVGs(std::string_view svg);
// The pieces Export TIFF lays out as pages: per object, the objects, else the
// visible layers; per layer, the visible layers when there are two or more,
// else the objects when there are two or more, else the one layer; empty for
// flatten or nothing found.
std::vector<std::string> exportLayeredPieces(std::string_view svg, LayerExportMode mode);
// The pages of a multi-image TIFF, each piece rendered at the resolution (the
// whole text when there are no pieces); a piece that renders no picture
// fails the whole with its refusal. Drawn by `rasterise` (empty: the
// native renderer's PNG).
SaveBytes multiPageTiffData(std::string_view svg, const std::vector<std::string>& pieces, double dpi,
                            const LayerRasteriser& rasterise = {});
// PNG bytes decoded as straight RGBA; none when they do not decode.
std::optional<VXMLayerPicture> pictureFromPNG(const std::vector<uint8_t>& png);

// The offset after the last "startxref" (blanks skipped, digits read); none
// without one, without digits, or past a 64-bit integer.
std::optional<int64_t> findStartxref(std::string_view pdf);
// The PDF with the source block appended; unchanged when it has no startxref.
std::vector<uint8_t> embedSourceSVGInPDF(std::string_view svg, std::vector<uint8_t> pdf);

}  // namespace vxm_export
