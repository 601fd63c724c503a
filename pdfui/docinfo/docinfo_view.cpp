/*
 * Turns a shared document-info model into labels and rows, in two layers. The root asks the
 * manager for the active document, fetches that document's model, builds one palette view for it
 * and then asks the model for an unforced refresh. From there control runs backwards: a change in
 * the model calls the view's refresh(), which picks the stacked page and, when no read is running,
 * replaces all section rows at once. Edits go through the permissions sheet to the model's
 * applySecurity. Root and view each register an observer on the same model and must unregister
 * with their own token before they go.
 */
#include "pdfui/docinfo/docinfo_view.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "pdfui/annotations/palette_style.h"
#include "pdfui/common/tree_rows.h"
#include "pdfui/common/view_parts.h"
#include "pdfui/docinfo/permissions_sheet.h"

namespace vxm::pdfui {

namespace {

// Green marks an embedded font or a granted permission, orange a font that is not embedded; a
// permission not granted uses the secondary text colour instead.
const QColor kDocInfoGreen(40, 160, 70);
const QColor kDocInfoOrange(235, 140, 20);

QString docinfo_q(const std::string& s) { return QString::fromStdString(s); }

// Changes only the text role of the label's own palette, so font and background stay. The
// secondary colour is derived from that same palette, which makes a second call on one label start
// from the already changed colour.
void docinfo_secondary(QLabel* label) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, paletteSecondary(p));
  label->setPalette(p);
}

