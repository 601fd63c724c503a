// The MCP server: JSON-RPC 2.0 dispatch shared by the stdio and HTTP
// transports, the stdio loop, and the router that asks the tool groups in
// turn. Each client works on documents it opened itself (ClientContext),
// never on documents open in windows; every reply is held to the limits of
// replies.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/mcp/output_folder.h"

class VXMPdfModel;
namespace pdfsig {
class IdStore;
}
struct VXMPdfFindHit;

namespace mcp {

class VXMMCPServer;

// Thrown by tool code to refuse a call or reject an argument; the router
// answers its message as a tool result with "isError" true.
struct ToolError : std::runtime_error {
  explicit ToolError(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

// A tool group: the tool's text, or nothing when the name is not one of its
// tools (answered at once, without reading arguments or the document).
using ToolGroup =
    std::function<std::optional<std::string>(const std::string& name, const nlohmann::json& arguments, VXMMCPServer&)>;

// Protocol versions the server knows; the first is the default.
inline constexpr const char* kProtocolVersions[] = {"2024-11-05", "2025-03-26", "2025-06-18"};
inline constexpr const char* kServerName = "vxm";

// The longest stdio line or HTTP body the server buffers, and the deepest
// JSON nesting it parses (a deeper document would overflow the stack when a
// reply echoes it).
inline constexpr std::size_t kMaxMessageBytes = 16u * 1024 * 1024;
inline constexpr int kMaxJsonDepth = 256;

// Strict parse of one JSON text: a top-level object or array, valid UTF-8,
// nested at most kMaxJsonDepth deep; discarded otherwise.
nlohmann::json parseMessageJson(std::string_view text);

// The largest reply the server sends (the official client drops a
// transport whose line passes 10 MiB); a larger one becomes an error reply
// that says so, and the server goes on.
inline constexpr std::size_t kMaxReplyBytes = 4u * 1024 * 1024;
// A text of a request this long or longer is never carried back whole: where
// a reply repeats it (a title, a query, a path, a method name), the reply
// keeps its first kEchoShownBytes and says how long it was.
inline constexpr std::size_t kEchoCutBytes = 512;
inline constexpr std::size_t kEchoShownBytes = 96;
// The reply's texts with every repeat of a long text of `request` cut; the
// id is left as it is.
void cutEchoes(nlohmann::json& reply, const nlohmann::json& request);

// `text` without the engines' own prefixes ("pdf: ", "pdf save: ", and the
// operation's name after them, as in "pdf: page_delete: "), which say where
// a refusal came from to a developer and nothing to a client. A prefix is
// one at the start of the text or after ": " (a tool's "... was refused: ");
// a text that begins with one begins with a capital once it is gone.
std::string withoutInternalPrefixes(std::string text);

// The "id" member of a JSON-RPC request found without parsing the whole
// text, for a text that does not parse or is too long to: fed the text in
// pieces, it follows the top-level object and keeps the last "id" member
// that is a string or a number, as written in at most kMaxRecoveredIdBytes.
// Nothing for a text that is not an object, or whose id is of another kind.
inline constexpr std::size_t kMaxRecoveredIdBytes = 64 * 1024;
class RequestIdScanner {
 public:
  void feed(std::string_view piece);
  std::optional<nlohmann::json> id() const;

 private:
  enum class State { start, beforeKey, inKey, afterKey, beforeValue, inValue, inNested, afterValue, done };
  State state_ = State::start;
  int depth_ = 0;            // inside nested values of the top-level object
  bool inString_ = false, escaped_ = false;
  bool keyIsId_ = false, valueIsString_ = false, valueTooLong_ = false;
  std::string key_, value_;
  std::optional<nlohmann::json> id_;
  void endValue();
};
// The id of the request `text` (RequestIdScanner over it).
std::optional<nlohmann::json> recoverRequestId(std::string_view text);
// A request id the protocol takes: a string, a number or null.
bool isValidRequestId(const nlohmann::json& id);

// Compact JSON with sorted keys; nothing when the value cannot be written.
std::optional<std::string> compactJson(const nlohmann::json& value);

nlohmann::json rpcResult(const nlohmann::json& id, nlohmann::json result);
nlohmann::json rpcError(const nlohmann::json& id, int code, const std::string& message);

// An audio file's samples as a sound annotation takes them: signed 16-bit
// PCM, channels interleaved, each sample high byte first.
struct DecodedAudio {
  std::string pcm;
  double rate = 0;
  std::int64_t channels = 0;
  std::int64_t bits = 16;
  bool signedPCM = true;
};

// One entry of the signature library as the picture and signing tools read it.
struct SignatureLibraryItem {
  std::string name;
  std::string file;              // the stored picture's name inside the library folder
  std::string kind;              // "signature", "initials" or "profile" (any other text: signature)
  double defaultWidth = 160;     // points
};

// The signature library, reached through what the application installs
// (each call hops to the main thread itself); empty hooks mean no library.
struct SignatureLibraryAccess {
  std::function<std::vector<SignatureLibraryItem>()> items;  // library order
  // The bytes to place (PDF or PNG), none when nothing can be produced.
  std::function<std::optional<std::string>(const SignatureLibraryItem&)> renderedImageData;
  // The library folder, made when missing; none when it cannot be made.
  std::function<std::optional<std::filesystem::path>()> libraryDirectory;
};

// What the account tool reads of the account service, as the application
// hands it over (unmasked: the tool masks the name and the e-mail itself).
struct AccountFacts {
  bool signedIn = false;          // an account record with a live session
  bool needsSignInAgain = false;  // an account record without a session
  bool sessionEnded = false;
  bool hasManageLink = false;
  bool profileLoading = false;
  struct Record {
    std::string provider;  // "apple", "google", "microsoft" or "email"
    std::optional<std::string> method, displayName, email;
    bool hasAccountID = false;
    std::chrono::system_clock::time_point signedInAt{};
  };
  std::optional<Record> current;
  struct Profile {
    std::vector<std::string> methods;
    bool emailGeneral = false;
    std::int64_t devices = 0;
  };
  std::optional<Profile> profile;  // none until a profile was read
};

// A folder the tools may read and write in, and why it may be used.
struct AllowedFolder {
  std::filesystem::path path;  // resolved
  std::string origin;          // "the open document's folder", "a root the client declared", ...
};

// What the server knows of one client's roots (the MCP roots capability).
struct ClientRoots {
  bool offered = false;  // the client's initialize declared "roots"
  bool current = false;  // `folders` answers the latest roots/list
  std::vector<std::filesystem::path> folders;  // the local folders of its file: roots, resolved
  std::string problem;   // why the last listing gave nothing (no answer, an error), for refusals
};

// One document the server holds open. Clients that open the same file in
// the same state share it (as a window shows a document opened twice), and
// each tool call on it holds `calls`, so that their calls take turns. Its
// model, path and bytes never change once it is made.
struct OpenDocument {
  std::shared_ptr<VXMPdfModel> model;
  std::string path;            // as open_pdf named it, "~" expanded
  std::filesystem::path file;  // resolved
  std::string data;            // the bytes open_pdf read
  std::mutex calls;
};

// The requests of one client it asked to stop (notifications/cancelled).
// A tool that can stop part way (between pages, between spots) asks
// requested(); a request cancelled before it started is not run.
class Cancellation {
 public:
  // The request now running; a stop asked of the one before is forgotten.
  void started(const nlohmann::json& id);
  void finished();
  // The client asked to stop the request `id`.
  void cancel(const nlohmann::json& id);
  // Whether the running request was asked to stop (the transport's poll
  // runs first, to read what the client sent meanwhile).
  bool requested();
  // Whether `id` was cancelled before it started (forgotten once asked).
  bool cancelledBeforeStart(const nlohmann::json& id);
  // Whether the request that finished last had been asked to stop
  // (forgotten once asked): its reply is not sent where a transport may
  // leave a request unanswered.
  bool takeStopped();
  // Reads the client's messages that arrived while a request runs (the
  // stdio transport's); none for a transport that reads them itself.
  std::function<void()> poll;

 private:
  std::mutex m_;
  std::optional<nlohmann::json> running_;
  bool stop_ = false, stopped_ = false;
  std::vector<nlohmann::json> early_;  // the last few, oldest first
};

// One client as the dispatch sees it while it answers that client's
// messages: its roots, how to ask it for them again (none: the transport
// asks before it hands the call over), its open document and the folders of
// the documents it opened, and the requests it asked to stop. A client's
// messages are answered one at a time, so only the thread answering it
// reads or changes these (the transports see to it); the cancellation alone,
// with a lock of its own, is set from the transport's thread too.
struct ClientContext {
  ClientRoots roots;
  std::function<void(ClientRoots&)> askRoots;
  std::shared_ptr<OpenDocument> document;
  std::vector<std::filesystem::path> openedFolders;
  Cancellation cancellation;
};

// The absolute form of a path argument: a leading "~" expanded, a relative
// path taken from the working folder, every symbolic link of the part that
// exists followed and "." and ".." taken out.
std::filesystem::path resolvedPath(const std::string& path);
// Whether `path` is `folder` or lies below it (both resolved).
bool liesInside(const std::filesystem::path& path, const std::filesystem::path& folder);
// The kind the first bytes of a PNG, JPEG, TIFF or Word file show, none for
// any other (a PDF is told by its structure: isPdfByStructure).
std::optional<FileKind> sniffedFileKind(std::string_view head, std::string_view tail);

// A roots/list result's folders: the file: URIs, percent-decoded and
// resolved; other URIs are left out. Throws std::runtime_error when the
// result has no "roots" array.
std::vector<std::filesystem::path> rootFolders(const nlohmann::json& result);

// A JSON-RPC response (an id, "result" or "error", no method): what a client
// sends back to a request of the server's.
bool isRpcResponse(const nlohmann::json& message);

class VXMMCPServer {
 public:
  // The process-wide server, made on first use.
  static VXMMCPServer& shared();
  VXMMCPServer();

  // The stdio loop on the main thread: replies go to a private duplicate of
  // descriptor 1, which then points at standard error so no library print
  // can break the stream. Ends the process with 0 at end of input.
  [[noreturn]] void runStdio();
  // The loop over descriptors, for tests: returns at end of input.
  void serveStdio(int inFd, int outFd);

  // Parses one line, dispatches it and writes the reply line, if any.
  void handleLine(std::string_view line);
  // The reply object of one message, or nothing for a notification.
  std::optional<nlohmann::json> handleMessage(const nlohmann::json& message);
  // The same reply as compact JSON text with sorted keys (what both
  // transports send); tools/list is answered from the kept list text.
  std::optional<std::string> handleMessageText(const nlohmann::json& message);
  nlohmann::json toolsCall(const nlohmann::json& id, const nlohmann::json& params);
  // The tool's text; throws ToolError ("Unknown tool: ...") or other errors.
  std::string callTool(const std::string& name, const nlohmann::json& arguments);

  // The groups the router asks, in order, with the tool names each claims
  // (tools/list offers only the catalogue entries some group claims).
  void addToolGroup(ToolGroup group, std::vector<std::string> names);
  // Whether a group added here serves the tool.
  bool claims(const std::string& name) const;
  // The entries tools/list chooses from (the catalogue without the page
  // comparison tool unless set otherwise).
  void setCatalogue(std::function<nlohmann::json()> catalogue);
  // Worked out on first use after a change above, then kept (with its
  // compact text, which tools/list replies carry).
  nlohmann::json listedTools() const;

  // Where handleLine writes reply lines (one call per line).
  void setLineWriter(std::function<void(std::string_view)> writer) { writeLine_ = std::move(writer); }
  // The parse error line of a request that could not be read, under its id
  // when one was found, with why in "data".
  std::optional<std::string> parseErrorText(const std::optional<nlohmann::json>& id, const std::string& why) const;
  // The version "initialize" reports.
  void setServerVersion(std::string version) { serverVersion_ = std::move(version); }

  // The document of the client being answered: none until its open_pdf
  // succeeds. Its model, the path it was opened by ("~" expanded) and the
  // bytes open_pdf read.
  std::shared_ptr<VXMPdfModel> model() const;
  std::optional<std::string> currentPath() const;
  const std::string& currentData() const;

  // open_pdf's part: makes the file's bytes the client's document (shared
  // with a client that has the same file open in the same state, or taken
  // back from one that ended with unsaved changes), and lets go of the
  // document it had. Answers what the reply adds to "Opened ...": the
  // changes it took over, or dropped with the document it had; throws the
  // model's refusal.
  std::string openDocument(const std::string& path, const std::filesystem::path& file, std::string bytes);
  // A client whose session ended lets go of its document: a document no
  // client holds is kept while it has unsaved changes (for the next client
  // that opens the file), released otherwise.
  void endClient(ClientContext& client);
  // The documents held open, by clients or kept for the next one.
  std::size_t openDocumentCount() const;
  // The most documents held at once (kept ones included): one for each
  // session the HTTP transport keeps. An open_pdf past it first releases the
  // document kept longest for a next client, and is refused when every
  // document is some client's.
  static constexpr std::size_t kMaxDocuments = 1024;
  // A smaller bound, for tests.
  void setMaxDocuments(std::size_t limit) { maxDocuments_ = limit; }
  // A line for the application's log (a document's unsaved changes dropped);
  // without it nothing is logged.
  std::function<void(const std::string&)> logLine;

  // The colour new notes take ("#RRGGBB", the user default
  // "VXMPdfNoteColor"), read by the application at each add_note.
  std::function<std::optional<std::string>()> noteColor;
  // Told after each successful save (path, model, reason "MCP save"); the
  // document sync hooks in here.
  std::function<void(const std::string& path, VXMPdfModel& model, const std::string& reason)> noteSaved;

  // Whether the page comparison tool answers (the user default
  // "vxm_render_compare_tools", read once by the application); off when unset.
  std::function<bool()> renderCompareToolsEnabled;
  // The digital IDs the signing tools list and sign with (the application's
  // key-store ID store); without it no ID is known.
  std::function<pdfsig::IdStore&()> digitalIdStore;

  // An audio file decoded to PCM (none: not audio, or no samples); without
  // it every file is refused.
  std::function<std::optional<DecodedAudio>(const std::string& path)> decodeAudio;
  SignatureLibraryAccess signatureLibrary;
  // The account service's state; with refresh true a background read of the
  // profile is asked for first (its answer shows in a later call). It hops to
  // the main thread itself; without it nobody is signed in.
  std::function<AccountFacts(bool refresh)> accountFacts;

  // The model, or the no-document refusal.
  VXMPdfModel& requireModel();

  // The folders of Settings ▸ MCP Server (read at each file check; the
  // application hops to the main thread itself); without it none.
  std::function<std::vector<std::string>()> allowedFolderSetting;

  // Where the tools of the client being answered may read and write now:
  // the folders of the documents it opened, its roots (asked for first when
  // they are not current) and the setting's folders. Another client's
  // documents and roots are not among them.
  std::vector<AllowedFolder> allowedFolders();
  // A path argument's file for reading, resolved: refused (naming
  // `argument` and the allowed folders) outside them.
  std::filesystem::path readablePath(const std::string& path, std::string_view argument);
  // The bytes of a file readablePath allowed, read through its folder
  // opened once (no link followed past the check); none with ec set.
  std::optional<std::string> readAllowedFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                                             std::error_code& ec);
  // A path argument's file for a write of `kind`: resolved, its folder
  // opened once; refused outside the allowed folders, for a folder, device
  // or dangling link, and over a non-empty file of another kind (a PDF by
  // its structure).
  WriteTarget writablePath(const std::string& path, std::string_view argument, FileKind kind);
  // A file of `kind` named `name` in a folder writableFolder opened.
  WriteTarget writableIn(const std::shared_ptr<const OutputFolder>& folder, const std::string& name,
                         FileKind kind);
  // A path argument's folder for writes: resolved, inside the allowed
  // folders, made when missing and opened once.
  std::shared_ptr<const OutputFolder> writableFolder(const std::string& path, std::string_view argument);

  // The client whose messages this thread is answering (the stdio client
  // unless a transport set another); the scope sets it for its lifetime.
  ClientContext& activeClient();
  class ClientScope {
   public:
    explicit ClientScope(ClientContext& client);
    ~ClientScope();
    ClientScope(const ClientScope&) = delete;
    ClientScope& operator=(const ClientScope&) = delete;

   private:
    ClientContext* previous_;
  };
  // The stdio transport's one client.
  ClientContext& stdioClient() { return stdioClient_; }
  // Whether a tool reads or writes files named by its arguments (the
  // transports make the client's roots current before such a call).
  static bool toolTouchesFiles(const std::string& name);
  // A roots/list request the server sends, with a fresh id.
  nlohmann::json rootsRequest();

  // Writes a whole file through its folder (beside it, then renamed over
  // it), unless a test injects a writer, which gets the path.
  using FileWriter = std::function<std::error_code(const std::filesystem::path&, std::string_view)>;
  void setFileWriter(FileWriter writer) { writeFile_ = std::move(writer); }
  std::error_code writeFile(const WriteTarget& target, std::string_view bytes) const;
  std::error_code writeFile(const WriteTarget& target, std::initializer_list<std::string_view> pieces) const;

  // Whether the client being answered asked to stop the call now running.
  bool cancelRequested() { return activeClient().cancellation.requested(); }

 private:
  nlohmann::json initializeResult(const nlohmann::json& params) const;

  std::vector<ToolGroup> groups_;
  std::vector<std::string> claimed_;
  std::function<nlohmann::json()> catalogue_;
  // The list and its text, worked out together (the lock held).
  void workOutListedLocked() const;
  mutable std::mutex listedLock_;  // listed_ and listedText_ only
  mutable std::optional<nlohmann::json> listed_;
  mutable std::string listedText_;
  std::function<void(std::string_view)> writeLine_;
  std::string serverVersion_ = "1.0";
  FileWriter writeFile_;
  ClientContext stdioClient_;
  // The documents held open (by clients, or kept for the next one with
  // their unsaved changes); documentsLock_ guards the list and the counts.
  struct HeldDocument {
    std::shared_ptr<OpenDocument> document;
    std::size_t clients = 0;
    std::chrono::steady_clock::time_point released{};  // when the last client let go
  };
  mutable std::mutex documentsLock_;
  std::vector<HeldDocument> documents_;
  std::size_t maxDocuments_ = kMaxDocuments;
  void releaseLocked(const std::shared_ptr<OpenDocument>& document);
  std::atomic<std::uint64_t> nextRequest_{1};
  // One line of the stdio client's input. A line over the length limit is
  // not kept: only its length and its id (followed as it streamed past).
  struct StdioInputLine {
    std::string text;
    bool tooLong = false;
    std::optional<nlohmann::json> id;
    std::size_t length = 0;
  };
  // The stdio loop's input while it runs (for the waits below).
  struct StdioInput;
  StdioInput* stdioInput_ = nullptr;
  // Lines the stdio loop read while it waited for a reply to the server's
  // own request: answered once the waiting call is done.
  std::vector<StdioInputLine> deferredLines_;
  void askStdioRoots(ClientRoots& roots);
  void finishStdioLine(const StdioInputLine& line);
  // While a call runs: reads what the client sent meanwhile and acts on its
  // cancellations; the other lines wait their turn.
  void pollStdioCancellations();
  // The end of the stdio client's input: its document let go, the log told
  // of changes it leaves unsaved.
  void endStdioSession();
};

// The tool groups, in the router's order; the extension group asks the
// language and tags group.
std::optional<std::string> handleDocumentTools(const std::string& name, const nlohmann::json& arguments,
                                               VXMMCPServer& server);
std::optional<std::string> handleTextAndFormTools(const std::string& name, const nlohmann::json& arguments,
                                                  VXMMCPServer& server);
std::optional<std::string> handleAnnotationTools(const std::string& name, const nlohmann::json& arguments,
                                                 VXMMCPServer& server);
std::optional<std::string> handleStampingTools(const std::string& name, const nlohmann::json& arguments,
                                               VXMMCPServer& server);
std::optional<std::string> handleBookmarkAndLinkTools(const std::string& name, const nlohmann::json& arguments,
                                                      VXMMCPServer& server);
std::optional<std::string> handleSecurityTools(const std::string& name, const nlohmann::json& arguments,
                                               VXMMCPServer& server);
std::optional<std::string> handleExtensionTool(const std::string& name, const nlohmann::json& arguments,
                                               VXMMCPServer& server);
std::optional<std::string> handleExportTools(const std::string& name, const nlohmann::json& arguments,
                                             VXMMCPServer& server);
std::optional<std::string> handleSigningTool(const std::string& name, const nlohmann::json& arguments,
                                             VXMMCPServer& server);
std::optional<std::string> handleMarkupTools(const std::string& name, const nlohmann::json& arguments,
                                             VXMMCPServer& server);
std::optional<std::string> handleTagsAndNoteTools(const std::string& name, const nlohmann::json& arguments,
                                                  VXMMCPServer& server);
std::optional<std::string> handleAccountTool(const std::string& name, const nlohmann::json& arguments,
                                             VXMMCPServer& server);
// The account tool's masks: each word of a name as its first character and
// "…"; an e-mail as its first character, "…" and everything from the first
// "@" (none without an "@" or with one first).
std::optional<std::string> maskedAccountName(const std::optional<std::string>& name);
std::optional<std::string> maskedAccountEmail(const std::optional<std::string>& email);
// The account tool's reply object for the facts.
nlohmann::json accountState(const AccountFacts& facts);
// The structure tree snapshot cut at maxDepth levels (roots at 1; a cut
// element's "kids" become "hiddenKids", their count) with "maxDepth", keys
// sorted; the snapshot unchanged for a depth below 1 or a snapshot without
// a "roots" array of objects.
std::string cutTagsTree(const std::string& snapshot, std::int64_t maxDepth);

// Adds every built group to server, in order, with the names each claims.
void addBuiltToolGroups(VXMMCPServer& server);

// The case-insensitive text search of the find tools: hits on one page, or
// on every page when none is named (text_tools.cpp).
std::vector<VXMPdfFindHit> findHits(VXMPdfModel& model, const std::string& query, std::optional<std::int64_t> page);

// A leading "~" expanded to the home folder; other paths unchanged.
std::string expandTilde(const std::string& path);

}  // namespace mcp
