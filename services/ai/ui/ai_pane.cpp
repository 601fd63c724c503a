#include "services/ai/ui/ai_pane.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <functional>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/icons/icon_lookup.h"
#include "app/settings/prompt_presets.h"
#include "app/settings/settings_pane_util.h"
#include "platform/core/global_queue.h"
#include "platform/core/serial_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/text.h"
#include "services/ai/ui/prompt_presets_section.h"

namespace {

using Provider = VXMAIPrefs::Provider;

constexpr Provider kKeyProviders[] = {Provider::claude, Provider::openai, Provider::gemini};

// The caption of a key row: the provider's key and how its keys begin.
const char* keyCaption(Provider provider) {
  switch (provider) {
    case Provider::claude: return "Claude API key (sk-ant-\u2026)";
    case Provider::openai: return "OpenAI API key (sk-\u2026)";
    case Provider::gemini: return "Gemini API key (AIza\u2026)";
    case Provider::native: break;
  }
  return "";
}

constexpr const char* kSystemPromptOn =
    "The AI receives your Base prompt (or the built-in default) plus the app's output rules.";
constexpr const char* kSystemPromptOff =
    "The AI receives EXACTLY the Base prompt below \u2014 no built-in default, no output rules. An empty Base "
    "prompt sends no system prompt at all.";

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

void setColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

bool blank(const QString& text) { return tolvendi::trim(text.toStdString()).empty(); }

}  // namespace

// ---- key row ----

VXMAIKeyTestRow::VXMAIKeyTestRow(Provider provider, const QString& placeholder, QWidget* parent)
    : QWidget(parent), provider_(provider) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(3);
  auto* caption = new QLabel(placeholder, this);
  QFont captionFont = caption->font();
  captionFont.setPointSize(11);
  captionFont.setWeight(QFont::Medium);
  caption->setFont(captionFont);
  stack->addWidget(caption);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  field_ = new QLineEdit(this);
  field_->setEchoMode(QLineEdit::Password);
  field_->setAccessibleName(placeholder);
  row->addWidget(field_, 1);
  test_ = new QPushButton("Test", this);
  row->addWidget(test_);
  mark_ = new QLabel(this);
  row->addWidget(mark_);
  busy_ = new QProgressBar(this);
  busy_->setRange(0, 0);
  busy_->setFixedWidth(24);
  busy_->setTextVisible(false);
  row->addWidget(busy_);
  stack->addLayout(row);
  message_ = vxmSettingsCaption("", this);
  stack->addWidget(message_);

  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString before = shown_;
    shown_ = text;
    setState(TestState::idle);
    Q_EMIT keyEdited(before, text);
  });
  connect(test_, &QPushButton::clicked, this, &VXMAIKeyTestRow::runTest);
  setState(TestState::idle);
}

std::string VXMAIKeyTestRow::key() const { return field_->text().toStdString(); }

void VXMAIKeyTestRow::setKey(const std::string& key) {
  shown_ = QString::fromStdString(key);
  field_->setText(shown_);
  setState(TestState::idle);
}

void VXMAIKeyTestRow::runTest() {
  const std::string key = this->key();
  setState(TestState::testing);
  const unsigned serial = ++test_serial_;
  QPointer<VXMAIKeyTestRow> self(this);
  const Provider provider = provider_;
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([self, serial, provider, key] {
    std::optional<std::string> failure = VXMAIPrefs::testKey(provider, key);
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, serial, failure = std::move(failure)] {
          // An edit since the test started (idle) or a later test wins.
          if (!self || self->test_serial_ != serial || self->state_ != TestState::testing) return;
          if (failure)
            self->setState(TestState::fail, QString::fromStdString(*failure));
          else
            self->setState(TestState::ok);
        },
        Qt::QueuedConnection);
  });
}

void VXMAIKeyTestRow::setState(TestState state, const QString& failure) {
  state_ = state;
  test_->setEnabled(state != TestState::testing && !blank(field_->text()));
  busy_->setVisible(state == TestState::testing);
  mark_->setVisible(state == TestState::ok || state == TestState::fail);
  const QIcon icon = vxm::icons::icon(state == TestState::ok ? "checkmark.circle.fill" : "xmark.circle.fill",
                                      state == TestState::ok ? QColor(Qt::darkGreen) : QColor(Qt::red));
  mark_->setPixmap(icon.pixmap(QSize(14, 14), mark_->devicePixelRatioF()));
  setColour(mark_, state == TestState::ok ? Qt::darkGreen : Qt::red);
  message_->setVisible(state == TestState::ok || state == TestState::fail);
  message_->setText(state == TestState::ok ? "Key valid." : failure);
  setColour(message_, state == TestState::ok ? Qt::darkGreen : Qt::red);
}

