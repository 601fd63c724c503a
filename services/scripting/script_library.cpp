/*
 * Lists the script files of two folders, a built-in one that is read-only and the user's own, and
 * creates, imports, saves, renames and deletes files in the latter. reload() rebuilds the list
 * from disk, and the methods that change files call it afterwards. The selection is a path and not
 * an index, so it survives a rebuild and is looked up in the list when needed. saveScript and
 * rename check names through validatedScriptName and throw VXMScriptLibraryError, while newScript
 * and importFiles leave a message in output.
 */
#include "services/scripting/script_library.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <system_error>
#include <unistd.h>

#include "platform/core/files.h"

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters alone, so the bytes of other UTF-8 characters and the length of the string
// stay as they are.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The result points into the argument's text and is valid as long as that text is; pure white
// space gives an empty view.
std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

bool script_extension(const fs::path& p) {
  std::string e = lower(p.extension().string());
  return e == ".jsx" || e == ".js";
}

// The payload is the file name for exists and nameTaken and the whole message for io; the other
// cases ignore it.
std::string error_text(VXMScriptLibraryError::Case c, const std::string& payload) {
  switch (c) {
    case VXMScriptLibraryError::exists:
      return "A script named '" + payload + "' already exists — pass overwrite:true to replace it.";
    case VXMScriptLibraryError::nameTaken:
      return "A script named “" + payload + "” already exists in your Scripts folder. Choose a different name.";
    case VXMScriptLibraryError::io: return payload;
    case VXMScriptLibraryError::badName:
      return "Invalid script name: use letters, digits, spaces, '-' or '_' only (max 64 chars), e.g. 'Duplicate "
             "Selection'.";
    case VXMScriptLibraryError::noFolder: return "The user Scripts folder is not available.";
    case VXMScriptLibraryError::readOnly:
      return "Demo scripts are built into the app and cannot be renamed. Only imported scripts can.";
    case VXMScriptLibraryError::emptySource: return "The script source is empty.";
    case VXMScriptLibraryError::tooBig: return "The script source is too large (max 200000 characters).";
  }
  return payload;
}

// Counts what a reader sees as characters: an "e" followed by a combining accent is three bytes in
// UTF-8 but counts as one.
size_t user_chars(std::string_view s) {
  QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, q);
  size_t n = 0;
  while (f.toNextBoundary() != -1) ++n;
  return n;
}

// Works on the text alone: "/a/b/../c" becomes "/a/c" without touching the disk or following
// links.
fs::path normal_path(const fs::path& p) { return p.lexically_normal(); }

// Replaces dest whole: the earlier file stays until the new one is stored.
void write_atomically(const fs::path& dest, std::string_view text) {
  if (const std::error_code ec = platform::write_file_atomic(dest, text))
    throw std::runtime_error("could not write " + dest.filename().string() + ": " + ec.message());
}

}  // namespace

VXMScriptLibraryError::VXMScriptLibraryError(Case c, const std::string& payload)
    : std::runtime_error(error_text(c, payload)), case_(c) {}

// Derives a title from the file name: "03-align_left.jsx" loses its number and becomes "Align
// Left".
std::string VXMScript::displayName() const {
  std::string stem = url.stem().string();
  size_t i = 0;
  while (i < stem.size() && stem[i] >= '0' && stem[i] <= '9') ++i;
  // Leading digits go only when a dash or underscore follows them, so "3d-box" keeps its digit and
  // becomes "3d Box".
  if (i > 0 && i < stem.size() && (stem[i] == '-' || stem[i] == '_')) stem = stem.substr(i + 1);
  for (char& c : stem)
    if (c == '-' || c == '_') c = ' ';
  std::string out;
  size_t p = 0;
  while (p < stem.size()) {
    size_t q = stem.find(' ', p);
    if (q == std::string::npos) q = stem.size();
    // An empty piece comes from adjacent separators and is skipped, so the title has single spaces
    // and none at the ends.
    if (q > p) {
      std::string piece = stem.substr(p, q - p);
      if (piece[0] >= 'a' && piece[0] <= 'z') piece[0] = char(piece[0] - 'a' + 'A');
      if (!out.empty()) out += ' ';
      out += piece;
    }
    p = q + 1;
  }
  return out;
}

