/*
 * Turns a link or note gesture on a PDF page into a change of the document, and builds the link
 * dialog. vxmHandlePdfAnnotRect finds the page and sends a drag to vxmAddPdfLink and a click to
 * vxmEditPdfLink. Both fill in the dialog's facts and parameters, run runPdfLinkDialog and pass
 * the confirmed choice to the PDF model as a spec. Inside the dialog the controls write straight
 * to a shared VXMPdfLinkModel, and refresh() brings the widgets back in line with it.
 */
#include "pdfui/pages/link_tool.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/shell/appkit_utils.h"
#include "app/toolbox/color_picker_view.h"
#include "app/values/colour/colour_values.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/annotations/note_commands.h"
#include "pdfui/common/view_parts.h"
#include "pdfui/pages/page_dialog_models.h"
#include "pdfui/pages/page_dialogs.h"
#include "platform/tolvendi/logger.h"

namespace {

using tolvendi::tlog_level;

void link_tool_log(const std::string& text, tlog_level level) { tolvendi::ALog.generic_log(text, level); }

QComboBox* link_tool_picker(const char* id, int width, std::initializer_list<std::pair<const char*, const char*>> items,
                            QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(id));
  box->setFixedWidth(width);
  // The title is translated for display, while the untranslated value travels as item data.
  // Selecting and writing go by the data, so the language has no effect on what is stored.
  for (const auto& [title, value] : items) box->addItem(QObject::tr(title), QString::fromLatin1(value));
  return box;
}

void link_tool_select(QComboBox* box, const std::string& value) {
  const int at = box->findData(QString::fromStdString(value));
  // A value the box does not list leaves the selection as it is, and the model keeps that value
  // until the user picks another. Setting an index emits currentIndexChanged, which calls
  // refresh() again; that nesting ends because each box already moved matches the model by then.
  if (at >= 0 && box->currentIndex() != at) box->setCurrentIndex(at);
}

QGroupBox* link_tool_group(const QString& title, QVBoxLayout** content) {
  auto* box = new QGroupBox(title);
  QFont bold = box->font();
  bold.setBold(true);
  box->setFont(bold);
  // Children inherit the group box's font, so the content sits in a widget of its own with bold
  // switched off; only the title stays bold. The caller adds rows to *content.
  auto* inner = new QWidget(box);
  QFont plain = bold;
  plain.setBold(false);
  inner->setFont(plain);
  auto* outer = new QVBoxLayout(box);
  outer->setContentsMargins(8, 10, 8, 6);
  outer->addWidget(inner);
  auto* column = vxmBoxLayout<QVBoxLayout>(inner, {0, 0, 0, 0}, 10);
  *content = column;
  return box;
}

QWidget* link_tool_row(int spacing) {
  // Created without a parent: the layout it is added to gives it one, and with that an owner.
  auto* row = new QWidget;
  vxmBoxLayout<QHBoxLayout>(row, {0, 0, 0, 0}, spacing);
  return row;
}

// The colour button's face: the colour in a rounded rectangle.
class LinkColourButton : public QPushButton {
 public:
  explicit LinkColourButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setFixedSize(38, 22);
    // Push buttons in a dialog take Enter by default when focused; this leaves Enter to the
    // default button, Set Link.
    setAutoDefault(false);
  }
  void setColour(const QColor& colour) {
    colour_ = colour;
    update();
  }

 protected:
  // The base class's painting is not called, so a button text would not appear. The 34 by 18 face
  // leaves a margin of 2 on each side of the 38 by 22 button, room for the outline.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face(2, 2, 34, 18);
    p.setPen(QPen(palette().color(QPalette::PlaceholderText), 1));
    p.setBrush(isEnabled() ? colour_ : colour_.lighter(150));
    p.drawRoundedRect(face, 3, 3);
  }

 private:
  QColor colour_ = Qt::black;
};

QColor link_tool_colour(const std::string& hex) {
  // An empty colour or "none" has no components to read, so it is shown as black.
  const std::string text = hex.empty() || hex == "none" ? std::string("#000000") : hex;
  const VXMColorValue rgb = rgbFromHex(text);
  return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b));
}

}  // namespace

// ---- The flows ---------------------------------------------------------------------------------

