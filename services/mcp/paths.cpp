// Where the tools may read and write: every path argument is resolved
// (home folder, working folder, symbolic links, "." and "..") and must lie in
// an allowed folder of the client asking: the folder of a document it
// opened, a root it declared or a folder of the user's setting. The folder
// is then opened once and every read and write goes through it
// (output_folder.h). A write never replaces a file of another kind, a folder
// or a device, and never follows a link that points nowhere (it would make
// a file wherever the link points).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

thread_local ClientContext* t_activeClient = nullptr;

constexpr const char* kSettingName = "Settings ▸ MCP Server ▸ Allowed Folders";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a file: URI ("file:///a%20b", "file://localhost/a"),
// none for another scheme or host.
std::optional<std::string> fileURIPath(std::string_view uri) {
  if (uri.size() < 7 || asciiLowered(std::string(uri.substr(0, 7))) != "file://") return std::nullopt;
  std::string_view rest = uri.substr(7);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string host = asciiLowered(std::string(rest.substr(0, slash)));
  if (!host.empty() && host != "localhost") return std::nullopt;
  rest = rest.substr(slash);
  if (const std::size_t cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  std::string out;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
      i += 2;
    } else {
      out += rest[i];
    }
  }
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

std::string folderList(const std::vector<AllowedFolder>& folders) {
  std::string out;
  for (const AllowedFolder& f : folders) out += (out.empty() ? "" : ", ") + f.path.string() + " (" + f.origin + ")";
  return out;
}

}  // namespace

fs::path resolvedPath(const std::string& path) {
  fs::path p(expandTilde(path));
  std::error_code ec;
  if (p.is_relative()) p = fs::current_path(ec) / p;
  fs::path resolved = fs::weakly_canonical(p, ec);
  if (ec) resolved = p.lexically_normal();
  // A trailing separator names the same folder.
  if (resolved.has_relative_path() && resolved.filename().empty()) resolved = resolved.parent_path();
  return resolved;
}

bool liesInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

std::optional<FileKind> sniffedFileKind(std::string_view head, std::string_view tail) {
  if (head.starts_with("\x89PNG\r\n\x1a\n")) return FileKind::png;
  if (head.starts_with("\xFF\xD8\xFF")) return FileKind::jpeg;
  if (head.starts_with(std::string_view("II*\0", 4)) || head.starts_with(std::string_view("MM\0*", 4)))
    return FileKind::tiff;
  // A Word document is a ZIP package whose part names (in the local headers
  // and in the directory at its end) include the word/ folder.
  if (head.starts_with("PK\x03\x04") &&
      (head.find("word/") != std::string_view::npos || tail.find("word/") != std::string_view::npos))
    return FileKind::docx;
  return std::nullopt;
}

std::vector<fs::path> rootFolders(const json& result) {
  const auto roots = result.is_object() ? result.find("roots") : result.end();
  if (!result.is_object() || roots == result.end() || !roots->is_array())
    throw std::runtime_error("the roots/list result has no \"roots\" array");
  std::vector<fs::path> out;
  for (const json& root : *roots) {
    if (!root.is_object() || !root.contains("uri") || !root["uri"].is_string()) continue;
    const auto local = fileURIPath(root["uri"].get_ref<const std::string&>());
    if (!local || local->empty() || (*local)[0] != '/') continue;
    out.push_back(resolvedPath(*local));
  }
  return out;
}

bool isRpcResponse(const json& message) {
  return message.is_object() && !message.contains("method") && message.contains("id") &&
         (message.contains("result") || message.contains("error"));
}

VXMMCPServer::ClientScope::ClientScope(ClientContext& client) : previous_(t_activeClient) { t_activeClient = &client; }
VXMMCPServer::ClientScope::~ClientScope() { t_activeClient = previous_; }

ClientContext& VXMMCPServer::activeClient() { return t_activeClient ? *t_activeClient : stdioClient_; }

bool VXMMCPServer::toolTouchesFiles(const std::string& name) {
  static const char* const kTools[] = {"open_pdf",      "save",           "extract_pages",   "export_pdf",
                                       "export_optimized", "export_docx", "export_image",    "render_page",
                                       "compare_page",  "place_image",    "insert_pages",    "add_sound_annotation",
                                       "sign_document", "sign_all_spots", "signature_appearance"};
  return std::any_of(std::begin(kTools), std::end(kTools), [&](const char* tool) { return name == tool; });
}

json VXMMCPServer::rootsRequest() {
  return json{{"jsonrpc", "2.0"}, {"id", "vxm-roots-" + std::to_string(nextRequest_++)}, {"method", "roots/list"}};
}

std::vector<AllowedFolder> VXMMCPServer::allowedFolders() {
  std::vector<AllowedFolder> out;
  const auto add = [&](const fs::path& path, const char* origin) {
    if (path.empty() || path.is_relative()) return;
    for (const AllowedFolder& f : out)
      if (f.path == path) return;
    out.push_back({path, origin});
  };
  ClientContext& client = activeClient();
  for (const fs::path& folder : client.openedFolders) add(folder, "the folder of a document this client opened");
  if (client.roots.offered && !client.roots.current && client.askRoots) client.askRoots(client.roots);
  for (const fs::path& root : client.roots.folders) add(root, "a root the client declared");
  if (allowedFolderSetting)
    for (const std::string& folder : allowedFolderSetting())
      if (!folder.empty() && (folder[0] == '/' || folder[0] == '~')) add(resolvedPath(folder), kSettingName);
  return out;
}

