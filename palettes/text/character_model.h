// The character section of the Text palette without its widgets: the family
// and style of the selected text (with the family list's entries), its size,
// the eight style toggles, the PDF text colour and the axes of a variable
// family, read from the active document's engine and sent back to it, one
// request per change. Plain C++, main thread.
//
// The section keeps its own copy of the selection's attributes (`attrs`).
// Each read replaces it (applyAttributes) under the sync gate: for that turn
// of the main queue the change handlers (style, size, presets, mixed-size
// steps, axis sliders) send nothing, so showing the selection never writes it
// back. A toggle changes the copy at once and then sends; the next read shows
// what the document made of it. `synced…` record what the selection is known
// to hold, so a size or style equal to it is not sent again.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/font_collection.h"
#include "palettes/common/sync_gate.h"
#include "palettes/text/text_attrs.h"

class SVGInfoPanelVMProtocol;

namespace vxm::palettes {

class VXMCharacterPaletteModel {
 public:
  using Engine = std::shared_ptr<VXMEditorEngine>;
  struct Port {
    // The active document's engine (its PDF engine, else its drawing engine).
    std::function<Engine()> engine;
    // The window's panel delegate, and the same object as an editor engine.
    std::function<std::shared_ptr<SVGInfoPanelVMProtocol>()> delegate;
    std::function<Engine()> bridge;
    // The catalogue's family names in its order, and the recent families.
    std::function<std::vector<std::string>()> catalogueFamilies;
    std::function<std::vector<std::string>()> recentFamilies;
    // The styles of a family (VXMFontStyleCatalog::members) and its axes (fontAxesForFamily).
    std::function<std::vector<VXMFontStyleMember>(const std::string& family, const std::string& style,
                                                  const std::string& psName, bool bold, bool italic)>
        styleMembers;
    std::function<std::map<std::string, SVGFontAxis>(const std::string& family)> axes;
    // The font of new PDF text (SVGInfoPanelVM's pdfSeedFontSize and pdfSeedFontFamily).
    std::function<void(double size)> seedSize;
    std::function<void(const std::string& family)> seedFamily;
    // Whether a document is active, and whether it has text to format (its
    // controller's text target question).
    std::function<bool()> hasDocument;
    std::function<bool()> hasTextTarget;
    // Text is being edited on a canvas.
    std::function<bool()> textEditing;
    // The selection description's text.
    std::function<std::optional<std::string>()> panelText;
    // Something the section shows changed.
    std::function<void()> changed;
  };

  // The eight toggles of the style row, in their order.
  enum class Toggle { bold, italic, underline, strike, superscript, subscript, allCaps, smallCaps };
  struct ToggleInfo {
    Toggle toggle;
    const char* symbol;
    const char* help;
    const char* key;          // the availability key
    const char* helpDefault;  // attrHelp's default
  };
  static const std::vector<ToggleInfo>& toggles();

  // One row of the axes section.
  struct AxisEntry {
    std::string tag;
    SVGFontAxis axis;
    double lower() const;
    double upper() const;
    // The slider's end: above the lower bound by at least 0.001.
    double sliderUpper() const;
    double step() const { return axis.step.value_or(1); }
  };

  static const std::vector<int>& fontSizePresets();
  static const std::vector<std::string>& basicStyleNames();
  static const std::vector<std::string>& registeredAxisTags();
  static const std::vector<std::string>& fallbackFamilies();

  explicit VXMCharacterPaletteModel(Port port);
  ~VXMCharacterPaletteModel();

  // The panel delegate as an editor engine (the picker's and the axes' engine).
  Engine bridge() const { return port_.bridge ? port_.bridge() : nullptr; }

  // ---- what the section shows
  const std::string& selectedFamily() const { return selected_family_; }
  int fontSize() const { return font_size_; }
  const std::vector<VXMFontStyleMember>& styleMembers() const { return style_members_; }
  const std::string& selectedStyleID() const { return selected_style_id_; }
  bool styleMixed() const { return style_mixed_; }
  const VXMTextAttrs& attrs() const { return attrs_; }
  bool syncing() const { return gate_.active(); }
  const std::string& syncedFamily() const { return synced_family_; }
  int syncedSize() const { return synced_size_; }
  const std::string& syncedStyleID() const { return synced_style_id_; }

