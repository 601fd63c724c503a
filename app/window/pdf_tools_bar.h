// VXMPdfToolsOverlaySUI: the row of tools and commands the PDF action bar
// shows for its active tab (pdf_tools_bar_model.h holds the rules). Tool
// buttons make their tool current, command buttons and the stamps menu send
// their actions along the responder chain, the signatures button shows the
// Signatures palette. The bar keeps no document state: it redraws from the
// model's context whenever the tab, the current tool or the palette
// manager's generation changes.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/window/pdf_tools_bar_model.h"

class QHBoxLayout;

class VXMPdfToolsOverlaySUI : public QWidget {
  Q_OBJECT

 public:
  // Empty until the first refresh, tab change or show makes the row.
  VXMPdfToolsOverlaySUI(VXMToolsBarContext context, QWidget* parent = nullptr);

  // Sends an action along the responder chain (no target, no sender).
  std::function<void(const std::string& action)> sendAction;
  // Shows the Signatures palette for the document's window.
  std::function<void()> showSignatures;
  // Shows another tab (the band's): the one listing a tool picked elsewhere.
  std::function<void(VXMActionBarTab tab)> selectTab;
  // The symbol of a tool (the tool catalogue's); "" draws the label only.
  std::function<std::string(const std::string& tool)> symbolForTool;

  VXMActionBarTab tab() const { return tab_; }
  void setTab(VXMActionBarTab tab);
  // The current tool changed (remember it, show the tab that lists it, or
  // bring the tab's tool back; pdf_tools_bar_model.h).
  void currentToolDidChange();
  // The palette manager published its document generation.
  void docReadyGenerationDidChange();
  // The bar came on screen or its document changed.
  void refresh();

  VXMPdfToolsBarModel& model() { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  VXMToolsBarContext context_;
  VXMPdfToolsBarModel model_;
  VXMActionBarTab tab_ = VXMActionBarTab::annotate;
  QHBoxLayout* row_;
  std::string lastTaskKey_;
  // What the row's buttons were made from: a rebuild from the same is skipped.
  std::string builtFrom_;
};
