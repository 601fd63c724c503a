// The host side of the editor page's messages: what the web editor engine's
// dispatcher (web_editor_messages.cpp) asks of the application beyond its
// document controller (VXMDocManagerProtocol). The Qt side implements it over
// the controller, the palettes, the stores and the error window; every
// member has a do-nothing default. The engine holds it weakly; the events that
// need the controller do nothing once the engine's controller is gone.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engines/core/engine_result.h"
#include "engines/core/tool.h"
#include "engines/values/asset_defs.h"

class VXMWebEditorHost {
 public:
  virtual ~VXMWebEditorHost() = default;

  // ---- after the page's document is ready ----
  // The remembered paints as a JSON object ({} for none).
  virtual nlohmann::json paintMemory() { return nlohmann::json::object(); }
  // The application settings in their stored JSON form (none without
  // settings); may throw when they cannot be encoded.
  virtual std::optional<std::string> preferencesJSON() { return std::nullopt; }
  // The controller's editor-loaded sequence.
  virtual void editorDidLoad(VXMDone done) { vxm_complete(done); }
  // The brush library (Base64) and the active brush for the page.
  virtual std::optional<std::string> brushLibraryPayload() { return std::nullopt; }
  virtual std::optional<VXMBrushDef> activeBrush() { return std::nullopt; }

  // ---- the page's file write ----
  // The application's data folder; the page writes only into its subfolders.
  virtual std::optional<std::filesystem::path> applicationDataFolder() { return std::nullopt; }

  // ---- events of the "msg" channel ----
  virtual void pdfImportFailed(const std::string& message, const std::string& informative) {
    (void)message, (void)informative;
  }
  virtual void loadFonts(const nlohmann::json& fonts) { (void)fonts; }  // {id: {"font_name", "axes"}} in key order
  // The selection's text metrics (kept whether or not the controller lives).
  virtual void textMetrics(std::optional<double> leading, std::optional<double> tracking,
                           std::optional<double> wordSpacing) {
    (void)leading, (void)tracking, (void)wordSpacing;
  }
  virtual void editorTextSaved(const std::string& svg) { (void)svg; }
  virtual void setCurrentZoom(float zoom) { (void)zoom; }
  virtual void objectCopied(const std::string& svg) { (void)svg; }
  virtual void feedbackChatToggle() {}
  // The name is a bare file name (never a path).
  virtual void feedbackChatDrop(const std::string& name, const std::string& mime, const std::string& bytes) {
    (void)name, (void)mime, (void)bytes;
  }
  virtual void feedbackChatDropURL(const std::string& url) { (void)url; }
  virtual void togglePalettes(bool exceptTools) { (void)exceptTools; }
  virtual void workareaScroll(const std::array<double, 6>& scroll) { (void)scroll; }
  virtual void rulerGeometry(const std::map<std::string, double>& geometry) { (void)geometry; }
  virtual void paintFamily(const std::string& family) { (void)family; }  // "text" or "shape"
  // The page's remembered paints: "family" ("text", else shape), "fill", "stroke".
  virtual void rememberPaint(const nlohmann::json& payload) { (void)payload; }
  virtual void shapeDialog(const std::string& kind, double x, double y) { (void)kind, (void)x, (void)y; }
  virtual void measure(const std::map<std::string, double>& values) { (void)values; }
  virtual void brushDefined(const nlohmann::json& brush) { (void)brush; }
  virtual void symbolsChanged() {}
  virtual void debugLine(const std::string& text) { (void)text; }
  virtual void adoptEditorTool(vxm_tool tool) { (void)tool; }
  virtual void exportedPNG(const std::string& bytes) { (void)bytes; }
  virtual void contextPanel(const nlohmann::json& menu) { (void)menu; }
  virtual void shapeCreated() {}
  virtual void textEditStarted() {}
  virtual void textEditEnded() {}
  virtual void textEditSelection(bool has, int64_t length) { (void)has, (void)length; }
  // The page's error text: the error window and the remote reporter.
  virtual void pageError(const std::string& text) { (void)text; }
};

// The summary of a message body for the log: "[svg saved N bytes]" for a saved
// drawing, else the sorted entries, long values as their byte count; at most
// 300 characters and "…".
std::string vxmWebBodySummary(const nlohmann::json& body);

// Where the page may write: the requested path with "~" expanded (home) and
// "." and ".." resolved, when it lies strictly inside a subfolder of the data
// folder and no link on the way leads out of it; none otherwise.
std::optional<std::filesystem::path> vxmWebPageWritePath(const std::filesystem::path& dataFolder,
                                                          const std::string& requested,
                                                          const std::filesystem::path& home);

// The name a dropped file keeps: its last path component; "attachment" for
// an empty name, "." or "..".
std::string vxmWebDroppedFileName(const std::string& name);
