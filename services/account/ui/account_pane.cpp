/*
 * Draws the Account pane of the settings window and keeps it in step with the account and the
 * sign-in model. The pane holds two blocks, signed in and signed out, and refresh() shows one of
 * them whenever either model tells changed(). The signed-out block is built once in the
 * constructor; the signed-in block is rebuilt by rebuildSignedIn() only when a key made from its
 * contents differs from the last one. Clicks go out to the account or the sign-in model, and their
 * results come back through changed(), so the widgets hold no account state of their own. The text
 * helpers turn a profile into lines, and the device list paints its rows itself with real buttons
 * laid over them.
 */
#include "services/account/ui/account_pane.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

#include "app/icons/icon_lookup.h"
#include "app/settings/settings_window.h"
#include "services/account/account_model.h"
#include "services/account/account_session.h"
#include "services/account/newsletter_signup.h"
#include "services/account/ui/sign_in_controls.h"
#include "services/account/ui/web_sign_in_window.h"

namespace vxm::account {

namespace {

// Caps the labels, the header, the device list and the sign-in controls alike, so that they share
// one column. It is also the width for which the device list gives its size hint.
constexpr int kAccountPaneWidth = 344;
const QString kAccountPanePrefix = "Quirnel.settings.account";

// Goes through whole milliseconds since the epoch, so finer parts of the time are dropped. Callers
// convert to local time themselves before they take a calendar date.
QDateTime accountPaneDate(AccountTime t) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

QLabel* accountPaneLabel(const QString& text, QWidget* parent, double scale = 1.0, bool secondary = false,
                         bool bold = false) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setMaximumWidth(kAccountPaneWidth);
  QFont f = l->font();
  if (scale != 1.0) f.setPointSizeF(f.pointSizeF() * scale);
  if (bold) f.setWeight(QFont::DemiBold);
  l->setFont(f);
  // A palette role instead of a fixed colour, so the grey follows a change between light and dark
  // themes.
  if (secondary) l->setForegroundRole(QPalette::PlaceholderText);
  return l;
}

// Sets both text roles because a label draws with WindowText and a push button with ButtonText;
// the pane uses this for the problem label and for the delete link.
void accountPaneRed(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, Qt::red);
  p.setColor(QPalette::ButtonText, Qt::red);
  w->setPalette(p);
}

QPushButton* accountPaneLink(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet("QPushButton{border:none;padding:0;text-decoration:underline;}");
  return b;
}

QWidget* accountPaneLogo(QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* v = new QVBoxLayout(block);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  auto* mark = new QLabel(block);
  mark->setObjectName("Quirnel.settings.account.logo");
  mark->setPixmap(vxm::icons::icon("tq_logo_mark").pixmap(64, 64));
  mark->setFixedSize(64, 64);
  v->addWidget(mark, 0, Qt::AlignHCenter);
  auto* caption = accountPaneLabel("vxm account", block, 0.95, true);
  caption->setWordWrap(false);
  caption->setAlignment(Qt::AlignHCenter);
  v->addWidget(caption);
  return block;
}

// The separator depends on the text gathered so far, not on the position: {"", "a", "b"} with ", "
// gives "a, b", but an empty part after the first still gets its separator. The caller here adds
// no empty optional parts.
std::string accountPaneJoin(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

}  // namespace

// Without a start date the line is the method label alone. The month name is English whatever the
// system's language, to match the rest of the pane, while the day is the one in the local time
// zone.
std::string accountPaneSignedInLine(const VXMTelvarinAccount& account) {
  std::optional<AccountTime> since = account.memberSince();
  if (!since) return account.methodLabel();
  const QString date = QLocale(QLocale::English).toString(accountPaneDate(*since).toLocalTime().date(), "MMM d, yyyy");
  return account.methodLabel() + " · since " + date.toStdString();
}

// Empty when the profile has no account or no methods, and callers then leave the line out. A key
// that is not one of the three named ones is shown as it came.
std::string accountPaneMethodsLine(const Profile& profile) {
  if (!profile.account || profile.account->methods.empty()) return {};
  std::vector<std::string> names;
  for (const std::string& key : profile.account->methods)
    names.push_back(key == "apple" ? "Apple" : key == "google" ? "Google" : key == "microsoft" ? "Microsoft"
                                                                                               : key);
  std::string list;
  if (names.size() == 1) {
    list = names[0];
  } else if (names.size() == 2) {
    list = names[0] + " and " + names[1];
  } else {
    // Three or more names take a comma after each but the last: Apple, Google and Microsoft give
    // "Apple, Google, " from the loop and then "and Microsoft".
    for (std::size_t i = 0; i + 1 < names.size(); ++i) list += names[i] + ", ";
    list += "and " + names.back();
  }
  return "Sign-in methods: " + list;
}