// The 12-point picture sits centred in a fixed 14-point box, so rows with different symbols keep
// their text aligned.
QLabel* docinfo_symbol(const char* name, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(vxm::icons::icon(name, colour).pixmap(QSize(12, 12)));
  label->setFixedSize(14, 14);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// Upper-case small semibold text on its own line.
QLabel* docinfo_heading(const QString& title, QWidget* parent) {
  auto* label = new QLabel(title.toUpper(), parent);
  label->setFont(paletteFont(parent, parent->font().pointSizeF() - 2, QFont::DemiBold));
  docinfo_secondary(label);
  return label;
}

// Small italic text, wrapping.
QLabel* docinfo_note(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = paletteFont(parent, parent->font().pointSizeF() - 2);
  f.setItalic(true);
  label->setFont(f);
  label->setWordWrap(true);
  docinfo_secondary(label);
  return label;
}

// A label in the 108-point column that leads a row.
QLabel* docinfo_lead(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFixedWidth(108);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// The limit on colour spaces is always stated; when the model reports a partial scan, that
// sentence comes first, since the note line is cut after three lines.
QString docinfo_note_text(const VXMDocumentInfoVM& vm) {
  static const std::string kSpaces =
      "Colour spaces are the ones the resources name; colour set inline by a content stream (g / rg / k) names no "
      "resource and is not counted.";
  return docinfo_q(vm.partial_scan().empty() ? kSpaces : vm.partial_scan() + " " + kSpaces);
}

// The palette's empty state: the magnifier over a page above the message, in
// a box 320 points wide.
VXMPaletteMessageState* docinfo_empty_state(QWidget* parent) {
  auto* state = new VXMPaletteMessageState(parent);
  state->setFixedWidth(320);
  state->setMinimumHeight(180);
  state->setPicture(
      vxm::icons::icon("doc.text.magnifyingglass", paletteSecondary(state->palette())).pixmap(QSize(28, 28)));
  return state;
}

}  // namespace

// ---- small views ---------------------------------------------------------------------------------

VXMDocInfoRowView::VXMDocInfoRowView(const VXMDocInfoRow& row, QWidget* parent) : QWidget(parent), row_(row) {
  auto* line = vxmBoxLayout<QHBoxLayout>(this, {0, 0, 0, 0}, 6);
  QLabel* lead = docinfo_lead(docinfo_q(row.label), this);
  docinfo_secondary(lead);
  line->addWidget(lead, 0, Qt::AlignTop);
  // An empty value shows as a dash in the secondary colour, while row_ keeps the empty string, so
  // row() still returns what was passed in.
  value_ = new QLabel(row.value.empty() ? QStringLiteral("\u2014") : docinfo_q(row.value), this);
  value_->setWordWrap(true);
  value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (row.value.empty()) docinfo_secondary(value_);
  line->addWidget(value_, 1, Qt::AlignTop);
  setToolTip(docinfo_q(row.help.empty() ? row.value : row.help));
}

VXMDocInfoFontRowView::VXMDocInfoFontRowView(const VXMDocInfoFontRow& font, QWidget* parent)
    : QWidget(parent), font_(font) {
  auto* column = vxmBoxLayout<QVBoxLayout>(this, {0, 0, 0, 0}, 1);
  auto* first = new QHBoxLayout();
  first->setSpacing(4);
  first->addWidget(font.embedded ? docinfo_symbol("checkmark.seal.fill", kDocInfoGreen, this)
                                 : docinfo_symbol("exclamationmark.triangle.fill", kDocInfoOrange, this));
  auto* name = new QLabel(this);
  name->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Eliding in the middle keeps both the start and the end of a long name readable. A subset font
  // gets 220 pixels rather than 270, which leaves 50 for the badge added below.
  name->setText(fontMetrics().elidedText(docinfo_q(font.name), Qt::ElideMiddle, font.subset ? 220 : 270));
  first->addWidget(name, 1);
  // badge_ stays null for a font that is not a subset, and hasBadge() relies on that.
  if (font.subset) {
    badge_ = new QLabel(QStringLiteral("subset"), this);
    // The QWidget qualifier is needed: this class's own font() hides the base method and returns
    // the row's record, not a QFont.
    badge_->setFont(paletteFont(this, QWidget::font().pointSizeF() - 3, QFont::DemiBold));
    const QColor tint = paletteSecondary(palette());
    // The border takes the text tint at half its alpha, so an alpha of 0.8 becomes 0.4. Both
    // colours are written as HexArgb because the default name() drops the alpha.
    QColor half = tint;
    half.setAlphaF(tint.alphaF() * 0.5f);
    badge_->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 0.5px solid %2; border-radius: 3px; padding: 0 3px; }")
                              .arg(tint.name(QColor::HexArgb), half.name(QColor::HexArgb)));
    first->addWidget(badge_);
  }
  column->addLayout(first);
  detail_ = new QLabel(docinfo_q(fontDetailText(font)), this);
  detail_->setWordWrap(true);
  detail_->setContentsMargins(16, 0, 0, 0);
  // Room for two lines plus two pixels: a line spacing of 14 gives a limit of 30. Longer text is
  // cut, not grown into the next row.
  detail_->setMaximumHeight(detail_->fontMetrics().lineSpacing() * 2 + 2);
  docinfo_secondary(detail_);
  column->addWidget(detail_);
  setToolTip(docinfo_q(fontHelpText(font)));
}

VXMDocInfoColorRowView::VXMDocInfoColorRowView(const VXMDocInfoColorRow& row, QWidget* parent) : QWidget(parent) {
  auto* line = vxmBoxLayout<QHBoxLayout>(this, {0, 0, 0, 0}, 6);
  QLabel* family = docinfo_lead({}, this);
  // The limit equals the fixed width docinfo_lead gives the label. The text is set after creation
  // because eliding needs the label's own font metrics.
  family->setText(family->fontMetrics().elidedText(docinfo_q(row.family), Qt::ElideRight, 108));
  line->addWidget(family, 0, Qt::AlignTop);
  detail_ = new QLabel(docinfo_q(colorDetailText(row)), this);
  detail_->setWordWrap(true);
  detail_->setMaximumHeight(detail_->fontMetrics().lineSpacing() * 2 + 2);
  docinfo_secondary(detail_);
  line->addWidget(detail_, 1, Qt::AlignTop);
  setToolTip(docinfo_q(colorHelpText(row)));
}

