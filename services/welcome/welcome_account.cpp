/*
 * Builds the two account widgets of the welcome window, a sign-in card and a strip for the
 * signed-in account, from a few small label and button helpers. Neither keeps account state:
 * clicks go to the shared models, the models emit changed, and refresh() reads everything again.
 * Each constructor connects that signal and then calls refresh() once, because several labels
 * start empty. Both paint the same rounded frame behind their children.
 */
#include "services/welcome/welcome_account.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/icons/icon_lookup.h"
#include "services/account/account_model.h"
#include "services/account/newsletter_signup.h"
#include "services/account/ui/sign_in_controls.h"

namespace vxm::welcome {

namespace {

// Secondary text takes its colour through a palette role rather than a fixed colour, so it follows
// a change of theme.
QLabel* welcomeAccountLabel(const QString& text, qreal points, bool semibold, bool secondary, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSizeF(points);
  if (semibold) f.setWeight(QFont::DemiBold);
  label->setFont(f);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QPushButton* welcomeLinkButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  // Takes no keyboard focus, so clicking the link leaves the focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet("QPushButton { border: none; color: palette(link); padding: 0; }"
                        "QPushButton:disabled { color: palette(placeholder-text); }");
  return button;
}

QProgressBar* welcomeBusy(QWidget* parent) {
  auto* busy = new QProgressBar(parent);
  // An empty range of 0 to 0 makes Qt show a moving bar without a percentage.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(40, 6);
  // Hidden explicitly, so showing the parent does not reveal it; a refresh() has to turn it on.
  busy->hide();
  return busy;
}

QLabel* welcomeSymbol(const char* name, int points, QColor colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  QPalette p = label->palette();
  p.setColor(QPalette::ButtonText, colour);
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  // The pixmap is asked for 4 larger than the given size: 11 gives 15 by 15, and 20 gives 24 by
  // 24.
  label->setPixmap(vxm::icons::icon(name).pixmap(points + 4, points + 4));
  return label;
}

}  // namespace