// Gives the distance in the largest fitting unit, rounded down, for past and future times alike.
// 5400 seconds back is 5400 / 3600 = 1, so "1 hour ago"; the same distance ahead reads "in 1
// hour".
std::string accountPaneRelative(const QDateTime& when, const QDateTime& now) {
  const qint64 s = when.secsTo(now);
  const bool past = s >= 0;
  const qint64 a = past ? s : -s;
  auto unit = [&](qint64 n, const char* one) {
    std::string u = std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    return past ? u + " ago" : "in " + u;
  };
  if (a < 60) return "now";
  if (a < 3600) return unit(a / 60, "minute");
  if (a < 86400) return unit(a / 3600, "hour");
  // From a day on, local calendar dates count instead of blocks of 24 hours. From Monday 23:00 to
  // Wednesday 01:00 is only 26 hours, yet two dates apart, so it reads "2 days ago" and not
  // "yesterday".
  const qint64 days = when.toLocalTime().date().daysTo(now.toLocalTime().date());
  if (days == 1) return "yesterday";
  if (days == -1) return "tomorrow";
  // Weeks are 7 days, months 30 and years 365, each cut down to a whole number: 13 days is "1
  // week", 45 days "1 month", 364 days "12 months".
  const qint64 d = days < 0 ? -days : days;
  if (d < 7) return unit(d, "day");
  if (d < 31) return unit(d / 7, "week");
  if (d < 365) return unit(d / 30, "month");
  return unit(d / 365, "year");
}

// The index must be within profile.devices; it is not checked. Empty fields are left out, so the
// line has no doubled separators. The text depends on now, which lets the same device give a
// different line later.
std::string accountPaneDeviceDetail(const Profile& profile, std::size_t index, const QDateTime& now) {
  const Profile::Device& d = profile.devices[index];
  std::vector<std::string> parts;
  // The device carries only the app's slug; the readable name is looked up in the profile's app
  // list, and the slug itself stays when the list has no match.
  std::string app = d.app;
  for (const Profile::App& a : profile.apps)
    if (a.slug == d.app) {
      app = a.name;
      break;
    }
  if (!app.empty()) parts.push_back(app);
  if (!d.platform.empty()) parts.push_back(d.platform);
  if (!d.appVersion.empty()) parts.push_back(d.appBuild.empty() ? d.appVersion : d.appVersion + " (" + d.appBuild + ")");
  if (d.lastSeenAt) parts.push_back("last seen " + accountPaneRelative(accountPaneDate(*d.lastSeenAt), now));
  if (!d.osVersion.empty()) parts.push_back(d.osVersion);
  return accountPaneJoin(parts, " · ");
}

// Returns views of string literals, so the result outlives the argument. Platforms other than the
// two tested get the desktop symbol.
std::string_view accountPaneDeviceSymbol(std::string_view platform) {
  if (platform == "mac") return "laptopcomputer";
  if (platform == "ios") return "ipad.and.iphone";
  return "desktopcomputer";
}

