/*
 * Builds the settings pane through which the user chooses a cloud account and follows document
 * sync. The fields are filled once from the saved account, while the lines below them are read
 * again from the shared sync object each time it signals a change. Connecting starts on the main
 * thread, moves to a worker for the key store and the server, and comes back through the main
 * queue, where the widgets are touched and the account is written. Replaceable function objects
 * stand between the pane and the stores, the server check and the restart of sync. After a restart
 * the pane must attach itself to the new shared object, so the restart comes before the last
 * refresh.
 */
#include "sync/handoff_app/sync_settings_section.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <future>
#include <memory>
#include <utility>

#include "app/settings/settings_pane_util.h"
#include "app/settings/settings_window.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "sync/app/cloud_account.h"
#include "sync/app/quendrix_sync.h"
#include "sync/handoff_app/handoff_center.h"

namespace {

constexpr const char* kSyncSectionSendAllHelp =
    "Turning this off takes nothing out of the Cloud: use File ▸ Remove from Cloud for that.";
constexpr const char* kSyncSectionSendAllCaption =
    "Every PDF in the Quirnel folder is sent, not only the ones you move to the Cloud.";
constexpr const char* kSyncSectionFootnote =
    "Documents you move to the Cloud (File ▸ Move to Cloud…) are kept in sync with vxm on your other computers "
    "signed in to the same cloud account, using your cloud space. PDFs larger than 20 MB are downloaded when you "
    "open them.";

// The width limit is what makes word wrapping take effect: a long text then breaks into lines of
// at most 344 pixels instead of stretching the window.
QLabel* syncSectionCaption(const char* text, QWidget* parent) {
  QLabel* label = vxmSettingsCaption(text, parent);
  label->setWordWrap(true);
  label->setMaximumWidth(344);
  return label;
}

}  // namespace

// Hands out a reference to a static function object, so assigning to the result replaces the
// provider for each later call. The static is set up at the first call, so no order of start-up
// between files matters.
std::function<platform::UserDefaults&()>& VXMQuendrixSyncSettingsSection::defaultsProvider() {
  static std::function<platform::UserDefaults&()> provide = []() -> platform::UserDefaults& {
    return platform::UserDefaults::standard();
  };
  return provide;
}

std::function<platform::KeyStore&()>& VXMQuendrixSyncSettingsSection::keyStoreProvider() {
  static std::function<platform::KeyStore&()> provide = []() -> platform::KeyStore& {
    // The key store is opened by the first call that needs it, not when the section is built, and
    // then kept for the life of the process. That first call may come from Connect's worker; the
    // language lets just one thread initialise a local static while others wait.
    static std::unique_ptr<platform::KeyStore> keys = platform::open_key_store();
    return *keys;
  };
  return provide;
}

std::function<void()>& VXMQuendrixSyncSettingsSection::restartSync() {
  static std::function<void()> restart = [] {
    // An account change starts over: a fresh synchroniser over the new
    // account (the engine resets what belonged to another one), and Handoff's
    // connection made again.
    VXMQuendrixSync::resetShared(VXMQuendrixSync::Environment::standard());
    // Started only after the reset: the other way round, the synchroniser just started would be
    // the one replaced.
    VXMQuendrixSync::shared().startIfNeeded();
    VXMHandoffCenter::shared().resetCloud();
  };
  return restart;
}

std::function<VXMQuendrixSyncSettingsSection::PasswordCheck(const cloud::ClientSettings&, const std::string&)>&
VXMQuendrixSyncSettingsSection::passwordChecker() {
  // Turns the client's asynchronous answer into a plain return value by blocking the calling
  // thread, so it belongs on a worker. An available account is accepted, a recognised refusal is
  // refused, and everything else counts as not asked.
  static std::function<PasswordCheck(const cloud::ClientSettings&, const std::string&)> check =
      [](const cloud::ClientSettings& settings, const std::string& password) {
        cloud::CloudClient client(settings, password);
        std::promise<std::pair<cloud::AccountStatus, std::optional<cloud::CloudError>>> answer;
        client.accountStatus([&answer](cloud::AccountStatus s, std::optional<cloud::CloudError> e) {
          answer.set_value({s, std::move(e)});
        });
        // Waiting here also keeps the promise alive: the callback holds it by reference, and it
        // lives on this stack frame.
        const auto [status, error] = answer.get_future().get();
        if (status == cloud::AccountStatus::available) return PasswordCheck::accepted;
        // Both the code and the text must match. A permission failure with other wording, or no
        // error at all, falls through to notAsked, and connectToCloud then goes on and keeps the
        // password.
        if (error && error->code == cloud::ErrorCode::permissionFailure &&
            error->userInfo.find("password authentication failed") != std::string::npos)
          return PasswordCheck::refused;
        return PasswordCheck::notAsked;
      };
  return check;
}