VXMDocInfoPermissionRow::VXMDocInfoPermissionRow(const QString& label, bool allowed, QWidget* parent)
    : QWidget(parent), allowed_(allowed) {
  auto* line = vxmBoxLayout<QHBoxLayout>(this, {0, 0, 0, 0}, 6);
  // The label takes all the stretch and wraps, which pushes the symbols of all rows to the same
  // right edge.
  label_ = new QLabel(label, this);
  label_->setWordWrap(true);
  line->addWidget(label_, 1, Qt::AlignTop);
  line->addWidget(allowed ? docinfo_symbol("checkmark.circle.fill", kDocInfoGreen, this)
                          : docinfo_symbol("minus.circle", paletteSecondary(palette()), this),
                  0, Qt::AlignTop);
  setToolTip(allowed ? QStringLiteral("Allowed") : QStringLiteral("Not allowed"));
}

QString VXMDocInfoPermissionRow::label() const { return label_->text(); }

// ---- the palette view ----------------------------------------------------------------------------

VXMDocumentInfoPaletteView::VXMDocumentInfoPaletteView(std::shared_ptr<VXMDocumentInfoVM> vm, QWidget* parent)
    : QWidget(parent), vm_(std::move(vm)) {
  setObjectName(QStringLiteral("vxm.docinfo.palette"));
  // Two pages share the stack: the message and the content. Both are built once here; later only
  // the message text and the widget inside the scroll area change.
  stack_ = vxmFillingStack(this);
  empty_ = docinfo_empty_state(stack_);
  stack_->addWidget(empty_);

  content_ = new QWidget(stack_);
  content_->setFixedWidth(320);
  content_->setMinimumHeight(220);
  auto* column = vxmBoxLayout<QVBoxLayout>(content_, {0, 0, 0, 0}, 0);
  scroll_ = vxmPlainScrollArea(content_, Qt::ScrollBarAlwaysOn);
  column->addWidget(scroll_, 1);
  // Appends to the column at the moment of the call, so the place of each call below decides where
  // the line appears.
  const auto divider = [&] {
    auto* line = new QFrame(content_);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
  };
  divider();
  note_ = new QLabel(content_);
  note_->setWordWrap(true);
  note_->setContentsMargins(10, 4, 10, 4);
  note_->setFont(paletteFont(this, font().pointSizeF() - 2));
  // Three lines of text plus 8 pixels, which are the top and bottom margins of 4 set above.
  note_->setMaximumHeight(note_->fontMetrics().lineSpacing() * 3 + 8);
  docinfo_secondary(note_);
  column->addWidget(note_);
  divider();
  auto* status = new QHBoxLayout();
  status->setContentsMargins(10, 4, 10, 4);
  footer_ = new QLabel(content_);
  footer_->setFont(paletteFont(this, font().pointSizeF() - 2));
  docinfo_secondary(footer_);
  status->addWidget(footer_);
  status->addStretch(1);
  spinner_ = new QProgressBar(content_);
  // An equal minimum and maximum puts the bar in Qt's busy mode, with no percentage to report.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedSize(12, 12);
  status->addWidget(spinner_);
  column->addLayout(status);
  stack_->addWidget(content_);

  // Registered once all widgets exist, because refresh() touches every one of them. The call that
  // follows shows the present state without waiting for a change.
  token_ = vm_->changes.observe([this] { refresh(); });
  refresh();
}

// The model is shared and can outlive this view, so the callback holding `this` has to go first.
// The sheet is a child of the window, not of this view, and would stay open if it were not
// rejected here; the QPointer is null when it has already gone.
VXMDocumentInfoPaletteView::~VXMDocumentInfoPaletteView() {
  vm_->changes.unobserve(token_);
  if (sheet_) sheet_->reject();
}

QString VXMDocumentInfoPaletteView::emptyMessage() const {
  return stack_->currentWidget() == empty_ ? empty_->message() : QString();
}

