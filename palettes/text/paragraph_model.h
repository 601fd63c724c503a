// The paragraph section of the Text palette without its widgets: seven
// alignment buttons showing the selected text's alignment and setting a new
// one through the active document's engine ("align" is the only paragraph
// attribute it sends). Plain C++, main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "palettes/text/text_attrs.h"

namespace vxm::palettes {

class VXMParagraphPaletteModel {
 public:
  using Engine = std::shared_ptr<VXMEditorEngine>;
  struct Align {
    std::string code, symbol, tip;
  };
  struct Port {
    // The active document's engine (its PDF engine, else its drawing engine).
    std::function<Engine()> engine;
    std::function<bool()> hasDocument;
    std::function<bool()> hasTextTarget;
    std::function<bool()> textEditing;
    std::function<void()> changed;
  };

  // "l", "c", "r", "jl", "jc", "jr", "ja" with their pictures and tips.
  static const std::vector<Align>& aligns();

  explicit VXMParagraphPaletteModel(Port port);

  const VXMTextAttrs& attrs() const { return attrs_; }
  // The option is highlighted: the selection's alignment, none while mixed.
  bool isCurrent(const std::string& code) const { return !attrs_.alignMixed && attrs_.align == code; }
  // "Paragraph alignment", or the engine's reason where not every text
  // attribute can be edited.
  std::string rowTooltip() const;
  // Disabled on an engine that cannot edit every text attribute (PDF
  // documents); else enabled for text, text edited on a canvas, or a
  // document with a text target.
  bool enabled() const;

  void refreshAttrs();
  // Highlights the code at once, then sends it; the re-read follows.
  void setAlign(const std::string& code);

 private:
  Engine engine() const { return port_.engine ? port_.engine() : nullptr; }
  void store(const VXMTextAttrs& attrs);

  Port port_;
  VXMTextAttrs attrs_;
  std::shared_ptr<VXMParagraphPaletteModel*> self_;
};

}  // namespace vxm::palettes
