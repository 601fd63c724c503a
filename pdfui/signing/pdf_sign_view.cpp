/*
 * Builds both forms of the signing window once and then redraws them from the model, showing one
 * at a time. A control writes its value through the model's edit, which calls `changed`, which
 * runs refresh; refresh takes visibility, selections, notes and enabled states from the model
 * alone. Text fields go one way only: refresh never writes their text back, so typing is not
 * disturbed. presentSignDialog runs the window and reads the choices out of the model while the
 * dialog still exists.
 */
#include "pdfui/signing/pdf_sign_view.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/shell/appkit_utils.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/common/view_parts.h"

namespace vxm::pdfui {

namespace {

QString sign_id(const char* name) { return QStringLiteral("vxm.dialog.sign.") + QLatin1String(name); }

// The width of the row labels: the widest of them in the labels' font, so
// that none is cut whatever the screen and its fonts ("Organization" is the
// widest in most), and never less than the layout's 84 pixels.
int sign_label_width(const QFont& base) {
  QFont font = base;
  // row() gives its labels the same 11 points. Change both together, or the measured width no
  // longer fits the text drawn.
  font.setPointSizeF(11);
  const QFontMetrics metrics(font);
  // The loop adds 4 pixels to each text: a widest label of 70 gives 74 and leaves 84 standing,
  // while one of 90 gives 94.
  int widest = 84;
  for (const char* label : {"Sign as", "Reason", "Location", "Show it", "Picture", "Name", "Email", "Organization"})
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(label)) + 4);
  return widest;
}

// A note in the secondary colour, indented by `indent` pixels (under the
// rows' fields, or 0 for the whole width).
QLabel* sign_note(const QString& text, const char* name, QWidget* parent, int indent = 0) {
  auto* note = new QLabel(text, parent);
  note->setObjectName(sign_id(name));
  note->setWordWrap(true);
  QFont font = note->font();
  font.setPointSizeF(10.5);
  note->setFont(font);
  note->setForegroundRole(QPalette::PlaceholderText);
  if (indent > 0) note->setContentsMargins(indent, 0, 0, 0);
  return note;
}

// The starting text is set before anyone connects to the field. Callers pass a null parent when
// row() is to take the field over.
QLineEdit* sign_field(const char* name, const QString& placeholder, const std::string& text, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromStdString(text), parent);
  edit->setObjectName(sign_id(name));
  edit->setPlaceholderText(placeholder);
  return edit;
}

// Setting the colour alone would not show on a note, because sign_note draws with the
// PlaceholderText role; the role is therefore moved to WindowText as well.
void sign_red(QLabel* label) {
  vxmSetPaletteColor(label, QPalette::WindowText, QColor(0xD0, 0x20, 0x20));
  label->setForegroundRole(QPalette::WindowText);
}

}  // namespace

