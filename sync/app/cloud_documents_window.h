// The Cloud Documents window and the small views of document sync that other
// windows embed. Everything here shows the published state of the shared
// VXMQuendrixSync and calls its operations (and the synchroniser's); nothing
// keeps sync state of its own: each published change rebuilds what it shows.
//
//  - VXMCloudDocumentsWindow: the one utility window ("Cloud Documents"): the
//    status line, the banners, one row per synced document (picture, name,
//    date, state, size, status icon, Cancel while downloading, the error line
//    with Try Again and Dismiss, the context menu), Show Folder and Settings….
//  - VXMCloudBanners: storage full (Try Again), documents deleted elsewhere and
//    held back (Keep and Upload Again, Move to Trash), the sync error (Dismiss).
//  - VXMCloudThumbnailTile and cloudThumbnailImage: a document's square picture
//    from its thumbnail file, loaded once per file version.
//  - VXMSyncedDevicesSection and VXMSyncedDocumentCard: the banners and one strip
//    of cards per device, for the welcome window.
//
// The texts, icons and menu a row or card shows are plain functions of the
// document and the sync state (VXMCloudRowFacts, VXMCloudCardFacts) so that
// the widgets only draw them. Main thread only.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sync/app/quendrix_sync.h"
#include "sync/synchroniser/document_values.h"

class QAbstractButton;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class VXMQuendrixSync;

using VXMCloudOpenHandler = std::function<void(const vsync::QuendrixDocument&)>;

// What a row of the window shows, from the document and the sync state.
struct VXMCloudRowFacts {
  enum class Indicator { determinate, indeterminate, symbol };
  struct MenuItem {
    std::string title;  // "" for a divider
    enum class Action { open, reveal, remove, none } action = Action::none;
    bool operator==(const MenuItem&) const = default;
  };

  bool downloading = false;
  std::optional<double> downloadFraction;
  std::optional<std::string> errorText;
  std::string statusWords;
  std::string detailLine;
  std::string tooltip;
  Indicator indicator = Indicator::symbol;
  std::string symbol;  // with Indicator::symbol
  bool symbolIsRed = false;
  std::vector<MenuItem> menu;

  // `now` dates the relative day words of the detail line.
  static VXMCloudRowFacts of(const VXMQuendrixSync& sync, const vsync::QuendrixDocument& doc,
                             const cloud::Date& now);
  // "Downloading 50%", "In the Cloud", "Synced", …: the first rule that applies.
  static std::string statusWordsOf(const VXMQuendrixSync& sync, const vsync::QuendrixDocument& doc);
  // A byte count the way the file manager writes it ("1.2 MB").
  static std::string byteCountText(std::int64_t bytes);
  bool operator==(const VXMCloudRowFacts&) const = default;
};

// What a card of the devices section shows.
struct VXMCloudCardFacts {
  bool downloading = false;
  std::optional<double> downloadFraction;
  std::optional<std::string> errorText;
  std::optional<std::string> badgeSymbol;
  std::string tooltip;
  double thumbnailOpacity = 1;

  static VXMCloudCardFacts of(const VXMQuendrixSync& sync, const vsync::QuendrixDocument& doc);
  bool operator==(const VXMCloudCardFacts&) const = default;
};

// The status line's and the empty list's texts.
std::string cloudEmptyListText(const VXMQuendrixSync& sync);

// ---- thumbnails --------------------------------------------------------------------------------

// The document's thumbnail image, or a null image. Cached by the file's path
// and modification time (a rewritten file loads again); the cache is emptied
// whole before it would hold a 130th image; a file that does not load is not
// cached, so the next redraw tries again.
QImage cloudThumbnailImage(const vsync::QuendrixDocument& doc);
// How many images the cache holds (tests).
std::size_t cloudThumbnailCacheCount();
void cloudThumbnailCacheClear();

// A document's square picture: the thumbnail, else the symbol "icloud"
// (no local copy) or "doc.richtext"; at opacity 0.7 without a local copy.
class VXMCloudThumbnailTile : public QWidget {
  Q_OBJECT
 public:
  VXMCloudThumbnailTile(const vsync::QuendrixDocument& doc, int side, QWidget* parent = nullptr);
  // The image drawn (null when the symbol is drawn instead).
  const QImage& image() const { return image_; }
  QString symbolName() const { return symbol_; }
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  QString symbol_;
  double opacity_ = 1;
  int side_;
};

// ---- banners ------------------------------------------------------------------------------------

