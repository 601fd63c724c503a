// VXMPdfEngineCanvas: what the PDF engine asks of the document's main canvas
// (reached through its controller, VXMDocManagerProtocol::pdfEngineCanvas):
// the text box being typed in place, its style, and the one alert the engine
// shows for a refused text change. Main thread only.
#pragma once

#include <optional>
#include <string>

class VXMPdfEngineCanvas {
 public:
  virtual ~VXMPdfEngineCanvas() = default;

  // True while the user types a new or edited text box on the canvas.
  virtual bool pdfTextBoxSessionActive() const = 0;
  // The family (none when unset), size in points and text colour ("#RRGGBB")
  // of the text box being typed, and their setters.
  virtual std::optional<std::string> pdfTextBoxFontFamily() const = 0;
  virtual double pdfTextBoxFontSize() const = 0;
  virtual std::string pdfTextBoxColorHex() const = 0;
  virtual void setPdfTextBoxFontFamily(const std::string& family) = 0;
  virtual void setPdfTextBoxFontSize(double points) = 0;
  virtual void setPdfTextBoxColorHex(const std::string& hex) = 0;
  // Draws the text box being typed again with its current style.
  virtual void vxm_pdfTextBoxRedrawDraft() = 0;
  // A paint change from a palette went into the page's content. A paint
  // changes no object's place in the page's content, so the page object the
  // canvas has picked is still the one its identifier names: the canvas keeps
  // the pick across this content change.
  virtual void pdfObjectRepainted() {}
  // An alert with a title and a message on the canvas's window.
  virtual void showUserAlert(const std::string& title, const std::string& message) = 0;
};