void vxmHandlePdfAnnotRect(VXMDocManager& doc, const std::string& tool, const gfx::Rect& world) {
  if (!doc.pdf_model) return;
  // The page under the rectangle's centre gets the gesture, also when the rectangle reaches over a
  // neighbouring page. From here on the coordinates are that page's own.
  const std::optional<VXMPdfPageHit> hit = vxmPageUnderCentre(doc.pdf_model->pageChromeList(), world);
  if (!hit) return link_tool_log("PDF CO-706: the gesture landed beside every page \u2014 ignored", tlog_level::debug);
  if (tool == "pdflink") {
    // Both sides must be positive to make a new link. A click, or a drag of 120 by 0, goes on to
    // editing the link at that point instead.
    if (world.width() > 0 && world.height() > 0)
      return vxmAddPdfLink(doc, hit->page, gfx::Rect::XYWH(hit->x, hit->y, world.width(), world.height()));
    return vxmEditPdfLink(doc, hit->page, hit->x, hit->y);
  }
  // A note needs only the origin; the size is dropped. Other tool names do nothing.
  if (tool == "pdfnote") vxm::pdfui::beginNewPdfNote(doc, hit->page, hit->x, hit->y);
}

void vxmAddPdfLink(VXMDocManager& doc, int64_t page, const gfx::Rect& pageLocal) {
  if (!doc.pdf_model) return;
  // The dialog handles events while it is open, and the document could be let go meanwhile; this
  // reference keeps it alive until the function returns. It requires that doc is owned by a
  // shared_ptr.
  const std::shared_ptr<VXMDocManager> keep = doc.shared_from_this();
  VXMPdfLinkInfo info;
  info.pageCount = std::max<int64_t>(1, doc.pdf_model->pageCount());
  // page counts from 0, while the dialog and the spec count from 1.
  info.pageNumber = page + 1;
  VXMPdfLinkParams params;
  params.page1 = page + 1;
  // The view shown now is what "Fit View" sends.
  if (std::optional<VXMDocManager::ViewDestination> view = doc.currentViewDestination()) {
    // The page in view replaces the link's own page as the target: a link drawn on page index 4
    // while index 0 is the current view starts out pointing to page 1. Position and zoom are sent
    // only if "Fit View" is chosen, which is not the initial magnification.
    params.page1 = view->page + 1;
    params.destX = view->x;
    params.destY = view->y;
    params.destZoom = view->zoom;
  }
  const std::optional<VXMPdfLinkParams> chosen = runPdfLinkDialog(info, params);
  // The model is tested again because it may have gone while the dialog was open, even though doc
  // itself is kept.
  if (!chosen || !doc.pdf_model) return;
  // A result of 0 counts as a refusal, which the user hears as a beep and the log records.
  if (doc.pdf_model->addLinkAtPageIndex(page, pageLocal, linkSpecDictionary(*chosen)) == 0) {
    link_tool_log("PDF CO-706: the link was refused (see the model's log line)", tlog_level::warning);
    VXMDocManager::beeper()();
  }
}

void vxmEditPdfLink(VXMDocManager& doc, int64_t page, double x, double y) {
  if (!doc.pdf_model) return;
  const std::shared_ptr<VXMDocManager> keep = doc.shared_from_this();
  // The result is a copy of the link's JSON, so it stays usable whatever happens to the model's
  // links while the dialog is open.
  const std::optional<nlohmann::json> link = vxmInnermostLink(doc.pdf_model->linksJSONForPageIndex(page), x, y);
  if (!link)
    return link_tool_log("PDF CO-706: no link under the click \u2014 drag a rectangle to make one", tlog_level::debug);
  const auto objNum = link->find("objNum");
  // The object number is how the change below names its link. Without a positive one there is
  // nothing to address, so the click ends without a dialog.
  if (objNum == link->end() || !objNum->is_number() || !(objNum->get<double>() > 0)) return;
  const VXMPdfLinkReading reading = vxmLinkParamsFromJSON(*link, page);
  VXMPdfLinkInfo info;
  info.pageCount = std::max<int64_t>(1, doc.pdf_model->pageCount());
  info.pageNumber = page + 1;
  info.isExisting = true;
  // When set, the dialog gets one more action, "Keep the Existing Action", and reading.params
  // already has it selected.
  info.foreignAction = reading.foreignAction;
  const std::optional<VXMPdfLinkParams> chosen = runPdfLinkDialog(info, reading.params);
  // Cancelling leaves the stored link untouched, and the model may have gone in the meantime, as
  // when adding.
  if (!chosen || !doc.pdf_model) return;
  // An empty rectangle: the link stays where it is.
  if (!doc.pdf_model->setLinkForPageIndex(page, objNum->get<int64_t>(), gfx::Rect(), linkSpecDictionary(*chosen))) {
    link_tool_log("PDF CO-706: the link edit was refused (a link created this session is undone, not edited)",
                  tlog_level::warning);
    VXMDocManager::beeper()();
  }
}