class VXMCloudBanners : public QWidget {
  Q_OBJECT
 public:
  explicit VXMCloudBanners(bool compact, QWidget* parent = nullptr);
  bool compact() const { return compact_; }
  // The banners now shown, in order: "storage", "held", "error".
  std::vector<std::string> shown() const;
  // A button of a shown banner by its title (or "Dismiss"), else null.
  QAbstractButton* button(const QString& title) const;
  // The texts of the shown banners, joined by line feeds.
  QString text() const;
  // Redraws from the sync state; the view that holds the banners calls it at
  // each published change.
  void reload();

 private:
  bool compact_;
  QVBoxLayout* layout_;
  std::vector<std::string> shown_;
};

// ---- the window ---------------------------------------------------------------------------------

class VXMCloudDocumentRow : public QWidget {
  Q_OBJECT
 public:
  VXMCloudDocumentRow(const vsync::QuendrixDocument& doc, VXMCloudOpenHandler onOpen, int side,
                      QWidget* parent = nullptr);
  const vsync::QuendrixDocument& document() const { return doc_; }
  const VXMCloudRowFacts& facts() const { return facts_; }
  QPushButton* mainButton() const { return main_; }
  QPushButton* cancelButton() const { return cancel_; }      // null unless downloading
  QPushButton* tryAgainButton() const { return tryAgain_; }  // null without an error
  QToolButton* dismissButton() const { return dismiss_; }    // null without an error
  QLabel* errorLabel() const { return error_; }
  VXMCloudThumbnailTile* tile() const { return tile_; }
  // The context menu, built afresh (the caller owns it).
  QMenu* makeMenu(QWidget* parent);

 private:
  vsync::QuendrixDocument doc_;
  VXMCloudOpenHandler onOpen_;
  VXMCloudRowFacts facts_;
  QPushButton* main_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* tryAgain_ = nullptr;
  QToolButton* dismiss_ = nullptr;
  QLabel* error_ = nullptr;
  VXMCloudThumbnailTile* tile_ = nullptr;
};

// The window's list: one row widget for each document near what the scroll
// area shows (a screen above and below), none for the others, whose places
// keep their heights (measured once a row of theirs was made, else that of a
// row of the same kind). A list of thousands costs the rows of a few screens,
// and scrolling makes the rows it comes to (at most kRowsPerTurn a turn).
class VXMCloudRowsView : public QWidget {
  Q_OBJECT
 public:
  VXMCloudRowsView(QScrollArea* scroll, int side);
  // The documents in order; rows whose document or facts changed are made again.
  void setDocuments(const std::vector<vsync::QuendrixDocument>& documents, const VXMQuendrixSync& sync,
                    VXMCloudOpenHandler onOpen);
  // The rows that exist, in the order of the documents.
  std::vector<VXMCloudDocumentRow*> rows() const;
  VXMCloudDocumentRow* row(const vsync::UUID& id) const;
  // Rows of the visible range not made yet (made on the next turns).
  bool hasRowsToMake() const { return rowsToMake_; }
  static constexpr int kRowsPerTurn = 30;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Makes and places the rows near the visible range, drops the others.
  void layoutRows();
  int heightOf(std::size_t at) const;
  QScrollArea* scroll_;
  int side_;
  VXMCloudOpenHandler onOpen_;
  std::vector<vsync::QuendrixDocument> docs_;
  std::map<vsync::UUID, VXMCloudDocumentRow*> live_;
  // Measured heights by document (and whether it had an error line), the
  // estimates for the others, and where each document's place begins.
  std::map<vsync::UUID, std::pair<bool, int>> measured_;
  int plainHeight_ = 50, errorHeight_ = 76;
  std::vector<int> tops_;
  bool rowsToMake_ = false;
  bool laying_ = false;
};

class VXMCloudDocumentsWindow : public QWidget {
  Q_OBJECT
 public:
  static VXMCloudDocumentsWindow& shared();
  static constexpr const char* kAutosaveName = "VXMCloudDocumentsWindow";

  // Installs the content on the first call (placing the window at its saved
  // frame, else in the middle of the screen), asks the sync for a round when a
  // synchroniser exists, and brings the window to the front.
  QWidget* show();
  bool built() const { return built_; }

  QLabel* statusLabel() const { return status_; }
  VXMCloudBanners* banners() const { return banners_; }
  QLabel* emptyLabel() const { return empty_; }
  // The rows now shown, in the order of the documents.
  std::vector<VXMCloudDocumentRow*> rows() const;
  VXMCloudDocumentRow* row(const vsync::UUID& id) const;
  QPushButton* folderButton() const { return folder_; }
  QPushButton* settingsButton() const { return settings_; }
  // Redraws from the sync state at once: rows whose document and facts are
  // unchanged stay, rows are made only near what the list shows, at most
  // kRowsPerTurn new ones (the rest on the next turns). The sync's published
  // changes ask for it: at once for a list of up to kRowsPerTurn documents,
  // else on the next turn (many in one turn redraw once); not while the window
  // is hidden.
  void reload();
  static constexpr int kRowsPerTurn = VXMCloudRowsView::kRowsPerTurn;