// The parameter `info` is moved into the model, so everything below reads model.info. The dialog
// has no parent window and blocks the whole application instead. Its window flags ask for a title
// bar without the usual buttons.
VXMPdfSignDialog::VXMPdfSignDialog(VXMPdfSignInfo info, pdfsig::IdStore& store)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), model(std::move(info), store) {
  setObjectName(QStringLiteral("vxm.dialog.sign"));
  setWindowTitle(QStringLiteral("Digitally Sign"));
  setWindowModality(Qt::ApplicationModal);
  auto* outer = new QVBoxLayout(this);
  // The window follows its layout's size hint, so it grows and shrinks as rows and notes come and
  // go. The fixed body width keeps that change to the height, since the notes wrap at a constant
  // width.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget(this);
  body->setFixedWidth(460);
  outer->addWidget(body);
  auto* stack = new QVBoxLayout(body);
  stack->setSpacing(12);
  stack->setContentsMargins(16, 16, 16, 16);
  auto* title = new QLabel(QStringLiteral("Digitally Sign \u201C%1\u201D").arg(QString::fromStdString(model.info.documentName)),
                           body);
  title->setObjectName(sign_id("title"));
  QFont bold = title->font();
  bold.setPointSizeF(13);
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  stack->addWidget(title);
  // Must come before the two forms are built: row() and the indented notes read labelWidth_ while
  // they are created.
  labelWidth_ = sign_label_width(font());
  signing_ = signingForm();
  creating_ = createForm();
  stack->addWidget(signing_);
  stack->addWidget(creating_);
  busyNote_ = sign_note(QStringLiteral("Creating the digital ID\u2026 When the keyring asks for its password, answer "
                                       "it in the keyring\u2019s own window."),
                        "busynote", body);
  stack->addWidget(busyNote_);
  error_ = new QLabel(body);
  error_->setObjectName(sign_id("error"));
  error_->setWordWrap(true);
  QFont small = error_->font();
  small.setPointSizeF(11);
  error_->setFont(small);
  sign_red(error_);
  stack->addWidget(error_);
  auto* divider = new QFrame(body);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  stack->addWidget(divider);
  stack->addWidget(sign_note(QStringLiteral("Signing writes a SIGNED COPY to a file you choose. This document is not "
                                            "changed, and Ctrl+Z does not undo a signature \u2014 the signed file is "
                                            "a file."),
                             "copynote", body));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), body);
  cancel_ = cancel;
  cancel->setObjectName(sign_id("cancel"));
  // Buttons in a QDialog are auto-default unless told otherwise, and one that has the focus would
  // then take Return away from Sign…. The same line on the other buttons serves the same end.
  cancel->setAutoDefault(false);
  sign_ = new QPushButton(QStringLiteral("Sign\u2026"), body);
  sign_->setObjectName(sign_id("ok"));
  sign_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(sign_);
  stack->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The model is asked again at the click, so the dialog is accepted only with a usable ID and no
  // creation running.
  connect(sign_, &QPushButton::clicked, this, [this] {
    if (model.canSign()) accept();
  });
  // Connected only now, as refresh touches controls of both forms, the notes and the buttons, all
  // of which must exist. The direct call after it fills the list of IDs and picks the form to
  // show.
  model.changed = [this] { refresh(); };
  refresh();
  // The focus is set on the first turn of the event loop, after refresh has decided which form is
  // visible. With `this` as context, the call is dropped if the dialog is gone by then.
  QTimer::singleShot(0, this, [this] { focusFirstEditableField(this); });
}

// The callback holds `this`; clearing it first keeps refresh from running on a dialog that is
// partly destroyed.
VXMPdfSignDialog::~VXMPdfSignDialog() { model.changed = nullptr; }

// Cancel, Escape and a close request from the window system all end up here, since QDialog turns
// the last two into reject(). This one override therefore keeps the dialog, and the model inside
// it, alive until finishCreating has cleared `busy`.
void VXMPdfSignDialog::reject() {
  // Escape while the keyring makes the ID: the dialog waits for its answer.
  if (model.busy) return;
  QDialog::reject();
}

// The line is made without a parent and gets one when the caller adds it to a layout. The field
// becomes the line's child and takes all the width the label leaves. An empty label keeps its
// column, which is how the Name and Date boxes line up under the fields above.
QWidget* VXMPdfSignDialog::row(const QString& label, QWidget* field) {
  auto* line = new QWidget;
  auto* layout = vxmBoxLayout<QHBoxLayout>(line, {0, 0, 0, 0}, 8);
  auto* name = new QLabel(label, line);
  name->setFixedWidth(labelWidth_);
  name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont font = name->font();
  font.setPointSizeF(11);
  name->setFont(font);
  layout->addWidget(name);
  field->setParent(line);
  layout->addWidget(field, 1);
  return line;
}