  // The picker's entries: the mixed marker while families differ, the
  // recents between their markers, then the catalogue's names (else the
  // fallback families) with the selected family added, sorted.
  std::vector<std::string> familyEntries() const;
  // The text the family list samples.
  std::string previewText() const;
  // The default while the engine can edit the attribute (or there is no
  // engine), else the engine's reason.
  std::string attrHelp(const std::string& key, const std::string& fallback) const;
  // false only when an engine says the attribute cannot be edited now.
  bool attrAvailable(const std::string& key) const;
  // The text colour row: only on an engine that offers it (PDF documents).
  bool colorRowShown() const;
  // Text to work on: the attributes say so, text is edited on a canvas, or
  // the active document has a text target.
  bool hasTextToWorkOn() const;

  // ---- reads
  void requestAttributes();
  void applyAttributes(const VXMTextAttrs& attrs);
  void syncOnAppear();
  void disappearSeed();

  // ---- family, style and size
  // The picker wrote a family (a marker included).
  void setSelectedFamily(std::string family);
  void commitFamily(const std::string& family, bool apply);
  void rebuildStyles(const std::string& family, bool bold, bool italic, bool mixed, const std::string& styleName,
                     const std::string& psName);
  // The style pop-up chose a face (its PostScript name).
  void setSelectedStyleID(std::string psName);
  // The size box's binding: a value that is not a finite number in the
  // integer range is ignored; others are rounded (halves away from zero).
  void setFontSizeValue(double value);
  void commitSize(double value);
  void pickPresetSize(int size);
  // The size box's arrows on a mixed size: the engine steps every text.
  bool stepMixedSize(double amount);

  // ---- style toggles
  bool toggleOn(Toggle t) const;
  bool toggleMixed(Toggle t) const;
  void press(Toggle t);

  // ---- text colour (PDF)
  // The colour text the picker starts from ("#000000" for none).
  std::string textColorSeed() const;
  void commitTextColor(const std::string& hex);

  // ---- variable-font axes
  std::vector<AxisEntry> axisEntries() const;
  double axisValue(const std::string& tag, double fallback) const;
  bool axisAtDefault(const AxisEntry& entry) const;
  bool allAxesAtDefault() const;
  bool axisDragging() const { return axis_dragging_; }
  const std::map<std::string, double>& axisValues() const { return axis_values_; }
  const std::map<std::string, double>& axisExtras() const { return axis_extras_; }
  void previewAxis(const AxisEntry& entry, double value);
  void axisEditingChanged(bool editing);
  void commitAxes();
  void resetAxis(const AxisEntry& entry);
  void resetAllAxes();
  std::string variationSettingsText() const;
  void syncAxes(const VXMTextAttrs& attrs);

 private:
  Engine engine() const { return port_.engine ? port_.engine() : nullptr; }
  std::shared_ptr<SVGInfoPanelVMProtocol> delegate() const;
  void setFontSize(int size);
  void changed() const {
    if (port_.changed) port_.changed();
  }

  Port port_;
  std::string selected_family_ = "Helvetica";
  int font_size_ = 12;
  std::vector<VXMFontStyleMember> style_members_;
  std::string selected_style_id_;
  bool style_mixed_ = false;
  VXMTextAttrs attrs_;
  VXMSyncGate gate_;
  std::string synced_family_ = "Helvetica";
  int synced_size_ = 12;
  std::string synced_style_id_;
  std::map<std::string, double> axis_values_;
  bool axis_dragging_ = false;
  std::map<std::string, double> axis_extras_;
  // The entries last made, with what they were made from.
  struct EntriesCache {
    std::vector<std::string> catalogue, recents;
    std::string selected;
    bool mixed = false;
    std::vector<std::string> entries;
  };
  mutable std::optional<EntriesCache> entries_cache_;
  // Held weakly by the reads in flight, so an answer after the section went
  // is dropped.
  std::shared_ptr<VXMCharacterPaletteModel*> self_;
};

}  // namespace vxm::palettes