  // Shows the Settings window at General (tests replace it: that window runs modal).
  static std::function<void()>& settingsShower();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  VXMCloudDocumentsWindow();
  void build();
  void scheduleReload();
  bool reloadScheduled_ = false;
  // Listens to the shared sync of now; a new one (the sync restarted) is
  // followed from the turn after the old one went.
  void follow(VXMQuendrixSync& sync);
  bool built_ = false;
  QPointer<VXMQuendrixSync> followed_;
  std::vector<QMetaObject::Connection> connections_;
  QLabel* status_ = nullptr;
  VXMCloudBanners* banners_ = nullptr;
  QLabel* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  VXMCloudRowsView* rowsView_ = nullptr;
  QPushButton* folder_ = nullptr;
  QPushButton* settings_ = nullptr;
};

// Shows a file selected in the file manager.
void revealInFinder(const std::filesystem::path& file);

// ---- the devices section ------------------------------------------------------------------------

class VXMSyncedDocumentCard : public QWidget {
  Q_OBJECT
 public:
  VXMSyncedDocumentCard(const vsync::QuendrixDocument& doc, VXMCloudOpenHandler onOpen, QWidget* parent = nullptr);
  const vsync::QuendrixDocument& document() const { return doc_; }
  const VXMCloudCardFacts& facts() const { return facts_; }
  QPushButton* button() const { return button_; }
  QToolButton* cancelBadge() const { return cancel_; }  // null unless downloading
  bool hasProgressBar() const { return hasBar_; }
  QColor borderColor() const;
  // The width of a card and the room between two.
  static constexpr int kWidth = 104;
  static constexpr int kSpacing = 8;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  vsync::QuendrixDocument doc_;
  VXMCloudCardFacts facts_;
  QPushButton* button_ = nullptr;
  QToolButton* cancel_ = nullptr;
  bool hasBar_ = false;
};

// One device's documents as a horizontal strip of cards, built lazily: only
// the cards in view (and a view's width either side) exist; the others are
// made as they scroll into view and let go once far from it. A new list keeps
// the cards whose document and facts are unchanged.
class VXMSyncedDocumentStrip : public QWidget {
  Q_OBJECT
 public:
  VXMSyncedDocumentStrip(VXMCloudOpenHandler onOpen, QWidget* parent = nullptr);
  void setDocuments(std::vector<vsync::QuendrixDocument> documents);
  std::size_t documentCount() const { return documents_.size(); }
  // The cards that exist now, in the order of the documents.
  std::vector<VXMSyncedDocumentCard*> cards() const;
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  VXMCloudOpenHandler onOpen_;
  QScrollArea* scroll_ = nullptr;
  QWidget* lane_ = nullptr;
  std::vector<vsync::QuendrixDocument> documents_;
  std::map<vsync::UUID, VXMSyncedDocumentCard*> made_;
  int cardHeight_ = 0;
};

class VXMSyncedDevicesSection : public QWidget {
  Q_OBJECT
 public:
  explicit VXMSyncedDevicesSection(VXMCloudOpenHandler onOpen, QWidget* parent = nullptr);
  VXMCloudBanners* banners() const { return banners_; }
  // The group headers' titles in order ("This computer", other devices' names).
  std::vector<std::string> groupTitles() const;
  // The cards that exist now (those in view and near it), strip after strip.
  std::vector<VXMSyncedDocumentCard*> cards() const;
  std::vector<VXMSyncedDocumentStrip*> strips() const;
  // Redraws from the sync state at once; the sync's signals ask for it on the
  // next turn (many in one turn redraw once).
  void reload();
  // How many redraws ran (tests).
  int reloads() const { return reloads_; }

 private:
  struct Group {
    std::string id;
    QWidget* box = nullptr;
    QLabel* symbol = nullptr;
    QLabel* name = nullptr;
    QLabel* machine = nullptr;
    QLabel* count = nullptr;
    VXMSyncedDocumentStrip* strip = nullptr;
  };
  void scheduleReload();
  VXMCloudOpenHandler onOpen_;
  VXMCloudBanners* banners_ = nullptr;
  QVBoxLayout* groups_ = nullptr;
  std::vector<Group> shown_;
  std::vector<std::string> titles_;
  bool reloadScheduled_ = false;
  int reloads_ = 0;
};
