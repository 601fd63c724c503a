// The welcome window's content (720 x 650): a header with the close badge;
// on the left the product name and version, the version and architecture
// lines, Open… and the recent files; on the right, scrolling, the synced
// documents (the sync's devices section, while it has documents), the
// sample cards, the PDF tool cards in their sections and the account card
// or strip. The view keeps no state: it reads the shared
// models and reports every user action through SplashActions
// (welcome_actions.h carries them out).
#pragma once

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/recents/recent_files.h"
#include "services/welcome/welcome_model.h"

class QImage;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vxm::welcome {

// A synced document as the welcome window lists it.
struct SyncedDocument {
  std::string id;
  std::string title;
  std::optional<std::string> localPath;  // its file on this computer, when it has one
  bool bytesLocal = false;               // the file holds the document's current bytes
};

// What the welcome window shows and asks of document sync, set by the sync
// at launch (sync/app/welcome_sync.h; tests set their own). Unset, the
// "Synced Documents" section stays hidden and nothing opens.
struct SyncedDocumentsSource {
  // Opens the document (downloading it first when needed), then runs the completion.
  std::function<void(const SyncedDocument& document, std::function<void()> completion)> open;
  std::function<bool(const std::string& id)> hasError;
  std::function<std::optional<std::string>(const std::string& id)> localPathFor;
  // The shared sync of now, which the section follows: when it is replaced
  // (a restart), the section listens to the new one and makes a new devices
  // section.
  std::function<QObject*()> current;
  // Connects changed to that sync's change of its document list, for as long
  // as context lives.
  std::function<QMetaObject::Connection(QObject* sync, QObject* context, std::function<void()> changed)>
      onDocumentsChanged;
  // Whether that sync has any document.
  std::function<bool()> any;
  // The sync's devices section with its document cards; a card's document goes to open.
  std::function<QWidget*(std::function<void(const SyncedDocument& document)> open, QWidget* parent)> makeDevicesSection;
};
SyncedDocumentsSource& syncedDocumentsSource();

struct SplashActions {
  std::function<void()> onClose;
  std::function<void()> onOpen;
  std::function<void(const vsync::VXMRecentFiles::Item& item)> onOpenRecent;
  std::function<void(const SyncedDocument& document)> onOpenCloud;
  std::function<void(const VXMDocManager::SampleDoc& sample)> onSample;
  std::function<void(const std::optional<std::string>& selector)> onTool;
  std::function<void()> onMerge;
  std::function<void(const QUrl& url)> onLink;
};

// The accent of the welcome window (the system red).
QColor welcomeAccent();

// The header's artwork, SplashArtwork.png of the resource folder, as its file
// decodes (null when the resources hold none), at the device pixel ratio that
// makes it the header's 720 points wide. Read once per process: by the first
// call, which waits for a read that prefetchSplashArtwork() started.
QImage splashArtwork();
// Starts reading the artwork on a worker, so that the window's first build
// finds it decoded: a launch without files, once the resource folder is set.
void prefetchSplashArtwork();
// Starts drawing the cards' symbols at `ratio` device pixels a point on a
// worker, into the icon lookup's cache, where the window's first build finds
// them (at another ratio it draws its own): a launch without files. Ready
// once they are drawn.
std::shared_future<void> prefetchCardSymbols(qreal ratio);

class VXMSplashContentView : public QWidget {
  Q_OBJECT
 public:
  VXMSplashContentView(SplashActions actions, QWidget* parent = nullptr);

  // Reads the models again: synced documents, the account element (the
  // recent files follow their store by themselves).
  void refresh();
  // The synced devices section under "Synced Documents" (null until the sync
  // first has documents).
  QWidget* syncedDevices() const { return devices_; }
  // Scrolls the right column down to the account element on a later turn
  // when the account card was asked for.
  void revealAccountCardIfAsked();
  QScrollArea* rightColumn() const { return right_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildLeftColumn();
  QWidget* buildRightColumn();
  void refreshSynced();
  // Listens to the shared sync of now; a new one (the sync restarted) is
  // followed from the turn after the old one went.
  void followSync();
  void refreshAccount();

  SplashActions actions_;
  QScrollArea* right_ = nullptr;
  QWidget* syncedBox_ = nullptr;
  QWidget* devices_ = nullptr;
  QPointer<QObject> followed_;  // the shared sync the view listens to
  std::vector<QMetaObject::Connection> syncConnections_;
  QWidget* accountAnchor_ = nullptr;
  std::string accountShown_;  // "strip", "card" or ""
};

}  // namespace vxm::welcome
