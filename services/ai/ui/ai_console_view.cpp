#include "services/ai/ui/ai_console_view.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_window_manager.h"
#include "app/settings/prompt_presets.h"
#include "app/settings/settings_window.h"
#include "engines/native/skia_engine.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/text.h"
#include "scene/core/base64.h"
#include "services/ai/attachments.h"
#include "services/ai/console_rules.h"
#include "services/ai/ui/document_ai_console.h"
#include "services/ai/ui/script_console_view.h"
#include "services/ai/ui/transcript_web_view.h"

namespace {

QFont aiConsoleViewMono(int points) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSize(points);
  return f;
}

QToolButton* aiConsoleViewButton(const char* name, const char* icon, const QString& tip) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setIcon(vxm::icons::icon(icon));
  b->setAutoRaise(true);
  b->setToolTip(tip);
  return b;
}

// The attachment of a picture the pasteboard or a drop carries.
std::optional<VXMAIAttachment> aiConsoleViewImage(const QImage& image, const std::string& name) {
  if (image.isNull()) return std::nullopt;
  if (std::int64_t(image.width()) * image.height() > kVXMAIAttachmentMaxPixels) return std::nullopt;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return aiMakeAttachment(reinterpret_cast<const std::uint32_t*>(argb.constBits()), argb.width(), argb.height(),
                          static_cast<std::size_t>(argb.bytesPerLine()), name);
}

std::string aiConsoleViewTrimBlanks(const std::string& text) {
  const std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

}  // namespace

VXMAIConsoleView::VXMAIConsoleView(VXMAIConsoleVM& vm, VXMPromptPresetStore& presets, TargetProvider target,
                                   QWidget* parent)
    : QWidget(parent), vm_(&vm), presets_(presets), target_(std::move(target)), clock_([] { return platform::Clock::now(); }) {
  setObjectName("vxm.aiconsole.view");
  setAcceptDrops(true);
  setMinimumSize(480, 200);
  resize(480, 320);
  manage_ = [] { VXMSettingsWindowController::shared().show(std::string("AI")); };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  transcript_ = new VXMAITranscriptWebView;
  transcript_->setObjectName("vxm.aiconsole.transcript");
  transcript_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  column->addWidget(transcript_, 1);

  busyRow_ = new QWidget;
  busyRow_->setObjectName("vxm.aiconsole.busy");
  auto* busy = new QHBoxLayout(busyRow_);
  busy->setContentsMargins(12, 6, 12, 6);
  busy->setSpacing(8);
  auto* spinner = new QProgressBar;
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(40, 8);
  busy->addWidget(spinner);
  busyLabel_ = new QLabel;
  busyLabel_->setObjectName("vxm.aiconsole.busyText");
  QFont busyFont = busyLabel_->font();
  busyFont.setPointSize(11);
  busyFont.setWeight(QFont::Medium);
  busyLabel_->setFont(busyFont);
  QPalette accent = busyLabel_->palette();
  accent.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
  busyLabel_->setPalette(accent);
  busy->addWidget(busyLabel_);
  stop_ = new QPushButton("Stop");
  stop_->setObjectName("vxm.aiconsole.stop");
  stop_->setFlat(true);
  stop_->setToolTip("Stop the AI tool loop");
  QFont stopFont = stop_->font();
  stopFont.setPointSize(11);
  stopFont.setWeight(QFont::DemiBold);
  stop_->setFont(stopFont);
  stop_->setStyleSheet("QPushButton { color: rgb(217, 64, 51); border: none; }"
                       "QPushButton:disabled { color: rgba(217, 64, 51, 110); }");
  connect(stop_, &QPushButton::clicked, this, [this] { vm_->request_stop(); });
  busy->addWidget(stop_);
  busy->addStretch(1);
  column->addWidget(busyRow_);
  busyTimer_ = new QTimer(this);
  busyTimer_->setInterval(1000);
  connect(busyTimer_, &QTimer::timeout, this, [this] { busyLabel_->setText(busyText()); });

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  column->addWidget(divider);

  strip_ = new QScrollArea;
  strip_->setObjectName("vxm.aiconsole.strip");
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setWidgetResizable(true);
  strip_->setFixedHeight(56);
  tiles_ = new QWidget;
  tiles_->setAutoFillBackground(true);
  QPalette dark = tiles_->palette();
  dark.setColor(QPalette::Window, QColor::fromRgbF(0.08f, 0.09f, 0.11f));
  tiles_->setPalette(dark);
  tilesLayout_ = new QHBoxLayout(tiles_);
  tilesLayout_->setContentsMargins(10, 6, 10, 6);
  tilesLayout_->setSpacing(6);
  counter_ = new QLabel;
  counter_->setObjectName("vxm.aiconsole.counter");
  counter_->setFont(aiConsoleViewMono(10));
  QPalette secondary = counter_->palette();
  secondary.setColor(QPalette::WindowText, QColor(160, 160, 168));
  counter_->setPalette(secondary);
  strip_->setWidget(tiles_);
  column->addWidget(strip_);

  auto* input = new QWidget;
  auto* row = new QHBoxLayout(input);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(6);
  attach_ = aiConsoleViewButton("vxm.aiconsole.attach", "paperclip", "Attach an image to generate a vector from");
  connect(attach_, &QToolButton::clicked, this, [this] { openImagePanel(); });
  paste_ = aiConsoleViewButton("vxm.aiconsole.paste", "doc.on.clipboard", "Paste an image (Ctrl+V)");
  connect(paste_, &QToolButton::clicked, this, [this] { pasteFrom(QApplication::clipboard()->mimeData()); });
  base_ = aiConsoleViewButton("vxm.aiconsole.basePrompt", "text.badge.plus", "Choose the AI base (system) prompt");
  base_->setPopupMode(QToolButton::InstantPopup);
  menu_ = new QMenu(base_);
  menu_->setObjectName("vxm.aiconsole.basePromptMenu");
  connect(menu_, &QMenu::aboutToShow, this, [this] { rebuildBasePromptMenu(); });
  base_->setMenu(menu_);
  prompt_ = new VXMAIScriptPromptField;
  prompt_->setObjectName("vxm.aiconsole.prompt");
  connect(prompt_, &VXMAIScriptPromptField::submitted, this, [this] { send(); });
  connect(prompt_, &QPlainTextEdit::textChanged, this, [this] {
    if (syncingPrompt_) return;
    vm_->prompt = prompt_->toPlainText().toStdString();
    render();
  });
  send_ = aiConsoleViewButton("vxm.aiconsole.send", "paperplane.fill", "Send");
  connect(send_, &QToolButton::clicked, this, [this] { send(); });
  row->addWidget(attach_);
  row->addWidget(paste_);
  row->addWidget(base_);
  row->addWidget(prompt_, 1);
  row->addWidget(send_);
  column->addWidget(input);

  connect(&presets_, &VXMPromptPresetStore::changed, this, [this] { rebuildBasePromptMenu(); });
  setModel(vm);
}