VXMAccountDeviceList::VXMAccountDeviceList(std::function<void(const std::string&)> remove, QWidget* parent)
    : QWidget(parent), remove_(std::move(remove)) {
  setObjectName(kAccountPanePrefix + ".devices");
  setMaximumWidth(kAccountPaneWidth);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The details wrap, so the list's height depends on its width. Without this flag the layout
  // would not ask heightForWidth().
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

namespace {
constexpr int kAccountPaneRowText = 30;  // the icon's 20-wide frame and the spacing
// Measuring in rowTops() and drawing in paintEvent() both take this font; if they differed, the
// wrapped details would not fit the heights reserved for them.
QFont accountPaneCaptionFont(const QFont& base) {
  QFont f = base;
  f.setPointSizeF(f.pointSizeF() * 0.85);
  return f;
}
}  // namespace

// The one source of row geometry: the height, the button places and the painting all come from it.
// The text width worked out here has to stay the same as the one in paintEvent(), or lines would
// wrap differently from how they were measured.
std::vector<int> VXMAccountDeviceList::rowTops(int width, int* total) const {
  const QFontMetrics title(font());
  const QFontMetrics caption(accountPaneCaptionFont(font()));
  // All buttons carry the same text, so the first stands for the rest. The fixed sizes serve a
  // list without buttons, such as one with only the current device: at width 344 the text then
  // gets 344 - 30 - 70 - 10 = 234.
  const int buttonWidth = buttons_.empty() ? 70 : buttons_.front()->sizeHint().width();
  const int buttonHeight = buttons_.empty() ? 24 : buttons_.front()->sizeHint().height();
  const int textWidth = std::max(40, width - kAccountPaneRowText - buttonWidth - 10);
  std::vector<int> tops;
  int y = 0;
  for (const Row& r : rows_) {
    tops.push_back(y);
    const int detail = r.detail.empty() ? 0
                                        : caption.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap,
                                                               QString::fromStdString(r.detail))
                                              .height();
    // A row is as high as its text or its button, whichever is higher, plus a gap of 4. With a
    // title of 16, a detail of 26 and a button of 24 that is max(43, 24) + 4 = 47.
    y += std::max(title.height() + 1 + detail, buttonHeight) + 4;
  }
  if (total) *total = y;
  return tops;
}

int VXMAccountDeviceList::heightForWidth(int width) const {
  int total = 0;
  rowTops(width, &total);
  return total;
}

QSize VXMAccountDeviceList::sizeHint() const { return {kAccountPaneWidth, heightForWidth(kAccountPaneWidth)}; }

// Buttons form a pool that grows and never shrinks: surplus ones are hidden, not deleted. A
// removal can therefore lead to new rows while the clicked button is still handling its click.
void VXMAccountDeviceList::setRows(std::vector<Row> rows) {
  rows_ = std::move(rows);
  std::size_t needed = 0;
  for (const Row& r : rows_) needed += r.current ? 0 : 1;
  while (buttons_.size() < needed) {
    auto* b = new QPushButton("Remove", this);
    b->setObjectName(kAccountPanePrefix + ".device.remove");
    // The id is read from the button at the time of the click, not captured, because a reused
    // button may by then belong to another device.
    connect(b, &QPushButton::clicked, this, [this, b] { remove_(b->property("deviceId").toString().toStdString()); });
    buttons_.push_back(b);
  }
  std::size_t k = 0;
  // Buttons go to the removable rows in order, skipping the current device. For rows A, B
  // (current) and C, button 0 gets A's id and button 1 gets C's. placeButtons() counts the same
  // way and must keep doing so.
  for (const Row& r : rows_)
    if (!r.current) buttons_[k++]->setProperty("deviceId", QString::fromStdString(r.id));
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setVisible(i < needed);
  // Buttons just made start enabled, so the working state is applied to the whole pool again.
  setWorking(working_);
  // The new rows may need another height, which the layout learns here. The buttons are also
  // placed directly, since no resize event comes when the size stays the same.
  updateGeometry();
  placeButtons();
  update();
}

void VXMAccountDeviceList::setWorking(bool working) {
  working_ = working;
  for (QPushButton* b : buttons_) b->setEnabled(!working);
}

// Relies on setRows() having made at least one button per removable row; buttons_ is indexed
// without a check.
void VXMAccountDeviceList::placeButtons() {
  const std::vector<int> tops = rowTops(width(), nullptr);
  std::size_t k = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].current) continue;
    QPushButton* b = buttons_[k++];
    const QSize hint = b->sizeHint();
    b->setGeometry(width() - hint.width(), tops[i] + 2, hint.width(), hint.height());
  }
}

// A new width moves the right edge and can change how details wrap, and with that the top of every
// later row.
void VXMAccountDeviceList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButtons();
}

