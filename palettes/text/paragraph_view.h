// VXMParagraphPaletteView: the paragraph section of the Text palette, seven
// alignment buttons over VXMParagraphPaletteModel; the current alignment on
// an accent ground, none while the selection's paragraphs differ. Reads the
// attributes on showing, on every new selection record and every text
// selection tick (one read a main-queue turn). Main thread.
#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "palettes/common/once_per_turn.h"
#include "palettes/text/paragraph_model.h"

class QGraphicsOpacityEffect;
class SVGInfoPanelVM;

namespace vxm::palettes {

// An alignment button: its picture in a 24 × 20 frame, on the accent at 25 %
// while it is the current one.
class VXMAlignButton : public QToolButton {
  Q_OBJECT
 public:
  VXMAlignButton(const std::string& symbol, QWidget* parent = nullptr);
  void setCurrent(bool current);
  bool isCurrent() const { return current_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbol_;
  bool current_ = false;
};

class VXMParagraphPaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMParagraphPaletteView(SVGInfoPanelVM& vm, QWidget* parent = nullptr);
  ~VXMParagraphPaletteView() override;

  VXMParagraphPaletteModel& model() { return *model_; }
  VXMAlignButton* alignButton(const std::string& code) const;
  QWidget* row() const { return row_; }
  void scheduleRead();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showModel();

  std::unique_ptr<VXMParagraphPaletteModel> model_;
  QWidget* body_ = nullptr;
  QWidget* row_ = nullptr;
  QGraphicsOpacityEffect* fade_ = nullptr;
  std::map<std::string, VXMAlignButton*> buttons_;
  VXMOncePerTurn read_{[this] { model_->refreshAttrs(); }};
  int text_state_token_ = 0;
  std::shared_ptr<VXMParagraphPaletteView*> self_;
};

}  // namespace vxm::palettes