// Builds the rows from top to bottom and ends with update(), which fills the lines left empty here
// and connects the signals. The widgets must all exist by then, as update() uses them without
// checking.
VXMQuendrixSyncSettingsSection::VXMQuendrixSyncSettingsSection(QWidget* parent) : QWidget(parent) {
  setObjectName("VXMSyncSettingsSection");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 0);
  auto* header = new QLabel(tr("Sync"), this);
  QFont bold = header->font();
  bold.setBold(true);
  header->setFont(bold);
  column->addWidget(header);

  // The cloud this application syncs with.
  auto* form = new QFormLayout;
  // Without a saved account the host and account stay empty, while port and database start as 5432
  // and postgres, the same values connectToCloud uses when those fields are left blank.
  const std::optional<VXMCloudAccount> current = VXMCloudAccount::load(defaultsProvider()());
  host_ = new QLineEdit(current ? QString::fromStdString(current->host) : QString(), this);
  host_->setPlaceholderText(tr("socket folder or host"));
  port_ = new QLineEdit(QString::fromStdString(current ? current->port : std::string("5432")), this);
  database_ = new QLineEdit(QString::fromStdString(current ? current->database : std::string("postgres")), this);
  account_ = new QLineEdit(current ? QString::fromStdString(current->account) : QString(), this);
  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  // Only the placeholder tells that a password is kept. The key store is not read here, so opening
  // the settings never waits for it.
  password_->setPlaceholderText(current && current->configured() ? tr("kept in the key store") : QString());
  form->addRow(tr("Cloud"), host_);
  form->addRow(tr("Port"), port_);
  form->addRow(tr("Database"), database_);
  form->addRow(tr("Account"), account_);
  form->addRow(tr("Password"), password_);
  column->addLayout(form);
  connect_ = new QPushButton(tr("Connect"), this);
  message_ = new QLabel(this);
  message_->setWordWrap(true);
  auto* connectRow = new QHBoxLayout;
  connectRow->addWidget(connect_);
  connectRow->addWidget(message_, 1);
  column->addLayout(connectRow);
  connect(connect_, &QPushButton::clicked, this, [this] { connectToCloud(); });

  sendAll_ = new QCheckBox(tr("Send All Documents"), this);
  sendAll_->setToolTip(tr(kSyncSectionSendAllHelp));
  column->addWidget(sendAll_);
  sendAllCaption_ = syncSectionCaption(kSyncSectionSendAllCaption, this);
  column->addWidget(sendAllCaption_);
  // Listens to clicked, which Qt emits for the user's action but not for setChecked. So update()
  // can set the box from the sync state without sending that value back as a new choice.
  connect(sendAll_, &QCheckBox::clicked, this, [this](bool on) {
    VXMQuendrixSync& sync = VXMQuendrixSync::shared();
    if (!sync.sync()) {
      sendAll_->setChecked(sync.syncAll());  // nothing to tell: the toggle keeps its value
      return;
    }
    // The setting goes in first, so the refresh that follows already sees the new value.
    sync.sync()->setSyncAll(on);
    sync.refresh();
  });

  auto* folderRow = new QHBoxLayout;
  auto* folderText = new QVBoxLayout;
  folderText->addWidget(new QLabel(tr("Folder"), this));
  folder_ = vxmSettingsCaption("", this);
  folderText->addWidget(folder_);
  folderRow->addLayout(folderText, 1);
  auto* reveal = new QPushButton(tr("Show in File Manager"), this);
  connect(reveal, &QPushButton::clicked, this, [] { VXMQuendrixSync::shared().revealSyncedFolder(); });
  folderRow->addWidget(reveal);
  column->addLayout(folderRow);

  auto* statusRow = new QHBoxLayout;
  auto* statusText = new QVBoxLayout;
  statusText->addWidget(new QLabel(tr("Status"), this));
  status_ = vxmSettingsCaption("", this);
  statusText->addWidget(status_);
  statusRow->addLayout(statusText, 1);
  documents_ = new QPushButton(tr("Cloud Documents…"), this);
  connect(documents_, &QPushButton::clicked, this, [] {
    if (QDialog* w = VXMSettingsWindowController::shared().window()) w->close();
    // The window is opened on the next turn of the event loop, once the click that closes the
    // settings has been fully handled. The timer has no receiver object, so it still fires if this
    // section is destroyed with its window.
    QTimer::singleShot(0, [] {
      if (VXMQuendrixSync::cloudDocumentsWindowShower()) VXMQuendrixSync::cloudDocumentsWindowShower()();
    });
  });
  statusRow->addWidget(documents_);
  column->addLayout(statusRow);

  retry_ = new QPushButton(tr("Try Sending Again"), this);
  retry_->setToolTip(tr("Your cloud space was full. Send everything that is waiting once more."));
  connect(retry_, &QPushButton::clicked, this, [] {
    if (auto sync = VXMQuendrixSync::shared().sync()) sync->retrySending();
  });
  column->addWidget(retry_, 0, Qt::AlignLeft);
  column->addWidget(syncSectionCaption(kSyncSectionFootnote, this));
  update();
}

