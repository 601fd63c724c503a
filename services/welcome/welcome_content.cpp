#include "services/welcome/welcome_content.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "app/icons/icon_lookup.h"
#include "app/shell/splash_recent_tiles.h"
#include "models/vector/skia_model.h"
#include "platform/core/global_queue.h"
#include "platform/tolvendi/app_info.h"
#include "services/account/account_model.h"
#include "services/account/newsletter_signup.h"
#include "services/welcome/welcome_account.h"

namespace vxm::welcome {

namespace {

QLabel* contentLabel(const QString& text, qreal points, QFont::Weight weight, QWidget* parent,
                     QPalette::ColorRole role = QPalette::WindowText) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSizeF(points);
  f.setWeight(weight);
  label->setFont(f);
  label->setForegroundRole(role);
  return label;
}

// A card's symbol as its icon draws it (14 x 14 points, in white).
QImage contentCardSymbol(const std::string& symbol, qreal ratio) {
  return vxm::icons::image(symbol, QSize(14, 14), ratio, Qt::white, false);
}

// The icon of a tool or sample card: the symbol in white on a 24 x 24 accent square of radius 6.
QPixmap contentCardIcon(const std::string& symbol, qreal ratio) {
  QPixmap pixmap(QSize(24, 24) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, 24, 24), 6, 6);
  painter.fillPath(path, welcomeAccent());
  painter.drawImage(QRectF(5, 5, 14, 14), contentCardSymbol(symbol, ratio));
  return pixmap;
}

// A card of the grids: icon, title and subtitle on a rounded frame; the whole card is the button.
class SplashCard : public QPushButton {
 public:
  SplashCard(const std::string& symbol, const std::string& title, const std::string& subtitle, QWidget* parent)
      : QPushButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromStdString(title));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 7, 7, 7);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(contentCardIcon(symbol, devicePixelRatioF()));
    icon->setFixedSize(24, 24);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* t = contentLabel(QString::fromStdString(title), 12, QFont::DemiBold, this);
    t->setWordWrap(true);
    auto* s = contentLabel(QString::fromStdString(subtitle), 10, QFont::Normal, this, QPalette::PlaceholderText);
    s->setWordWrap(true);
    s->setObjectName("subtitle");
    texts->addWidget(t);
    texts->addWidget(s);
    texts->addStretch();
    row->addLayout(texts, 1);
    for (QLabel* l : {icon, t, s}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return layout()->heightForWidth(w); }

 protected:
  void paintEvent(QPaintEvent*) override { paintWelcomeCardFrame(this); }
};

// A grid of two flexible columns with 8 points between cards.
QGridLayout* contentGrid() {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  return grid;
}

QFrame* contentDivider(QFrame::Shape shape, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Out of the view at once, deleted once its own signal (a click on it) has returned.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    if (QLayout* l = item->layout()) clearLayout(l);
    delete item;
  }
}

}  // namespace

SyncedDocumentsSource& syncedDocumentsSource() {
  static SyncedDocumentsSource source;
  return source;
}

QColor welcomeAccent() { return QColor(255, 59, 48); }

VXMSplashContentView::VXMSplashContentView(SplashActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName("VXMSplashContentView");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  QPalette tinted = palette();
  tinted.setColor(QPalette::Highlight, welcomeAccent());
  setPalette(tinted);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  // The Open button's icon asks the desktop theme first, whose index takes
  // milliseconds to read: asked before the header, it is read while a launch
  // waits for the artwork that a worker is still decoding (the answer is
  // cached by name, the same when the button takes it).
  vxm::icons::icon("folder");
  stack->addWidget(buildHeader());
  stack->addWidget(contentDivider(QFrame::HLine, this));
  auto* body = new QWidget(this);
  body->setFixedHeight(520);
  auto* columns = new QHBoxLayout(body);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  columns->addWidget(buildLeftColumn());
  columns->addWidget(contentDivider(QFrame::VLine, body));
  columns->addWidget(buildRightColumn(), 1);
  stack->addWidget(body);
  stack->addStretch();
  connect(&account::VXMNewsletterSignup::shared(), &account::VXMNewsletterSignup::changed, this,
          [this] { refreshAccount(); });
  connect(&account::VXMTelvarinAccount::shared(), &account::VXMTelvarinAccount::changed, this,
          [this] { refreshAccount(); });
  refresh();
}