QWidget* VXMPdfSignDialog::signingForm() {
  auto* form = new QWidget(this);
  auto* column = vxmBoxLayout<QVBoxLayout>(form, {0, 0, 0, 0}, 10);
  identity_ = new QComboBox;
  identity_->setObjectName(sign_id("identity"));
  // `activated` is sent for the user's picks only, so setCurrentIndex in refresh does not come
  // back here. The list is still empty at this point; refresh fills it.
  connect(identity_, &QComboBox::activated, this,
          [this](int index) { model.edit([index](VXMPdfSignModel& m) { m.identityIndex = index; }); });
  column->addWidget(row(QStringLiteral("Sign as"), identity_));
  // The indent is the label column plus the 8 pixels of spacing in row(), so the note starts where
  // the field does: 84 + 8 = 92.
  idNote_ = sign_note(QString(), "idnote", form, labelWidth_ + 8);
  column->addWidget(idNote_);
  QLineEdit* reason = sign_field("reason", QStringLiteral("optional"), model.reason, nullptr);
  // `textEdited` is likewise sent only for what the user types. The inner lambda may capture by
  // reference because edit runs it before returning.
  connect(reason, &QLineEdit::textEdited, this, [this](const QString& text) {
    model.edit([&](VXMPdfSignModel& m) { m.reason = text.toStdString(); });
  });
  column->addWidget(row(QStringLiteral("Reason"), reason));
  QLineEdit* location = sign_field("location", QStringLiteral("optional"), model.location, nullptr);
  connect(location, &QLineEdit::textEdited, this, [this](const QString& text) {
    model.edit([&](VXMPdfSignModel& m) { m.location = text.toStdString(); });
  });
  column->addWidget(row(QStringLiteral("Location"), location));
  noFields_ = sign_note(QStringLiteral("This document declares no signature field, so the signature will be "
                                       "invisible: it signs the whole document without drawing on the page."),
                        "nofields", form, labelWidth_ + 8);
  column->addWidget(noFields_);
  fieldRows_ = new QWidget(form);
  auto* fields = vxmBoxLayout<QVBoxLayout>(fieldRows_, {0, 0, 0, 0}, 10);
  field_ = new QComboBox;
  field_->setObjectName(sign_id("field"));
  // This entry takes index 0, so the combo's index equals model.fieldIndex without any shift: the
  // first field is 1. Entries added above it would break that match.
  field_->addItem(QStringLiteral("Invisibly (sign the document only)"));
  for (const nlohmann::json& record : model.info.fields)
    field_->addItem(QString::fromStdString(signatureFieldLabel(record)));
  connect(field_, &QComboBox::activated, this,
          [this](int index) { model.edit([index](VXMPdfSignModel& m) { m.fieldIndex = index; }); });
  fields->addWidget(row(QStringLiteral("Show it"), field_));
  // Nested in fieldRows_, so hiding the field rows hides the picture, name and date along with
  // them.
  pictureRows_ = new QWidget(fieldRows_);
  auto* pictures = vxmBoxLayout<QVBoxLayout>(pictureRows_, {0, 0, 0, 0}, 10);
  picture_ = new QComboBox;
  picture_->setObjectName(sign_id("picture"));
  // Index 0 again means none, which keeps the list in step with model.inkIndex. The library is
  // read once here, so pictures added while the dialog is open do not appear.
  picture_->addItem(QStringLiteral("No picture (name and date only)"));
  for (const VXMSignatureItem& item : model.info.signatures)
    picture_->addItem(QString::fromStdString(signatureItemName(item)));
  picture_->setEnabled(!model.info.signatures.empty());
  connect(picture_, &QComboBox::activated, this,
          [this](int index) { model.edit([index](VXMPdfSignModel& m) { m.inkIndex = index; }); });
  pictures->addWidget(row(QStringLiteral("Picture"), picture_));
  auto* switches = new QWidget;
  auto* switchRow = vxmBoxLayout<QHBoxLayout>(switches, {0, 0, 0, 0}, 12);
  name_ = new QCheckBox(QStringLiteral("Name"), switches);
  name_->setObjectName(sign_id("name"));
  date_ = new QCheckBox(QStringLiteral("Date"), switches);
  date_->setObjectName(sign_id("date"));
  // Unlike the signals above, `toggled` is also sent when refresh calls setChecked. That runs edit
  // and a nested refresh, but the box then already agrees with the model and sends nothing more,
  // so the nesting ends. The very first refresh goes through this, as the boxes start unchecked
  // and the model starts with both on.
  connect(name_, &QCheckBox::toggled, this,
          [this](bool on) { model.edit([on](VXMPdfSignModel& m) { m.drawName = on; }); });
  connect(date_, &QCheckBox::toggled, this,
          [this](bool on) { model.edit([on](VXMPdfSignModel& m) { m.drawDate = on; }); });
  switchRow->addWidget(name_);
  switchRow->addWidget(date_);
  switchRow->addStretch();
  pictures->addWidget(row(QString(), switches));
  fields->addWidget(pictureRows_);
  column->addWidget(fieldRows_);
  auto* more = new QPushButton(QStringLiteral("Create a New Digital ID\u2026"), form);
  more->setObjectName(sign_id("create"));
  more->setFlat(true);
  more->setCursor(Qt::PointingHandCursor);
  more->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); text-align: left; border: none; }"));
  more->setAutoDefault(false);
  // This only switches to the other form; nothing is made until "Create Digital ID" is pressed.
  connect(more, &QPushButton::clicked, this, [this] { model.edit([](VXMPdfSignModel& m) { m.creating = true; }); });
  column->addWidget(more, 0, Qt::AlignLeft);
  return form;
}

