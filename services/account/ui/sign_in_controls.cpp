/*
 * Builds the account sign-in form and paints its provider buttons, including hand-drawn Google and
 * Microsoft marks. The constructor creates the e-mail row, the code row, the provider column and
 * two text labels once, and user actions go straight to the model. The model's changed signal,
 * edits in either field and palette changes all lead to refresh(), which derives what is visible,
 * enabled and focused from the model and the fields. refresh() also calls buildProviders(), which
 * replaces the provider buttons when their availability or the dark setting differs from the last
 * build.
 */
#include "services/account/ui/sign_in_controls.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/icons/icon_lookup.h"
#include "services/account/newsletter_signup.h"

namespace vxm::account {

namespace {

// A range of 0 to 0 puts the bar in Qt's indeterminate mode, since a request reports no progress.
// It starts hidden, and refresh() shows it while the model is sending.
QProgressBar* signInControlsBusy(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(16, 16);
  bar->hide();
  return bar;
}

// Judges the theme by the window colour in effect: lightness runs from 0 to 255, so a background
// below the midpoint counts as dark.
bool signInControlsDark(const QWidget* w) { return w->palette().color(QPalette::Window).lightness() < 128; }

QString signInControlsProviderTitle(VXMProviderButton::Kind kind) {
  switch (kind) {
    case VXMProviderButton::Kind::webApple:
    case VXMProviderButton::Kind::nativeApple: return "Sign in with Apple";
    case VXMProviderButton::Kind::google: return "Sign in with Google";
    case VXMProviderButton::Kind::microsoft: return "Sign in with Microsoft";
  }
  return {};
}

}  // namespace

void paintGoogleMark(QPainter& p, const QSizeF& offered) {
  const double s = std::min(offered.width(), offered.height());
  const double t = 0.22 * s;
  // The pen is centred on the ring, so half its width lies outside the radius. With s = 12, t is
  // 2.64 and r is 4.68; the outer edge is then 4.68 + 1.32 = 6 from the centre and just touches
  // the square.
  const double r = (s - t) / 2;
  const QPointF c(s / 2, s / 2);
  const QRectF ring(c.x() - r, c.y() - r, 2 * r, 2 * r);
  // Degrees clockwise from three o'clock. The four arcs join up from 0 to 315, and the missing 315
  // to 360 is the opening at the upper right, above the bar.
  struct Arc {
    double from, to;
    QColor colour;
  };
  const Arc arcs[] = {{200, 315, QColor::fromRgbF(0.92f, 0.26f, 0.21f)},
                      {135, 200, QColor::fromRgbF(0.98f, 0.74f, 0.02f)},
                      {45, 135, QColor::fromRgbF(0.20f, 0.66f, 0.33f)},
                      {0, 45, QColor::fromRgbF(0.26f, 0.52f, 0.96f)}};
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const Arc& a : arcs) {
    QPen pen(a.colour, t, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Angles run clockwise on the screen (y downwards); Qt's run the other way.
    QPainterPath path;
    // Without the move, arcTo() would first draw a line from the path's origin to the arc. The red
    // arc, for example, starts at -200 and sweeps -115 in Qt's counter-clockwise angles.
    path.arcMoveTo(ring, -a.from);
    path.arcTo(ring, -a.from, -(a.to - a.from));
    p.drawPath(path);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(0.26f, 0.52f, 0.96f));
  // The bar runs from the centre to the right edge, because r + t/2 equals s/2, and is as thick as
  // the ring. For s = 12 it covers x from 6 to 12 and y from 4.68 to 7.32.
  p.drawRect(QRectF(s / 2, s / 2 - t / 2, r + t / 2, t));
  p.restore();
}

void paintMicrosoftMark(QPainter& p, const QSizeF& offered) {
  const double w = offered.width();
  // The gap never falls below one unit, so the tiles stay apart at small sizes. At the button's
  // width of 11, 0.08 * 11 = 0.88 is raised to 1, which leaves tiles of 5 starting at 0 and 6.
  // Height is not consulted.
  const double g = std::max(0.08 * w, 1.0);
  const double e = (w - g) / 2;
  p.save();
  p.setPen(Qt::NoPen);
  p.fillRect(QRectF(0, 0, e, e), QColor::fromRgbF(0.95f, 0.31f, 0.13f));
  p.fillRect(QRectF(e + g, 0, e, e), QColor::fromRgbF(0.50f, 0.73f, 0.00f));
  p.fillRect(QRectF(0, e + g, e, e), QColor::fromRgbF(0.00f, 0.64f, 0.94f));
  p.fillRect(QRectF(e + g, e + g, e, e), QColor::fromRgbF(1.00f, 0.73f, 0.00f));
  p.restore();
}

// The dark flag is fixed for the button's lifetime, so a theme change needs a new button. The
// tooltip repeats the title, which keeps it readable when paintEvent() elides it.
VXMProviderButton::VXMProviderButton(Kind kind, bool dark, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), dark_(dark) {
  setFixedHeight(24);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setText(signInControlsProviderTitle(kind));
  setToolTip(text());
  setAccessibleName(text());
}

void VXMProviderButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Insetting by half a pixel centres the one-pixel outline on whole pixels and keeps it inside
  // the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QFont font = this->font();
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  p.setFont(font);
  const bool apple = kind_ == Kind::webApple || kind_ == Kind::nativeApple;
  QColor fg, bg;
  if (apple) {
    fg = dark_ ? Qt::black : Qt::white;
    bg = dark_ ? Qt::white : Qt::black;
    p.setPen(Qt::NoPen);
  } else {
    fg = palette().color(QPalette::Text);
    bg = palette().color(QPalette::Base);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
  }
  p.setBrush(bg);
  p.drawRoundedRect(box, 6, 6);
  const int markSide = apple ? 12 : kind_ == Kind::google ? 12 : 11;
  const int spacing = apple ? 4 : 6;
  const QFontMetricsF fm(font, this);
  // Rounding up and adding one keeps fractional text widths from causing an elision. The cap
  // leaves a margin of 4 on each side: a Google button 240 wide allows 240 - 8 - 12 - 6 = 214 for
  // the text.
  const double textWidth = std::min(std::ceil(fm.horizontalAdvance(text())) + 1, double(width() - 8 - markSide - spacing));
  const double total = markSide + spacing + textWidth;
  const double x0 = (width() - total) / 2;
  const QRectF mark(x0, (height() - markSide) / 2.0, markSide, markSide);
  if (apple) {
    p.drawImage(mark, vxm::icons::image("apple.logo", mark.size().toSize(), devicePixelRatioF(), fg, !dark_));
  } else {
    // The mark painters draw from the origin, so the painter is moved to the mark's corner and
    // then restored; the text below is placed in widget coordinates.
    p.save();
    p.translate(mark.topLeft());
    if (kind_ == Kind::google)
      paintGoogleMark(p, mark.size());
    else
      paintMicrosoftMark(p, mark.size());
    p.restore();
  }
  p.setPen(fg);
  p.drawText(QRectF(x0 + markSide + spacing, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
             fm.elidedText(text(), Qt::ElideRight, textWidth));
  // The Apple colours do not depend on the enabled state, so a translucent grey layer over the
  // finished button marks it as disabled.
  if (!isEnabled()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 128, 60));
    p.drawRoundedRect(box, 6, 6);
  }
}

