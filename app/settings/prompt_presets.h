// Named base prompts: the user's presets under "VXMAIPromptPresets" (a JSON
// array of {"id","name","text"}), after the built-in ones (none ship). A
// preset is active while its trimmed text equals the trimmed base prompt
// ("VXMAIBasePrompt"). Stored presets that do not decode are copied to
// "VXMAIPromptPresets.unreadable-<stamp>.json" beside the store before the
// next save replaces them; if that copy fails, nothing is saved in this run.
// Main thread only.
#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class UserDefaults;
}

struct VXMPromptPreset {
  std::string id;
  std::string name;
  std::string text;
  bool builtin = false;
  bool operator==(const VXMPromptPreset&) const = default;
};

class VXMPromptPresetStore : public QObject {
  Q_OBJECT

 public:
  // Loads the stored presets.
  explicit VXMPromptPresetStore(platform::UserDefaults& defaults, QObject* parent = nullptr);
  static VXMPromptPresetStore& shared();

  static const std::vector<VXMPromptPreset>& builtins();
  const std::vector<VXMPromptPreset>& userPresets() const { return user_; }
  // The built-in presets, then the user's.
  std::vector<VXMPromptPreset> allPresets() const;

  std::optional<VXMPromptPreset> preset(std::string_view id) const;
  std::optional<std::string> activePresetID() const;
  VXMPromptPreset add(std::string name, std::string text);
  void rename(std::string_view id, std::string name);
  // Keeps an active preset active by rewriting the base prompt.
  void updateText(std::string_view id, std::string text);
  void remove(std::string_view id);
  void apply(const VXMPromptPreset& preset);
  void useDefault();
  // "Active base prompt: …".
  std::string statusText() const;

  std::string basePrompt() const;
  // Where unreadable stored presets were copied ("" when none were).
  const std::string& keptUnreadableCopy() const { return kept_; }

  // White space and line ends trimmed at both ends.
  static std::string trimmed(std::string_view text);

 Q_SIGNALS:
  void changed();

 private:
  void save();

  platform::UserDefaults& defaults_;
  std::vector<VXMPromptPreset> user_;
  std::string kept_;
  bool protect_stored_ = false;
};
