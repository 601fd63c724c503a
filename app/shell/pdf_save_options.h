// VXMPdfSaveOptions: the application-wide choice of how a PDF is rebuilt on
// Save As and Save To (no recompression, a smaller file, a lossless rebuild),
// and the save options dictionary the PDF model takes. Plain C++; the save
// panel's accessory (pdf_save_options_view.h) shows and changes it. The
// choice lasts for the run and is never stored.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class VXMPdfSaveOptions {
 public:
  enum class Preset { none = 0, reduce = 1, lossless = 2 };

  struct QualityChoice {
    const char* title;
    double value;
  };
  // "Low (smallest)" 0.4, "Medium" 0.6, "High" 0.75, "Very high" 0.9.
  static const std::vector<QualityChoice>& qualityChoices();
  // 72, 96, 150, 300, 600 dpi.
  static const std::vector<double>& resolutionChoices();
  // "No recompression", "Reduce file size", "Maximum quality (lossless)".
  static const std::vector<std::string>& presetTitles();
  // "%.0f dpi".
  static std::string resolutionTitle(double dpi);

  static VXMPdfSaveOptions& shared();

  Preset preset = Preset::none;
  double jpegQuality = 0.75;
  double targetDPI = 150;

  // The pop-ups' rows for the current values: the first quality row equal to
  // jpegQuality (row 2 when none is), the resolution row equal to targetDPI
  // (row 2 when none is).
  int qualityRow() const;
  int resolutionRow() const;
  // Quality and resolution are chosen only while the preset is reduce.
  bool imageChoicesEnabled() const { return preset == Preset::reduce; }

  // The pop-ups' actions (the selected row; -1 for no selection).
  void presetChanged(int index);   // 2 lossless, 1 reduce, anything else none
  void qualityChanged(int index);  // a row of the table; others ignored
  void dpiChanged(int index);      // a row of the table; others ignored

  // Null for none; never an empty object.
  //   reduce: streams=recompress, objectStreams=generate, recompressImages=true,
  //           imageTargetDPI (0 when negative or not a number),
  //           imageJPEGQuality (clamped to 0..1, 0 when not a number);
  //   lossless: streams=recompress, objectStreams=generate.
  nlohmann::json saveOptionsDictionary() const;
  // "default (no recompression)" for none; else key=value entries sorted by
  // key and joined with spaces (numbers in their shortest form with a
  // decimal point, Booleans as true/false).
  std::string optionsSummary() const;
};