VXMTelvarinSignInControls::VXMTelvarinSignInControls(VXMNewsletterSignup& model, QColor accent, QString submitTitle,
                                                     QString axPrefix, bool centerProviders, QWidget* parent)
    : QWidget(parent), model_(model), accent_(accent), prefix_(axPrefix), center_(centerProviders) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);

  const QString prominent = QString("QPushButton{background:%1;color:white;border-radius:5px;padding:3px 10px;}"
                                    "QPushButton:disabled{background:%2;}")
                                .arg(accent.name(), accent.lighter(160).name());
  email_row_ = new QWidget(this);
  auto* er = new QHBoxLayout(email_row_);
  er->setContentsMargins(0, 0, 0, 0);
  er->setSpacing(6);
  email_ = new QLineEdit(email_row_);
  email_->setObjectName(prefix_ + ".email");
  email_->setPlaceholderText("Email");
  email_->setAccessibleName("Email");
  email_busy_ = signInControlsBusy(email_row_);
  submit_ = new QPushButton(submitTitle, email_row_);
  submit_->setObjectName(prefix_ + ".sign_up");
  submit_->setStyleSheet(prominent);
  submit_->setFocusPolicy(Qt::TabFocus);
  er->addWidget(email_, 1);
  er->addWidget(email_busy_);
  er->addWidget(submit_);
  stack->addWidget(email_row_);

  code_row_ = new QWidget(this);
  auto* cr = new QHBoxLayout(code_row_);
  cr->setContentsMargins(0, 0, 0, 0);
  cr->setSpacing(6);
  code_ = new QLineEdit(code_row_);
  code_->setObjectName(prefix_ + ".code");
  code_->setPlaceholderText("6-digit code");
  code_->setAccessibleName("6-digit code");
  code_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  code_->setMaximumWidth(140);
  code_busy_ = signInControlsBusy(code_row_);
  verify_ = new QPushButton("Verify", code_row_);
  verify_->setObjectName(prefix_ + ".verify");
  verify_->setStyleSheet(prominent);
  verify_->setFocusPolicy(Qt::TabFocus);
  another_ = new QPushButton("Use another email", code_row_);
  another_->setObjectName(prefix_ + ".another_email");
  another_->setFlat(true);
  another_->setCursor(Qt::PointingHandCursor);
  another_->setStyleSheet("QPushButton{border:none;color:palette(link);}");
  another_->setFocusPolicy(Qt::TabFocus);
  cr->addWidget(code_);
  cr->addWidget(code_busy_);
  cr->addWidget(verify_);
  cr->addWidget(another_);
  cr->addStretch(1);
  stack->addWidget(code_row_);

  providers_ = new QWidget(this);
  auto* pr = new QHBoxLayout(providers_);
  pr->setContentsMargins(0, 0, 0, 0);
  pr->setSpacing(0);
  // Stretches on both sides centre the fixed-width column; with the trailing one alone it stays at
  // the leading edge.
  if (center_) pr->addStretch(1);
  auto* column = new QWidget(providers_);
  column->setFixedWidth(240);
  column_ = new QVBoxLayout(column);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(6);
  pr->addWidget(column);
  pr->addStretch(1);
  // The widget owns the effect. refresh() casts it back without a check, so it must be installed
  // before the first refresh and keep this type.
  providers_->setGraphicsEffect(new QGraphicsOpacityEffect(providers_));
  stack->addWidget(providers_);

  notice_ = new QLabel(this);
  notice_->setObjectName(prefix_ + ".sign_in_notice");
  notice_->setWordWrap(true);
  notice_->setForegroundRole(QPalette::PlaceholderText);
  stack->addWidget(notice_);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  stack->addWidget(status_);
  for (QLabel* l : {notice_, status_}) {
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
  }

  connect(email_, &QLineEdit::returnPressed, this, [this] { model_.startEmailSignIn(email_->text().toStdString()); });
  connect(submit_, &QPushButton::clicked, this, [this] { model_.startEmailSignIn(email_->text().toStdString()); });
  connect(email_, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(code_, &QLineEdit::returnPressed, this, [this] { model_.verifyEmailCode(code_->text().toStdString()); });
  connect(verify_, &QPushButton::clicked, this, [this] { model_.verifyEmailCode(code_->text().toStdString()); });
  // Keeps the first six number characters, so a pasted "12a 34567" becomes "123456". Calling
  // setText() enters this handler again, but the text then equals the filtered one and the
  // recursion ends there.
  connect(code_, &QLineEdit::textChanged, this, [this](const QString& text) {
    QString kept;
    for (char32_t c : text.toUcs4())
      if (QChar::isNumber(c) && kept.toUcs4().size() < 6) kept += QString::fromUcs4(&c, 1);
    if (kept != text) code_->setText(kept);
    refresh();
  });
  // Clearing the field first means an old code is not waiting there when the code row appears
  // again.
  connect(another_, &QPushButton::clicked, this, [this] {
    code_->clear();
    model_.useAnotherEmail();
  });
  connect(&model_, &VXMNewsletterSignup::changed, this, &VXMTelvarinSignInControls::refresh);
  refresh();
}

