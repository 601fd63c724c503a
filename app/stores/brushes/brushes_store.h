// VXMBrushesStore: the one application-wide model of the pencil's brushes:
// six built-in presets followed by the user's brushes, the active brush (none
// at launch: the plain pencil), the user brushes and the presets' adjustments
// in user defaults, and the palette's and menus' brush commands turned into
// calls of the active document's editor engine. Plain C++ over a host that
// answers the active document's engine and selection and shows the alerts
// and the panel; the application installs the real one, tests their own.
// Engine calls start in a later main-queue turn and are not waited for.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/stores/brushes/brush_alerts.h"
#include "app/stores/brushes/svg_thumbnail.h"
#include "app/stores/observer_list.h"
#include "app/stores/store_host.h"
#include "engines/values/asset_defs.h"

class VXMEditorEngine;

namespace platform {
class UserDefaults;
}

// What the brushes store asks of the application around it besides what
// every store asks; its panel is the Brushes palette.
struct VXMBrushesHost : VXMStoreHost {
  // Whether a document is active.
  std::function<bool()> hasDocument;
  // The definitions the markup refers to in the active drawing; none when
  // there is no active drawing (a PDF document, no document), empty when the
  // drawing has none of them.
  std::function<std::optional<std::string>(const std::string& markup)> documentDefs;
};

class VXMBrushesStore {
 public:
  // User-defaults keys.
  static constexpr const char* kUserBrushesKey = "VXMUserBrushes";
  static constexpr const char* kTweaksV2Key = "VXMBrushPresetTweaksV2";
  static constexpr const char* kTweaksV1Key = "VXMBrushPresetTweaks";

  // A store over the defaults (loaded at once) and the host.
  VXMBrushesStore(platform::UserDefaults& defaults, VXMBrushesHost host = {});
  VXMBrushesStore(const VXMBrushesStore&) = delete;
  VXMBrushesStore& operator=(const VXMBrushesStore&) = delete;

  // The application's store over the standard defaults, made on first use.
  static VXMBrushesStore& shared();
  void setHost(VXMBrushesHost host) { host_ = std::move(host); }
  VXMBrushesHost& host() { return host_; }

  // The six built-in brushes in palette order.
  static const std::vector<VXMBrushDef>& presets();

  const std::vector<VXMBrushDef>& brushes() const { return brushes_; }
  const std::optional<std::string>& active_id() const { return active_id_; }
  // The first brush whose id is active_id, or none.
  std::optional<VXMBrushDef> activeBrush() const;
  const VXMBrushDef* brush(const std::string& id) const;

  // Builds brushes from the presets and the stored keys (run by the
  // constructor). Stored user brushes or preset tweaks that do not decode are
  // copied aside beside the defaults file first (unreadableCopy() names the
  // copy) and are not written over until they are.
  void load();
  // Writes the user brushes and the presets that differ from their built-in
  // records.
  void save();
  const std::string& unreadableCopy() const { return unreadable_copy_; }

  // Base64 of the library for the web editor, or none.
  std::optional<std::string> libraryJSONBase64() const;

  // An engine's definition as a new user brush (then active, pushed and
  // shown); false without a non-empty "markup" text or with a box number that
  // is not finite.
  bool addDefinedBrush(const nlohmann::json& definition);
  void toggleActive(const std::string& id);
  // Makes the brush (or none) active without pushing.
  void setActiveId(std::optional<std::string> id);
  void pushActiveBrush();
  void newBrush();
  void defineBrushFromSelection();
  void duplicateAsNewBrush(const VXMBrushDef& brush);
  std::string uniqueName(const std::string& name) const;
  void deleteBrush(const std::string& id);
  void applyBrushToSelection();
  void applyActiveBrush();
  void removeBrushFromSelection();
  void restampSelection(const std::string& id);
  void updateNumber(const std::string& id, double value, const std::function<void(VXMBrushDef&, double)>& set);
  void updateText(const std::string& id, const std::string& value,
                  const std::function<void(VXMBrushDef&, const std::string&)>& set);
  void updateFollow(const std::string& id, bool value);
  void resetToPlain(const std::string& id);
  void reseed(const std::string& id);
  // A seed from the system's random source: 1 ... 2,000,000,000.
  static int64_t randomSeed();

  void showPanel();
  void hidePanel();
  bool panelVisible() const;
  // Menu: x_new_brush, x_define_brush, x_apply_brush_to_selection,
  // x_toggle_brushes_palette. False for another action.
  bool performAction(const std::string& action);

  // The brush's 64 x 64 picture (cached per id), or none.
  VXMThumbRef thumbnail(const VXMBrushDef& brush);
  // The definitions the artwork needs, possibly empty.
  std::string defsMarkup(const VXMBrushDef& brush);
  // The thumbnail's SVG text.
  static std::string thumbnailSVG(const VXMBrushDef& brush, const std::string& defs);
  static bool referencesDocumentIDs(const std::string& markup);

  // Told after every change of brushes or active_id.
  int observe(std::function<void()> changed);
  void unobserve(int token);

 private:
  std::shared_ptr<VXMEditorEngine> engine() const;
  bool hasSelection() const;
  void alert(VXMBrushAlert which) const;
  VXMBrushDef* find(const std::string& id);
  void changed();
  void storeDefs(const std::string& defs, const std::string& id);

  platform::UserDefaults& defaults_;
  VXMBrushesHost host_;
  std::vector<VXMBrushDef> brushes_;
  std::optional<std::string> active_id_;
  std::map<std::string, VXMThumbRef> thumb_cache_;
  std::map<std::string, std::string> defs_cache_;
  VXMObserverList observers_;
  std::string unreadable_copy_;
  bool protect_users_ = false;   // unreadable stored brushes that could not be copied aside
  bool protect_tweaks_ = false;  // the same for the preset tweaks
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A new random UUID text (upper case), from the system's random source.
std::string vxmFreshUUID();