namespace {

// The artwork's read, once for its file: a future its first asker fills, on a worker or on its own thread.
struct ArtworkRead {
  std::mutex lock;
  std::string path;
  std::optional<std::shared_future<QImage>> image;
};

ArtworkRead& artworkRead() {
  static ArtworkRead* r = new ArtworkRead;  // read by workers: lives to the end of the process
  return *r;
}

QImage readArtwork(const std::string& path) {
  // What QPixmap(path) decodes before it turns the image into its pixmap,
  // at the ratio that fits it to the header's width. The ratio is set here,
  // while the image has no other owner: set on the shared copy (or on the
  // pixmap made from it, which shares its pixels) it would copy every pixel.
  QImage image = QImageReader(QString::fromStdString(path)).read();
  if (!image.isNull()) image.setDevicePixelRatio(qreal(image.width()) / 720);
  return image;
}

std::string artworkPath() {
  return (std::filesystem::path(vxm_resource_folder()) / "SplashArtwork.png").string();
}

}  // namespace

QImage splashArtwork() {
  ArtworkRead& r = artworkRead();
  const std::string path = artworkPath();
  std::shared_future<QImage> image;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.image || r.path != path) {
      std::promise<QImage> read;
      read.set_value(readArtwork(path));
      r.path = path;
      r.image = read.get_future().share();
    }
    image = *r.image;
  }
  return image.get();
}

void prefetchSplashArtwork() {
  ArtworkRead& r = artworkRead();
  const std::string path = artworkPath();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.image && r.path == path) return;
  auto read = std::make_shared<std::promise<QImage>>();
  r.path = path;
  r.image = read->get_future().share();
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([read, path] {
    try {
      read->set_value(readArtwork(path));
    } catch (...) {
      read->set_value(QImage());
    }
  });
}

std::shared_future<void> prefetchCardSymbols(qreal ratio) {
  // The names only: the sections' availability is the controller's answer
  // when the window is built, not now.
  std::vector<std::string> symbols;
  for (const VXMDocManager::SampleDoc& sample : VXMDocManager::sampleCatalogue()) symbols.push_back(sample.icon);
  for (const SplashSection& section : splashSections(nullptr))
    for (const SplashTool& tool : section.tools) symbols.push_back(tool.icon);
  // Not the user-initiated queue, whose threads the launch's font loads and
  // the artwork hold at this point.
  auto drawn = std::make_shared<std::promise<void>>();
  std::shared_future<void> done = drawn->get_future().share();
  platform::GlobalQueue::shared(platform::QualityOfService::standard).async([symbols = std::move(symbols), ratio, drawn] {
    try {
      for (const std::string& symbol : symbols) contentCardSymbol(symbol, ratio);
    } catch (...) {
      // What was not drawn ahead the build draws.
    }
    drawn->set_value();
  });
  return done;
}

QWidget* VXMSplashContentView::buildHeader() {
  auto* header = new QWidget(this);
  header->setObjectName("VXMSplashContentView.header");
  header->setFixedSize(720, 130);
  // The artwork when the resources hold it; the window background otherwise.
  if (QPixmap image = QPixmap::fromImage(splashArtwork()); !image.isNull()) {
    // Scaled to the header's width (taller pictures are cut at the bottom), on the colour of
    // the picture's left edge half-way down.
    auto* picture = new QLabel(header);
    picture->setObjectName("VXMSplashContentView.artwork");
    const QImage pixels = image.toImage();
    QPalette p = picture->palette();
    p.setColor(QPalette::Window, pixels.pixelColor(0, pixels.height() / 2));
    picture->setPalette(p);
    picture->setAutoFillBackground(true);
    picture->setPixmap(image);  // at the artwork's ratio (splashArtwork)
    picture->setGeometry(0, 0, 720, 130);
    picture->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  }
  auto* close = new QPushButton(header);
  close->setObjectName("VXMSplashContentView.close");
  close->setGeometry(10, 10, 26, 26);
  close->setFocusPolicy(Qt::NoFocus);
  close->setToolTip("Close");
  close->setAccessibleName("Close");
  close->setIcon(vxm::icons::icon("xmark"));
  close->setIconSize({12, 12});
  close->setStyleSheet("QPushButton { background: white; border-radius: 13px; border: 1px solid rgba(0,0,0,40); }"
                       "QPushButton:hover { border: 1px solid rgba(0,0,0,90); }");
  connect(close, &QPushButton::clicked, this, [this] {
    if (actions_.onClose) actions_.onClose();
  });
  return header;
}