// The order of the cases matters. An unsupported document is ruled out first; the reading message
// shows only before the first result, so a reload keeps the earlier rows on screen with just the
// spinner turning.
void VXMDocumentInfoPaletteView::refresh() {
  const VXMDocumentInfoVM& vm = *vm_;
  if (!vm.supported()) {
    empty_->setMessage(QStringLiteral("Document properties are read from PDF documents."));
    stack_->setCurrentWidget(empty_);
  } else if (vm.loading() && !vm.loaded()) {
    empty_->setMessage(QStringLiteral("Reading this document\u2019s properties\u2026"));
    stack_->setCurrentWidget(empty_);
  } else if (!vm.document_rows().empty()) {
    stack_->setCurrentWidget(content_);
  } else {
    empty_->setMessage(QStringLiteral("This document has no properties to show."));
    stack_->setCurrentWidget(empty_);
  }
  // During a read the old sections are kept, which also keeps editButton() and sections() pointing
  // at live widgets.
  if (!vm.loading()) rebuildSections();
  note_->setText(docinfo_note_text(vm));
  const QString footer = docinfo_q(vm.footer());
  // 260 of the 320 pixels go to the text, leaving 60 for the two 10-pixel margins and the 12-pixel
  // spinner. The tooltip carries the uncut footer.
  footer_->setText(footer_->fontMetrics().elidedText(footer, Qt::ElideRight, 260));
  footer_->setToolTip(footer);
  spinner_->setVisible(vm.loading());
}

// Builds a complete new set of rows in a widget without a parent and swaps it in at the end, so
// the rows on screen are untouched until then. No row is updated in place: pointers to earlier
// rows, including the one in edit_, must not be kept across a call.
void VXMDocumentInfoPaletteView::rebuildSections() {
  const VXMDocumentInfoVM& vm = *vm_;
  auto* box = new QWidget();
  box->setAutoFillBackground(false);
  auto* list = vxmBoxLayout<QVBoxLayout>(box, {10, 8, 10, 8}, 4);
  const auto heading = [&](const QString& title) {
    // The gap separates a heading from the section above, so the first heading gets none.
    if (list->count() > 0) list->addSpacing(8);
    list->addWidget(docinfo_heading(title, box));
  };
  const auto rows = [&](const std::vector<VXMDocInfoRow>& items) {
    for (const VXMDocInfoRow& row : items) list->addWidget(new VXMDocInfoRowView(row, box));
  };
  heading(QStringLiteral("Document"));
  rows(vm.document_rows());

  // The Security heading shares its line with the button, so it is laid out by hand and repeats
  // the 8-point gap that heading() would add.
  list->addSpacing(8);
  auto* securityLine = new QHBoxLayout();
  securityLine->addWidget(docinfo_heading(QStringLiteral("Security"), box));
  securityLine->addStretch(1);
  edit_ = new QPushButton(QStringLiteral("Edit\u2026"), box);
  edit_->setObjectName(QStringLiteral("vxm.docinfo.edit"));
  edit_->setFont(paletteFont(box, box->font().pointSizeF() - 2));
  edit_->setToolTip(QStringLiteral("Set a password and the permissions this document grants."));
  edit_->setEnabled(vm.supported());
  // The connection dies with the button, which each rebuild replaces, so clicks are never
  // connected twice.
  connect(edit_, &QPushButton::clicked, this, [this] { showPermissions(); });
  securityLine->addWidget(edit_);
  list->addLayout(securityLine);
  const std::optional<VXMDocInfoSecurity>& security = vm.security();
  // The row is made here and not by the model, hence the negative id. It starts as "No" and stays
  // so when no security record exists; a method of "AES-256" turns it into "Yes (AES-256)".
  VXMDocInfoRow encrypted{-10, "Encrypted", "No", {}};
  if (security && security->encrypted)
    encrypted.value = security->method.empty() ? std::string("Yes") : "Yes (" + security->method + ")";
  // Does not depend on `encrypted`: a pending change that leaves the document unencrypted gets the
  // hint too.
  if (security && security->authored) encrypted.help = "This change is not saved yet \u2014 Ctrl+S writes it, Ctrl+Z undoes it.";
  list->addWidget(new VXMDocInfoRowView(encrypted, box));
  // Permissions are listed only for an encrypted document; otherwise the "No" above stands alone.
  if (security && security->encrypted) {
    if (security->requiresOpenPassword)
      list->addWidget(docinfo_note(QStringLiteral("A password is required to open this document."), box));
    const std::pair<const char*, bool> permissions[] = {
        {"Printing", security->allowPrint},
        {"Copying Text or Graphics", security->allowCopy},
        {"Inserting, Deleting or Rotating Pages", security->allowAssemble},
        {"Adding Annotations or Signatures", security->allowAnnotate},
        {"Filling Existing Form Fields", security->allowForms}};
    for (const auto& [label, allowed] : permissions)
      list->addWidget(new VXMDocInfoPermissionRow(QString::fromUtf8(label), allowed, box));
  }

  // Metadata and images drop out entirely when empty, while Fonts and Colour keep their heading
  // and say that nothing was found.
  if (!vm.meta_rows().empty()) {
    heading(QStringLiteral("Metadata"));
    rows(vm.meta_rows());
  }

  heading(QStringLiteral("Fonts"));
  if (vm.fonts().empty()) {
    list->addWidget(docinfo_note(QStringLiteral("This document declares no fonts."), box));
  } else {
    for (const VXMDocInfoFontRow& font : vm.fonts()) list->addWidget(new VXMDocInfoFontRowView(font, box));
    list->addWidget(docinfo_note(
        QStringLiteral("The fonts each page's resources declare \u2014 which is never fewer than the fonts it draws."),
        box));
  }

  heading(QStringLiteral("Colour"));
  // Spot inks alone are enough to replace the empty note, even when no colour-space row exists.
  if (vm.colors().empty() && vm.spot_inks().empty()) {
    list->addWidget(docinfo_note(QStringLiteral("No colour space is named by this document\u2019s resources."), box));
  } else {
    for (const VXMDocInfoColorRow& row : vm.colors()) list->addWidget(new VXMDocInfoColorRowView(row, box));
    if (!vm.spot_inks().empty()) {
      std::string inks;
      // The separator is added before every ink but the first: "Gold" and "Varnish" give "Gold,
      // Varnish".
      for (const std::string& ink : vm.spot_inks()) inks += (inks.empty() ? "" : ", ") + ink;
      list->addWidget(new VXMDocInfoRowView(
          {-1, "Spot Inks", inks,
           "The document\u2019s /Separation and /DeviceN colorants \u2014 the same census the Swatches and "
           "Separations palettes read."},
          box));
    }
  }

  if (!vm.media_rows().empty()) {
    heading(QStringLiteral("Images & Transparency"));
    rows(vm.media_rows());
  }
  // Takes up spare height, so a short list stays at the top.
  list->addStretch(1);
  // The new sections keep the place the user scrolled to.
  const int scrolled = scroll_->verticalScrollBar()->value();
  scroll_->setWidget(box);  // deletes the previous sections
  sections_ = box;
  // Sizing comes before the position is restored because setValue clamps to the bar's range. A
  // former position of 500 ends at 300 if the new sections scroll no further than that.
  box->adjustSize();
  scroll_->verticalScrollBar()->setValue(scrolled);
}