// Draws only icons and text; the Remove buttons are child widgets that paint themselves over the
// right side.
void VXMAccountDeviceList::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QFont caption = accountPaneCaptionFont(font());
  const QFontMetrics title(font());
  const QFontMetrics small(caption);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  const int buttonWidth = buttons_.empty() ? 70 : buttons_.front()->sizeHint().width();
  const int textWidth = std::max(40, width() - kAccountPaneRowText - buttonWidth - 10);
  const std::vector<int> tops = rowTops(width(), nullptr);
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Row& r = rows_[i];
    // The same offset of 2 as in placeButtons(), so that the title and its button start level.
    const int y = tops[i] + 2;
    // Skips rows outside the area to repaint. A row ends where the next begins; the last row has
    // no next top and is tested against the lower edge only.
    if (y > event->rect().bottom() || (i + 1 < tops.size() && tops[i + 1] < event->rect().top())) continue;
    p.drawImage(QRectF(2, y + (title.height() - 16) / 2.0, 16, 16),
                vxm::icons::image(r.symbol, QSize(16, 16), devicePixelRatioF(), secondary, dark));
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QString name = title.elidedText(QString::fromStdString(r.title), Qt::ElideRight, textWidth);
    p.drawText(QPoint(kAccountPaneRowText, y + title.ascent()), name);
    p.setFont(caption);
    p.setPen(secondary);
    // The current device has no Remove button, so this mark takes up the room after its name.
    if (r.current)
      p.drawText(QPoint(kAccountPaneRowText + title.horizontalAdvance(name) + 6, y + title.ascent()), "This computer");
    if (!r.detail.empty())
      p.drawText(QRect(kAccountPaneRowText, y + title.height() + 1, textWidth, 100000), Qt::TextWordWrap,
                 QString::fromStdString(r.detail));
    (void)small;
  }
}

VXMAccountSettingsPane::VXMAccountSettingsPane(VXMTelvarinAccount& account, VXMNewsletterSignup& signup,
                                               QWidget* parent)
    : QWidget(parent), account_(account), signup_(signup) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->setSpacing(0);

  signed_in_ = new QWidget(this);
  signed_in_layout_ = new QVBoxLayout(signed_in_);
  signed_in_layout_->setContentsMargins(0, 0, 0, 0);
  signed_in_layout_->setSpacing(4);
  // Made once and kept for the pane's whole life, unlike the other signed-in widgets. It enters
  // the layout only in rebuildSignedIn() and stays hidden until a profile with devices is there.
  devices_ = new VXMAccountDeviceList([this](const std::string& id) { account_.removeDevice(id); }, signed_in_);
  devices_->hide();
  outer->addWidget(signed_in_);

  signed_out_ = new QWidget(this);
  auto* so = new QVBoxLayout(signed_out_);
  so->setContentsMargins(0, 0, 0, 0);
  so->setSpacing(10);
  so->addWidget(accountPaneLogo(signed_out_), 0, Qt::AlignHCenter);
  ended_ = accountPaneLabel("Your session ended. Sign in again.", signed_out_, 1.0, false, true);
  ended_->setObjectName(kAccountPanePrefix + ".session_ended");
  ended_->setAlignment(Qt::AlignHCenter);
  so->addWidget(ended_);
  reconnect_ = accountPaneLabel("", signed_out_, 1.0, false, true);
  reconnect_->setObjectName(kAccountPanePrefix + ".reconnect");
  reconnect_->setAlignment(Qt::AlignHCenter);
  so->addWidget(reconnect_);
  auto* about = accountPaneLabel(
      "Your vxm account: updates now, and the sync of your files and settings as it arrives.",
      signed_out_, 1.0, true);
  about->setAlignment(Qt::AlignHCenter);
  so->addWidget(about);
  not_set_up_ = accountPaneLabel("Not available: no account service is set up.", signed_out_, 1.0, false, true);
  not_set_up_->setObjectName(kAccountPanePrefix + ".not_set_up");
  not_set_up_->setAlignment(Qt::AlignHCenter);
  so->addWidget(not_set_up_);
  controls_ = new VXMTelvarinSignInControls(signup_, QColor(Qt::red), "Sign in with email", kAccountPanePrefix, true,
                                            signed_out_);
  controls_->setMaximumWidth(kAccountPaneWidth);
  controls_->setContentsMargins(0, 6, 0, 0);
  so->addWidget(controls_);
  privacy_ = accountPaneLink("Privacy", signed_out_);
  privacy_->setObjectName(kAccountPanePrefix + ".privacy");
  // The address is asked for at the click, as the configuration can arrive after the pane is
  // built.
  connect(privacy_, &QPushButton::clicked, this, [this] {
    if (std::optional<std::string> url = signup_.privacyURL())
      QDesktopServices::openUrl(QUrl(QString::fromStdString(*url)));
  });
  so->addWidget(privacy_, 0, Qt::AlignLeft);
  outer->addWidget(signed_out_);
  outer->addStretch(1);

  connect(&account_, &VXMTelvarinAccount::changed, this, &VXMAccountSettingsPane::refresh);
  connect(&signup_, &VXMNewsletterSignup::changed, this, &VXMAccountSettingsPane::refresh);
  connect(&VXMSettingsNotifier::shared(), &VXMSettingsNotifier::willShow, this, &VXMAccountSettingsPane::appeared);
  refresh();
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored; they do not count as opening the pane and load nothing.
void VXMAccountSettingsPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) appeared();
}

