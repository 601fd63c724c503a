// A text box typed on a PDF page, as the canvas's text-box session commits
// it: written into the document as a new box on the page under its centre,
// or as new text and style of the box being edited; a refusal, or a new box
// that lies on no page, is told to the user in one alert.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class VXMDocManager;

// The session's payload.
struct VXMPdfTextBoxCommit {
  std::string text;
  std::string colourHex = "#1A1A1A";  // "#" optional
  std::string strokeHex;              // "" for no border
  std::string fontFamily;             // "" for the default face
  double x = 0, y = 0, w = 0, h = 0;  // world coordinates
  double sizePt = 12;
  int64_t align = 0;
  int64_t objNum = 0;      // the box being edited; 0 for a new one
  int64_t pageIndex = -1;  // its page; -1 for a new one
};

// The text box colour reader: six hex digits after an optional "#" (nothing
// trimmed, no three- or eight-digit form), as red, green and blue from 0 to
// 1; none for any other text. Pure, callable from any thread.
std::optional<std::array<double, 3>> rgbArrayFromHex6(const std::string& hex);

// Writes the box through the controller's PDF model; nothing without one or
// for empty text. The alerts are modal on the document's window.
void vxmCommitPdfTextBox(VXMDocManager& controller, const VXMPdfTextBoxCommit& box);
