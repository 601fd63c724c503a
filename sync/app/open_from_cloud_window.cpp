/*
 * Lists the synced documents under the device that last changed them and passes the user's actions
 * on to the shared VXMQuendrixSync. The window keeps no copy of the sync state: each signal runs
 * reload, which builds the rows anew from that object and ends in updateButtons. Rows carry the
 * document's id as hidden text, and a click on an action looks the document up again by it. show
 * makes the signal connections, so the window follows the sync from its first showing on.
 */
#include "sync/app/open_from_cloud_window.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/icons/icon_lookup.h"
#include "sync/app/quendrix_sync.h"

namespace {

// Transfers come before the resting states, and a known upload fraction before the plain wait.
// Percentages are cut, not rounded: 0.456 gives 45%. The default covers the local and the
// downloading kind when no transfer is reported.
QString openFromCloudState(const VXMQuendrixSync& sync, const vsync::QuendrixDocument& d) {
  using K = vsync::QuendrixDocumentBytesState::Kind;
  if (sync.isDownloading(d)) {
    const std::optional<double> f = sync.downloadFraction(d);
    return f ? QStringLiteral("Downloading %1%").arg(int(*f * 100)) : QStringLiteral("Downloading…");
  }
  if (const std::optional<double> up = sync.uploadFraction(d)) return QStringLiteral("Uploading %1%").arg(int(*up * 100));
  if (d.hasPendingUpload) return QStringLiteral("Waiting to upload");
  switch (d.bytesState.kind) {
    case K::cloudOnly:
      return QStringLiteral("In the cloud");
    case K::remoteChangeWaiting:
      return QStringLiteral("Newer version waiting");
    default:
      return QStringLiteral("On this computer");
  }
}

// Holds the id on column 0 of document rows. Device headings have no value here, which is how
// selectedID tells them apart.
constexpr int kOpenFromCloudIDRole = Qt::UserRole + 1;

}  // namespace

// Made on the first call and not deleted, so no destructor of a widget runs after the application
// object has gone.
VXMOpenFromCloudWindow& VXMOpenFromCloudWindow::shared() {
  static auto* window = new VXMOpenFromCloudWindow;
  return *window;
}

