// The AI pane of the Settings window: the engine picker, one key row per
// provider (keys kept in the key store, tested against the provider), the
// system-prompt switch and the base prompt editor. Entering a key selects its
// provider; removing it falls back to "native" when that provider was chosen.
// Main thread only; its key-store calls run on a queue of their own, in order.
#pragma once

#include <QWidget>
#include <string>

#include "services/ai/ai_prefs.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class VXMPromptPresetStore;
class VXMPromptPresetsSection;

// A provider's key in a secure field with its Test button and outcome.
class VXMAIKeyTestRow : public QWidget {
  Q_OBJECT
 public:
  enum class TestState { fail, idle, testing, ok };

  VXMAIKeyTestRow(VXMAIPrefs::Provider provider, const QString& placeholder, QWidget* parent = nullptr);

  std::string key() const;
  // Shows a key without counting it as an edit.
  void setKey(const std::string& key);
  TestState state() const { return state_; }
  // Tests the key as entered, off the main thread; the outcome comes back on it.
  void runTest();

  QLineEdit* field() const { return field_; }
  QPushButton* testButton() const { return test_; }
  QLabel* message() const { return message_; }
  QLabel* mark() const { return mark_; }

 Q_SIGNALS:
  // The user changed the key (typing, pasting, clearing).
  void keyEdited(const QString& before, const QString& after);

 private:
  void setState(TestState state, const QString& failure = {});
  VXMAIPrefs::Provider provider_;
  TestState state_ = TestState::idle;
  QString shown_;
  unsigned test_serial_ = 0;
  QLineEdit* field_ = nullptr;
  QPushButton* test_ = nullptr;
  QLabel* mark_ = nullptr;
  QProgressBar* busy_ = nullptr;
  QLabel* message_ = nullptr;
};

// The base system prompt ("VXMAIBasePrompt"), written at every change.
class VXMAIBasePromptEditor : public QWidget {
  Q_OBJECT
 public:
  explicit VXMAIBasePromptEditor(platform::UserDefaults& defaults, QWidget* parent = nullptr);
  QPlainTextEdit* editor() const { return editor_; }
  QPushButton* loadDefaultButton() const { return load_; }
  QPushButton* clearButton() const { return clear_; }
  QLabel* count() const { return count_; }
  // Shows the stored prompt again (after a preset was applied elsewhere).
  void reload();

 private:
  void refresh();
  platform::UserDefaults& defaults_;
  QPlainTextEdit* editor_ = nullptr;
  QPushButton* load_ = nullptr;
  QPushButton* clear_ = nullptr;
  QLabel* count_ = nullptr;
};

class VXMAIPane : public QWidget {
  Q_OBJECT
 public:
  // keys, defaults, presets: the stores (the application's when null).
  explicit VXMAIPane(platform::KeyStore* keys = nullptr, platform::UserDefaults* defaults = nullptr,
                     VXMPromptPresetStore* presets = nullptr, QWidget* parent = nullptr);

  VXMAIPrefs::Provider provider() const;
  VXMAIKeyTestRow* keyRow(VXMAIPrefs::Provider provider) const;
  QButtonGroup* engines() const { return engines_; }
  QCheckBox* systemPromptSwitch() const { return system_prompt_; }
  QLabel* systemPromptText() const { return system_prompt_text_; }
  VXMAIBasePromptEditor* promptEditor() const { return prompt_; }
  VXMPromptPresetsSection* presets() const { return presets_; }
  // The last key-store failure ("" when none).
  QLabel* keyStoreError() const { return key_error_; }
  // The keys are read and written on a queue of the key store's (never the
  // main thread: the keyring may take long to answer); until it answered,
  // the rows being read are disabled and this caption says what is awaited.
  bool isWaitingForKeyStore() const { return key_store_calls_ > 0; }
  QLabel* keyStoreWait() const { return key_wait_; }

 private:
  void setProvider(VXMAIPrefs::Provider provider);
  void keyStoreAnswered();
  // Null: the application's, opened on the key-store queue at its first use
  // (looking for the desktop keyring can itself take its time bound).
  platform::KeyStore* keys_;
  platform::UserDefaults& defaults_;
  QButtonGroup* engines_ = nullptr;
  VXMAIKeyTestRow* rows_[3] = {};
  QCheckBox* system_prompt_ = nullptr;
  QLabel* system_prompt_text_ = nullptr;
  VXMAIBasePromptEditor* prompt_ = nullptr;
  VXMPromptPresetsSection* presets_ = nullptr;
  QLabel* key_error_ = nullptr;
  QLabel* key_wait_ = nullptr;
  int key_store_calls_ = 0;
};
