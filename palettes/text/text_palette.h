// The Text palette: the character section above the paragraph section with
// a divider between them, in a scroll view 300 points wide that takes the
// height of its content up to 420 points and scrolls beyond; registered as
// the body of "Text" (a VXMDocumentPaletteRoot over the active document's
// model, disabled on the idle model without one). Main thread.
#pragma once

#include <QScrollArea>

#include <memory>

class SVGInfoPanelVM;
class VXMDocManager;

namespace vxm::palettes {

class VXMCharacterPaletteView;
class VXMParagraphPaletteView;

class VXMTextPaletteView : public QScrollArea {
  Q_OBJECT
 public:
  VXMTextPaletteView(std::shared_ptr<VXMDocManager> doc, SVGInfoPanelVM& vm, QWidget* parent = nullptr);

  VXMCharacterPaletteView* character() const { return character_; }
  VXMParagraphPaletteView* paragraph() const { return paragraph_; }
  // The column's measured height and the height the view takes (1 … 420).
  int contentHeight() const { return content_height_; }
  static int heightFor(int contentHeight);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void measure();

  QWidget* column_;
  VXMCharacterPaletteView* character_;
  VXMParagraphPaletteView* paragraph_;
  int content_height_ = 0;
};

// Registers the body of "Text".
void registerTextPalette();

}  // namespace vxm::palettes