std::optional<VXMPdfLinkParams> runPdfLinkDialog(const VXMPdfLinkInfo& info, const VXMPdfLinkParams& params) {
  // The view keeps a reference to this local, so it must not be used once this function has
  // returned.
  VXMPdfLinkModel model(info, params);
  std::optional<VXMPdfLinkParams> result;
  // The parameters are copied out at the moment of OK. Edits reach the model at once, so after a
  // cancel it may hold changes; result is cleared and they are dropped with the model.
  const bool confirmed = runPageDialog(
      QObject::tr("Link Properties"), [&](bool ok) { ok ? void(result = model.params) : result.reset(); },
      [&](std::function<void()> ok, std::function<void()> cancel, QWidget* parent) {
        return new VXMPdfLinkView(model, std::move(ok), std::move(cancel), parent);
      });
  return confirmed ? result : std::nullopt;
}

// ---- The dialog ------------------------------------------------------------------------------

VXMPdfLinkView::VXMPdfLinkView(VXMPdfLinkModel& model, std::function<void()> onOK, std::function<void()> onCancel,
                               QWidget* parent)
    : QWidget(parent), model_(model) {
  // The order below matters: the boxes are filled before their signals are connected, so filling
  // them writes nothing to the model, and the closing refresh() then moves them to the model's
  // values.
  setObjectName("vxm.dialog.link");
  setFixedWidth(520);
  auto* column = vxmBoxLayout<QVBoxLayout>(this, {20, 20, 20, 20}, 12);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto labelled = [](const QString& title, QWidget* control) {
    QWidget* row = link_tool_row(6);
    row->layout()->addWidget(new QLabel(title, row));
    // Adding the control to the row's layout moves it under the row, away from the parent it was
    // created with.
    row->layout()->addWidget(control);
    return row;
  };

  QVBoxLayout* appearance = nullptr;
  column->addWidget(link_tool_group(tr("Appearance"), &appearance));
  // The data "1" and "0" stand for the visible flag; the handler and refresh() both rely on this
  // pair.
  type_ = link_tool_picker("vxm.dialog.link.type", 180, {{"Visible Rectangle", "1"}, {"Invisible Rectangle", "0"}}, this);
  width_ = link_tool_picker("vxm.dialog.link.width", 110, {{"Thin", "thin"}, {"Medium", "medium"}, {"Thick", "thick"}},
                            this);
  highlight_ = link_tool_picker("vxm.dialog.link.highlight", 180,
                                {{"None", "none"}, {"Invert", "invert"}, {"Outline", "outline"}, {"Inset", "push"}}, this);
  style_ = link_tool_picker("vxm.dialog.link.style", 110, {{"Solid", "solid"}, {"Dashed", "dashed"}}, this);
  auto* colour = new LinkColourButton(this);
  colour->setObjectName("vxm.dialog.link.color");
  colour->setAccessibleName(tr("Color"));
  colour_ = colour;
  QWidget* row1 = link_tool_row(12);
  row1->layout()->addWidget(labelled(tr("Type:"), type_));
  // layout() returns a plain QLayout, which has no addStretch. The cast holds because
  // link_tool_row gives its rows a QHBoxLayout.
  static_cast<QHBoxLayout*>(row1->layout())->addStretch(1);
  row1->layout()->addWidget(labelled(tr("Width:"), width_));
  appearance->addWidget(row1);
  QWidget* row2 = link_tool_row(12);
  row2->layout()->addWidget(labelled(tr("Highlight:"), highlight_));
  static_cast<QHBoxLayout*>(row2->layout())->addStretch(1);
  QWidget* colourGroup = labelled(tr("Color:"), colour_);
  colourGroup->setFixedWidth(110);
  row2->layout()->addWidget(colourGroup);
  appearance->addWidget(row2);
  QWidget* row3 = link_tool_row(12);
  static_cast<QHBoxLayout*>(row3->layout())->addStretch(1);
  row3->layout()->addWidget(labelled(tr("Style:"), style_));
  appearance->addWidget(row3);

  QVBoxLayout* action = nullptr;
  column->addWidget(link_tool_group(tr("Action"), &action));
  action_ = link_tool_picker("vxm.dialog.link.action", 260,
                             {{"Go to View", "goto"}, {"Open a Web Link", "web"}, {"None", "none"}}, this);
  // Offered only when there is an action to keep, so a new link cannot be given "unchanged". The
  // data must match the value vxmLinkParamsFromJSON sets, or refresh() could not select it.
  if (model_.info().foreignAction) action_->addItem(tr("Keep the Existing Action"), QStringLiteral("unchanged"));
  QWidget* actionRow = link_tool_row(6);
  actionRow->layout()->addWidget(labelled(tr("Type:"), action_));
  static_cast<QHBoxLayout*>(actionRow->layout())->addStretch(1);
  action->addWidget(actionRow);
  explanation_ = new QLabel(this);
  explanation_->setObjectName("vxm.dialog.link.explanation");
  explanation_->setWordWrap(true);
  explanation_->setForegroundRole(QPalette::PlaceholderText);
  action->addWidget(explanation_);
  goto_ = new QWidget(this);
  auto* gotoRows = vxmBoxLayout<QVBoxLayout>(goto_, {0, 0, 0, 0}, 10);
  // These values go into the spec as they are, and linkSpecDictionary compares with "fitView" to
  // decide whether to send the position, so renaming one changes what is stored.
  magnification_ = link_tool_picker("vxm.dialog.link.magnification", 150,
                                    {{"Fit View", "fitView"},
                                     {"Fit Page", "fitPage"},
                                     {"Fit Width", "fitWidth"},
                                     {"Fit Height", "fitHeight"},
                                     {"Fit Visible", "fitVisible"},
                                     {"Inherit Zoom", "inheritZoom"}},
                                    goto_);
  QWidget* magRow = link_tool_row(12);
  magRow->layout()->addWidget(labelled(tr("Magnification:"), magnification_));
  static_cast<QHBoxLayout*>(magRow->layout())->addStretch(1);
  gotoRows->addWidget(magRow);
  QWidget* pageRow = link_tool_row(8);
  pageRow->layout()->addWidget(new QLabel(tr("Page"), pageRow));
  page_ = new QLineEdit(pageRow);
  page_->setObjectName("vxm.dialog.link.page");
  page_->setFixedWidth(56);
  page_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  page_->setValidator(new VXMDigitsValidator(12, page_));
  pageRow->layout()->addWidget(page_);
  auto* of = new QLabel(tr("of %1").arg(qlonglong(model_.info().pageCount)), pageRow);
  of->setForegroundRole(QPalette::PlaceholderText);
  pageRow->layout()->addWidget(of);
  static_cast<QHBoxLayout*>(pageRow->layout())->addStretch(1);
  gotoRows->addWidget(pageRow);
  action->addWidget(goto_);
  // The address row and the page rows share the same column; refresh() shows the one that fits the
  // action and hides both for the other actions.
  web_ = link_tool_row(8);
  web_->layout()->addWidget(new QLabel(tr("Address:"), web_));
  uri_ = new QLineEdit(web_);
  uri_->setObjectName("vxm.dialog.link.uri");
  uri_->setPlaceholderText(QStringLiteral("https://"));
  web_->layout()->addWidget(uri_);
  action->addWidget(web_);

  QWidget* buttons = link_tool_row(12);
  static_cast<QHBoxLayout*>(buttons->layout())->addStretch(1);
  auto* cancel = new QPushButton(tr("Cancel"), buttons);
  cancel->setObjectName("vxm.dialog.link.cancel");
  cancel->setAccessibleName(tr("Cancel"));
  cancel->setAutoDefault(false);
  buttons->layout()->addWidget(cancel);
  ok_ = new QPushButton(tr("Set Link"), buttons);
  ok_->setObjectName("vxm.dialog.link.ok");
  ok_->setAccessibleName(tr("Set Link"));
  // Enter confirms the dialog through this button while it is enabled, which is why Cancel gives
  // up its automatic default.
  ok_->setDefault(true);
  buttons->layout()->addWidget(ok_);
  column->addWidget(buttons);

  // Every control writes the model at once; what shows follows.
  auto onPick = [this](QComboBox* box, std::function<void(const std::string&)> write) {
    // box and write are captured by value, since the handler runs long after the constructor and
    // the lambda around it are gone. The write comes before refresh(), which would otherwise put
    // the box back to the old value.
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, write](int) {
      write(box->currentData().toString().toStdString());
      refresh();
    });
  };
  onPick(type_, [this](const std::string& v) { model_.params.visible = v == "1"; });
  onPick(width_, [this](const std::string& v) { model_.params.width = v; });
  onPick(highlight_, [this](const std::string& v) { model_.params.highlight = v; });
  onPick(style_, [this](const std::string& v) { model_.params.style = v; });
  onPick(action_, [this](const std::string& v) { model_.params.action = v; });
  onPick(magnification_, [this](const std::string& v) { model_.params.magnification = v; });
  // textEdited comes from typing only, not from setText. The field is left alone while the user
  // types: with 12 pages, typing 40 sets the model to 12, but the field still reads 40. Text that
  // does not parse leaves the model's page as it was.
  connect(page_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (std::optional<int64_t> v = vxmParsePageNumber(text.toStdString())) model_.setPage1(*v);
    ok_->setEnabled(model_.canConfirm());
  });
  // When the edit is finished the field takes the model's page, so 40 becomes 12 in the example
  // above, and an empty or unreadable entry goes back to the last good page.
  connect(page_, &QLineEdit::editingFinished, this, [this] {
    if (std::optional<int64_t> v = vxmParsePageNumber(page_->text().toStdString())) model_.setPage1(*v);
    page_->setText(QString::number(qlonglong(model_.params.page1)));
    refresh();
  });
  // The address is stored as typed. Only the button is updated here, as nothing else shown depends
  // on the address.
  connect(uri_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.params.uri = text.toStdString();
    ok_->setEnabled(model_.canConfirm());
  });
  connect(colour_, &QPushButton::clicked, this, &VXMPdfLinkView::showColorSheet);
  // The callback is captured by value because the constructor's parameter is gone by the time of
  // the click.
  connect(ok_, &QPushButton::clicked, this, [onOK] { onOK(); });
  connect(cancel, &QPushButton::clicked, this, [onCancel] { onCancel(); });
  // refresh() does not touch the two text fields, so they get their starting text here. The page
  // has already been clamped by the model's constructor.
  page_->setText(QString::number(qlonglong(model_.params.page1)));
  uri_->setText(QString::fromStdString(model_.params.uri));
  refresh();
}