VXMOpenFromCloudWindow::VXMOpenFromCloudWindow() : QWidget(nullptr, Qt::Window) {
  setWindowTitle(QStringLiteral("Open from Cloud"));
  setObjectName(QStringLiteral("vxm_open_from_cloud"));
  resize(560, 420);
  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel(this);
  error_ = new QLabel(this);
  error_->setWordWrap(true);
  held_ = new QLabel(this);
  held_->setWordWrap(true);
  list_ = new QTreeWidget(this);
  list_->setColumnCount(4);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("State"), QStringLiteral("Modified"),
                          QStringLiteral("Error")});
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  layout->addWidget(status_);
  layout->addWidget(error_);
  layout->addWidget(list_, 1);
  auto* heldRow = new QHBoxLayout;
  heldRow->addWidget(held_, 1);
  keep_ = new QPushButton(QStringLiteral("Keep"), this);
  apply_ = new QPushButton(QStringLiteral("Apply"), this);
  heldRow->addWidget(keep_);
  heldRow->addWidget(apply_);
  layout->addLayout(heldRow);
  auto* buttons = new QHBoxLayout;
  folder_ = new QPushButton(QStringLiteral("Show Folder"), this);
  folder_->setIcon(vxm::icons::icon("folder"));
  remove_ = new QPushButton(QStringLiteral("Remove"), this);
  retry_ = new QPushButton(QStringLiteral("Retry"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  open_ = new QPushButton(QStringLiteral("Open"), this);
  open_->setDefault(true);
  buttons->addWidget(folder_);
  buttons->addStretch(1);
  buttons->addWidget(remove_);
  buttons->addWidget(retry_);
  buttons->addWidget(cancel_);
  buttons->addWidget(open_);
  layout->addLayout(buttons);

  // Turns an action on a document into a click handler. The document is looked up at the time of
  // the click, since the one behind the row may be gone from the list by then; without a selection
  // or a match nothing happens.
  auto withDocument = [this](auto fn) {
    return [this, fn] {
      const std::optional<vsync::UUID> id = selectedID();
      if (!id) return;
      VXMQuendrixSync& sync = VXMQuendrixSync::shared();
      for (const vsync::QuendrixDocument& d : sync.documents())
        if (d.id == *id) return fn(sync, d);
    };
  };
  connect(open_, &QPushButton::clicked, this, withDocument([](VXMQuendrixSync& s, const vsync::QuendrixDocument& d) {
            s.openCloudDocument(d.id, true, {});
          }));
  connect(retry_, &QPushButton::clicked, this,
          withDocument([](VXMQuendrixSync& s, const vsync::QuendrixDocument& d) { s.retry(d); }));
  connect(cancel_, &QPushButton::clicked, this,
          withDocument([](VXMQuendrixSync& s, const vsync::QuendrixDocument& d) { s.cancelDownload(d.id); }));
  connect(remove_, &QPushButton::clicked, this,
          withDocument([this](VXMQuendrixSync& s, const vsync::QuendrixDocument& d) {
            // Copied because d is only a reference into the list, while the confirmation may be
            // answered after the list has changed.
            const vsync::UUID id = d.id;
            VXMQuendrixSync::confirmRemoval(d.name, this, [id] { VXMQuendrixSync::shared().removeFromCloud(id); });
          }));
  // Goes through the button, because click() does nothing while the button is disabled, as it is
  // without a selected document.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { open_->click(); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { updateButtons(); });
  connect(folder_, &QPushButton::clicked, this, [] { VXMQuendrixSync::shared().revealSyncedFolder(); });
  connect(keep_, &QPushButton::clicked, this, [] {
    if (auto& s = VXMQuendrixSync::shared().sync()) s->keepHeldRemoteDeletions();
  });
  connect(apply_, &QPushButton::clicked, this, [] {
    if (auto& s = VXMQuendrixSync::shared().sync()) s->applyHeldRemoteDeletions();
  });
}

QPushButton* VXMOpenFromCloudWindow::button(const QString& title) const {
  for (QPushButton* b : {open_, retry_, cancel_, folder_, remove_, keep_, apply_})
    if (b->text() == title) return b;
  return nullptr;
}

std::optional<vsync::UUID> VXMOpenFromCloudWindow::selectedID() const {
  const QList<QTreeWidgetItem*> items = list_->selectedItems();
  if (items.isEmpty()) return std::nullopt;
  const QString text = items.front()->data(0, kOpenFromCloudIDRole).toString();
  if (text.isEmpty()) return std::nullopt;
  return vsync::UUID::parse(text.toStdString());
}

// Hides QWidget::show, which is not virtual: a call through a QWidget pointer would show the
// window without connecting or filling it.
void VXMOpenFromCloudWindow::show() {
  static bool connected = false;
  static VXMQuendrixSync* connectedTo = nullptr;
  VXMQuendrixSync& sync = VXMQuendrixSync::shared();
  // The connections are not repeated for the same object, or each further showing would make every
  // signal run reload once more.
  if (!connected || connectedTo != &sync) {
    connected = true;
    connectedTo = &sync;
    for (auto signal : {&VXMQuendrixSync::documentsChanged, &VXMQuendrixSync::activityChanged,
                        &VXMQuendrixSync::errorsChanged, &VXMQuendrixSync::generalErrorChanged,
                        &VXMQuendrixSync::openingChanged, &VXMQuendrixSync::downloadFractionsChanged,
                        &VXMQuendrixSync::uploadFractionsChanged, &VXMQuendrixSync::heldDeletionsChanged,
                        &VXMQuendrixSync::quotaExceededChanged, &VXMQuendrixSync::isReadyChanged})
      connect(&sync, signal, this, [this] { reload(); });
  }
  reload();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QWidget::show();
  raise();
  activateWindow();
}

void VXMOpenFromCloudWindow::reload() {
  VXMQuendrixSync& sync = VXMQuendrixSync::shared();
  status_->setText(QString::fromStdString(sync.statusText()));
  // Before sync is ready, statusText already gives the general error, so it is left out here to
  // keep it from standing twice.
  error_->setText(QString::fromStdString(sync.isReady() ? sync.generalError().value_or("") : ""));
  error_->setVisible(!error_->text().isEmpty());
  // clear() deletes the rows and the selection with them, so the id is kept and its new row
  // selected again.
  const std::optional<vsync::UUID> keep = selectedID();
  list_->clear();
  for (const VXMSyncDeviceGroup& g : sync.deviceGroups()) {
    auto* head = new QTreeWidgetItem(list_, {QString::fromStdString(g.name)});
    head->setIcon(0, vxm::icons::icon(g.symbol));
    // Enabled but not selectable, so the actions cannot fall on a device heading.
    head->setFlags(Qt::ItemIsEnabled);
    for (const vsync::QuendrixDocument& d : g.documents) {
      const auto err = sync.errors().find(d.id);
      const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(d.modifiedAt.since1970 * 1000.0));
      auto* row = new QTreeWidgetItem(head, {QString::fromStdString(d.name), openFromCloudState(sync, d),
                                             QLocale().toString(when.toLocalTime(), QLocale::ShortFormat),
                                             err == sync.errors().end() ? QString()
                                                                        : QString::fromStdString(err->second)});
      row->setData(0, kOpenFromCloudIDRole, QString::fromStdString(d.id.uuidString()));
      if (keep && *keep == d.id) row->setSelected(true);
    }
    head->setExpanded(true);
  }
  const std::size_t held = sync.heldDeletions().size();
  held_->setText(held ? QStringLiteral("%1 document(s) were deleted on another computer. Apply the deletions here, or keep the documents?")
                            .arg(held)
                      : QString());
  for (QWidget* w : {static_cast<QWidget*>(held_), static_cast<QWidget*>(keep_), static_cast<QWidget*>(apply_)})
    w->setVisible(held > 0);
  // Needed even when the selection stays the same, since an error or a download may have come or
  // gone and decides about Retry and Cancel.
  updateButtons();
}

void VXMOpenFromCloudWindow::updateButtons() {
  VXMQuendrixSync& sync = VXMQuendrixSync::shared();
  const std::optional<vsync::UUID> id = selectedID();
  const vsync::QuendrixDocument* doc = nullptr;
  // doc points into the sync's own list and is used up before this method ends; it must not be
  // kept, because a refresh replaces that list.
  for (const vsync::QuendrixDocument& d : sync.documents())
    if (id && d.id == *id) doc = &d;
  open_->setEnabled(doc != nullptr);
  remove_->setEnabled(doc != nullptr);
  retry_->setEnabled(doc && sync.errors().count(doc->id));
  cancel_->setEnabled(doc && sync.isDownloading(*doc));
  folder_->setEnabled(sync.syncFolderURL().has_value());
}