namespace {

// The refusal of a path outside every allowed folder.
[[noreturn]] void refuseOutside(const std::string& given, const fs::path& resolved, std::string_view argument,
                                const std::vector<AllowedFolder>& folders, const ClientRoots& roots) {
  std::string text = "`" + std::string(argument) + "` " + given;
  if (resolved.string() != given) text += " (" + resolved.string() + ")";
  if (folders.empty()) {
    text += " is refused: this server may read and write only inside allowed folders, and there is none yet — no "
            "document is open, the client declared no roots, and " + std::string(kSettingName) + " is empty.";
  } else {
    text += " is outside the folders this server may read and write: " + folderList(folders) + ".";
  }
  if (roots.offered && !roots.problem.empty()) text += " The client's roots could not be listed: " + roots.problem + ".";
  text += " Add the folder in " + std::string(kSettingName) + ", or declare it as a root of the client.";
  throw ToolError(text);
}

}  // namespace

fs::path VXMMCPServer::readablePath(const std::string& path, std::string_view argument) {
  if (path.empty()) throw ToolError("`" + std::string(argument) + "` is empty.");
  const fs::path resolved = resolvedPath(path);
  const std::vector<AllowedFolder> folders = allowedFolders();
  for (const AllowedFolder& f : folders)
    if (liesInside(resolved, f.path)) return resolved;
  refuseOutside(path, resolved, argument, folders, activeClient().roots);
}

namespace {

// The folder opened for a path inside an allowed folder: a component that
// is a link or no folder now (swapped in after the check) is refused.
std::shared_ptr<OutputFolder> openChecked(const fs::path& folder, bool create, std::string_view argument) {
  try {
    return OutputFolder::open(folder, create);
  } catch (const std::system_error& e) {
    throw ToolError("`" + std::string(argument) + "` " + folder.string() + " cannot be used as a folder (" +
                    e.code().message() + "); nothing was read or written there.");
  }
}

}  // namespace

std::optional<std::string> VXMMCPServer::readAllowedFile(const fs::path& file, std::uint64_t maxBytes,
                                                         std::error_code& ec) {
  std::shared_ptr<OutputFolder> folder;
  try {
    folder = OutputFolder::open(file.parent_path());
  } catch (const std::system_error& e) {
    ec = e.code();
    return std::nullopt;
  }
  return folder->read(file.filename().string(), maxBytes, ec);
}

WriteTarget VXMMCPServer::writableIn(const std::shared_ptr<const OutputFolder>& folder, const std::string& name,
                                     FileKind kind) {
  WriteTarget target{folder, name, {}, folder->path() / name, {}};
  // The document open is a PDF already (it opened): a file holding exactly
  // its bytes needs no closer look.
  const std::string* opened = kind == FileKind::pdf && activeClient().document ? &currentData() : nullptr;
  target.checked = folder->requireReplaceable(name, kind, opened);
  return target;
}

WriteTarget VXMMCPServer::writablePath(const std::string& path, std::string_view argument, FileKind kind) {
  const fs::path resolved = readablePath(path, argument);
  if (resolved.filename().empty() || resolved == resolved.root_path())
    throw ToolError(resolved.string() + " is a folder; a " + std::string(fileKindName(kind)) +
                    " file is not written over it.");
  std::shared_ptr<OutputFolder> folder;
  try {
    folder = OutputFolder::open(resolved.parent_path());
  } catch (const std::system_error& e) {
    // A folder that is not there: the write fails as writing a file there
    // fails (nothing is made on the way).
    if (e.code() != std::errc::no_such_file_or_directory) throw;
    return WriteTarget{nullptr, resolved.filename().string(), {}, resolved, e.code()};
  }
  return writableIn(folder, resolved.filename().string(), kind);
}

std::shared_ptr<const OutputFolder> VXMMCPServer::writableFolder(const std::string& path, std::string_view argument) {
  const fs::path resolved = readablePath(path, argument);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(resolved, ec);
  if (fs::exists(status) && !fs::is_directory(status))
    throw ToolError("`" + std::string(argument) + "` " + resolved.string() + " is not a folder.");
  return openChecked(resolved, true, argument);
}

std::error_code VXMMCPServer::writeFile(const WriteTarget& target, std::string_view bytes) const {
  return writeFile(target, {bytes});
}

std::error_code VXMMCPServer::writeFile(const WriteTarget& target, std::initializer_list<std::string_view> pieces) const {
  if (!target.folder) return target.unusable;
  if (writeFile_) {
    std::string joined;
    for (std::string_view piece : pieces) joined.append(piece);
    return writeFile_(target.path(), joined);
  }
  return target.folder->write(target.name, pieces, &target.checked);
}

}  // namespace mcp