// Runs on every refresh, including each keystroke, so the key lets it return early when nothing
// relevant changed. The key "01101" means web Apple and Google are available, native Apple and
// Microsoft are not, and the theme is dark.
void VXMTelvarinSignInControls::buildProviders() {
  const bool dark = signInControlsDark(this);
  const QString key = QString("%1%2%3%4%5")
                          .arg(model_.nativeAppleAvailable())
                          .arg(model_.webAppleAvailable())
                          .arg(model_.webGoogleAvailable())
                          .arg(model_.webMicrosoftAvailable())
                          .arg(dark);
  if (key == provider_key_) return;
  provider_key_ = key;
  // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
  // Hiding the button takes it off the screen before its deferred deletion.
  while (QLayoutItem* item = column_->takeAt(0)) {
    // The widget may be the sender of the click being handled.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  auto add = [&](VXMProviderButton::Kind kind, const char* suffix, std::function<void()> action) {
    auto* b = new VXMProviderButton(kind, dark, column_->parentWidget());
    b->setObjectName(prefix_ + suffix);
    connect(b, &QAbstractButton::clicked, this, action);
    column_->addWidget(b);
  };
  // Native Apple sign-in takes precedence, so at most one Apple button appears even when both ways
  // are available.
  if (model_.nativeAppleAvailable())
    add(VXMProviderButton::Kind::nativeApple, ".apple", [this] { model_.startAppleSignIn(); });
  else if (model_.webAppleAvailable())
    add(VXMProviderButton::Kind::webApple, ".apple_web", [this] { model_.startWebSignIn(Provider::apple); });
  if (model_.webGoogleAvailable())
    add(VXMProviderButton::Kind::google, ".google", [this] { model_.startWebSignIn(Provider::google); });
  if (model_.webMicrosoftAvailable())
    add(VXMProviderButton::Kind::microsoft, ".microsoft", [this] { model_.startWebSignIn(Provider::microsoft); });
}

