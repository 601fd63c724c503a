// The script library: demo scripts among the application's resources
// (read-only) and the user's scripts in the user Scripts folder
// ($XDG_DATA_HOME/vxm/Scripts), listed in the localized standard order
// (digit runs as numbers, case ignored), titled from their file names, and
// created, saved, found, renamed and deleted. The library writes only inside
// the user folder. The scripts palette model (`VXMScriptsVM`) holds one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct VXMScript {
  std::filesystem::path url;
  bool builtin = false;
  bool operator==(const VXMScript&) const = default;
  std::string displayName() const;
};

class VXMScriptLibraryError : public std::runtime_error {
 public:
  enum Case { exists, nameTaken, io, badName, noFolder, readOnly, emptySource, tooBig };
  VXMScriptLibraryError(Case c, const std::string& payload = {});
  Case kind() const { return case_; }

 private:
  Case case_;
};

struct VXMScriptListInfo {
  std::string name, display_name, kind;
};

inline constexpr size_t kMaxScriptSourceChars = 200000;

// The name cleaned (trimmed, a ".jsx"/".js" ending dropped), or none when it
// is empty, longer than 64 or holds other than ASCII letters, digits, space,
// "_" and "-".
std::optional<std::string> validatedScriptName(std::string_view name);

class VXMScriptLibrary {
 public:
  // Either folder may be none; the user folder is created when missing.
  VXMScriptLibrary(std::optional<std::filesystem::path> demo, std::optional<std::filesystem::path> user);
  // The standard folders: the resource folder's demo scripts and $XDG_DATA_HOME/vxm/Scripts.
  static VXMScriptLibrary standard(const std::string& resource_folder);

  std::optional<std::filesystem::path> userScriptsFolder() const;
  std::optional<std::filesystem::path> demoScriptsFolder() const { return demo_; }

  std::vector<VXMScript> scripts;
  std::optional<std::filesystem::path> selection;
  std::string output;

  // The application's script consoles: newScript opens the new file in its
  // console, and rename tells the console of the old file its new name.
  std::function<void(const VXMScript&)> openConsole;
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> fileRenamed;

  void reload();
  std::optional<VXMScript> selectedScript() const;
  // A new "New Script[ N].jsx" in the user folder, selected; none on failure
  // (reported in `output`).
  std::optional<VXMScript> newScript();
  // Copies the chosen files into the user folder, replacing same-named user
  // scripts whole; a file that already is its destination is left as it is.
  // A file that cannot be read or written is reported in `output` and leaves
  // the script of its name as it was.
  void importFiles(const std::vector<std::filesystem::path>& chosen);
  std::filesystem::path saveScript(std::string_view name, std::string_view source, bool overwrite);
  std::optional<VXMScript> findScript(std::string_view name);
  std::vector<VXMScriptListInfo> scriptListInfo();
  std::filesystem::path rename(const VXMScript& script, std::string_view new_name);
  void deleteSelected();

 private:
  std::optional<std::filesystem::path> demo_, user_;
};