void VXMPdfLinkView::refresh() {
  // A reference, not a copy: moving a box below runs its handler, which writes to these same
  // parameters, and the later lines must see the current state.
  const VXMPdfLinkParams& p = model_.params;
  link_tool_select(type_, p.visible ? "1" : "0");
  link_tool_select(width_, p.width);
  link_tool_select(highlight_, p.highlight);
  link_tool_select(style_, p.style);
  link_tool_select(action_, p.action);
  link_tool_select(magnification_, p.magnification);
  // An invisible rectangle's width, colour and style are still sent.
  width_->setEnabled(p.visible);
  // Disabling only blocks the input; the values stay in the parameters and come back into use when
  // the rectangle is made visible again.
  colour_->setEnabled(p.visible);
  style_->setEnabled(p.visible);
  // colour_ is created as a LinkColourButton in the constructor, which is what makes this cast
  // valid. The class is private to this file's code.
  static_cast<LinkColourButton*>(colour_)->setColour(link_tool_colour(p.colorHex));
  explanation_->setText(QString::fromStdString(model_.explanation()));
  goto_->setVisible(p.action == "goto");
  web_->setVisible(p.action == "web");
  // Changing the action can turn confirming on or off by itself: "web" with a blank address
  // disables the button, and "none" enables it again.
  ok_->setEnabled(model_.canConfirm());
}

