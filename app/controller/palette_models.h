// The least of the palettes' models the document controller writes (the
// Layers palette's own model is layers_vm.h): the engine each palette reads
// from with its refresh request (swatches, links), the Symbols palette's
// Break Link state, the brushes palette's user brushes, the selection facts of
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
#include "engines/values/asset_defs.h"
#include "palettes/swatches/values/swatch.h"
#include "palettes/swatches/values/swatches_vm.h"
#include "gfx/geometry.h"

class VXMEditorEngine;

namespace platform {
class DelayedPost;
class UserDefaults;
}

// The Links palette's model: its engine and the reload after a change.
class VXMLinksVM : public QObject {
  Q_OBJECT

 public:
  std::shared_ptr<VXMEditorEngine> js() const { return js_.lock(); }
  void setJs(const std::shared_ptr<VXMEditorEngine>& engine);
  // Reads the placed images from the engine (nothing without one).
  void refreshFromEngine();
  // The document changed: the pending reload is replaced by a new one.
  void documentChanged();
  int64_t reloads() const { return reloads_; }
  // The image list as the engine reports it replaces the palette's rows.
  void setImages(std::vector<std::string> images);
  const std::vector<std::string>& images() const { return images_; }

 Q_SIGNALS:
  void changed();

 private:
  std::weak_ptr<VXMEditorEngine> js_;
  int64_t reloads_ = 0;
  std::vector<std::string> images_;
};

// The Symbols palette's store: whether Break Link to Symbol is enabled.
class VXMSymbolsStore : public QObject {
  Q_OBJECT

 public:
  static VXMSymbolsStore& shared();
  bool can_break_link() const { return can_break_link_; }
  void setCanBreakLink(bool value);

 Q_SIGNALS:
  void changed();

 private:
  bool can_break_link_ = false;
};

// The brushes palette's store of user brushes, kept as a JSON list of brushes
// under the user-defaults key "VXMUserBrushes" (entries that do not read as a
// brush are left out).
class VXMBrushesStore : public QObject {
  Q_OBJECT

 public:
  static VXMBrushesStore& shared();
  // The store the library is read from and saved to (the application's
  // standard one until set; tests give their own).
  void setDefaults(platform::UserDefaults* defaults);
  const std::vector<VXMBrushDef>& userBrushes();
  // A definition of the drawing's selection ("markup", "markups", "defs",
  // "x", "y", "w", "h") as a new user brush with a fresh id, named "Brush "
  // and the count of user brushes plus one (raised while a brush has that
  // name), added and saved. Nothing without a non-empty "markup" text or
  // with a box number that is not finite; answers whether it added one.
  bool addBrushFromDefinition(const nlohmann::json& definition);

 Q_SIGNALS:
  void changed();

 private:
  platform::UserDefaults& defaults();
  platform::UserDefaults* defaults_ = nullptr;
  std::optional<std::vector<VXMBrushDef>> brushes_;  // read on first use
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