QWidget* VXMSplashContentView::buildLeftColumn() {
  auto* left = new QWidget(this);
  left->setFixedWidth(244);
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(4);
  const tolvendi::TLBundle& bundle = tolvendi::TLBundle::main();

  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(6);
  auto* name = contentLabel("vxm", 17, QFont::DemiBold, left);
  name->setObjectName("VXMSplashContentView.name");
  auto* version = contentLabel(QString::fromStdString(headerVersion(bundle)), 15, QFont::Medium, left);
  version->setObjectName("VXMSplashContentView.shortVersion");
  QPalette red = version->palette();
  red.setColor(QPalette::WindowText, welcomeAccent());
  version->setPalette(red);
  nameRow->addWidget(name, 0, Qt::AlignBaseline);
  nameRow->addWidget(version, 0, Qt::AlignBaseline);
  nameRow->addStretch();
  column->addLayout(nameRow);
  auto* versionLineLabel =
      contentLabel(QString::fromStdString(versionLine(bundle)), 11, QFont::Normal, left, QPalette::PlaceholderText);
  versionLineLabel->setObjectName("VXMSplashContentView.version");
  column->addWidget(versionLineLabel);
  auto* caption = contentLabel(QString::fromStdString(captionLine(architectureLabel())), 10, QFont::Normal, left,
                               QPalette::PlaceholderText);
  caption->setObjectName("VXMSplashContentView.caption");
  caption->setWordWrap(true);
  column->addWidget(caption);

  column->addSpacing(5);
  auto* open = new QPushButton(vxm::icons::icon("folder"), "Open…", left);
  open->setObjectName("VXMSplashContentView.open");
  open->setFocusPolicy(Qt::NoFocus);
  connect(open, &QPushButton::clicked, this, [this] {
    if (actions_.onOpen) actions_.onOpen();
  });
  column->addWidget(open, 0, Qt::AlignLeft);

  column->addWidget(new VXMSplashRecentTiles(
                        [this](const vsync::VXMRecentFiles::Item& item) {
                          if (actions_.onOpenRecent) actions_.onOpenRecent(item);
                        },
                        left),
                    1);
  return left;
}

QWidget* VXMSplashContentView::buildRightColumn() {
  right_ = new QScrollArea(this);
  right_->setObjectName("VXMSplashContentView.right");
  right_->setFrameShape(QFrame::NoFrame);
  right_->setWidgetResizable(true);
  right_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(right_);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(8);

  syncedBox_ = new QWidget(inner);
  syncedBox_->setObjectName("VXMSplashContentView.synced");
  auto* synced = new QVBoxLayout(syncedBox_);
  synced->setContentsMargins(0, 0, 0, 8);
  synced->setSpacing(2);
  synced->addWidget(contentLabel("Synced Documents", 13, QFont::DemiBold, syncedBox_));
  synced->addWidget(contentLabel("Your PDFs on every computer signed in to the same cloud account", 11,
                                 QFont::DemiBold, syncedBox_, QPalette::PlaceholderText));
  synced->addSpacing(8);
  syncedBox_->setVisible(false);
  column->addWidget(syncedBox_);

  column->addSpacing(10);
  column->addWidget(contentLabel("PDF tools to get started", 13, QFont::DemiBold, inner));
  column->addSpacing(2);
  column->addWidget(contentLabel("Samples", 11, QFont::DemiBold, inner, QPalette::PlaceholderText));
  QGridLayout* samples = contentGrid();
  int i = 0;
  for (const VXMDocManager::SampleDoc& sample : VXMDocManager::sampleCatalogue()) {
    auto* card = new SplashCard(sample.icon, sample.title, sample.subtitle, inner);
    card->setObjectName(QString::fromStdString("sample:" + sample.title));
    card->setToolTip(QString::fromStdString("Open " + sample.title +
                                            " — a copy is made in your Documents folder the first time."));
    connect(card, &QPushButton::clicked, this, [this, sample] {
      if (actions_.onSample) actions_.onSample(sample);
    });
    samples->addWidget(card, i / 2, i % 2);
    ++i;
  }
  column->addLayout(samples);

  for (const SplashSection& section : splashSections()) {
    column->addSpacing(2);
    column->addWidget(contentLabel(QString::fromStdString(section.name), 11, QFont::DemiBold, inner,
                                   QPalette::PlaceholderText));
    QGridLayout* grid = contentGrid();
    int j = 0;
    for (const SplashTool& tool : section.tools) {
      auto* card = new SplashCard(tool.icon, tool.title, tool.subtitle, inner);
      card->setObjectName(QString::fromStdString("tool:" + tool.title));
      card->setToolTip(QString::fromStdString(tool.available ? tool.subtitle : tool.reason));
      if (!tool.available) {
        card->setEnabled(false);
        auto* dim = new QGraphicsOpacityEffect(card);
        dim->setOpacity(0.45);
        card->setGraphicsEffect(dim);
      }
      connect(card, &QPushButton::clicked, this, [this, tool] {
        if (!tool.available) return;
        if (tool.merges) {
          if (actions_.onMerge) actions_.onMerge();
        } else if (actions_.onTool) {
          actions_.onTool(tool.selector);
        }
      });
      grid->addWidget(card, j / 2, j % 2);
      ++j;
    }
    column->addLayout(grid);
  }

  column->addSpacing(10);
  accountAnchor_ = new QWidget(inner);
  accountAnchor_->setObjectName("Quirnel.welcome.account_card.anchor");
  auto* anchor = new QVBoxLayout(accountAnchor_);
  anchor->setContentsMargins(0, 0, 0, 0);
  column->addWidget(accountAnchor_);
  column->addStretch();
  right_->setWidget(inner);
  return right_;
}