// At most one sheet exists per view; a second request raises the open one and keeps what was typed
// in it.
void VXMDocumentInfoPaletteView::showPermissions() {
  if (sheet_) {
    sheet_->raise();
    return;
  }
  // The callbacks hold the model weakly, so an open sheet does not keep it alive. Once the model
  // is gone, applying returns false and the refusal reason is empty.
  const std::weak_ptr<VXMDocumentInfoVM> weak = vm_;
  auto* sheet = new VXMPdfPermissionsSheet(
      vm_->security(),
      [weak](const VXMDocInfoSecurityRequest& request) {
        const std::shared_ptr<VXMDocumentInfoVM> vm = weak.lock();
        return vm && vm->applySecurity(request);
      },
      [weak]() -> std::optional<std::string> {
        const std::shared_ptr<VXMDocumentInfoVM> vm = weak.lock();
        return vm ? vm->lastApplyRefusal() : std::nullopt;
      },
      window());
  // Closing deletes the sheet, which clears the QPointer; showingPermissions() then turns false
  // and the next click makes a new sheet from the current security.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet_ = sheet;
  // open() returns at once, so the button's click handler has finished before an applied change
  // can rebuild the sections and delete that button.
  sheet->open();
}

// ---- the root ------------------------------------------------------------------------------------