// Can be called at any time, as it sets everything anew from current state. Focus is recorded
// before any row changes, because hiding or disabling a focused field takes its focus away. Focus
// on another widget of this window ends typing; focus in another window, or nowhere, leaves the
// flag as it was.
void VXMTelvarinSignInControls::refresh() {
  const bool sending = model_.phase() == Phase::sending;
  const bool done = model_.isDone();
  const bool awaiting = model_.isAwaitingCode();
  // The keyboard stays with the entry row while a request runs (its row is
  // disabled meanwhile) and follows it from the e-mail field to the code field.
  if (email_->hasFocus() || code_->hasFocus())
    typing_ = true;
  else if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window())
    typing_ = false;
  email_row_->setVisible(!done && !awaiting);
  code_row_->setVisible(!done && awaiting);
  email_row_->setEnabled(!sending);
  code_row_->setEnabled(!sending);
  // Must follow the enabling above, since a disabled field does not accept focus. During a request
  // the focus is left alone, and the next refresh after it returns the focus to the row then
  // shown.
  if (typing_ && !sending && !done) (awaiting ? code_ : email_)->setFocus();
  email_busy_->setVisible(sending);
  code_busy_->setVisible(sending);
  // Spaces and tabs are dropped for this test alone; the model receives the text as typed.
  submit_->setEnabled(!QString(email_->text()).remove(' ').remove('\t').isEmpty());
  verify_->setEnabled(code_->text().size() == 6);
  // Comes before the visibility line below, which hides the area when the rebuilt column is empty.
  buildProviders();
  providers_->setVisible(!done && column_->count() > 0);
  providers_->setEnabled(!sending);
  static_cast<QGraphicsOpacityEffect*>(providers_->graphicsEffect())->setOpacity(sending ? 0.5 : 1.0);
  // A missing configuration, a missing notice and one made of whitespace all end as an empty
  // string, which hides the label.
  const QString notice =
      model_.config() && model_.config()->signInNotice ? QString::fromStdString(*model_.config()->signInNotice).trimmed()
                                                       : QString();
  notice_->setText(notice);
  notice_->setVisible(!done && !notice.isEmpty());
  std::optional<std::string> message = model_.statusMessage();
  status_->setVisible(message.has_value());
  status_->setText(message ? QString::fromStdString(*message) : QString());
  QFont f = status_->font();
  f.setWeight(done ? QFont::DemiBold : QFont::Normal);
  status_->setFont(f);
  QPalette pal = status_->palette();
  // The normal colour comes from this widget's palette, because the label's own may still hold the
  // red of an earlier error.
  pal.setColor(QPalette::WindowText, isErrorPhase(model_.phase()) ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  status_->setPalette(pal);
}

// A new palette can flip the dark setting, which makes buildProviders() replace its buttons, and
// it also renews the status colour. The palette refresh() sets belongs to the child label, so it
// does not bring this event back here.
void VXMTelvarinSignInControls::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) refresh();
}

}  // namespace vxm::account