VXMAIConsoleView::~VXMAIConsoleView() { disconnect(vm_changed_); }

void VXMAIConsoleView::setModel(VXMAIConsoleVM& vm) {
  disconnect(vm_changed_);
  vm_ = &vm;
  vm_changed_ = connect(vm_, &VXMAIConsoleVM::changed, this, [this] { render(); });
  stripShown_ = "?";
  if (isVisible()) vm_->announce_config();
  render();
}

void VXMAIConsoleView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QPointer<VXMAIConsoleView> self = this;
  QTimer::singleShot(0, this, [self] {
    if (self) self->vm_->announce_config();
  });
}

QString VXMAIConsoleView::busyText() const {
  long long seconds = 0;
  if (vm_->busy_started)
    seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_() - *vm_->busy_started).count();
  seconds = std::max(0LL, seconds);
  return QString::fromStdString(aiBusyPhrase(vm_->busy_status, vm_->busy_phrases, seconds) + "\u2026 " +
                                std::to_string(seconds) + "s");
}

void VXMAIConsoleView::render() {
  const VXMAIConsoleVM& vm = *vm_;
  // The page is made again only when the lines changed (not for a keystroke).
  const std::string shape = std::to_string(vm.lines().size()) + ":" +
                            (vm.lines().empty() ? "" : vm.lines().front().id + vm.lines().back().id);
  if (shape != linesShown_ || vm_ != linesModel_) {
    linesShown_ = shape;
    linesModel_ = vm_;
    transcript_->setLines(vm.lines());
  }
  busyRow_->setVisible(vm.busy);
  if (vm.busy && !busyTimer_->isActive()) busyTimer_->start();
  if (!vm.busy) busyTimer_->stop();
  busyLabel_->setText(busyText());
  stop_->setVisible(vm.agent_running);
  stop_->setEnabled(!vm.stop_requested);
  renderStrip();
  const bool full = vm.pending.size() >= kVXMAIMaxAttachments;
  attach_->setEnabled(!vm.busy && !vm.needs_key && !full);
  paste_->setEnabled(!vm.busy && !vm.needs_key && !full);
  base_->setEnabled(!vm.busy && !vm.needs_key);
  prompt_->setEnabled(!vm.busy && !vm.needs_key);
  const QString hint = QString::fromStdString(aiKeyHint(vm.defaults()));
  prompt_->setPlaceholderText(vm.needs_key ? hint : QString::fromUtf8("Create or edit shapes\u2026 (or attach an image)"));
  if (prompt_->toPlainText().toStdString() != vm.prompt) {
    syncingPrompt_ = true;
    prompt_->setPlainText(QString::fromStdString(vm.prompt));
    syncingPrompt_ = false;
  }
  const bool typed = !aiConsoleViewTrimBlanks(vm.prompt).empty();
  send_->setEnabled(!vm.busy && !vm.needs_key && (typed || !vm.pending.empty()));
  send_->setToolTip(vm.needs_key ? hint : "Send");
}

