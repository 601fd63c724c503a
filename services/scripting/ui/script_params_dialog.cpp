/*
 * Builds the form that asks for a script's parameters and hands the entered texts to a callback.
 * Each parameter has a text at the same index in values_; the controls start from that text and
 * write their edits back to it, so accepting the form just passes the list on. The free functions
 * format numbers and ranges and compute the stepper's next value. The presenter wraps the form in
 * a floating window and closes that window before it starts the run.
 */
#include "services/scripting/ui/script_params_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/dialogs/floating_dialog.h"
#include "app/icons/icon_lookup.h"

namespace vxm::scripting {

namespace {

// A bound the stepper and the hint can use: finite and within 64 bits.
std::optional<double> paramsSoundBound(const std::optional<double>& bound) {
  // Bounds at or beyond 9.2e18 in size count as absent, as do infinities and NaN; the limit lies
  // just under 2^63, about 9.223e18.
  if (!bound || !std::isfinite(*bound) || std::fabs(*bound) >= 9.2e18) return std::nullopt;
  return bound;
}

// Strips spaces and tabs at both ends, but no line breaks; a text of blanks alone becomes empty.
QString paramsTrimBlanks(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
  return QString::fromStdString(text.substr(a, b - a));
}

QFont paramsFont(int points, QFont::Weight weight = QFont::Normal) {
  QFont f;
  f.setPointSize(points);
  f.setWeight(weight);
  return f;
}

QFrame* paramsDivider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Reports the natural height of the field column to its scroll area.
class ParamsFieldColumn : public QWidget {
 public:
  std::function<void(int)> onHeight;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Passes the size hint, not the current height: the scroll area stretches this widget to its
    // viewport, so the current height would only echo what the area already has.
    if (onHeight) onHeight(sizeHint().height());
  }
};

}  // namespace

std::string paramsCountLine(size_t count) {
  if (count == 1) return "This script asks for 1 parameter.";
  return "This script asks for " + std::to_string(count) + " parameters.";
}

