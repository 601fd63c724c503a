/*
 * Builds the permissions dialog and keeps one state struct in step with its controls. The
 * constructor lays out the widgets from the security record; after that, an edit to a check box or
 * password field runs sync, which reads the controls into state_ and derives the visible rows, the
 * notes and the Apply button from it. apply turns the state into a request for the callback, then
 * closes the dialog or shows the refusal. Closing goes through done, which wipes the passwords
 * from the fields and the state.
 */
#include "pdfui/docinfo/permissions_sheet.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "pdfui/annotations/palette_style.h"
#include "pdfui/common/view_parts.h"

namespace vxm::pdfui {

namespace {

// The colour goes into the label's own palette: red for a mismatch or a refusal, the secondary
// tone otherwise. Word wrap lets a long refusal take more lines instead of widening the sheet.
QLabel* permissions_line(const QString& text, QWidget* parent, bool red) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(paletteFont(parent, 11));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, red ? QColor(200, 30, 30) : paletteSecondary(p));
  label->setPalette(p);
  return label;
}

QFrame* permissions_divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// "Password:" or "Verify:" right-aligned in 72 points, then the masked field.
QLineEdit* permissions_password_row(const QString& label, QWidget* parent, QVBoxLayout* into) {
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  auto* caption = new QLabel(label, parent);
  caption->setFont(paletteFont(parent, 12));
  caption->setFixedWidth(72);
  caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* field = new QLineEdit(parent);
  field->setEchoMode(QLineEdit::Password);
  field->setPlaceholderText({});
  row->addWidget(caption);
  // The caption's width is fixed, so the stretch gives the field the rest of the row and the open
  // and owner fields line up.
  row->addWidget(field, 1);
  into->addLayout(row);
  return field;
}

}  // namespace

