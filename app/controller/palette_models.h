// The least of the palettes' models the document controller writes (the
// Layers palette's own model is layers_vm.h): the engine each palette reads
// from with its refresh request (swatches; the links model is
// app/controller/links/links_model.h), the selection facts of
// the Edit palette, the measure readout and the hatch palette's store. The palettes take these over and add their rows and views. Each
// change is published through the model's changed() signal. Main thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/controller/layers_vm.h"
#include "app/controller/links/links_model.h"
#include "app/stores/brushes/brushes_store.h"
#include "app/stores/symbols/symbols_store.h"
#include "app/values/swatches/swatch.h"
#include "app/values/swatches/swatches_vm.h"
#include "engines/values/asset_defs.h"
#include "gfx/geometry.h"

class VXMEditorEngine;

namespace platform {
class DelayedPost;
class UserDefaults;
}

// What the Edit palette shows of the selection: a PDF page object is picked,
// the text tool is armed.
class VXMEditSelectionState : public QObject {
  Q_OBJECT

 public:
  static VXMEditSelectionState& shared();
  bool pageObjectSelected() const { return pageObjectSelected_; }
  bool textToolArmed() const { return textToolArmed_; }
  void setPageObjectSelected(bool value);
  void setTextToolArmed(bool value);

 Q_SIGNALS:
  void changed();

 private:
  bool pageObjectSelected_ = false;
  bool textToolArmed_ = false;
};

// The measure tool's readout, shown by the Info palette.
struct VXMMeasure {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, dx = 0, dy = 0, dist = 0, angle = 0;
  bool operator==(const VXMMeasure&) const = default;
};

class VXMMeasureVM : public QObject {
  Q_OBJECT

 public:
  const std::optional<VXMMeasure>& measure() const { return measure_; }
  void setMeasure(std::optional<VXMMeasure> value);

 Q_SIGNALS:
  void changed();

 private:
  std::optional<VXMMeasure> measure_;
};

// The hatch fill's store: the current hatch definition (the hatch object as
// markup with its box and count, spacing, scale and angle), kept under
// "VXMHatchFillDefinition"; the engine requests that define, apply and remove
// hatches; and the selection's own hatch while the "VXMBetaHatchFill" switch
// is on, whose settings changes are applied to it live: once at the end of a
// slider drag, else 250 ms after the last change (one pending apply, each
// scheduling replacing the last). Main thread.
//
// A stored definition that does not decode leaves the blank definition; its
// bytes are copied to "VXMHatchFillDefinition.unreadable-<stamp>.json" beside
// the defaults store before a save may replace them (with no folder to copy
// to, saves leave the stored value alone).
class VXMHatchStore : public QObject {
  Q_OBJECT

 public:
  enum class Field { spacing, scale, angle };
  static constexpr double kLiveDelay = 0.25;

  // Loads the definition from the defaults (the standard store without one).
  explicit VXMHatchStore(platform::UserDefaults* defaults = nullptr);
  static VXMHatchStore& shared();
  // The blank definition: no markup, box 0, count 0, spacing 0 (auto), scale 1, angle 0.
  static VXMHatchDef blankDefinition();

  VXMHatchDef def = blankDefinition();
  bool selection_is_hatch = false;
  bool in_gesture = false;

  // Ends the pending read and the pending live apply and forgets the
  // selection's hatch; the definition stays.
  void clear();
  // With the switch on and an engine, reads the selection's hatch: a hatch
  // marks the selection (and its definition, when different, replaces the
  // current one and is saved); none unmarks it. Otherwise clear(). An answer
  // to an older sync is dropped.
  void sync(const std::shared_ptr<VXMEditorEngine>& engine, bool betaOn);
  int64_t syncs() const { return syncs_; }
  // A defined hatch object (the engine's answer) with a non-empty "markup"
  // text becomes the definition: a fresh id, its "markups" (empty entries
  // dropped; a list with non-text entries gives none), "x", "y", "w", "h"
  // (0 when missing), "count" (1 when missing), no preset; spacing, scale
  // and angle kept. Saved. Anything else is ignored.
  void adoptDefinition(const nlohmann::json& from);
  // A definition made elsewhere (the Hatch palette's figures), saved.
  void setDefinition(VXMHatchDef d);
  // The definition as JSON under "VXMHatchFillDefinition".
  void saveDefinition();
  // The store the definition is read from and saved to.
  void setDefaults(platform::UserDefaults* defaults);
  // Where an unreadable stored definition was copied ("" when none was).
  const std::string& keptUnreadable() const { return kept_; }

  // The engine requests go to the active document's engine (the lookup
  // answers it; tests give their own).
  using EngineLookup = std::function<std::shared_ptr<VXMEditorEngine>()>;
  void setEngineLookup(EngineLookup lookup) { engine_lookup_ = std::move(lookup); }
  // Applies the definition to the selection; nothing without markup.
  void applyToSelection();
  // Define the hatch object from the selection / remove hatches from it.
  void defineFromSelection();
  void removeFromSelection();
  // A slider's new value: stored and saved when it changes the definition,
  // then applied live to a selected hatch.
  void update(Field field, double value);
  // A slider drag starts (true) or ends (false, which applies at once).
  void setEditing(bool editing);
  void applyIfLive();
  int64_t applies() const { return applies_; }

 Q_SIGNALS:
  void changed();

 private:
  void load();
  void scheduleLiveUpdate();
  void cancelLive();
  std::shared_ptr<VXMEditorEngine> engine() const;
  platform::UserDefaults& store() const;

  platform::UserDefaults* defaults_ = nullptr;
  EngineLookup engine_lookup_;
  std::shared_ptr<platform::DelayedPost> live_;
  std::string kept_;
  bool protect_stored_ = false;
  int64_t generation_ = 0;  // a newer sync or clear drops an older answer
  int64_t syncs_ = 0;
  int64_t applies_ = 0;
};