std::string paramNumberText(double value) {
  // The size test keeps the cast to long long defined. 3.0 gives "3" and 2.5 goes on to to_chars
  // as "2.5"; so does 1e19, which is whole but too large for the cast.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2e18)
    return std::to_string(static_cast<long long>(value));
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// Bounds 0 and 10 give both numbers with a dash, a lone lower bound of 0 gives "min 0", and an
// unusable bound is left out as if it were never declared.
std::optional<std::string> paramRangeHint(const VXMScriptParam& param) {
  const std::optional<double> lo = paramsSoundBound(param.minValue), hi = paramsSoundBound(param.maxValue);
  if (lo && hi) return paramNumberText(*lo) + " \u2013 " + paramNumberText(*hi);
  if (lo) return "min " + paramNumberText(*lo);
  if (hi) return "max " + paramNumberText(*hi);
  return std::nullopt;
}

// Steps from the typed text if it reads as a finite number, else from the declared default, else
// from 0. A missing bound is replaced by one million in its direction.
std::string paramStepped(const VXMScriptParam& param, const std::string& value, int delta) {
  const std::optional<double> lo = paramsSoundBound(param.minValue), hi = paramsSoundBound(param.maxValue);
  std::optional<double> current = readParamNumber(paramsTrimBlanks(value).toStdString());
  if (!current || !std::isfinite(*current)) current = readParamNumber(param.defaultValue);
  const double lower = lo.value_or(-1000000.0);
  double upper = hi.value_or(1000000.0);
  if (!(upper > lower)) upper = lower + 1;
  double v = current && std::isfinite(*current) ? *current : 0.0;
  // Clamped before the step as well as after: with a range of 0 to 10, "50" stepped down becomes
  // 10 and then 9, whereas a single clamp at the end would give 10.
  v = std::clamp(std::clamp(v, lower, upper) + delta, lower, upper);
  if (lo) v = std::max(v, *lo);
  // Applies the declared maximum again, because the upper limit may have been widened above. With
  // both bounds at 5 the limit is 6, and a step up is brought back to 5 here.
  if (hi) v = std::min(v, *hi);
  // Rounds halves away from zero, so an integer parameter holding "2.5" steps up to 3.5 and is
  // written as "4".
  if (param.kind == VXMScriptParamKind::integer) v = std::round(v);
  return paramNumberText(v);
}

VXMScriptParamsDialog::VXMScriptParamsDialog(const std::string& scriptName, std::vector<VXMScriptParam> params,
                                             QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  // Must be filled before the fields are made, since makeField reads each starting text from here.
  // The order matches params_ and is the order in which onRun receives the texts.
  for (const VXMScriptParam& p : params_) values_.push_back(p.defaultValue);
  setObjectName("vxm.scriptparams");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  auto* title = new QLabel(QString::fromStdString(scriptName));
  title->setObjectName("vxm.scriptparams.title");
  title->setFont(paramsFont(13, QFont::DemiBold));
  column->addWidget(title);
  auto* count = new QLabel(QString::fromStdString(paramsCountLine(params_.size())));
  count->setObjectName("vxm.scriptparams.count");
  count->setFont(paramsFont(10));
  count->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(count);
  column->addWidget(paramsDivider());

  auto* fields = new ParamsFieldColumn;
  auto* fieldLayout = new QVBoxLayout(fields);
  fieldLayout->setContentsMargins(0, 0, 2, 0);
  fieldLayout->setSpacing(8);
  for (size_t i = 0; i < params_.size(); ++i) fieldLayout->addWidget(makeField(i));
  fieldLayout->addStretch(1);
  area_ = new QScrollArea;
  area_->setObjectName("vxm.scriptparams.fields");
  area_->setFrameShape(QFrame::NoFrame);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setWidgetResizable(true);
  area_->setWidget(fields);
  // The area is as tall as its fields up to 260 points: 180 stays 180, while 400 becomes 260 and
  // scrolls. The callback refits it on later resizes; the direct call sets the first height.
  const auto fit = [this](int natural) { area_->setFixedHeight(std::clamp(natural, 1, 260)); };
  fields->onHeight = fit;
  fit(fields->sizeHint().height());
  column->addWidget(area_);
  column->addWidget(paramsDivider());

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
  auto* okButton = new QPushButton(QStringLiteral("OK"));
  cancelButton->setObjectName("vxm.scriptparams.cancel");
  okButton->setObjectName("vxm.scriptparams.ok");
  for (QPushButton* b : {cancelButton, okButton}) b->setFocusPolicy(Qt::NoFocus);
  okButton->setDefault(true);
  buttons->addWidget(cancelButton);
  buttons->addWidget(okButton);
  column->addLayout(buttons);
  setFixedWidth(380);
  QObject::connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
  QObject::connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
}

// Builds the control for one parameter and ties it to values_[at]. The handlers capture the index
// and not a reference to the text, so setValue can check it against the list.
QWidget* VXMScriptParamsDialog::makeField(size_t at) {
  const VXMScriptParam& param = params_[at];
  const QString label = QString::fromStdString(param.label);
  if (param.kind == VXMScriptParamKind::boolean) {
    auto* box = new QCheckBox(label);
    box->setObjectName(QStringLiteral("vxm.scriptparams.field.%1").arg(at));
    box->setFont(paramsFont(11));
    // Set before the signal is connected, so building the box writes nothing back. A text that is
    // not a boolean shows as unchecked and stays as it is until the box is toggled.
    box->setChecked(parseBoolText(value(at)).value_or(false));
    QObject::connect(box, &QCheckBox::toggled, this, [this, at](bool on) { setValue(at, on ? "true" : "false"); });
    return box;
  }
  auto* cell = new QWidget;
  auto* stack = new QVBoxLayout(cell);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(2);
  auto* caption = new QLabel(label);
  caption->setFont(paramsFont(11));
  stack->addWidget(caption);
  // A choice without options falls through to the plain text field below.
  if (param.kind == VXMScriptParamKind::choice && !param.options.empty()) {
    auto* popup = new QComboBox;
    popup->setObjectName(QStringLiteral("vxm.scriptparams.field.%1").arg(at));
    popup->setFont(paramsFont(12));
    int shown = 0;
    for (size_t i = 0; i < param.options.size(); ++i) popup->addItem(QString::fromStdString(param.options[i]));
    // Runs backwards so that the first match is the one kept. shown is one-based and 0 means no
    // match: for options "A", "b", "B" and the value "B" it becomes 3, then 2, which selects "b".
    // Without a match the first option is shown.
    for (int i = popup->count() - 1; i >= 0; --i)
      if (popup->itemText(i).compare(QString::fromStdString(value(at)), Qt::CaseInsensitive) == 0) shown = i + 1;
    popup->setCurrentIndex(shown ? shown - 1 : 0);
    // activated reports the user's choices only, so setCurrentIndex above does not write to
    // values_.
    QObject::connect(popup, &QComboBox::activated, this,
                     [this, at, popup](int index) { setValue(at, popup->itemText(index).toStdString()); });
    stack->addWidget(popup);
    return cell;
  }
  auto* field = new QLineEdit(QString::fromStdString(value(at)));
  field->setObjectName(QStringLiteral("vxm.scriptparams.field.%1").arg(at));
  field->setFont(paramsFont(12));
  // textEdited fires for the user's typing but not for setText, so a value set by the stepper does
  // not come back through this handler.
  QObject::connect(field, &QLineEdit::textEdited, this,
                   [this, at](const QString& text) { setValue(at, text.toStdString()); });
  if (param.kind != VXMScriptParamKind::number && param.kind != VXMScriptParamKind::integer) {
    stack->addWidget(field);
    return cell;
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  field->setFixedWidth(96);
  row->addWidget(field);
  auto* stepper = new QWidget;
  auto* arrows = new QVBoxLayout(stepper);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  for (int delta : {1, -1}) {
    auto* arrow = new QToolButton;
    arrow->setObjectName(QStringLiteral("vxm.scriptparams.step%1.%2").arg(delta > 0 ? "up" : "down").arg(at));
    arrow->setIcon(icons::icon(delta > 0 ? "chevron.up" : "chevron.down"));
    arrow->setIconSize(QSize(10, 8));
    arrow->setFixedSize(18, 11);
    arrow->setAutoRaise(true);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setToolTip(delta > 0 ? QStringLiteral("Increase") : QStringLiteral("Decrease"));
    QObject::connect(arrow, &QToolButton::clicked, this, [this, at, delta, field] {
      // Reads values_ and not the declared default, so a step continues from what was just typed.
      // Both the list and the field must then be set, as setText alone would leave the old text in
      // values_.
      const std::string next = paramStepped(params_[at], value(at), delta);
      setValue(at, next);
      field->setText(QString::fromStdString(next));
    });
    arrows->addWidget(arrow);
  }
  row->addWidget(stepper);
  if (const std::optional<std::string> hint = paramRangeHint(param)) {
    auto* hintLabel = new QLabel(QString::fromStdString(*hint));
    hintLabel->setObjectName(QStringLiteral("vxm.scriptparams.hint.%1").arg(at));
    hintLabel->setFont(paramsFont(10));
    hintLabel->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(hintLabel);
  }
  row->addStretch(1);
  stack->addLayout(row);
  return cell;
}

void VXMScriptParamsDialog::keyPressEvent(QKeyEvent* event) {
  // The keypad's Enter carries KeypadModifier, so it is accepted too. Return or Escape with Shift,
  // Ctrl or another modifier goes to the base class.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return ok();
    if (event->key() == Qt::Key_Escape) return cancel();
  }
  QWidget::keyPressEvent(event);
}

void VXMScriptParamsDialog::ok() {
  // Passes a copy of the texts, so they outlive the dialog. The callback may close the window that
  // holds this object, so no member is used after the call.
  if (onRun) onRun(values_);
}

void VXMScriptParamsDialog::cancel() {
  if (onCancel) onCancel();
}

QWidget* documentWindowOf(VXMDocManager* doc) {
  if (!doc || !doc->current_vc || !doc->current_vc->view()) return nullptr;
  return doc->current_vc->view()->window();
}

bool VXMScriptParamsWindowPresenter::present(const std::string& title, const std::vector<VXMScriptParam>& params,
                                             VXMDocManager* doc, std::function<void(std::vector<std::string>)> onRun) {
  // Refuses before anything is created; onRun is not called in that case, and the caller has to
  // act on the false.
  if (!documentWindowOf(doc)) return false;
  auto* content = new VXMScriptParamsDialog(title, params);
  // The callbacks are set before the window around the content exists. They share this holder,
  // which receives the dialog further down, before it is presented.
  auto box = std::make_shared<VXMSheetBox>();
  content->onCancel = [box] {
    // Closing may destroy the content and this callback with its captured holder, so a local copy
    // keeps the holder alive until close() returns.
    const std::shared_ptr<VXMSheetBox> keep = box;
    keep->close();
  };
  content->onRun = [box, onRun](std::vector<std::string> values) {
    // The window goes first; this callback may go with it, so its captures are copied.
    const std::shared_ptr<VXMSheetBox> keep = box;
    const std::function<void(std::vector<std::string>)> run = onRun;
    keep->close();
    if (run) run(std::move(values));
  };
  std::shared_ptr<VXMFloatingDialog> dialog = VXMFloatingDialog::make("Script Parameters", content, nullptr);
  box->dialog = dialog;
  dialog->present();
  return true;
}

}  // namespace vxm::scripting