// Follows the shared sync object and does nothing when already attached to it. The remembered
// pointer becomes null when that object is destroyed, so a successor at the same address still
// counts as new and gets its connections. Those of the old object ended with it.
void VXMQuendrixSyncSettingsSection::observe() {
  VXMQuendrixSync* sync = &VXMQuendrixSync::shared();
  if (observed_ == sync) return;
  observed_ = sync;
  auto again = [this] { update(); };
  // (The documents too: the status line says how many wait to upload.)
  for (auto signal : {&VXMQuendrixSync::isReadyChanged, &VXMQuendrixSync::activityChanged,
                      &VXMQuendrixSync::quotaExceededChanged, &VXMQuendrixSync::syncAllChanged,
                      &VXMQuendrixSync::generalErrorChanged, &VXMQuendrixSync::documentsChanged})
    connect(sync, signal, this, again);
}

// Takes no arguments and hides QWidget::update(), so a call on this class reads the sync state
// instead of asking for a repaint. It attaches first, so the values shown come from the object
// whose signals are followed.
void VXMQuendrixSyncSettingsSection::update() {
  observe();
  VXMQuendrixSync& sync = VXMQuendrixSync::shared();
  sendAll_->setVisible(sync.isReady());
  sendAllCaption_->setVisible(sync.isReady());
  sendAll_->setChecked(sync.syncAll());
  folder_->setText(QString::fromStdString(sync.syncFolderDisplayPath()));
  status_->setText(QString::fromStdString(sync.statusText()));
  retry_->setVisible(sync.quotaExceeded());
}