// Reached both from the pane's own show event and from the settings window's willShow, so one
// opening may call it twice.
void VXMAccountSettingsPane::appeared() {
  signup_.requestConfig();
  account_.loadProfile();
}

void VXMAccountSettingsPane::refresh() {
  // Both conditions matter: rebuildSignedIn() dereferences current() without a check of its own.
  const bool signedIn = account_.isSignedIn() && account_.current();
  signed_in_->setVisible(signedIn);
  signed_out_->setVisible(!signedIn);
  if (signedIn) {
    // Has to come before the lines below, which use widgets that it creates. When nothing in its
    // key changed it returns early and those widgets are the ones from the last rebuild.
    rebuildSignedIn();
    manage_->setEnabled(!account_.isOpeningManagePage());
    sign_out_->setEnabled(!account_.isWorking());
    busy_->setVisible(account_.isOpeningManagePage() || account_.isWorking() || account_.isWaitingForKeyStore());
    // The box exists only while a profile is loaded; the other widgets are made by every rebuild.
    if (email_updates_) email_updates_->setEnabled(!account_.isWorking());
    action_row_->setEnabled(!account_.isWorking());
    devices_->setWorking(account_.isWorking());
    problem_->setVisible(account_.problem().has_value());
    problem_->setText(account_.problem() ? QString::fromStdString(*account_.problem()) : QString());
    return;
  }
  // With the key forgotten, the next sign-in rebuilds the block even when it is the same account
  // with the same contents.
  shown_key_.clear();
  const bool configured = accountServiceConfigured();
  ended_->setVisible(account_.sessionEnded());
  // An ended session takes precedence over the request to sign in again, so at most one of the two
  // notices shows.
  reconnect_->setVisible(!account_.sessionEnded() && account_.needsSignInAgain());
  reconnect_->setText(QString::fromStdString(account_.signInAgainLabel()));
  not_set_up_->setVisible(!configured);
  controls_->setEnabled(configured);
  const std::optional<std::string> privacy = signup_.privacyURL();
  privacy_->setVisible(privacy.has_value());
  privacy_->setToolTip(privacy ? QString::fromStdString(*privacy) : QString());
}

