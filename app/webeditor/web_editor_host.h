// The web editor engine's host over a document controller: what the page's
// messages ask of the application reaches the controller, its palettes and
// settings; the post-ready pushes read the remembered paints and the brushes
// store. vxmAttachWebEditor wires an engine, its page port and a controller
// together (no document road calls it: the tests and a future road do).
// Main thread only.
#pragma once

#include <memory>

#include "engines/web/web_editor_messages.h"

class VXMDocManager;
class VXMWebEditorEngine;
class VXMWebPagePort;

class VXMWebEditorControllerHost : public VXMWebEditorHost {
 public:
  explicit VXMWebEditorControllerHost(std::weak_ptr<VXMDocManager> controller) : controller_(std::move(controller)) {}

  nlohmann::json paintMemory() override;
  std::optional<std::string> preferencesJSON() override;
  void editorDidLoad(VXMDone done) override;
  std::optional<std::string> brushLibraryPayload() override;
  std::optional<VXMBrushDef> activeBrush() override;
  std::optional<std::filesystem::path> applicationDataFolder() override;
  void editorTextSaved(const std::string& svg) override;
  void setCurrentZoom(float zoom) override;
  void togglePalettes(bool exceptTools) override;
  void rememberPaint(const nlohmann::json& payload) override;
  void measure(const std::map<std::string, double>& values) override;
  void adoptEditorTool(vxm_tool tool) override;
  void brushDefined(const nlohmann::json& brush) override;
  void symbolsChanged() override;
  void debugLine(const std::string& text) override;
  void pageError(const std::string& text) override;

 private:
  std::weak_ptr<VXMDocManager> controller_;
};

// Makes the port the engine's web view, the controller its document
// controller (and its error presenter the controller's view controller), a
// controller host its host, and the engine the controller's web view engine.
// Answers the host (the engine holds it weakly).
std::shared_ptr<VXMWebEditorControllerHost> vxmAttachWebEditor(const std::shared_ptr<VXMDocManager>& controller,
                                                                const std::shared_ptr<VXMWebEditorEngine>& engine,
                                                                const std::shared_ptr<VXMWebPagePort>& port);
