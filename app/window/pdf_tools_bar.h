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
  // While the row is held (holds nest) it is not made: the last release
  // makes it once, as it then stands, when anything asked for it meanwhile.
  // A window the held row is in that a modal dialog blocks (whose loop
  // paints the window behind it) has the row made at once.
  void holdRow();
  void releaseRow();
  // Holds the row until the bar is first shown (a band made hidden).
  void holdRowUntilShown();

  VXMPdfToolsBarModel& model() { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();
  void makeRow();
  VXMToolsBarContext context_;
  VXMPdfToolsBarModel model_;
  VXMActionBarTab tab_ = VXMActionBarTab::annotate;
  QHBoxLayout* row_;
  std::string lastTaskKey_;
  // What the row's buttons were made from: a rebuild from the same is skipped.
  std::string builtFrom_;
  int rowHolds_ = 0;
  bool rowAsked_ = false;  // a rebuild was asked for while the row was held
  bool heldUntilShown_ = false;
};
