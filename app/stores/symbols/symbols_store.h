// VXMSymbolsStore: the one model behind the Symbols palette: the active
// document's symbols with their thumbnails and the palette's selection, the
// shape library's state, and the symbol commands carried out through the
// active document's editor engine (each in a later main-queue turn, the list
// read again afterwards). Plain C++ over a host that answers the active
// document and shows the alerts, the confirmation and the panel; the
// application installs the real one. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/stores/brushes/svg_thumbnail.h"
#include "app/stores/observer_list.h"
#include "app/stores/store_host.h"
#include "app/stores/symbols/shape_library.h"
#include "engines/values/asset_defs.h"

class VXMEditorEngine;

namespace platform {
class UserDefaults;
}

enum class VXMSymbolsTab { library, document };

// What the symbols store asks of the application around it besides what
// every store asks; its panel is the Symbols palette.
struct VXMSymbolsHost : VXMStoreHost {
  // Whether New Symbol can run: the PDF scene's selection count above 0, or
  // the drawing's selection summary reports a selection.
  std::function<bool()> newSymbolEnabled;
  // A warning alert with "Delete" and "Cancel" (Return cancels): true for Delete.
  std::function<bool(const std::string& message, const std::string& informative)> confirmDelete;
};

class VXMSymbolsStore {
 public:
  static constexpr const char* kSectionKey = "VXMSymbols.LibrarySection";
  static constexpr int kThumbnailSide = 64;

  // A store over the defaults whose library is read from the folder (the
  // resources' "plimbard/shapelib"; an empty folder loads nothing).
  VXMSymbolsStore(platform::UserDefaults& defaults, const std::string& libraryFolder, VXMSymbolsHost host = {});
  VXMSymbolsStore(const VXMSymbolsStore&) = delete;
  VXMSymbolsStore& operator=(const VXMSymbolsStore&) = delete;

  // The application's store (standard defaults, the resource folder's
  // library), made on first use.
  static VXMSymbolsStore& shared();
  void setHost(VXMSymbolsHost host) { host_ = std::move(host); }
  VXMSymbolsHost& host() { return host_; }

  const std::vector<VXMSymbolDef>& symbols() const { return symbols_; }
  const std::optional<std::string>& selected_id() const { return selected_id_; }
  void setSelectedId(std::optional<std::string> id);
  std::optional<VXMSymbolDef> selectedSymbol() const;
  bool can_break_link() const { return can_break_link_; }
  // Assigns (and tells the observers) only when the value differs.
  void setCanBreakLink(bool value);
  VXMSymbolsTab tab() const { return tab_; }
  void setTab(VXMSymbolsTab tab);

  // The library.
  void loadLibrary(const std::string& folder);
  const std::vector<VXMLibrarySection>& sections() const { return sections_; }
  const std::string& section_id() const { return section_id_; }
  void setSectionId(const std::string& id);  // stored under kSectionKey
  const std::string& filter() const { return filter_; }
  void setFilter(const std::string& text);
  std::vector<VXMLibrarySection> visibleSections() const;
  size_t libraryCount() const;
  VXMThumbRef libraryThumbnail(const VXMLibrarySymbol& item);
  VXMThumbRef documentThumbnail(const VXMSymbolDef& symbol);

  // The commands.
  void reload();
  void newSymbolFromSelection();
  void placeSymbol(const std::string& id);
  void placeLibraryShape(const VXMLibrarySymbol& item);
  void duplicateSymbol(const std::string& id);
  void renameSymbol(const std::string& id, const std::string& name);
  void confirmDelete(const std::string& id);
  void deleteSymbol(const std::string& id);
  void breakLink();
  // The name of a duplicate among the current symbols ("Star copy",
  // "Star copy 2", ...).
  std::string copyName(const std::string& name) const;
  static std::string copyName(const std::string& name, const std::vector<VXMSymbolDef>& taken);

  void showPanel();
  void hidePanel();
  bool panelVisible() const;
  // Menu: x_toggle_symbols_palette, x_new_symbol; false for another action.
  bool performAction(const std::string& action);
  bool validateAction(const std::string& action) const;

  int observe(std::function<void()> changed);
  void unobserve(int token);
  // How many list reads were started (benchmarks and tests).
  int64_t reloads() const { return reloads_; }

 private:
  std::shared_ptr<VXMEditorEngine> engine() const;
  void changed();
  void applyList(std::vector<VXMSymbolDef> list);
  template <typename F>
  void later(F&& f);

  platform::UserDefaults& defaults_;
  VXMSymbolsHost host_;
  std::vector<VXMSymbolDef> symbols_;
  std::optional<std::string> selected_id_;
  bool can_break_link_ = false;
  std::vector<VXMLibrarySection> sections_;
  VXMSymbolsTab tab_ = VXMSymbolsTab::library;
  std::string section_id_ = "__all__";
  std::string filter_;
  std::map<std::string, VXMThumbRef> lib_thumb_cache_;
  std::map<std::string, VXMThumbRef> thumb_cache_;
  VXMObserverList observers_;
  int64_t reloads_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