// ---- base prompt editor ----

VXMAIBasePromptEditor::VXMAIBasePromptEditor(platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  auto* head = new QHBoxLayout;
  auto* title = new QLabel("Base prompt", this);
  QFont titleFont = title->font();
  titleFont.setPointSize(12);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  head->addWidget(title);
  head->addStretch(1);
  load_ = new QPushButton("Load default", this);
  clear_ = new QPushButton("Clear", this);
  head->addWidget(load_);
  head->addWidget(clear_);
  stack->addLayout(head);

  editor_ = new QPlainTextEdit(this);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(11);
  editor_->setFont(mono);
  editor_->setMinimumHeight(180);
  editor_->setMaximumWidth(344);
  stack->addWidget(editor_);

  auto* foot = new QHBoxLayout;
  foot->addWidget(vxmSettingsCaption(
      "The active system prompt for every engine \u2014 leave empty for the app's built-in prompt. Applying a "
      "preset below fills this in; \"Load default\" gives you that prompt to customize.",
      this), 1);
  foot->addSpacing(8);
  count_ = vxmSettingsCaption("", this);
  foot->addWidget(count_);
  stack->addLayout(foot);

  reload();
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
    defaults_.set_string("VXMAIBasePrompt", editor_->toPlainText().toStdString());
    refresh();
  });
  connect(load_, &QPushButton::clicked, this,
          [this] { editor_->setPlainText(QString::fromStdString(vxmBuiltInBasePrompt())); });
  connect(clear_, &QPushButton::clicked, this, [this] { editor_->setPlainText(QString()); });
}

void VXMAIBasePromptEditor::reload() {
  const QString stored = QString::fromStdString(defaults_.string("VXMAIBasePrompt").value_or(""));
  if (editor_->toPlainText() != stored) {
    const QSignalBlocker quiet(editor_);
    editor_->setPlainText(stored);
  }
  refresh();
}

void VXMAIBasePromptEditor::refresh() {
  const std::string text = editor_->toPlainText().toStdString();
  load_->setEnabled(tolvendi::trim(text) != tolvendi::trim(vxmBuiltInBasePrompt()));
  clear_->setEnabled(!text.empty());
  count_->setText(QString::number(editor_->toPlainText().toUcs4().size()) + " chars");
}

// ---- the pane ----

namespace {

// The pane's calls of the key store, in the order they were made (a key
// typed fast is written keystroke by keystroke: the last one lands last), on
// a thread of their own: the keyring may take long to answer, or wait at its
// own prompt. What is queued lands before exit.
platform::SerialQueue& aiPaneKeyStoreQueue() {
  static platform::SerialQueue* queue = [] {
    auto* made = new platform::SerialQueue("vxm.ai.keys");
    platform::register_finish_before_exit([made] { made->wait_idle(); });
    return made;
  }();
  return *queue;
}

// Runs answer on the main thread's event loop.
void aiPaneOnMainThread(std::function<void()> answer) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(answer), Qt::QueuedConnection);
}

}  // namespace

