// What the PDF tools bar shows and keeps in step, without widgets: the items
// of each action-bar tab, the labels and states of its buttons, the tool each
// tab remembers (user defaults "VXMActionBarTool.<tab>"), and applyTabTool,
// which keeps the current tool among the active tab's tools and the canvas in
// fill-and-sign mode exactly on the Fill & Sign tab. Tools are their raw
// identifiers ("pdfhighlight"), as the canvas knows them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class VXMActionBarTab { annotate, edit, fillSign, exportTab, zoom };
// The tabs in the band's order.
inline constexpr VXMActionBarTab kVXMActionBarTabs[] = {VXMActionBarTab::annotate, VXMActionBarTab::edit,
                                                       VXMActionBarTab::fillSign, VXMActionBarTab::exportTab,
                                                       VXMActionBarTab::zoom};
// "Annotate", "Edit", "Fill & Sign", "Export", "Zoom".
std::string_view vxmRawValue(VXMActionBarTab tab);

struct VXMActionBarItem {
  enum class Kind { tool, command, unavailable, stamps, signatures, divider };
  Kind kind = Kind::divider;
  std::string tool;    // tool: its raw identifier
  std::string symbol;  // command, unavailable: a symbol name
  std::string title;   // tool, command
  std::string action;  // command: the action sent through the responder chain
  std::string help;    // unavailable
};

const std::vector<VXMActionBarItem>& vxmItemsForTab(VXMActionBarTab tab);
// The tools of a tab's tool items, in item order.
std::vector<std::string> vxmToolsForTab(VXMActionBarTab tab);

// The label text of a title: cut at the first " (", "Edit Text" unchanged,
// then " Text", " Markup", " Annotation" dropped in turn from the end when the
// rest stays longer than 2 characters.
std::string vxmShortLabel(std::string_view title);
// The tools whose buttons show the symbol alone.
bool vxmToolShowsSymbolOnly(std::string_view tool);

// The stamps menu: (title, action), "" for a separator.
const std::vector<std::pair<std::string, std::string>>& vxmStampMenuEntries();

// What the bar reads and changes, injected so the rules run without a window.
struct VXMToolsBarContext {
  // The document controller and its engine exist (weakly held by the caller).
  std::function<bool()> hasDocument;
  // The engine's type name ("VXMPdfEngine", "VXMSkiaEngine"); "" without one.
  std::function<std::string()> engineTypeName;
  // A stable identity of the document controller (its decimal address).
  std::function<std::string()> documentIdentity;
  std::function<bool(const std::string& tool)> isToolAvailable;
  std::function<std::string()> currentTool;
  // Posted to the main queue by the bar: make a tool current; the canvas's mode.
  std::function<void(const std::string& tool)> ensureToolAvailable;
  std::function<void(bool on)> setFillSignMode;
  std::function<void(std::function<void()>)> post;
  // User defaults.
  std::function<std::optional<std::string>(const std::string& key)> readString;
  std::function<std::optional<bool>(const std::string& key)> readBool;
  std::function<void(const std::string& key, const std::string& value)> writeString;
  std::function<void(const std::string& key, bool value)> writeBool;
  std::function<void(const std::string& key)> removeKey;
};

struct VXMToolButtonState {
  bool available = false;
  bool selected = false;
  double opacity = 0.35;
  std::string tooltip;
  std::string label;  // "" when the symbol stands alone
};

class VXMPdfToolsBarModel {
 public:
  static constexpr const char* kToolKeyPrefix = "VXMActionBarTool.";
  static constexpr const char* kFillSignMarker = "VXMActionBarTool.FillSignArrowRestored.20260831";

  explicit VXMPdfToolsBarModel(VXMToolsBarContext context) : ctx_(std::move(context)) {}

  VXMToolButtonState toolButton(const VXMActionBarItem& item) const;
  // The button as it shows once the tool changes applyTabTool posted have run.
  VXMToolButtonState toolButtonAsPosted(const VXMActionBarItem& item) const;
  // Called after the last of the posted tool changes ran (whether or not it
  // changed the tool); never once the model is gone.
  void setPostedToolChangesRan(std::function<void()> ran) { posted_->ran = std::move(ran); }
  // A command's label: the short label without any "…".
  // Whether the command's button is in the row: the commands that only a
  // PDF's pages can answer (JPEG, Word, compression) are left out elsewhere.
  bool commandShown(const VXMActionBarItem& item) const;
  static std::string commandLabel(const VXMActionBarItem& item);

  void applyTabTool(VXMActionBarTab tab);
  void rememberTabTool(VXMActionBarTab tab, const std::string& tool);
  // The current tool changed: a tool of the tab is remembered. On a PDF
  // document another tab's tool (picked from the toolbox or by its letter) is
  // remembered for that tab, which is answered for the bar to show; a tool
  // no tab lists (the pen) stays current, except the arrows, which give way to
  // the tab's tool. On a drawing any other tool brings the tab's tool back
  // (applyTabTool, which leaves a drawing's tool alone).
  std::optional<VXMActionBarTab> currentToolChanged(VXMActionBarTab tab, const std::string& tool);
  // Another tab was chosen: its tool comes in even over a tool no tab lists.
  void tabChosen() { kept_tool_.clear(); }
  // A tool button was clicked.
  void toolClicked(VXMActionBarTab tab, const std::string& tool);
  void migrateFillSignTool();
  std::string tabTaskKey(VXMActionBarTab tab) const;

  // The one-time clean-up runs once per process; tests start over.
  static void resetProcessOnceForTests();

 private:
  bool documentAndEngine() const;
  VXMToolButtonState toolButton(const VXMActionBarItem& item, const std::string& current) const;
  VXMToolsBarContext ctx_;
  // The tool changes posted and not yet run: how many, the tool the last one
  // makes current.
  struct PostedToolChanges {
    int pending = 0;
    std::string tool;
    std::function<void()> ran;
  };
  std::shared_ptr<PostedToolChanges> posted_ = std::make_shared<PostedToolChanges>();
  // A PDF tool no tab lists that the user made current (applyTabTool keeps it).
  std::string kept_tool_;
};
