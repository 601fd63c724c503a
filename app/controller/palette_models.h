// The least of the palettes' models the document controller writes (the
// Layers palette's own model is layers_vm.h): the engine each palette reads
// from with its refresh request (swatches; the links model is
// palettes/links/values/links_model.h), the selection facts of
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
#include "palettes/brushes/store/brushes_store.h"
#include "palettes/symbols/store/symbols_store.h"
#include "engines/values/asset_defs.h"
#include "palettes/links/values/links_model.h"
#include "palettes/swatches/values/swatch.h"
#include "gfx/geometry.h"

class VXMEditorEngine;

namespace platform {
class DelayedPost;
class UserDefaults;
}

// Whether the engine is the one held: the same object (also when the held one
// has gone meanwhile), or none both times. A palette model rebinds only for
// another engine.
bool vxmSameEngine(const std::weak_ptr<VXMEditorEngine>& held, const std::shared_ptr<VXMEditorEngine>& engine);

// The Swatches palette's model: its engine and the document swatches' load.
class VXMSwatchesVM : public QObject {
  Q_OBJECT

 public:
  std::shared_ptr<VXMEditorEngine> js() const { return js_.lock(); }
  // A different engine starts a new load generation, forgets what was loaded
  // and empties the swatches.
  void setJs(const std::shared_ptr<VXMEditorEngine>& engine);
  // Loads the document swatches from the engine's library as it stands
  // (nothing without one; skipped when loaded unless forced). An answer that
  // arrives after a newer load started, or for another engine, is dropped;
  // a failed read or text that is not a swatch library reads as no swatches.
  void reload(bool force);

  // The library in its order, as last loaded.
  const std::vector<VXMSwatch>& swatches() const { return swatches_; }
  int64_t load_gen = 0;
  bool loaded = false;
  int64_t loads() const { return loads_; }

 Q_SIGNALS:
  void changed();

 private:
  std::weak_ptr<VXMEditorEngine> js_;
  std::vector<VXMSwatch> swatches_;
  int64_t loads_ = 0;
};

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

// The hatch palette's store: the selection's hatch definition while the
// "VXMBetaHatchFill" option is on.
class VXMHatchStore : public QObject {
  Q_OBJECT

 public:
  static VXMHatchStore& shared();
  std::optional<VXMHatchDef> def;
  bool selection_is_hatch = false;
  bool in_gesture = false;
  // Ends a pending read and forgets the selection's hatch.
  void clear();
  // With the option on and an engine, reads the selection's hatch definition
  // from it; otherwise clear(). `betaOn` is the option's value.
  void sync(const std::shared_ptr<VXMEditorEngine>& engine, bool betaOn);
  int64_t syncs() const { return syncs_; }
  // A definition read from the drawing's selection with a non-empty "markup"
  // text becomes the current definition (a fresh id, its "markups" without
  // empty texts, "x", "y", "w", "h", "count" (1 when missing), the rest at
  // their defaults) and is saved; anything else is ignored.
  void adoptDefinition(const nlohmann::json& from);
  // The current definition as JSON under "VXMHatchFillDefinition"; nothing
  // without one.
  void saveDefinition();
  // The store saveDefinition writes to (the standard one until set).
  void setDefaults(platform::UserDefaults* defaults) { defaults_ = defaults; }

 Q_SIGNALS:
  void changed();

 private:
  platform::UserDefaults* defaults_ = nullptr;
  int64_t generation_ = 0;  // a newer sync or clear drops an older answer
  int64_t syncs_ = 0;
};

