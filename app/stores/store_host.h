// What a palette's store asks of the application around it: the questions
// every store asks; each store's host adds its own.
#pragma once

#include <functional>
#include <memory>
#include <string>

class VXMEditorEngine;

struct VXMStoreHost {
  // The active document's engine (its PDF engine, else its drawing engine);
  // null without an active document or engine.
  std::function<std::shared_ptr<VXMEditorEngine>()> engine;
  // Whether the active document has a selection (false without one).
  std::function<bool()> hasSelection;
  // The beep and an information alert with one "OK"; returns when the user
  // dismissed it.
  std::function<void(const std::string& message, const std::string& informative)> alert;
  // The store's own panel.
  std::function<void()> showPanel;
  std::function<void()> hidePanel;
  std::function<bool()> panelVisible;
};