VXMAIPane::VXMAIPane(platform::KeyStore* keys, platform::UserDefaults* defaults, VXMPromptPresetStore* presets,
                     QWidget* parent)
    : QWidget(parent),
      keys_(keys),
      defaults_(defaults ? *defaults : platform::UserDefaults::standard()) {
  auto* layout = vxmSettingsPaneLayout(this);

  layout->addWidget(new QLabel("AI engine", this));
  engines_ = new QButtonGroup(this);
  const char* titles[] = {"Native (server)", "Claude (own key)", "OpenAI (own key)", "Gemini (own key)"};
  for (int i = 0; i < 4; ++i) {
    auto* option = new QRadioButton(titles[i], this);
    engines_->addButton(option, i);
    layout->addWidget(option);
  }
  engines_->button(int(VXMAIPrefs::provider(defaults_)))->setChecked(true);
  connect(engines_, &QButtonGroup::idClicked, this, [this](int id) { setProvider(Provider(id)); });
  layout->addWidget(vxmSettingsCaption(
      "Native runs on the vxm server (no key needed, daily cap). The other engines call the provider "
      "directly with your own API key \u2014 free to use, you pay only your own tokens.",
      this));
  layout->addWidget(divider(this));

  key_error_ = vxmSettingsCaption("", this);
  setColour(key_error_, Qt::red);
  key_error_->hide();
  // The keys are read from the key store on its queue; until they come, the
  // rows wait (disabled) and the caption says what for.
  key_wait_ = vxmSettingsCaption("Reading the keys from the key store\u2026", this);
  QPointer<VXMAIPane> self(this);
  platform::KeyStore* store = keys_;
  for (int i = 0; i < 3; ++i) {
    const Provider provider = kKeyProviders[i];
    rows_[i] = new VXMAIKeyTestRow(provider, keyCaption(provider), this);
    rows_[i]->setEnabled(false);
    const std::string item(VXMAIPrefs::keyItem(provider));
    ++key_store_calls_;
    aiPaneKeyStoreQueue().async([self, store, item, i, old = defaults_.string(item)] {
      VXMAIKeyItems::Read read = VXMAIKeyItems::readFromStore(store ? *store : vxmAIKeyStore(), item, old);
      aiPaneOnMainThread([self, item, i, read = std::move(read)] {
        if (!self) return;
        VXMAIKeyItems::finishRead(self->defaults_, item, read);
        self->rows_[i]->setKey(read.key);
        self->rows_[i]->setEnabled(true);
        self->keyStoreAnswered();
      });
    });
    connect(rows_[i], &VXMAIKeyTestRow::keyEdited, this, [this, provider](const QString& before, const QString& after) {
      // Written on the key store's queue; a refusal is shown once it answers.
      ++key_store_calls_;
      key_wait_->setText("Storing the key in the key store\u2026");
      key_wait_->show();
      aiPaneKeyStoreQueue().async([self = QPointer<VXMAIPane>(this), store = keys_,
                                   item = std::string(VXMAIPrefs::keyItem(provider)), key = after.toStdString()] {
        std::string error;
        const bool stored = VXMAIKeyItems::writeToStore(store ? *store : vxmAIKeyStore(), item, key, &error);
        aiPaneOnMainThread([self, stored, error] {
          platform::UserDefaults::postDidChange();
          if (!self) return;
          if (!stored) {
            self->key_error_->setText(QString::fromStdString("The key could not be stored: " + error));
            self->key_error_->show();
          } else {
            self->key_error_->hide();
          }
          self->keyStoreAnswered();
        });
      });
      setProvider(vxmAIProviderAfterKeyChange(this->provider(), provider, before.toStdString(), after.toStdString()));
    });
    layout->addWidget(rows_[i]);
  }
  layout->addWidget(key_wait_);
  layout->addWidget(key_error_);
  layout->addWidget(divider(this));

  system_prompt_ = new QCheckBox("Use system prompt", this);
  system_prompt_->setChecked(VXMAIPrefs::useSystemPrompt(defaults_));
  system_prompt_text_ = vxmSettingsCaption(system_prompt_->isChecked() ? kSystemPromptOn : kSystemPromptOff, this);
  connect(system_prompt_, &QCheckBox::toggled, this, [this](bool on) {
    defaults_.set_boolean("VXMAIUseSystemPrompt", on);
    system_prompt_text_->setText(QString::fromUtf8(on ? kSystemPromptOn : kSystemPromptOff));
  });
  layout->addWidget(system_prompt_);
  layout->addWidget(system_prompt_text_);
  layout->addWidget(divider(this));

  prompt_ = new VXMAIBasePromptEditor(defaults_, this);
  layout->addWidget(prompt_);
  layout->addWidget(divider(this));
  presets_ = new VXMPromptPresetsSection(presets ? *presets : VXMPromptPresetStore::shared(), prompt_, this);
  layout->addWidget(presets_);
  layout->addStretch(1);
}

VXMAIPrefs::Provider VXMAIPane::provider() const { return VXMAIPrefs::provider(defaults_); }

void VXMAIPane::keyStoreAnswered() {
  if (--key_store_calls_ == 0) key_wait_->hide();
}

VXMAIKeyTestRow* VXMAIPane::keyRow(Provider provider) const {
  for (int i = 0; i < 3; ++i)
    if (kKeyProviders[i] == provider) return rows_[i];
  return nullptr;
}

void VXMAIPane::setProvider(Provider provider) {
  defaults_.set_string("VXMAIProvider", VXMAIPrefs::rawValue(provider));
  engines_->button(int(provider))->setChecked(true);
}