// Returns the bare name without extension, or nothing if it is not acceptable: " My Tool.JSX "
// gives "My Tool". One extension is removed, so "a.jsx.js" becomes "a.jsx" and is refused for its
// dot.
std::optional<std::string> validatedScriptName(std::string_view name) {
  std::string n(trim(name));
  std::string l = lower(n);
  if (l.size() >= 4 && l.compare(l.size() - 4, 4, ".jsx") == 0) n.resize(n.size() - 4);
  else if (l.size() >= 3 && l.compare(l.size() - 3, 3, ".js") == 0) n.resize(n.size() - 3);
  // Trimmed again, because removing the extension can expose a space, as in "My Tool .jsx".
  n = std::string(trim(n));
  if (n.empty() || n.size() > 64) return std::nullopt;
  // Neither slash nor dot is accepted, so a valid name cannot lead out of the folder it is joined
  // to. With ASCII alone allowed, the limit of 64 bytes is also one of 64 characters.
  for (char c : n) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
              c == '-';
    if (!ok) return std::nullopt;
  }
  return n;
}

VXMScriptLibrary::VXMScriptLibrary(std::optional<fs::path> demo, std::optional<fs::path> user)
    : demo_(std::move(demo)), user_(std::move(user)) {}

// XDG_DATA_HOME counts only when it is an absolute path; otherwise the folder under HOME is used.
// With neither there is no user folder, and the methods that write give up.
VXMScriptLibrary VXMScriptLibrary::standard(const std::string& resource_folder) {
  std::optional<fs::path> demo, user;
  if (!resource_folder.empty()) demo = fs::path(resource_folder) / "plimbard" / "jsadd" / "illustrator" / "demo";
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg == '/') user = fs::path(xdg) / "vxm" / "Scripts";
  else if (home && *home) user = fs::path(home) / ".local" / "share" / "vxm" / "Scripts";
  return VXMScriptLibrary(demo, user);
}

// Creates the folder on first need. A failure to create it is not reported here: the path is
// returned all the same and the caller's own file operation fails.
std::optional<fs::path> VXMScriptLibrary::userScriptsFolder() const {
  if (!user_) return std::nullopt;
  std::error_code ec;
  if (!fs::exists(*user_, ec)) fs::create_directories(*user_, ec);
  return user_;
}