VXMPdfPermissionsSheet::VXMPdfPermissionsSheet(const std::optional<VXMDocInfoSecurity>& security,
                                               ApplyHandler onApply, RefusalReason refusalReason, QWidget* parent)
    : QDialog(parent),
      state_(VXMPermissionsSheetState::fromSecurity(security)),
      onApply_(std::move(onApply)),
      refusalReason_(std::move(refusalReason)) {
  setObjectName(QStringLiteral("vxm.docinfo.permissions"));
  setWindowTitle(QStringLiteral("Permissions"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(380);
  auto* column = vxmBoxLayout<QVBoxLayout>(this, {20, 20, 20, 20}, 14);
  // The dialog takes its size from the layout, so it grows and shrinks as sync shows or hides the
  // password rows and the error line.
  column->setSizeConstraint(QLayout::SetFixedSize);
  const QFont heading = paletteFont(this, 13, QFont::DemiBold);

  requireOpen_ = new QCheckBox(QStringLiteral("Require Password To Open Document"), this);
  requireOpen_->setFont(heading);
  requireOpen_->setChecked(state_.requireOpen);
  column->addWidget(requireOpen_);
  openRows_ = new QWidget(this);
  auto* openColumn = vxmBoxLayout<QVBoxLayout>(openRows_, {0, 0, 0, 0}, 14);
  userPassword_ = permissions_password_row(QStringLiteral("Password:"), openRows_, openColumn);
  userVerify_ = permissions_password_row(QStringLiteral("Verify:"), openRows_, openColumn);
  // A child of openRows_, so it disappears with the rows when no open password is required, even
  // if the hidden entries differ.
  openMismatch_ = permissions_line(QStringLiteral("The open passwords do not match."), openRows_, true);
  openColumn->addWidget(openMismatch_);
  column->addWidget(openRows_);
  column->addWidget(permissions_divider(this));

  auto* permissionsHeading = new QLabel(QStringLiteral("Permissions"), this);
  permissionsHeading->setFont(heading);
  column->addWidget(permissionsHeading);
  column->addWidget(permissions_line(
      QStringLiteral("Allow the following changes to be made without entering the owner password."), this, false));
  const char* titles[5] = {"Printing", "Copying Text or Graphics", "Inserting, Deleting or Rotating Pages",
                           "Adding Annotations or Signatures", "Filling Existing Form Fields"};
  // Same order as titles, and readControls reads permissions_ back by these positions (index 2 is
  // allowAssemble). Reorder all three together.
  const bool initial[5] = {state_.allowPrint, state_.allowCopy, state_.allowAssemble, state_.allowAnnotate,
                           state_.allowForms};
  for (int i = 0; i < 5; ++i) {
    permissions_[i] = new QCheckBox(QString::fromUtf8(titles[i]), this);
    permissions_[i]->setChecked(initial[i]);
    column->addWidget(permissions_[i]);
    // Connected after setChecked: a signal during construction would run sync while the owner
    // fields and the Apply button are still null.
    connect(permissions_[i], &QCheckBox::toggled, this, [this] { sync(); });
  }
  column->addWidget(permissions_divider(this));

  auto* ownerHeading = new QLabel(QStringLiteral("Owner Password"), this);
  ownerHeading->setFont(heading);
  column->addWidget(ownerHeading);
  ownerPassword_ = permissions_password_row(QStringLiteral("Password:"), this, column);
  ownerVerify_ = permissions_password_row(QStringLiteral("Verify:"), this, column);
  ownerNote_ = permissions_line({}, this, false);
  column->addWidget(ownerNote_);
  error_ = permissions_line({}, this, true);
  column->addWidget(error_);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  // Buttons in a dialog are auto-default, so a focused Cancel would otherwise take the Return key
  // from Apply.
  cancel_->setAutoDefault(false);
  apply_ = new QPushButton(QStringLiteral("Apply"), this);
  apply_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(apply_);
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(apply_, &QPushButton::clicked, this, [this] { apply(); });

  connect(requireOpen_, &QCheckBox::toggled, this, [this] { sync(); });
  for (QLineEdit* field : {userPassword_, userVerify_, ownerPassword_, ownerVerify_})
    connect(field, &QLineEdit::textChanged, this, [this] { sync(); });
  sync();
}

// Covers a sheet destroyed without passing through done. The fields are child widgets, deleted
// later by the base class destructor, so they can still be cleared here.
VXMPdfPermissionsSheet::~VXMPdfPermissionsSheet() { wipe(); }

// Refreshes the whole state except errorText, so a refusal line stays up while the user edits.
void VXMPdfPermissionsSheet::readControls() {
  state_.requireOpen = requireOpen_->isChecked();
  state_.userPassword = userPassword_->text().toStdString();
  state_.userVerify = userVerify_->text().toStdString();
  state_.ownerPassword = ownerPassword_->text().toStdString();
  state_.ownerVerify = ownerVerify_->text().toStdString();
  state_.allowPrint = permissions_[0]->isChecked();
  state_.allowCopy = permissions_[1]->isChecked();
  state_.allowAssemble = permissions_[2]->isChecked();
  state_.allowAnnotate = permissions_[3]->isChecked();
  state_.allowForms = permissions_[4]->isChecked();
}

void VXMPdfPermissionsSheet::sync() {
  readControls();
  openRows_->setVisible(state_.requireOpen);
  openMismatch_->setVisible(state_.openPasswordsMismatch());
  ownerNote_->setText(QString::fromStdString(state_.ownerNote()));
  // The note is red for a mismatch but secondary for a password not yet given, so its colour is
  // chosen again on each pass.
  QPalette p = ownerNote_->palette();
  p.setColor(QPalette::WindowText,
             state_.ownerPasswordsMismatch() ? QColor(200, 30, 30) : paletteSecondary(palette()));
  ownerNote_->setPalette(p);
  error_->setText(QString::fromStdString(state_.errorText));
  error_->setVisible(!state_.errorText.empty());
  apply_->setEnabled(state_.canApply());
}

void VXMPdfPermissionsSheet::apply() {
  readControls();
  // apply is public and can be called while the button is disabled, so the condition is tested
  // again on freshly read controls.
  if (!state_.canApply()) return;
  VXMDocInfoSecurityRequest request = state_.request();
  // A missing callback counts as a refusal.
  const bool applied = onApply_ && onApply_(request);
  // The request carries its own copies of the passwords, overwritten here on success and refusal
  // alike; state_ keeps its entries for a sheet that stays open.
  for (std::string* p : {&request.userPassword, &request.ownerPassword}) std::fill(p->begin(), p->end(), '\0');
  if (applied) {
    accept();
    return;
  }
  state_.errorText = VXMPermissionsSheetState::refusalLine(refusalReason_ ? refusalReason_() : std::nullopt);
  sync();
}

void VXMPdfPermissionsSheet::wipe() {
  for (QLineEdit* field : {userPassword_, userVerify_, ownerPassword_, ownerVerify_})
    if (field) {
      // Without the blocker, clearing the first field would run sync, which copies the fields not
      // yet cleared back into state_.
      const QSignalBlocker quiet(field);
      field->clear();
    }
  state_.wipePasswords();
}

void VXMPdfPermissionsSheet::done(int result) {
  // Wiped before the base class emits its finished signals, so a slot connected to them finds the
  // passwords already empty.
  wipe();
  QDialog::done(result);
}

}  // namespace vxm::pdfui