void VXMAccountSettingsPane::rebuildSignedIn() {
  const Account& record = *account_.current();
  const std::optional<Profile>& profile = account_.profile();
  const bool showManage =
      account_.hasManageLink() || signup_.accountURL() || (profile && profile->accountUrl.has_value());
  // The key stands for what the block shows. A value that is newly displayed here must also go
  // into the key, or the pane keeps the old one until something else changes. Busy states and the
  // problem text are left out because refresh() sets them on the existing widgets.
  std::string key = encodeAccount(record) + "|" + (showManage ? "m" : "") + (account_.isLoadingProfile() ? "l" : "") +
                    accountPaneSignedInLine(account_);
  if (profile) {
    key += "|p" + std::to_string(profile->emailGeneral) + accountPaneMethodsLine(*profile);
    const QDateTime now = QDateTime::currentDateTime();
    // The device details contain relative times, so a refresh after "5 minutes ago" has become "6
    // minutes ago" rebuilds the block. The \x1f keeps neighbouring fields apart: id "a" with name
    // "bc" differs from "ab" with "c".
    for (std::size_t i = 0; i < profile->devices.size(); ++i)
      key += "|" + profile->devices[i].id + "\x1f" + profile->devices[i].name + "\x1f" +
             std::to_string(profile->devices[i].current) + accountPaneDeviceDetail(*profile, i, now);
  }
  if (key == shown_key_) return;
  shown_key_ = key;

  // Holds back painting so that no half-built block appears. Every way out from here on must pass
  // the setUpdatesEnabled(true) at the end, or the pane stops repainting.
  setUpdatesEnabled(false);
  // takeAt() hands over the layout item but not its widget, so the item is deleted here and the
  // widget separately.
  while (QLayoutItem* item = signed_in_layout_->takeAt(0)) {
    // The widget may be the sender of the click being handled; the device
    // list stays (its rows are replaced).
    if (QWidget* w = item->widget(); w && w != devices_) {
      // Deletion waits for the event loop; without hiding, the old widget would stay visible under
      // the new ones until then.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The old box is about to be deleted and a new one is made only with a profile, so the pointer
  // is cleared for the test in refresh().
  email_updates_ = nullptr;
  QWidget* host = signed_in_;
  auto* header = new QWidget(host);
  header->setObjectName(kAccountPanePrefix + ".signed_in");
  header->setMaximumWidth(kAccountPaneWidth);
  auto* hv = new QVBoxLayout(header);
  hv->setContentsMargins(0, 0, 0, 0);
  hv->setSpacing(4);
  hv->addWidget(accountPaneLogo(header), 0, Qt::AlignHCenter);
  hv->addSpacing(4);
  auto* name = accountPaneLabel(QString::fromStdString(account_.displayLabel()), header, 1.5, false, true);
  name->setObjectName(kAccountPanePrefix + ".name");
  name->setAlignment(Qt::AlignHCenter);
  hv->addWidget(name);
  // Returns the label so that the caller can still give it an object name.
  auto centred = [&](QLabel* l) {
    l->setAlignment(Qt::AlignHCenter);
    hv->addWidget(l);
    return l;
  };
  if (record.displayName && record.email)
    centred(accountPaneLabel(QString::fromStdString(*record.email), header, 1.0, true));
  centred(accountPaneLabel(QString::fromStdString(accountPaneSignedInLine(account_)), header, 0.85, true))
      ->setObjectName(kAccountPanePrefix + ".since");
  if (profile)
    if (std::string methods = accountPaneMethodsLine(*profile); !methods.empty())
      centred(accountPaneLabel(QString::fromStdString(methods), header, 0.85, true));
  auto* buttons = new QWidget(header);
  auto* bh = new QHBoxLayout(buttons);
  bh->setContentsMargins(0, 8, 0, 0);
  bh->setSpacing(8);
  manage_ = new QPushButton("Manage account", buttons);
  manage_->setObjectName(kAccountPanePrefix + ".manage");
  manage_->setVisible(showManage);
  connect(manage_, &QPushButton::clicked, this, [this] { signup_.openAccountPage(); });
  sign_out_ = new QPushButton("Sign Out", buttons);
  sign_out_->setObjectName(kAccountPanePrefix + ".sign_out");
  connect(sign_out_, &QPushButton::clicked, this, [this] { account_.signOut(); });
  auto* busy = new QProgressBar(buttons);
  // An empty range makes the bar a moving busy sign without a percentage.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(16, 16);
  busy_ = busy;
  bh->addWidget(manage_);
  bh->addWidget(sign_out_);
  bh->addWidget(busy);
  hv->addWidget(buttons, 0, Qt::AlignHCenter);
  signed_in_layout_->addWidget(header);

  // Stands in for the missing profile in both sections. The loading state is part of the key, so
  // the text changes when a load ends without a result.
  auto loadingRow = [&](QWidget* parent) {
    return accountPaneLabel(account_.isLoadingProfile() ? "Loading…" : "Not available right now.", parent, 1.0, true);
  };
  auto heading = [&](const char* text) {
    auto* h = accountPaneLabel(text, host, 1.1, false, true);
    h->setContentsMargins(0, 12, 0, 0);
    signed_in_layout_->addWidget(h);
  };
  heading("Email");
  if (!profile) {
    signed_in_layout_->addWidget(loadingRow(host));
  } else {
    email_updates_ = new QCheckBox("Email me updates", host);
    email_updates_->setObjectName(kAccountPanePrefix + ".email_updates");
    email_updates_->setChecked(profile->emailGeneral);
    // Uses clicked and not toggled: setChecked() does not emit clicked, so showing the profile's
    // value sends no request. With updates on, a click gives on = false, the box goes back to
    // checked, and false is what is asked of the account.
    connect(email_updates_, &QCheckBox::clicked, this, [this](bool on) {
      // The box shows the profile's value until the service answers.
      if (account_.profile()) email_updates_->setChecked(account_.profile()->emailGeneral);
      account_.setEmailGeneral(on);
    });
    signed_in_layout_->addWidget(email_updates_);
    signed_in_layout_->addWidget(accountPaneLabel("New versions and news of vxm, by email.", host, 0.85, true));
  }
  heading("Devices");
  if (!profile) {
    signed_in_layout_->addWidget(loadingRow(host));
  } else {
    if (profile->devices.empty()) signed_in_layout_->addWidget(accountPaneLabel("No devices.", host, 1.0, true));
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<VXMAccountDeviceList::Row> rows;
    rows.reserve(profile->devices.size());
    for (std::size_t i = 0; i < profile->devices.size(); ++i) {
      const Profile::Device& d = profile->devices[i];
      rows.push_back({d.id, d.name.empty() ? d.platform : d.name, accountPaneDeviceDetail(*profile, i, now),
                      std::string(accountPaneDeviceSymbol(d.platform)), d.current});
    }
    devices_->setRows(std::move(rows));
  }
  // Without a profile the list keeps its earlier rows but is hidden; the next profile replaces
  // them.
  devices_->setVisible(profile && !profile->devices.empty());
  // The clearing loop took the list out of the layout without deleting it, so each rebuild puts it
  // back at this place.
  signed_in_layout_->addWidget(devices_);
  // Left empty here; refresh() fills it right after the rebuild and shows it only while there is a
  // problem.
  problem_ = accountPaneLabel("", host, 0.85);
  problem_->setObjectName(kAccountPanePrefix + ".problem");
  accountPaneRed(problem_);
  signed_in_layout_->addWidget(problem_);
  auto* note = accountPaneLabel("Sign Out forgets the account on this computer.", host, 0.85, true);
  note->setContentsMargins(0, 10, 0, 0);
  signed_in_layout_->addWidget(note);
  // One container for both links, so refresh() can disable them together while the account is
  // working.
  action_row_ = new QWidget(host);
  auto* ar = new QHBoxLayout(action_row_);
  ar->setContentsMargins(0, 0, 0, 0);
  ar->setSpacing(16);
  auto* all = accountPaneLink("Sign out of all devices", action_row_);
  all->setObjectName(kAccountPanePrefix + ".sign_out_all");
  auto* del = accountPaneLink("Delete account…", action_row_);
  del->setObjectName(kAccountPanePrefix + ".delete");
  accountPaneRed(del);
  // The alerts run from the main queue, never inside the button's own action.
  connect(all, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { confirm(false); }); });
  // The pane is the timer's context object, so a pending confirmation is dropped if the pane is
  // destroyed first.
  connect(del, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { confirm(true); }); });
  ar->addWidget(all);
  ar->addWidget(del);
  ar->addStretch(1);
  signed_in_layout_->addWidget(action_row_);
  setUpdatesEnabled(true);
}

