// VXMSwatchesVM: one document's swatch library on the application's side.
//
// It mirrors the library the editor engine keeps in the document (or, on a
// PDF document, the document's inks as swatches): loads it for the current
// engine, completes it with the default swatches that are neither present nor
// tombed, sends every edit back as the whole library, applies swatches to the
// fill, the stroke or the selected text, and keeps the usage counts.
//
// Opening a document changes nothing in it: the defaults a load adds are
// shown, and reach the document with the first edit of the library (or,
// before a swatch the document does not hold is applied, as a step of their
// own); only a stored library that the migration of older names or the
// folding of repeated defaults changed is written back at load.
//
// Engine calls run as main-queue tasks, one await at a time. A load
// generation drops every answer of an older load or another engine. Every
// library and tomb write goes through one queue in the order asked, and each
// encodes the list as it stands when it runs, so interleaved tasks never put
// an older list back. An edit saved while a load runs is written when the
// load ends. A load that could not fetch or decode the stored library shows
// the defaults but writes nothing back over it.
//
// Plain C++; observers (the palette, the dialogs, the picker) are told of
// every published change. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/values/swatches/swatch.h"
#include "engines/core/info_panel_protocol.h"

class VXMEditorEngine;

// Whether the engine is the one held: the same object (also when the held one
// has gone meanwhile), or none both times. A palette model rebinds only for
// another engine.
bool vxmSameEngine(const std::weak_ptr<VXMEditorEngine>& held, const std::shared_ptr<VXMEditorEngine>& engine);

class VXMSwatchesVM {
 public:
  // The result of an unused-swatch scan; every request carries a new token.
  struct VXMUnusedResult {
    std::set<std::string> ids;
    bool readable = false;
    int64_t token = 0;
    bool operator==(const VXMUnusedResult&) const = default;
  };
  struct CMYK {
    double c = 0, m = 0, y = 0, k = 0;
    bool operator==(const CMYK&) const = default;
  };

  VXMSwatchesVM();
  ~VXMSwatchesVM();
  VXMSwatchesVM(const VXMSwatchesVM&) = delete;
  VXMSwatchesVM& operator=(const VXMSwatchesVM&) = delete;

  // ---- published state ----------------------------------------------------------------
  const std::vector<VXMSwatch>& swatches() const { return swatches_; }
  const std::map<std::string, int64_t>& usage() const { return usage_; }
  bool pdf_mode() const { return pdf_mode_; }
  const std::string& pdf_color_mode() const { return pdf_color_mode_; }
  const std::optional<VXMUnusedResult>& unused_request() const { return unused_request_; }

  // Told after every published change (and after the library was replaced).
  int observe(std::function<void()> observer);
  void unobserve(int token);

  // ---- engine and loading ----------------------------------------------------------------
  std::shared_ptr<VXMEditorEngine> js() const { return js_.lock(); }
  // Another engine (by identity): a new generation, nothing loaded, the
  // lists, tombs and PDF state emptied. No load starts.
  void setJs(const std::shared_ptr<VXMEditorEngine>& engine);
  // Starts a load for the engine unless one was started and force is off.
  // On a PDF document nothing starts while no one observes the model (the
  // palette's own load when it comes on screen reads the inks).
  void reload(bool force);
  // While held, a started load waits (a PDF's inks read the whole file, and
  // its window's first frame goes first); releasing runs the latest one.
  void holdLoads();
  void releaseLoads();

  bool loaded = false;
  bool load_completed = false;
  int64_t load_gen = 0;
  std::set<std::string> tombs;
  int64_t unused_token = 0;
  // Loads started (for the palette toggles' tests).
  int64_t loads() const { return loads_; }

  // The base of a tint (first swatch with its parent id, never itself).
  std::optional<VXMSwatch> parent(const VXMSwatch& swatch) const;
  // Every tint recomputed and renamed from its base; true when one changed.
  bool refreshTints();
  // The library to the engine: skipped in PDF mode; an unforced save while a
  // load runs waits for the load's end; undoable exactly when not forced.
  void persistLibrary(bool force);
  // The library to the engine as an undoable change, whatever the state;
  // done runs after the write.
  void pushLibrary(std::function<void()> done = {});
  void pushTombs();
  void reviveTombs(const VXMSwatch& swatch);
  void refreshUsage();
  // A command changed the list; its save is on its way.
  void markEdited() { unsaved_edit_ = true; }
  bool hasUnsavedEdit() const { return unsaved_edit_; }

