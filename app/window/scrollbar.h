// VXMScrollbarSUI: one of the window's two scrollbars (vertical beside the
// canvas, horizontal in the status row), 16 points across: a backward arrow,
// the track with its capsule thumb, a forward arrow. It only shows and feeds
// VXMScrollbarModel.
#pragma once

#include <QWidget>
#include <memory>

#include "app/window/scrollbar_model.h"

class QToolButton;

class VXMScrollbarSUI : public QWidget {
  Q_OBJECT

 public:
  // The port lookup defaults to the window's document controller.
  VXMScrollbarSUI(SVGBottomPanelVM& vm, bool vertical, VXMScrollbarModel::PortLookup port = {},
                  QWidget* parent = nullptr);

  VXMScrollbarModel& model() { return model_; }
  // The track, where the thumb is drawn and dragged.
  QWidget* track() const { return track_; }
  QToolButton* backButton() const { return back_; }
  QToolButton* forwardButton() const { return forward_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  VXMScrollbarModel model_;
  QWidget* track_ = nullptr;
  QToolButton* back_ = nullptr;
  QToolButton* forward_ = nullptr;
};