// Gathers demo scripts first, then the user's, sorts them together and replaces the list in one
// move.
void VXMScriptLibrary::reload() {
  std::vector<VXMScript> list;
  auto collect = [&](const std::optional<fs::path>& folder, bool builtin) {
    if (!folder) return;
    std::error_code ec;
    fs::directory_iterator it(*folder, ec), end;
    // increment(ec) is used because ++ would throw on a read error. An error ends the listing of
    // that folder and keeps what was found so far.
    for (; !ec && it != end; it.increment(ec))
      if (script_extension(it->path())) list.push_back({it->path(), builtin});
  };
  collect(demo_, true);
  collect(userScriptsFolder(), false);
  // The localized standard order: digit runs as numbers, case ignored.
  UErrorCode status = U_ZERO_ERROR;
  UCollator* coll = ucol_open("", &status);
  if (U_SUCCESS(status)) {
    // Numeric collation puts "2.jsx" before "10.jsx"; secondary strength ignores case but still
    // tells accented letters apart.
    ucol_setAttribute(coll, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setStrength(coll, UCOL_SECONDARY);
  }
  // The sort is stable, so names that compare equal keep their gathering order, demo before user.
  std::stable_sort(list.begin(), list.end(), [&](const VXMScript& a, const VXMScript& b) {
    std::string x = a.url.filename().string(), y = b.url.filename().string();
    // Without a collator the order is by lowercased bytes, where "10.jsx" comes before "2.jsx".
    if (!coll) return lower(x) < lower(y);
    UErrorCode st = U_ZERO_ERROR;
    return ucol_strcollUTF8(coll, x.data(), int32_t(x.size()), y.data(), int32_t(y.size()), &st) == UCOL_LESS;
  });
  if (coll) ucol_close(coll);
  scripts = std::move(list);
  // An existing selection is left alone even if its file has gone; selectedScript() then finds
  // nothing.
  if (!selection && !scripts.empty()) selection = scripts.front().url;
}

std::optional<VXMScript> VXMScriptLibrary::selectedScript() const {
  for (const VXMScript& s : scripts)
    if (selection && s.url == *selection) return s;
  return std::nullopt;
}

std::optional<VXMScript> VXMScriptLibrary::newScript() {
  std::optional<fs::path> folder = userScriptsFolder();
  if (!folder) {
    output = "The user Scripts folder is not available.";
    return std::nullopt;
  }
  std::string name = "New Script";
  std::error_code ec;
  // Takes the first free name: "New Script", then "New Script 2", "New Script 3" and so on.
  for (int n = 2; fs::exists(*folder / (name + ".jsx"), ec); ++n) name = "New Script " + std::to_string(n);
  fs::path dest = *folder / (name + ".jsx");
  std::string text = "// " + name +
                     "\n// New vxm script (JSX).\n"
                     "// Runs against the active document — edit below, then press Run.\n"
                     "//\n// Example:\n//   var doc = app.activeDocument;\n"
                     "//   doc.pathItems.rectangle(0, -100, 100, 100);\n";
  try {
    write_atomically(dest, text);
  } catch (const std::exception& e) {
    output = std::string("❌ Could not create script: ") + e.what();
    return std::nullopt;
  }
  reload();
  // Set after reload(), which would otherwise choose the first script in the list when nothing was
  // selected.
  selection = dest;
  // Stands in if the listing does not contain the new file, for example because the folder could
  // not be read.
  VXMScript made{dest, false};
  for (const VXMScript& s : scripts)
    if (s.url == dest) made = s;
  if (openConsole) openConsole(made);
  return made;
}

// Files of other types are copied too, but reload() does not list them. A failure does not stop
// the rest, and output keeps the message of the last one.
void VXMScriptLibrary::importFiles(const std::vector<fs::path>& chosen) {
  std::optional<fs::path> folder = userScriptsFolder();
  if (!folder) return;
  for (const fs::path& src : chosen) {
    fs::path dest = *folder / src.filename();
    std::error_code ec;
    // A file picked from the user folder is its own destination: removing
    // the destination first would destroy it.
    if (fs::exists(dest, ec) && fs::equivalent(src, dest, ec)) continue;
    // A same-named script is replaced whole, never removed first.
    const std::optional<std::string> bytes =
        platform::read_regular_file(src, std::numeric_limits<std::uint64_t>::max(), ec);
    // Without bytes nothing is written, so a source that cannot be read leaves the script already
    // there intact.
    if (bytes) ec = platform::write_file_atomic(dest, *bytes);
    if (ec) output = "❌ Could not import " + src.filename().string() + ": " + ec.message();
  }
  reload();
}

// The name, the source and the folder are checked before anything is written, and the result
// always ends in ".jsx", even if the name came with ".js".
fs::path VXMScriptLibrary::saveScript(std::string_view name, std::string_view source, bool overwrite) {
  std::optional<std::string> valid = validatedScriptName(name);
  if (!valid) throw VXMScriptLibraryError(VXMScriptLibraryError::badName);
  std::string file = *valid + ".jsx";
  if (trim(source).empty()) throw VXMScriptLibraryError(VXMScriptLibraryError::emptySource);
  // A text never has more characters than bytes, so the slow count runs only when the byte size is
  // over the limit. Text in multi-byte letters can exceed it in bytes and still pass.
  if (source.size() > kMaxScriptSourceChars && user_chars(source) > kMaxScriptSourceChars)
    throw VXMScriptLibraryError(VXMScriptLibraryError::tooBig);
  std::optional<fs::path> folder = userScriptsFolder();
  if (!folder) throw VXMScriptLibraryError(VXMScriptLibraryError::noFolder);
  fs::path dest = *folder / file;
  if (normal_path(dest.parent_path()) != normal_path(*folder)) throw VXMScriptLibraryError(VXMScriptLibraryError::badName);
  std::error_code ec;
  if (fs::exists(dest, ec) && !overwrite) throw VXMScriptLibraryError(VXMScriptLibraryError::exists, file);
  try {
    write_atomically(dest, source);
  } catch (const std::exception& e) {
    throw VXMScriptLibraryError(VXMScriptLibraryError::io, e.what());
  }
  reload();
  selection = dest;
  return dest;
}

// Matches the file name, the stem or the display title, ignoring ASCII case: "03-align_left.jsx",
// "03-align_left" and "align left" all find the same script. The first match in list order wins.
std::optional<VXMScript> VXMScriptLibrary::findScript(std::string_view name) {
  std::string q = lower(std::string(trim(name)));
  if (q.empty()) return std::nullopt;
  // The disk is read only if the list is empty; otherwise the answer reflects the last reload.
  if (scripts.empty()) reload();
  for (const VXMScript& s : scripts) {
    if (lower(s.url.filename().string()) == q || lower(s.url.stem().string()) == q || lower(s.displayName()) == q)
      return s;
  }
  return std::nullopt;
}

std::vector<VXMScriptListInfo> VXMScriptLibrary::scriptListInfo() {
  if (scripts.empty()) reload();
  std::vector<VXMScriptListInfo> out;
  for (const VXMScript& s : scripts)
    out.push_back({s.url.filename().string(), s.displayName(), s.builtin ? "demo" : "imported"});
  return out;
}

fs::path VXMScriptLibrary::rename(const VXMScript& script, std::string_view new_name) {
  if (script.builtin) throw VXMScriptLibraryError(VXMScriptLibraryError::readOnly);
  std::optional<fs::path> folder = userScriptsFolder();
  if (!folder) throw VXMScriptLibraryError(VXMScriptLibraryError::noFolder);
  std::optional<std::string> valid = validatedScriptName(new_name);
  if (!valid) throw VXMScriptLibraryError(VXMScriptLibraryError::badName);
  // A script that does not lie directly in the user folder is refused as well, whatever its
  // builtin flag says.
  if (normal_path(script.url.parent_path()) != normal_path(*folder))
    throw VXMScriptLibraryError(VXMScriptLibraryError::readOnly);
  // The old extension is kept: renaming "a.js" to "b.jsx" gives "b.js".
  std::string ext = script.url.extension().string();
  if (ext.empty()) ext = ".jsx";
  fs::path dest = *folder / (*valid + ext);
  if (normal_path(dest.parent_path()) != normal_path(*folder)) throw VXMScriptLibraryError(VXMScriptLibraryError::badName);
  std::string from = normal_path(script.url).string(), to = normal_path(dest).string();
  // An unchanged name is a success without reload or callback.
  if (from == to) return script.url;
  std::error_code ec;
  // A change of case alone skips this test: on a file system that ignores case, "Foo.jsx" would be
  // reported as existing when it is the very file being renamed.
  if (lower(from) != lower(to) && fs::exists(dest, ec))
    throw VXMScriptLibraryError(VXMScriptLibraryError::nameTaken, dest.filename().string());
  // Never over another file, even one whose name differs only in case.
  ec = platform::rename_noreplace(script.url, dest);
  // Reached when the test above was skipped or when another file took the name after it.
  if (ec == std::errc::file_exists)
    throw VXMScriptLibraryError(VXMScriptLibraryError::nameTaken, dest.filename().string());
  if (ec)
    throw VXMScriptLibraryError(VXMScriptLibraryError::io,
                                "Could not rename " + script.url.filename().string() + ": " + ec.message());
  reload();
  selection = dest;
  if (fileRenamed) fileRenamed(script.url, dest);
  return dest;
}

// Does nothing without a selection or for a built-in script.
void VXMScriptLibrary::deleteSelected() {
  std::optional<VXMScript> s = selectedScript();
  if (!s || s->builtin) return;
  std::error_code ec;
  fs::remove(s->url, ec);
  // Cleared before reload() so that it picks the first remaining script; the path of the deleted
  // file would otherwise stay selected.
  selection.reset();
  reload();
}