  // ---- library commands -----------------------------------------------------------------
  VXMSwatch newSwatch();
  VXMSwatch addSwatch(const std::string& name, bool asCMYK, const std::string& hex, std::optional<CMYK> cmyk);
  VXMSwatch addSpotSwatch(const std::string& name, const std::string& hex, std::optional<CMYK> cmyk,
                          const std::string& spotLibrary);
  std::optional<VXMSwatch> createTint(const VXMSwatch& base, double percent);
  // Appends a swatch made elsewhere (the New Swatch dialog's RGB result),
  // revives its tombs and saves.
  void appendSwatch(const VXMSwatch& swatch);
  // Answers the document id ("" in practice) through done.
  void registerNewSwatch(const VXMSwatch& swatch, std::function<void(std::string)> done);
  void updateSwatch(const std::string& id, const std::string& name, const std::string& hex, bool asCMYK,
                    std::optional<CMYK> cmyk);
  void setTintPercent(const std::string& id, double percent);
  void moveSwatch(const std::string& id, const std::string& before);
  void sortByKind();
  void sortByName();
  void sortByColor();
  void deleteSwatches(const std::set<std::string>& ids);

  // ---- applying and usage -----------------------------------------------------------------
  void apply(const VXMSwatch& swatch, SVGPanelEnumColorType target, double tint);
  // The selected text's colour.
  void apply(const VXMSwatch& swatch, double tint);
  void applyToPdf(const VXMSwatch& swatch, SVGPanelEnumColorType target, double tint);
  void applyGradient(const std::optional<VXMGradientPayload>& gradient, SVGPanelEnumColorType target);
  void setPaintFamily(const std::string& family);
  void requestUnusedScan();
  void scanUnused(int64_t token);
  void addUnusedColors();
  // The PDF colour request for a swatch at a tint; none for a gradient or
  // the none swatch.
  std::optional<std::string> pdfColorRequest(const VXMSwatch& swatch, SVGPanelEnumColorType target,
                                             double tint) const;

  // How "Colour not applied" is shown (the canvas of the active document);
  // nothing until the application installs it.
  static std::function<void(const std::string& title, const std::string& message)>& alertPresenter();
  static std::string notAppliedMessage(SVGPanelEnumColorType target);

  // ---- defaults, seeding, PDF inks and orderings (pure) -------------------------------------
  static std::vector<VXMSwatch> defaultSwatches();
  static std::vector<VXMSwatch> tintFamily(const VXMSwatch& base, const std::vector<double>& percents);
  static std::vector<VXMSwatch> seedDefaultSwatches(const std::vector<VXMSwatch>& library,
                                                    const std::set<std::string>& tombs);
  static bool isSameSwatch(const VXMSwatch& e, const VXMSwatch& d);
  static std::vector<VXMSwatch> migrateLegacySwatches(std::vector<VXMSwatch> library);
  static std::vector<VXMSwatch> mergeDuplicateDefaults(std::vector<VXMSwatch> library);
  static std::vector<VXMSwatch> pdfInkSwatches(const std::string& inksJSON, const std::string& colorMode);
  static std::vector<VXMSwatch> sortedByKind(const std::vector<VXMSwatch>& list);
  static std::vector<VXMSwatch> sortedByName(const std::vector<VXMSwatch>& list);
  static std::vector<VXMSwatch> sortedByColor(const std::vector<VXMSwatch>& list);

 private:
  struct Load;
  void publish();
  void setSwatches(std::vector<VXMSwatch> list);
  bool current(int64_t gen, const std::shared_ptr<VXMEditorEngine>& engine) const;
  void runLoad(int64_t gen, std::shared_ptr<VXMEditorEngine> engine);
  void libraryRoad(std::shared_ptr<Load> load);
  void finishLoad(std::shared_ptr<Load> load);
  // The one writer: writes run one at a time in the order asked.
  void enqueueWrite(std::function<void(std::function<void()> next)> write);
  void runNextWrite();
  void writeLibrary(bool undoable, std::function<void()> done);
  void startUsageRefresh();
  void storeBeforeApply(const VXMSwatch& swatch);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::vector<VXMSwatch> swatches_;
  std::map<std::string, int64_t> usage_;
  bool pdf_mode_ = false;
  std::string pdf_color_mode_;
  std::optional<VXMUnusedResult> unused_request_;
  std::weak_ptr<VXMEditorEngine> js_;
  int64_t loads_ = 0;
  bool loads_held_ = false;
  bool held_load_ = false;  // a load waited while held
  bool save_after_load_ = false;
  bool unsaved_edit_ = false;
  std::set<std::string> stored_ids_;  // the ids the document's library holds
  std::vector<std::pair<int, std::function<void()>>> observers_;
  int next_observer_ = 0;
  std::vector<std::function<void(std::function<void()>)>> writes_;
  bool writing_ = false;
};
