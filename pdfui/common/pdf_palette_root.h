// The body the PDF navigation palettes share: the palette view of the
// palettes' active document, made anew when another document becomes active,
// or "No open document." without one. It asks the document's model to read
// when it comes on screen, when the palette manager shows the palette, and
// whenever a PDF document finished opening (doc_ready_generation). Main
// thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class VXMDocManager;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::pdfui {

class VXMPdfPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  struct Body {
    std::string name;         // the palette's name ("Bookmarks")
    const char* symbol = "";  // the empty state's picture
    int emptyHeight = 180;
    std::function<QWidget*(VXMDocManager& doc, QWidget* parent)> makeView = {};
    std::function<void(VXMDocManager& doc)> refresh = {};
  };
  VXMPdfPaletteRoot(palettes::PaletteWindowManager& manager, Body body, QWidget* parent = nullptr);
  // The palette view; null while no document is active.
  QWidget* view() const { return view_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void refreshShown();

  palettes::PaletteWindowManager& manager_;
  Body body_;
  QPointer<QWidget> content_;
  QWidget* view_ = nullptr;
  std::weak_ptr<VXMDocManager> shown_doc_;
};

// Makes the root of `body` the body of the floating palette of its name.
void registerPdfPaletteBody(VXMPdfPaletteRoot::Body body);

// Registers a palette whose `View` shows one document's view model: the
// model is `model(doc)` (the view is made with it), and the body's refresh
// runs `refresh(model)`.
template <class View, class VM, class Refresh>
void registerPdfPalette(VXMPdfPaletteRoot::Body body, VM& (*model)(VXMDocManager& doc), Refresh refresh) {
  body.makeView = [model](VXMDocManager& doc, QWidget* parent) -> QWidget* {
    return new View(model(doc).shared_from_this(), parent);
  };
  body.refresh = [model, refresh](VXMDocManager& doc) { refresh(model(doc)); };
  registerPdfPaletteBody(std::move(body));
}

}  // namespace vxm::pdfui