void VXMAIConsoleView::renderStrip() {
  std::string ids;
  for (const VXMAIAttachment& a : vm_->pending) ids += a.id + ",";
  strip_->setVisible(!vm_->pending.empty());
  if (ids == stripShown_) return;
  stripShown_ = ids;
  while (QLayoutItem* item = tilesLayout_->takeAt(0)) {
    if (item->widget() && item->widget() != counter_) item->widget()->deleteLater();
    delete item;
  }
  for (std::size_t i = 0; i < vm_->pending.size(); ++i) {
    const VXMAIAttachment& a = vm_->pending[i];
    auto* tile = new QWidget;
    tile->setObjectName("vxm.aiconsole.tile");
    tile->setFixedSize(44, 44);
    tile->setToolTip(QString::fromStdString(a.name + " \u2014 click \u2715 to remove"));
    auto* picture = new QLabel(tile);
    picture->setGeometry(0, 4, 40, 40);
    bool ok = false;
    const std::string jpeg = svgscene::base64_decode(a.base64, ok);
    QImage image;
    if (ok) image.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size()));
    if (!image.isNull())
      picture->setPixmap(QPixmap::fromImage(
          image.scaled(40, 40, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, 40, 40)));
    picture->setStyleSheet("border-radius: 4px;");
    auto* remove = new QToolButton(tile);
    remove->setObjectName("vxm.aiconsole.removeTile");
    remove->setIcon(vxm::icons::icon("xmark.circle.fill", QColor(255, 255, 255)));
    remove->setAutoRaise(true);
    remove->setIconSize(QSize(12, 12));
    remove->setGeometry(30, 0, 14, 14);
    remove->setStyleSheet("QToolButton { background: rgba(0, 0, 0, 153); border-radius: 7px; }");
    const long long index = static_cast<long long>(i);
    connect(remove, &QToolButton::clicked, this, [this, index] { vm_->remove_attachment(index); });
    tilesLayout_->addWidget(tile);
  }
  counter_->setText(QString::number(vm_->pending.size()) + "/" + QString::number(kVXMAIMaxAttachments));
  tilesLayout_->addWidget(counter_);
  tilesLayout_->addStretch(1);
}

void VXMAIConsoleView::send() {
  vm_->prompt = prompt_->toPlainText().toStdString();
  vm_->send_prompt(target_ ? target_() : std::nullopt);
  render();
}

bool VXMAIConsoleView::pasteFrom(const QMimeData* mime) {
  if (!mime) return false;
  const std::size_t before = vm_->pending.size();
  if (mime->hasImage()) vm_->attach(aiConsoleViewImage(qvariant_cast<QImage>(mime->imageData()), vm_->next_attachment_name("pasted")));
  if (vm_->pending.size() == before) {
    for (const char* type : {"image/png", "image/tiff"}) {
      if (!mime->hasFormat(type)) continue;
      const QByteArray bytes = mime->data(type);
      if (vm_->attach(aiAttachmentFromBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                            vm_->next_attachment_name("pasted"))))
        break;
    }
  }
  return vm_->pending.size() > before;
}