// Checks the fields and starts the worker; the result arrives later as a message. After
// connecting_ is set, every way out must go through done or the last answer, or the button would
// stay disabled.
bool VXMQuendrixSyncSettingsSection::connectToCloud() {
  if (connecting_) return false;  // one Connect at a time (its button is disabled meanwhile)
  VXMCloudAccount account;
  account.host = host_->text().trimmed().toStdString();
  // A field of blanks counts as empty: " " gives port 5432, while " 6000 " gives 6000.
  account.port = port_->text().trimmed().isEmpty() ? "5432" : port_->text().trimmed().toStdString();
  account.database = database_->text().trimmed().isEmpty() ? "postgres" : database_->text().trimmed().toStdString();
  account.account = account_->text().trimmed().toStdString();
  // Unlike the other fields, the password is not trimmed, since blanks at its ends may belong to
  // it.
  const std::string typedPassword = password_->text().toStdString();
  // No password typed: the one kept for the account (only the place changed),
  // read on the worker like every key-store call of Connect.
  const bool typed = !typedPassword.empty();
  // Tested before connecting_ is set, so returning here leaves the button usable.
  if (!account.configured()) {
    message_->setText(tr("Fill in the cloud, the account and its password."));
    return false;
  }
  connecting_ = true;
  message_->setText(typed ? tr("Connecting…") : tr("Reading the password from the key store…"));
  connect_->setEnabled(false);
  cloud::ClientSettings settings;
  settings.host = account.host;
  settings.port = account.port;
  settings.database = account.database;
  settings.account = account.account;
  // The check blocks its worker until the client answers, so the time allowed for connecting is
  // limited.
  settings.connectTimeoutSeconds = 10;
  // The pointer is copied into the worker but tested only on the main queue, the thread on which
  // the widget is destroyed, so the section cannot vanish between the test and the call.
  QPointer<VXMQuendrixSyncSettingsSection> self(this);
  // Both function objects are copied now, on the main thread. One replaced while this attempt runs
  // takes effect from the next attempt.
  auto check = passwordChecker();
  auto keys = keyStoreProvider();
  // Every answer comes back on the main queue, to a section that may be gone by then.
  auto answer = [self](std::function<void(VXMQuendrixSyncSettingsSection&)> apply) {
    platform::MainQueue::shared().post([self, apply = std::move(apply)] {
      if (self) apply(*self);
    });
  };
  auto done = [answer](QString message) {
    answer([message](VXMQuendrixSyncSettingsSection& section) {
      section.connecting_ = false;
      section.connect_->setEnabled(true);
      section.message_->setText(message);
    });
  };
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
      .async([check, keys, settings, account, password = typedPassword, typed, answer, done]() mutable {
        if (!typed) {
          // The lookup uses the account name alone, so a changed host, port or database still
          // finds the kept password, while a changed account name looks for another.
          const platform::KeyStoreResult kept = keys().get(VXMCloudAccount::keyStoreService, account.account);
          // An empty secret counts as none kept. Only a key-store error is reported in the store's
          // own words; otherwise the user gets the same request as for unfilled fields.
          if (!kept.ok() || kept.secret.empty()) {
            done(kept.status != platform::KeyStoreStatus::error
                     ? tr("Fill in the cloud, the account and its password.")
                     : tr("The password kept for «%1» could not be read: %2")
                           .arg(QString::fromStdString(account.account), QString::fromStdString(kept.error)));
            return;
          }
          password = kept.secret;
          answer([](VXMQuendrixSyncSettingsSection& section) { section.message_->setText(tr("Connecting…")); });
        }
        // With no checker set the answer is notAsked, and the attempt goes on as it does when no
        // server answers.
        const PasswordCheck verdict = check ? check(settings, password) : PasswordCheck::notAsked;
        if (verdict == PasswordCheck::refused) {
          // Not kept: the key store holds what it held before.
          done(tr("The cloud server refused the password of «%1»; it was not kept.")
                   .arg(QString::fromStdString(account.account)));
          return;
        }
        std::string refusal;
        // A password that came from the key store is not written back: the test of typed stops the
        // expression before storePassword is called.
        const bool kept = !typed || account.storePassword(keys(), password, &refusal);
        answer([account, kept, refusal](VXMQuendrixSyncSettingsSection& section) {
          section.connecting_ = false;
          section.connect_->setEnabled(true);
          // The account goes into the defaults (main thread only) even when its
          // password could not be kept, as store() does.
          const bool wrote = defaultsProvider()().set_string(VXMCloudAccount::defaultsKey, account.json());
          // Sync is not restarted on this path, and the typed password stays in its field, so
          // Connect can be pressed again without typing it anew.
          if (!kept) {
            section.message_->setText(
                refusal.empty() ? tr("The account could not be kept: the key store refused the password.")
                                : tr("The account could not be kept: %1").arg(QString::fromStdString(refusal)));
            return;
          }
          if (!wrote) {
            section.message_->setText(tr("The account could not be kept: the settings file could not be written."));
            return;
          }
          section.password_->clear();
          section.password_->setPlaceholderText(tr("kept in the key store"));
          // Must precede update(): the restart replaces the shared sync object, and update() then
          // attaches to the new one.
          if (restartSync()) restartSync()();
          section.message_->clear();
          section.update();
        });
      });
  return true;
}