void VXMPdfLinkView::showColorSheet() {
  // Without a registered picker the colour button does nothing, and the flag below is not raised.
  if (!vxm::toolbox::colorPickerViewFactory()) return;
  // Raised for as long as the sheet is up and lowered after it, whether a colour was chosen or
  // not.
  model_.showColorPicker = true;
  QDialog sheet(window(), Qt::Sheet | Qt::Dialog);
  sheet.setWindowModality(Qt::WindowModal);
  sheet.setWindowTitle(tr("Link Color"));
  vxm::toolbox::VXMColorPickerRequest request;
  request.title = tr("Link Color").toStdString();
  const QColor start = link_tool_colour(model_.params.colorHex);
  // Going through QColor gives the picker a proper hex value even when the stored one is empty or
  // "none", which start as black. The stored value itself changes only on OK.
  request.initialHex = hexStringFromRGB(start.redF(), start.greenF(), start.blueF());
  // Both callbacks refer to the local sheet, so they may run only while this function does. The
  // picker is made with the sheet as its parent and is destroyed with it.
  request.onOK = [this, &sheet](const std::string& hex) {
    model_.params.colorHex = hex;
    sheet.accept();
  };
  request.onCancel = [&sheet] { sheet.reject(); };
  auto* layout = new QVBoxLayout(&sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  // The factory may return no widget; the sheet is then not run and the colour stays as it was.
  if (QWidget* picker = vxm::toolbox::colorPickerViewFactory()(std::move(request), &sheet)) {
    layout->addWidget(picker);
    vxmPageDialogRunner()(sheet);
  }
  model_.showColorPicker = false;
  // Brings the button's face up to the chosen colour; after a cancel the parameters are unchanged
  // and so is what shows.
  refresh();
}