void VXMAIConsoleView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() || event->mimeData()->hasImage()) event->acceptProposedAction();
}

void VXMAIConsoleView::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  bool taken = false;
  if (mime->hasUrls()) {
    for (const QUrl& url : mime->urls()) {
      if (!url.isLocalFile()) continue;
      taken = true;
      vm_->attach_file(url.toLocalFile().toStdString());
    }
  } else if (mime->hasImage()) {
    taken = true;
    vm_->attach(aiConsoleViewImage(qvariant_cast<QImage>(mime->imageData()), vm_->next_attachment_name("dropped")));
  }
  if (taken) event->acceptProposedAction();
}

void VXMAIConsoleView::openImagePanel() {
  QFileDialog panel(window(), "Attach Images");
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  panel.setFileMode(QFileDialog::ExistingFiles);
  panel.setNameFilter("Images and documents (*.png *.jpg *.jpeg *.tif *.tiff *.gif *.bmp *.webp *.heic *.heif *.pdf "
                      "*.svg *.ai)");
  if (panel.exec() != QDialog::Accepted) return;
  QPointer<VXMAIConsoleVM> vm = vm_;
  for (const QString& file : panel.selectedFiles()) {
    if (!vm || vm->pending.size() >= kVXMAIMaxAttachments) break;
    vm->attach_file(file.toStdString());
  }
}

void VXMAIConsoleView::rebuildBasePromptMenu() {
  menu_->clear();
  const std::string stored = tolvendi::trim(vm_->defaults().string("VXMAIBasePrompt").value_or(""));
  std::optional<std::string> selected;
  if (!stored.empty())
    for (const VXMPromptPreset& p : presets_.userPresets())
      if (tolvendi::trim(p.text) == stored) {
        selected = p.id;
        break;
      }
  QAction* builtIn = menu_->addAction("Default (built-in)");
  builtIn->setCheckable(true);
  builtIn->setChecked(!selected);
  connect(builtIn, &QAction::triggered, this, [this] {
    vm_->defaults().remove("VXMAIBasePrompt");
    Q_EMIT presets_.changed();
  });
  if (!presets_.userPresets().empty()) {
    menu_->addSection("Your prompts");
    for (const VXMPromptPreset& p : presets_.userPresets()) {
      QAction* item = menu_->addAction(QString::fromStdString(p.name.empty() ? "Untitled" : p.name));
      item->setCheckable(true);
      item->setChecked(selected && *selected == p.id);
      connect(item, &QAction::triggered, this, [this, text = p.text] {
        vm_->defaults().set_string("VXMAIBasePrompt", text);
        Q_EMIT presets_.changed();
      });
    }
  }
  menu_->addSeparator();
  QAction* manage = menu_->addAction(QString::fromUtf8("Manage prompts\u2026"));
  connect(manage, &QAction::triggered, this, [this] {
    if (manage_) manage_();
  });
}

std::optional<VXMAIConsoleTarget> vxmAIConsoleTargetOf(vxm::palettes::PaletteWindowManager& manager) {
  const std::shared_ptr<VXMDocManager> doc = manager.active_doc();
  if (!doc) return std::nullopt;
  if (doc->current_pdf_engine) return VXMAIConsoleTarget{doc->current_pdf_engine, true};
  std::shared_ptr<VXMEditorEngine> engine = doc->current_skia_engine();
  if (!engine) return std::nullopt;
  return VXMAIConsoleTarget{std::move(engine), false};
}

QWidget* vxmMakeAIConsoleRoot(vxm::palettes::PaletteWindowManager& manager) {
  const auto modelOf = [&manager]() -> VXMAIConsoleVM& {
    const std::shared_ptr<VXMDocManager> doc = manager.active_doc();
    return doc ? vxmDocumentAIConsole(*doc) : VXMAIConsoleVM::shared();
  };
  auto* view = new VXMAIConsoleView(modelOf(), VXMPromptPresetStore::shared(),
                                    [&manager] { return vxmAIConsoleTargetOf(manager); });
  QObject::connect(&manager, &vxm::palettes::PaletteWindowManager::activeDocChanged, view,
                   [view, modelOf] { view->setModel(modelOf()); });
  return view;
}