QWidget* VXMPdfSignDialog::createForm() {
  auto* form = new QWidget(this);
  auto* column = vxmBoxLayout<QVBoxLayout>(form, {0, 0, 0, 0}, 10);
  noIds_ = sign_note(QStringLiteral("There is no digital ID in your keyring. Create one to sign with \u2014 it is "
                                    "stored in your keyring and never leaves this computer."),
                     "noids", form);
  column->addWidget(noIds_);
  column->addWidget(sign_note(
      QStringLiteral("A digital ID you create yourself is SELF-SIGNED. The signature it makes is cryptographically "
                     "sound and will show that the document has not changed, but other PDF readers will say the "
                     "signer's identity is unknown until the person receiving the file chooses to trust it. Every "
                     "self-signed digital ID behaves this way, whichever program made it. For a signature that is trusted "
                     "automatically, you need a certificate from a certificate authority."),
      "selfsigned", form));
  // Each row names the model's string through a pointer to member, so one loop can build and
  // connect all three. A further field needs a string in the model and a line here, with the
  // array's size raised to match.
  const struct {
    const char* label;
    const char* name;
    const char* placeholder;
    std::string VXMPdfSignModel::*field;
  } fields[3] = {{"Name", "newname", "Your name", &VXMPdfSignModel::newName},
                 {"Email", "newemail", "optional", &VXMPdfSignModel::newEmail},
                 {"Organization", "neworg", "optional", &VXMPdfSignModel::newOrg}};
  for (const auto& f : fields) {
    QLineEdit* edit = sign_field(f.name, QString::fromUtf8(f.placeholder), model.*f.field, nullptr);
    newFields_.push_back(edit);
    // Copied out of the row because the table is a local of this function, while the handler lives
    // as long as the field.
    auto field = f.field;
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
      model.edit([&](VXMPdfSignModel& m) { m.*field = text.toStdString(); });
    });
    column->addWidget(row(QString::fromUtf8(f.label), edit));
  }
  auto* buttons = new QHBoxLayout;
  back_ = new QPushButton(QStringLiteral("Back"), form);
  back_->setObjectName(sign_id("back"));
  back_->setAutoDefault(false);
  // What was typed stays in the model and in the fields, so it is there when the form is opened
  // again.
  connect(back_, &QPushButton::clicked, this, [this] { model.edit([](VXMPdfSignModel& m) { m.creating = false; }); });
  create_ = new QPushButton(QStringLiteral("Create Digital ID"), form);
  create_->setObjectName(sign_id("createid"));
  create_->setAutoDefault(false);
  // Called without edit, because createIdentity tells `changed` by itself when it starts, fails or
  // finishes.
  connect(create_, &QPushButton::clicked, this, [this] { model.createIdentity(); });
  buttons->addWidget(back_);
  buttons->addStretch();
  buttons->addWidget(create_);
  column->addLayout(buttons);
  return form;
}