void VXMSplashContentView::refresh() {
  refreshSynced();
  refreshAccount();
}

void VXMSplashContentView::followSync() {
  const SyncedDocumentsSource& source = syncedDocumentsSource();
  QObject* sync = source.current ? source.current() : nullptr;
  if (followed_ == sync) return;
  for (const QMetaObject::Connection& c : syncConnections_) disconnect(c);
  syncConnections_.clear();
  followed_ = sync;
  if (sync) {
    if (source.onDocumentsChanged)
      syncConnections_.push_back(source.onDocumentsChanged(sync, this, [this] { refreshSynced(); }));
    // Replaced (a restart of the sync): its successor is the shared one only
    // once the old one has gone, so it is taken up on the next turn.
    syncConnections_.push_back(connect(sync, &QObject::destroyed, this, [this] { refreshSynced(); },
                                       Qt::QueuedConnection));
  }
  // The section listens to the sync it was made with: a new sync, a new section.
  if (devices_) {
    devices_->hide();
    devices_->setParent(nullptr);
    devices_->deleteLater();
    devices_ = nullptr;
  }
}

void VXMSplashContentView::refreshSynced() {
  followSync();
  const SyncedDocumentsSource& source = syncedDocumentsSource();
  const bool any = source.any && source.any();
  syncedBox_->setVisible(any);
  if (!any || devices_ || !source.makeDevicesSection) return;
  devices_ = source.makeDevicesSection(
      [this](const SyncedDocument& document) {
        if (actions_.onOpenCloud) actions_.onOpenCloud(document);
      },
      syncedBox_);
  syncedBox_->layout()->addWidget(devices_);
}

void VXMSplashContentView::refreshAccount() {
  account::VXMTelvarinAccount& account = account::VXMTelvarinAccount::shared();
  account::VXMNewsletterSignup& model = account::VXMNewsletterSignup::shared();
  // Neither while the key store is read: whether a session is held is not known yet.
  const std::string want = account.isReadingKeyStore() ? ""
                           : account.isSignedIn()      ? "strip"
                           : model.visibleThisShowing() ? "card"
                                                        : "";
  if (want == accountShown_) return;
  accountShown_ = want;
  clearLayout(accountAnchor_->layout());
  if (want == "strip")
    accountAnchor_->layout()->addWidget(new VXMWelcomeAccountStrip(account, welcomeAccent(), accountAnchor_));
  else if (want == "card")
    accountAnchor_->layout()->addWidget(new VXMNewsletterCard(model, account, welcomeAccent(), accountAnchor_));
}

void VXMSplashContentView::revealAccountCardIfAsked() {
  if (!account::VXMNewsletterSignup::shared().revealed()) return;
  QPointer<VXMSplashContentView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->right_->widget()->layout()->activate();
    // The anchor's bottom at the bottom of the column's view.
    const int bottom = self->accountAnchor_->geometry().bottom() + 14;
    QScrollBar* bar = self->right_->verticalScrollBar();
    bar->setValue(std::min(bar->maximum(), std::max(0, bottom - self->right_->viewport()->height())));
  });
}

void VXMSplashContentView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  revealAccountCardIfAsked();
}

}  // namespace vxm::welcome