// Creates its own painter on the card, so it may be called only from that card's paintEvent().
void paintWelcomeCardFrame(QWidget* card) {
  QPainter painter(card);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-unit inset centres the 1-wide outline inside the widget. At a width of 100 the path
  // runs from 0.5 to 99.5 and the stroke covers 0 to 100; without it, half of the line would be
  // clipped.
  path.addRoundedRect(QRectF(card->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  painter.fillPath(path, card->palette().color(QPalette::Base));
  painter.setPen(QPen(card->palette().color(QPalette::Mid), 1));
  painter.drawPath(path);
}

QString accountStripSecondLine(const account::VXMTelvarinAccount& account) {
  const auto& record = account.current();
  // The address is used only when a name is present as well. A record with an address but no name,
  // or no record at all, falls through to the sign-in method line.
  if (record && record->displayName && record->email) return QString::fromStdString(*record->email);
  return "vxm account · " + QString::fromStdString(account.methodLabel());
}

// ---- the card ----------------------------------------------------------------------------------

VXMNewsletterCard::VXMNewsletterCard(account::VXMNewsletterSignup& model, account::VXMTelvarinAccount& account,
                                     QColor accent, QWidget* parent)
    : QWidget(parent), model_(model), account_(account) {
  setObjectName("Quirnel.welcome.account_card");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(7, 7, 7, 7);
  column->setSpacing(6);

  auto* title = new QHBoxLayout;
  title->setSpacing(6);
  title->addWidget(welcomeSymbol("envelope", 11, accent, this));
  title->addWidget(welcomeAccountLabel("vxm account", 12, true, false, this));
  title->addStretch();
  auto* close = new QPushButton(this);
  close->setObjectName("Quirnel.welcome.account_card.close");
  close->setIcon(vxm::icons::icon("xmark"));
  close->setIconSize({9, 9});
  close->setFixedSize(16, 16);
  close->setFlat(true);
  close->setFocusPolicy(Qt::NoFocus);
  close->setToolTip("Close — Help ▸ vxm Account… brings it back");
  close->setAccessibleName("Close");
  // The card doesn't hide itself; it only tells the model, and taking the card off the window is
  // left to whoever reacts to that.
  connect(close, &QPushButton::clicked, this, [this] { model_.dismissCard(); });
  title->addWidget(close);
  column->addLayout(title);

  auto* invitation = welcomeAccountLabel(
      "Sign in to your vxm account with your email, Apple, Google or Microsoft.", 10, false, true, this);
  invitation->setWordWrap(true);
  column->addWidget(invitation);
  reconnect_ = welcomeAccountLabel({}, 10, false, true, this);
  reconnect_->setObjectName("Quirnel.welcome.account_card.reconnect");
  reconnect_->setWordWrap(true);
  column->addWidget(reconnect_);

  column->addWidget(new account::VXMTelvarinSignInControls(model, accent, "Sign in with email",
                                                           "Quirnel.welcome.account_card", false, this));

  auto* footer = new QHBoxLayout;
  footer->setSpacing(10);
  privacy_ = welcomeLinkButton("Privacy", this);
  privacy_->setObjectName("Quirnel.welcome.account_card.privacy");
  connect(privacy_, &QPushButton::clicked, this, [this] {
    // The address is read at the click, not kept from the last refresh(), and nothing opens when
    // the model has none.
    if (auto url = model_.privacyURL()) QDesktopServices::openUrl(QUrl(QString::fromStdString(*url)));
  });
  manage_ = welcomeLinkButton("Manage account", this);
  manage_->setObjectName("Quirnel.welcome.account_card.manage");
  connect(manage_, &QPushButton::clicked, this, [this] { model_.openAccountPage(); });
  busy_ = welcomeBusy(this);
  footer->addWidget(privacy_);
  footer->addWidget(manage_);
  footer->addWidget(busy_);
  footer->addStretch();
  column->addLayout(footer);

  // Both models feed the same refresh(), as the card mixes their values: the manage link alone
  // depends on the two. With the card as context, Qt drops the connections when it is destroyed.
  connect(&model_, &account::VXMNewsletterSignup::changed, this, [this] { refresh(); });
  connect(&account_, &account::VXMTelvarinAccount::changed, this, [this] { refresh(); });
  refresh();
}

void VXMNewsletterCard::refresh() {
  const bool reconnect = account_.needsSignInAgain();
  // The text is set only while the line is shown; a hidden line may keep an old text, which is
  // replaced before it appears again.
  reconnect_->setVisible(reconnect);
  if (reconnect) reconnect_->setText(QString::fromStdString(account_.signInAgainLabel()));
  const std::optional<std::string> privacy = model_.privacyURL();
  privacy_->setVisible(privacy.has_value());
  if (privacy) privacy_->setToolTip(QString::fromStdString(*privacy));
  // Either source is enough: a manage link from the account or an account address from the model.
  manage_->setVisible(account_.hasManageLink() || model_.accountURL().has_value());
  // Disabled while the page is being opened, so a second click can't start another opening.
  manage_->setEnabled(!account_.isOpeningManagePage());
  busy_->setVisible(manage_->isVisible() && account_.isOpeningManagePage());
}

// Runs at each show, not just the first, so the model may be told several times for one card.
void VXMNewsletterCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.noteCardShown();
}

void VXMNewsletterCard::paintEvent(QPaintEvent*) { paintWelcomeCardFrame(this); }

// ---- the strip ---------------------------------------------------------------------------------

VXMWelcomeAccountStrip::VXMWelcomeAccountStrip(account::VXMTelvarinAccount& account, QColor accent, QWidget* parent)
    : QWidget(parent), account_(account) {
  setObjectName("Quirnel.welcome.account");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(7, 7, 7, 7);
  row->setSpacing(8);
  row->addWidget(welcomeSymbol("person.crop.circle.fill", 20, accent, this));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(1);
  name_ = welcomeAccountLabel({}, 12, true, false, this);
  name_->setObjectName("Quirnel.welcome.account.name");
  second_ = welcomeAccountLabel({}, 10, false, true, this);
  second_->setObjectName("Quirnel.welcome.account.second");
  lines->addWidget(name_);
  lines->addWidget(second_);
  row->addLayout(lines, 1);
  busy_ = welcomeBusy(this);
  row->addWidget(busy_);
  manage_ = new QPushButton("Manage account", this);
  manage_->setObjectName("Quirnel.welcome.account.manage");
  manage_->setFocusPolicy(Qt::NoFocus);
  // The strip is given only the account, so it reaches the shared sign-up model directly; the card
  // uses the model passed to it.
  connect(manage_, &QPushButton::clicked, this, [] { account::VXMNewsletterSignup::shared().openAccountPage(); });
  row->addWidget(manage_);
  connect(&account_, &account::VXMTelvarinAccount::changed, this, [this] { refresh(); });
  refresh();
}

// The tooltip carries the sign-in method, which the second line leaves out when it shows an
// address.
void VXMWelcomeAccountStrip::refresh() {
  setToolTip(QString::fromStdString(account_.methodLabel()));
  // One line each, cut in the middle.
  const int width = 260;
  // Each line is measured with its own label's font, since the two differ in size: the same 260
  // pixels hold more text at 10 points than at 12. Cutting in the middle keeps the start and the
  // end, so an address still shows its domain's ending.
  name_->setText(name_->fontMetrics().elidedText(QString::fromStdString(account_.displayLabel()), Qt::ElideMiddle, width));
  second_->setText(second_->fontMetrics().elidedText(accountStripSecondLine(account_), Qt::ElideMiddle, width));
  // One flag drives both: while the page opens, the button is disabled and the bar shows.
  manage_->setEnabled(!account_.isOpeningManagePage());
  busy_->setVisible(account_.isOpeningManagePage());
}

void VXMWelcomeAccountStrip::paintEvent(QPaintEvent*) { paintWelcomeCardFrame(this); }

}  // namespace vxm::welcome
