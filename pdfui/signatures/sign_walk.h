// The guided walk through every signing spot of a PDF document: a small
// floating panel (the HUD) says which spot of how many and which picture
// Place would use; Place, Skip, Change… and Stop (Return, →, ←, Escape while
// no text is being edited) move through the spots, each placement its own
// undo step. One walk for the application; main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/geometry.h"

class QLabel;
class QPushButton;
class QWidget;
class VXMDocManager;
struct VXMPdfSignatureSpot;

class VXMSignWalk : public QObject {
  Q_OBJECT
 public:
  // One signing spot: its page, its rectangles on the page and in the world,
  // its Date box, caption and kind, and the identity of its page when the
  // walk began.
  struct Stop {
    int64_t page = 0;
    gfx::Rect pageRect, worldRect;
    std::optional<gfx::Rect> dateBox;
    std::string label;
    bool wantsInitials = false;
    bool digital = false;
    std::optional<std::string> pageSelf;
  };

  static VXMSignWalk& shared();

  // The document's stops in reading order (cached while the document and
  // its content revision stay the same); empty without a PDF document.
  static std::vector<Stop> stopsForDocument(VXMDocManager* doc);
  // The spots as stops, sorted: page, then top edge (2 points of slack),
  // then left edge.
  static std::vector<Stop> stopsFromSpots(const std::vector<VXMPdfSignatureSpot>& spots);

  void start(const std::shared_ptr<VXMDocManager>& doc);
  void stopWalk();
  void place();
  void skip();
  void back();
  void requestChoice();
  void choiceMade(bool placed);
  void choiceCancelled();

  const std::vector<Stop>& stops() const { return stops_; }
  int64_t index() const { return index_; }
  int64_t placed() const { return placed_; }
  int64_t skipped() const { return skipped_; }
  bool running() const { return running_; }
  bool awaitingChoice() const { return awaitingChoice_; }
  std::shared_ptr<VXMDocManager> doc() const { return doc_.lock(); }
  // The panel while a walk runs.
  QWidget* hud() const { return hud_.data(); }
  // The panel's texts and the Place button's title (tests read them).
  std::string headlineText() const;
  std::string detailText() const;
  std::string assetText() const;
  std::string placeTitle() const;

  // Told after every change of the published state.
  std::shared_ptr<void> watch(std::function<void()> onChange);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const Stop* currentStop() const;
  void armCurrent();
  void advance();
  void finish();
  // The walk's end, however it ends: the keys, the canvas's arm and the HUD
  // let go (the waiting spot cancelled too when cancelSpot).
  void end(bool cancelSpot);
  void refreshHUD();
  void showHUD();
  void closeHUD();
  void setButtonsEnabled(bool on);
  void changed();
  // False (the walk stopped with its note) when the stop's page moved.
  bool pagesUnchanged();

  std::vector<Stop> stops_;
  int64_t index_ = 0, placed_ = 0, skipped_ = 0;
  bool running_ = false, awaitingChoice_ = false, filtering_ = false;
  std::weak_ptr<VXMDocManager> doc_;
  QPointer<QWidget> hud_;
  QPointer<QLabel> headline_, detail_, asset_;
  QPointer<QPushButton> placeButton_, skipButton_, changeButton_;
  std::vector<std::weak_ptr<std::function<void()>>> watchers_;
};