VXMDocumentInfoPaletteRoot::VXMDocumentInfoPaletteRoot(vxm::palettes::PaletteWindowManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
  setObjectName(QStringLiteral("vxm.docinfo.root"));
  stack_ = vxmFillingStack(this);
  empty_ = docinfo_empty_state(stack_);
  empty_->setMessage(QStringLiteral("No open document."));
  stack_->addWidget(empty_);
  copy_ = new QAction(QStringLiteral("Copy Document Info"), this);
  reload_ = new QAction(QStringLiteral("Reload from Document"), this);
  // Both actions live as long as the root while the model comes and goes, so each checks bound_
  // when triggered.
  connect(copy_, &QAction::triggered, this, [this] {
    if (bound_) bound_->copyInfo();
  });
  connect(reload_, &QAction::triggered, this, [this] {
    if (bound_) bound_->refresh(true);
  });
  connect(&manager_, &vxm::palettes::PaletteWindowManager::activeDocChanged, this, [this] { rebind(); });
  connect(&manager_, &vxm::palettes::PaletteWindowManager::paletteShown, this, [this](const QString& name) {
    if (name == QLatin1String(kDocumentInfoPalette)) rebind();
  });
  // A document that finished booting is read when the palette is on screen.
  connect(&manager_, &vxm::palettes::PaletteWindowManager::docReadyGenerationRaised, this, [this] {
    if (isVisible()) rebind();
  });
  // Covers a document that was already active before the signals above were connected.
  rebind();
}

// Only the root's own observer is removed here. The palette view is a child of the stack and
// unregisters itself when Qt deletes it later, with its own shared pointer keeping the model alive
// until then.
VXMDocumentInfoPaletteRoot::~VXMDocumentInfoPaletteRoot() {
  if (bound_) bound_->changes.unobserve(token_);
}

QString VXMDocumentInfoPaletteRoot::emptyMessage() const {
  return stack_->currentWidget() == empty_ ? empty_->message() : palette_ ? palette_->emptyMessage() : QString();
}

// Copying needs rows to copy; reloading needs only a supported document, so it stays available
// when a read gave nothing.
void VXMDocumentInfoPaletteRoot::syncMenu() {
  copy_->setEnabled(bound_ && !bound_->document_rows().empty());
  reload_->setEnabled(bound_ && bound_->supported());
}

// If the same model comes back, the view is kept along with its scroll position and any open
// sheet; only a different model, or none, replaces it.
void VXMDocumentInfoPaletteRoot::rebind() {
  const std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  std::shared_ptr<VXMDocumentInfoVM> vm = doc ? sharedDocumentInfoVM(*doc) : nullptr;
  if (vm != bound_) {
    // Must run before bound_ is overwritten, since token_ belongs to the old model.
    if (bound_) bound_->changes.unobserve(token_);
    if (palette_) {
      stack_->removeWidget(palette_);
      delete palette_;
      palette_ = nullptr;
    }
    bound_ = vm;
    if (bound_) {
      token_ = bound_->changes.observe([this] { syncMenu(); });
      palette_ = new VXMDocumentInfoPaletteView(bound_, stack_);
      stack_->addWidget(palette_);
    }
  }
  stack_->setCurrentWidget(palette_ ? static_cast<QWidget*>(palette_) : empty_);
  // Comes after the new view has registered, so changes raised by this read reach it. The menu is
  // then synced directly, which covers a refresh that raises no change.
  if (bound_) bound_->refresh(false);
  syncMenu();
}

void VXMDocumentInfoPaletteRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag is set only once a chrome was found, so a show without one tries again next time and
  // the items are installed just once.
  if (!options_installed_) {
    if (auto* chrome = vxm::palettes::VXMPaletteChromeView::of(this)) {
      auto* divider = new QAction(this);
      divider->setSeparator(true);
      chrome->setOptionsItems({copy_, divider, reload_});
      options_installed_ = true;
    }
  }
  rebind();
}

}  // namespace vxm::pdfui
