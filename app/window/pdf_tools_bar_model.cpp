/*
 * Holds the rules of the PDF action bar: what each tab lists, how its buttons look, and which tool
 * is current when a tab is shown. The document, engine and stored settings are reached through the
 * context's callbacks, and an unset callback counts as a "no" or is skipped. A tab's tool is
 * changed by a posted call, so a shared record of pending changes lets the row be drawn as if they
 * had already run. Tools are remembered per tab under stored keys, written on clicks and tool
 * changes and read back when the tab's tool is applied.
 */
#include "app/window/pdf_tools_bar_model.h"

#include <algorithm>
#include <atomic>

namespace {

// Shared by all models in the process, so only the first applyTabTool call tries the migration.
std::atomic<bool> g_migrated{false};

using K = VXMActionBarItem::Kind;

VXMActionBarItem tool(const char* id, const char* title) { return {K::tool, id, "", title, "", ""}; }
VXMActionBarItem command(const char* symbol, const char* title, const char* action) {
  return {K::command, "", symbol, title, action, ""};
}
VXMActionBarItem divider() { return {K::divider, "", "", "", "", ""}; }
VXMActionBarItem stamps() { return {K::stamps, "", "checkmark.seal", "Add Stamp", "", ""}; }
VXMActionBarItem signatures() { return {K::signatures, "", "signature", "", "", ""}; }

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "Export PDF…" is 11
// characters in 13 bytes.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// These names are also part of the stored keys, so changing one loses the tool remembered for that
// tab.
std::string_view vxmRawValue(VXMActionBarTab tab) {
  switch (tab) {
    case VXMActionBarTab::annotate: return "Annotate";
    case VXMActionBarTab::edit: return "Edit";
    case VXMActionBarTab::fillSign: return "Fill & Sign";
    case VXMActionBarTab::exportTab: return "Export";
    case VXMActionBarTab::zoom: return "Zoom";
  }
  return "";
}

// The order matters beyond the layout: applyTabTool falls back to the first available tool listed,
// so "pdfannotselect" is Annotate's default when the engine offers it. The lists are static, so
// the returned reference stays valid.
const std::vector<VXMActionBarItem>& vxmItemsForTab(VXMActionBarTab tab) {
  static const std::vector<VXMActionBarItem> annotate = {
      tool("pdfannotselect", "Select"), divider(), tool("pdfhighlight", "Highlight Text"),
      tool("pdfunderline", "Underline Text"), tool("pdfstrikeout", "Strike Out Text"), divider(),
      tool("pdfpencil", "Pencil (Draw Ink)"), tool("pdfsquare", "Rectangle Markup"),
      tool("pdfcircle", "Ellipse Markup"), tool("pdfline", "Line Markup"), divider(),
      tool("pdferaser", "Eraser (Delete Annotation)"), tool("pdftextbox", "Text Box")};
  static const std::vector<VXMActionBarItem> edit = {
      tool("pdfobject", "Select and Move Objects"), divider(), tool("text", "Edit Text"), divider(),
      tool("pdflink", "Add Link"), divider(), command("photo", "Place Image…", "x_place_image")};
  static const std::vector<VXMActionBarItem> fillSign = {tool("pdffillselect", "Fill (click a form field to fill it)"),
                                                         divider(), stamps(), tool("pdfnote", "Add Note"), signatures()};
  static const std::vector<VXMActionBarItem> exportTab = {
      tool("pdfreadselect", "Select"), divider(),
      command("doc.badge.arrow.up", "Export PDF…", "x_export_pdf"),
      command("archivebox", "Export with Compression…", "x_export_compressed"),
      command("photo.on.rectangle", "Export PNG…", "x_export_png"), command("photo", "Export JPEG…", "x_export_jpeg"),
      command("doc.text", "Export DOCX…", "x_export_docx"), divider(), command("printer", "Print…", "x_print")};
  static const std::vector<VXMActionBarItem> zoom = {tool("xhand", "Pan"), tool("zoom", "Zoom"), divider(),
                                                     command("plus.magnifyingglass", "Zoom In", "x_zoom_in"),
                                                     command("minus.magnifyingglass", "Zoom Out", "x_zoom_out")};
  switch (tab) {
    case VXMActionBarTab::annotate: return annotate;
    case VXMActionBarTab::edit: return edit;
    case VXMActionBarTab::fillSign: return fillSign;
    case VXMActionBarTab::exportTab: return exportTab;
    case VXMActionBarTab::zoom: break;
  }
  return zoom;
}

std::vector<std::string> vxmToolsForTab(VXMActionBarTab tab) {
  std::vector<std::string> out;
  for (const VXMActionBarItem& item : vxmItemsForTab(tab))
    if (item.kind == K::tool) out.push_back(item.tool);
  return out;
}

// Cuts a title at " (", then drops a generic last word: "Pencil (Draw Ink)" gives "Pencil", "Line
// Markup" gives "Line". "Edit Text" is exempt, as it would shrink to "Edit".
std::string vxmShortLabel(std::string_view title) {
  std::string t(title);
  if (const auto cut = t.find(" ("); cut != std::string::npos) t.resize(cut);
  if (t == "Edit Text") return t;
  for (std::string_view suffix : {" Text", " Markup", " Annotation"}) {
    // The length test leaves at least three characters: for " Text" (5) the title must have more
    // than 7. It also rejects a title that is nothing but the suffix.
    if (t.size() >= suffix.size() && t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        char_count(suffix) + 2 < char_count(t))
      t.resize(t.size() - suffix.size());
  }
  return t;
}

bool vxmToolShowsSymbolOnly(std::string_view tool) {
  static const std::string_view alone[] = {"select",       "pdfsquare",    "pdfcircle",      "pdfline",
                                           "pdfstrikeout", "pdfunderline", "pdfannotselect", "pdfreadselect"};
  return std::find(std::begin(alone), std::end(alone), tool) != std::end(alone);
}

// An entry with an empty title becomes a separator in the menu.
const std::vector<std::pair<std::string, std::string>>& vxmStampMenuEntries() {
  static const std::vector<std::pair<std::string, std::string>> entries = {
      {"Approved", "x_add_stamp_approved"}, {"Draft", "x_add_stamp_draft"},
      {"Confidential", "x_add_stamp_confidential"}, {"", ""}, {"Custom…", "x_add_stamp_custom"}};
  return entries;
}

bool VXMPdfToolsBarModel::documentAndEngine() const {
  return ctx_.hasDocument && ctx_.hasDocument() && ctx_.engineTypeName && !ctx_.engineTypeName().empty();
}

VXMToolButtonState VXMPdfToolsBarModel::toolButton(const VXMActionBarItem& item) const {
  return toolButton(item, ctx_.currentTool ? ctx_.currentTool() : std::string());
}

// While changes are pending, the button state is worked out from the tool posted last, not from
// the context's current tool, which has yet to change.
VXMToolButtonState VXMPdfToolsBarModel::toolButtonAsPosted(const VXMActionBarItem& item) const {
  if (posted_->pending > 0) return toolButton(item, posted_->tool);
  return toolButton(item);
}

VXMToolButtonState VXMPdfToolsBarModel::toolButton(const VXMActionBarItem& item, const std::string& current) const {
  VXMToolButtonState s;
  s.available = documentAndEngine() && ctx_.isToolAvailable && ctx_.isToolAvailable(item.tool);
  // An unavailable tool is not shown as selected, even when it is the current one.
  s.selected = s.available && ctx_.currentTool && current == item.tool;
  s.opacity = s.available ? 1.0 : 0.35;
  s.tooltip = s.available ? item.title : item.title + " — not available for this document";
  // An empty label asks for the symbol alone; the bar falls back to the short title when the tool
  // has no symbol either.
  s.label = vxmToolShowsSymbolOnly(item.tool) ? std::string() : vxmShortLabel(item.title);
  return s;
}

// Hides three export commands unless the PDF engine is active; other commands show even without a
// document.
bool VXMPdfToolsBarModel::commandShown(const VXMActionBarItem& item) const {
  static const std::string_view pdfOnly[] = {"x_export_jpeg", "x_export_docx", "x_export_compressed"};
  if (std::find(std::begin(pdfOnly), std::end(pdfOnly), item.action) == std::end(pdfOnly)) return true;
  return ctx_.engineTypeName && ctx_.engineTypeName() == "VXMPdfEngine";
}

// Removes every ellipsis after shortening: "Export PNG…" gives "Export PNG".
std::string VXMPdfToolsBarModel::commandLabel(const VXMActionBarItem& item) {
  std::string label = vxmShortLabel(item.title);
  const std::string ellipsis = "…";
  for (std::size_t at; (at = label.find(ellipsis)) != std::string::npos;) label.erase(at, ellipsis.size());
  return label;
}

// Drops a remembered Fill & Sign tool other than "pdffillselect", once per settings store, so that
// the tab goes back to its default. The stored marker keeps later launches from discarding a tool
// the user has picked since.
void VXMPdfToolsBarModel::migrateFillSignTool() {
  if (ctx_.readBool && ctx_.readBool(kFillSignMarker).value_or(false)) return;
  if (ctx_.writeBool) ctx_.writeBool(kFillSignMarker, true);
  const std::string key = std::string(kToolKeyPrefix) + std::string(vxmRawValue(VXMActionBarTab::fillSign));
  const std::optional<std::string> stored = ctx_.readString ? ctx_.readString(key) : std::nullopt;
  if (stored && *stored != "pdffillselect" && ctx_.removeKey) ctx_.removeKey(key);
}

void VXMPdfToolsBarModel::applyTabTool(VXMActionBarTab tab) {
  // Must come before the stored tool is read below, or the old choice would still be applied this
  // time.
  if (!g_migrated.exchange(true)) migrateFillSignTool();
  if (!documentAndEngine()) return;
  const bool fillSign = tab == VXMActionBarTab::fillSign;
  if (ctx_.post && ctx_.setFillSignMode) {
    // The callback is copied so that the posted call does not depend on this model being alive.
    auto set = ctx_.setFillSignMode;
    ctx_.post([set, fillSign] { set(fillSign); });
  }
  // The tab's tool is brought in on PDF documents only: a drawing's engine
  // also offers a few of the tabs' tools (text, pan, zoom), and bringing one
  // back after every change of tool would undo each tool the user picks.
  if (ctx_.engineTypeName() != "VXMPdfEngine") return;
  const std::vector<std::string> candidates = vxmToolsForTab(tab);
  const auto available = [&](const std::string& t) { return ctx_.isToolAvailable && ctx_.isToolAvailable(t); };
  std::optional<std::string> chosen;
  const std::string key = std::string(kToolKeyPrefix) + std::string(vxmRawValue(tab));
  if (std::optional<std::string> stored = ctx_.readString ? ctx_.readString(key) : std::nullopt) {
    // A stored tool counts only if the tab still lists it and the engine offers it; otherwise the
    // first available one is taken.
    if (std::find(candidates.begin(), candidates.end(), *stored) != candidates.end() && available(*stored))
      chosen = *stored;
  }
  if (!chosen) {
    for (const std::string& t : candidates)
      if (available(t)) {
        chosen = t;
        break;
      }
  }
  if (!chosen) return;
  const std::string current = ctx_.currentTool ? ctx_.currentTool() : std::string();
  // The user's own pick of a tool that no tab lists is left in place.
  if (!kept_tool_.empty() && current == kept_tool_) return;
  if (*chosen != current && ctx_.post && ctx_.ensureToolAvailable) {
    auto ensure = ctx_.ensureToolAvailable;
    // Counted and named before posting, so the record is right even if the call runs at once.
    ++posted_->pending;
    posted_->tool = *chosen;
    // The record is held weakly: if the model is gone, the tool is still set but nothing is
    // reported. With two changes pending, the first run lowers the count to 1 and returns; the
    // second reaches 0, clears the name and calls ran once, when the row can be drawn from the
    // real current tool.
    ctx_.post([ensure, tool = *chosen, weak = std::weak_ptr<PostedToolChanges>(posted_)] {
      ensure(tool);
      std::shared_ptr<PostedToolChanges> posted = weak.lock();
      if (!posted || --posted->pending > 0) return;
      posted->tool.clear();
      if (posted->ran) posted->ran();
    });
  }
}

// Stores the name unchecked; applyTabTool tests it when reading.
void VXMPdfToolsBarModel::rememberTabTool(VXMActionBarTab tab, const std::string& tool) {
  if (ctx_.writeString) ctx_.writeString(std::string(kToolKeyPrefix) + std::string(vxmRawValue(tab)), tool);
}

// Returns the tab the bar should move to, or nothing when it stays. The shown tab is tested first,
// so a tool listed there does not move the bar.
std::optional<VXMActionBarTab> VXMPdfToolsBarModel::currentToolChanged(VXMActionBarTab tab, const std::string& tool) {
  const auto lists = [&tool](VXMActionBarTab t) {
    const std::vector<std::string> tools = vxmToolsForTab(t);
    return std::find(tools.begin(), tools.end(), tool) != tools.end();
  };
  // The exemption ends as soon as another tool becomes current.
  if (tool != kept_tool_) kept_tool_.clear();
  if (lists(tab)) {
    rememberTabTool(tab, tool);
    return std::nullopt;
  }
  if (!documentAndEngine() || ctx_.engineTypeName() != "VXMPdfEngine") {
    // Without the PDF engine this brings in no tool; with a drawing open it only posts the Fill &
    // Sign mode.
    applyTabTool(tab);
    return std::nullopt;
  }
  // The tool the user chose stays: the bar moves to a tab that has it.
  for (VXMActionBarTab other : kVXMActionBarTabs)
    if (lists(other)) {
      // Saved under the other tab's key before returning: when the bar switches, applyTabTool
      // reads that key and would otherwise bring back an older tool.
      rememberTabTool(other, tool);
      return other;
    }
  // The arrows a boot or a letter leaves are no PDF tool of their own: the
  // tab's tool replaces them.
  if (tool == "select" || tool == "directselect") {
    applyTabTool(tab);
  } else if (ctx_.isToolAvailable && ctx_.isToolAvailable(tool)) {
    kept_tool_ = tool;
  }
  return std::nullopt;
}

// The choice is remembered even without a document, and whatever ensureToolAvailable made of it.
void VXMPdfToolsBarModel::toolClicked(VXMActionBarTab tab, const std::string& tool) {
  if (ctx_.hasDocument && ctx_.hasDocument() && ctx_.ensureToolAvailable) ctx_.ensureToolAvailable(tool);
  rememberTabTool(tab, tool);
}

// The bar applies the tab's tool again when this key changes. No document, with "select" current
// on Annotate, gives "Annotatenodocnoengine0".
std::string VXMPdfToolsBarModel::tabTaskKey(VXMActionBarTab tab) const {
  const bool doc = ctx_.hasDocument && ctx_.hasDocument();
  std::string key(vxmRawValue(tab));
  key += doc && ctx_.documentIdentity ? ctx_.documentIdentity() : "nodoc";
  const std::string engine = doc && ctx_.engineTypeName ? ctx_.engineTypeName() : std::string();
  key += engine.empty() ? "noengine" : engine;
  const std::vector<std::string> tools = vxmToolsForTab(tab);
  const std::string current = ctx_.currentTool ? ctx_.currentTool() : std::string();
  // Only membership is recorded, not the tool's name, so switching between two tools of the same
  // tab leaves the key unchanged.
  key += std::find(tools.begin(), tools.end(), current) != tools.end() ? "1" : "0";
  return key;
}

// Lets the next applyTabTool try the migration again; a marker already stored still stops it.
void VXMPdfToolsBarModel::resetProcessOnceForTests() { g_migrated = false; }