void VXMPdfSignDialog::refresh() {
  const bool creating = model.showsCreateForm();
  signing_->setVisible(!creating);
  creating_->setVisible(creating);
  // The list is rebuilt only when the IDs changed (an ID was created).
  if (shownIdentities_ != model.info.identities) {
    // shownIdentities_ begins as JSON null, which differs even from an empty array, so the first
    // refresh always comes through here.
    shownIdentities_ = model.info.identities;
    identity_->clear();
    for (const nlohmann::json& record : model.info.identities)
      identity_->addItem(QString::fromStdString(identityLabel(record)));
  }
  // Needed after each rebuild, since clearing the combo loses its selection.
  identity_->setCurrentIndex(int(model.identityIndex));
  // With no IDs at all this branch is taken too, but the signing form that holds the note is
  // hidden then.
  if (!model.selectedIsUsable()) {
    idNote_->setText(QStringLiteral("This digital ID cannot sign: %1.").arg(QString::fromStdString(model.selectedWhyNot())));
    sign_red(idNote_);
    idNote_->show();
  } else if (model.selectedIsSelfSigned()) {
    idNote_->setText(QStringLiteral("This is a self-signed digital ID. The signature will be cryptographically "
                                    "sound, but other PDF readers will say the signer's identity is unknown until "
                                    "the person receiving the file chooses to trust it. Every self-signed ID "
                                    "behaves the same way."));
    // Takes back the role that sign_red may have set for an ID shown earlier; without it this note
    // could appear in red.
    idNote_->setForegroundRole(QPalette::PlaceholderText);
    idNote_->show();
  } else {
    idNote_->hide();
  }
  const bool hasFields = !model.info.fields.empty();
  noFields_->setVisible(!hasFields);
  fieldRows_->setVisible(hasFields);
  field_->setCurrentIndex(int(model.fieldIndex));
  // Picture, name and date matter only for a visible signature. With field 0 they are hidden, and
  // params() leaves them out in the same way.
  pictureRows_->setVisible(hasFields && model.fieldIndex >= 1);
  picture_->setCurrentIndex(int(model.inkIndex));
  name_->setChecked(model.drawName);
  date_->setChecked(model.drawDate);
  noIds_->setVisible(model.info.identities.empty());
  // Without an ID there is no signing form to go back to, as showsCreateForm() stays true whatever
  // `creating` says.
  back_->setVisible(!model.info.identities.empty());
  // While the ID is made nothing here takes keys: what the user types then
  // belongs to the keyring's password window.
  for (QLineEdit* edit : newFields_) edit->setEnabled(!model.busy);
  back_->setEnabled(!model.busy);
  cancel_->setEnabled(!model.busy);
  busyNote_->setVisible(model.busy);
  // canCreate and canSign both include `busy`, so these two buttons need no check of their own
  // while an ID is made.
  create_->setEnabled(model.canCreate());
  error_->setText(QString::fromStdString(model.errorText));
  error_->setVisible(!model.errorText.empty());
  sign_->setEnabled(model.canSign());
}

// The dialog works on its own copy of `info`; the caller's is untouched until the run is over.
std::optional<VXMPdfSignParams> presentSignDialog(VXMPdfSignInfo& info, pdfsig::IdStore& store) {
  VXMPdfSignDialog dialog(info, store);
  // A yes from the runner counts only if the model can sign, so parameters are handed back only
  // for a usable ID.
  const bool signing = commandDialogRunner()(dialog) && dialog.model.canSign();
  // Done before the early return, so that an ID created before Cancel still reaches the caller.
  info.identities = dialog.model.info.identities;
  if (!signing) return std::nullopt;
  return dialog.model.params();
}

}  // namespace vxm::pdfui