// Asks before either of the two far-reaching actions and blocks in the box's own event loop until
// it is answered.
void VXMAccountSettingsPane::confirm(bool deleting) {
  QMessageBox box(QMessageBox::Warning, deleting ? "Delete your vxm account?" : "Sign out of all devices?",
                  deleting ? "This deletes your vxm account and its email preferences. Your PDFs on this "
                             "computer are not touched."
                           : "Every computer, phone and tablet signed in to this account is signed out, and the "
                             "account links sent by email stop working.",
                  QMessageBox::NoButton, this);
  box.setObjectName(deleting ? "Quirnel.settings.account.confirm_delete" : "Quirnel.settings.account.confirm_sign_out_all");
  QPushButton* first = box.addButton(deleting ? "Delete Account" : "Sign Out Everywhere", QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton("Cancel", QMessageBox::RejectRole);
  // Cancel is both the default and the escape button, so neither Return on opening nor Escape
  // starts the action; the destructive button has to be chosen on purpose.
  first->setAutoDefault(false);
  first->setDefault(false);
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  // Closing the box counts as Cancel; only the destructive button itself goes on.
  if (box.clickedButton() != first) return;
  if (deleting)
    VXMTelvarinAccount::shared().deleteAccount();
  else
    VXMTelvarinAccount::shared().signOutAll();
}

// Has to run before the pane is first asked for, since it also hands the models their means to
// open addresses and web sign-in pages. The pane itself is made only when the settings window
// calls the maker, and it is returned without a parent.
void vxmRegisterAccountViews() {
  auto open = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
  VXMTelvarinAccount::shared().setURLOpener(open);
  VXMNewsletterSignup::shared().setWebSessionFactory(makeWebSignInWindowFactory());
  vxmSetSettingsPaneMaker(VXMSettingsSection::account, [] {
    return new VXMAccountSettingsPane(VXMTelvarinAccount::shared(), VXMNewsletterSignup::shared());
  });
}

}  // namespace vxm::account
