#include "services/mcp/server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>

#include "models/pdf/pdf_model.h"
#include "platform/core/files.h"
#include "platform/core/main_queue.h"
#include "platform/core/unified_log.h"
#include "services/mcp/args.h"
#include "services/mcp/catalogue.h"

namespace mcp {
namespace {

using nlohmann::json;

// Deepest nesting of arrays and objects in text, counting outside strings;
// stops counting once limit is passed.
int nestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmedLine(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the client closed its end: the reply is dropped
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

json parseMessageJson(std::string_view text) {
  if (nestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) return json(json::value_t::discarded);
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!value.is_object() && !value.is_array()) return json(json::value_t::discarded);
  return value;
}

std::optional<std::string> compactJson(const json& value) {
  try {
    // A text that is not UTF-8 (a page's undecodable text) is written with
    // U+FFFD in place of its bad bytes rather than losing the whole reply.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

json rpcResult(const json& id, json result) {
  return json{{"jsonrpc", "2.0"}, {"result", std::move(result)}, {"id", id}};
}

json rpcError(const json& id, int code, const std::string& message) {
  return json{{"jsonrpc", "2.0"}, {"error", {{"code", code}, {"message", message}}}, {"id", id}};
}

VXMMCPServer& VXMMCPServer::shared() {
  static VXMMCPServer& server = []() -> VXMMCPServer& {
    auto* s = new VXMMCPServer;  // lives until exit: the transports may still call it
    addBuiltToolGroups(*s);
    return *s;
  }();
  return server;
}

VXMMCPServer::VXMMCPServer() {
  writeLine_ = [](std::string_view line) { writeAll(1, line); };
  catalogue_ = [] { return toolCatalogue(false); };
}

std::string expandTilde(const std::string& path) {
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + path.substr(1);
}

void VXMMCPServer::addToolGroup(ToolGroup group, std::vector<std::string> names) {
  groups_.push_back(std::move(group));
  claimed_.insert(claimed_.end(), names.begin(), names.end());
  std::lock_guard lock(listedLock_);
  listed_.reset();
}

bool VXMMCPServer::claims(const std::string& name) const {
  return std::find(claimed_.begin(), claimed_.end(), name) != claimed_.end();
}

void VXMMCPServer::setCatalogue(std::function<json()> catalogue) {
  catalogue_ = std::move(catalogue);
  std::lock_guard lock(listedLock_);
  listed_.reset();
}

void VXMMCPServer::workOutListedLocked() const {
  if (listed_) return;
  json out = json::array();
  if (catalogue_) {
    for (const json& entry : catalogue_()) {
      const auto name = entry.value("name", std::string());
      if (claims(name)) out.push_back(entry);
    }
  }
  listedText_ = compactJson(out).value_or("[]");
  listed_ = std::move(out);
}

json VXMMCPServer::listedTools() const {
  std::lock_guard lock(listedLock_);
  workOutListedLocked();
  return *listed_;
}

namespace {

// The id a reply to `message` carries: its own when valid, else null.
json replyId(const json& message) {
  const auto id = message.find("id");
  return id != message.end() && isValidRequestId(*id) ? *id : json(nullptr);
}

std::string byteCount(std::size_t n) { return std::to_string(n) + " bytes"; }

}  // namespace

std::optional<std::string> VXMMCPServer::handleMessageText(const json& message) {
  // tools/list with an id: the kept text spliced in, neither copied as JSON
  // nor written again ("id" < "jsonrpc" < "result", as the writer sorts).
  const auto method = message.find("method");
  const auto id = message.find("id");
  if (method != message.end() && id != message.end() && method->is_string() && *method == "tools/list" &&
      isValidRequestId(*id) && !isRpcResponse(message)) {
    if (const std::optional<std::string> idText = compactJson(*id)) {
      std::lock_guard lock(listedLock_);
      workOutListedLocked();
      return "{\"id\":" + *idText + ",\"jsonrpc\":\"2.0\",\"result\":{\"tools\":" + listedText_ + "}}";
    }
  }
  std::optional<json> reply = handleMessage(message);
  if (!reply) return std::nullopt;
  cutEchoes(*reply, message);
  std::optional<std::string> text = compactJson(*reply);
  const bool toolCall = method != message.end() && method->is_string() && *method == "tools/call";
  if (!text) {
    text = compactJson(rpcError(replyId(message), -32603, "Internal error: the reply could not be written as JSON."));
  } else if (text->size() > kMaxReplyBytes) {
    // Too long for a client to take: an error it can read instead.
    std::string words = "The reply is " + byteCount(text->size()) + ", more than the " + byteCount(kMaxReplyBytes) +
                        " a reply may have, so it was not sent.";
    if (toolCall)
      words += " The call itself ran: anything it changed stands (undo takes an edit back). Ask for less at a time "
               "(one page, a smaller max_depth).";
    text = compactJson(rpcError(replyId(message), -32603, words));
  }
  return text;
}

std::optional<std::string> VXMMCPServer::parseErrorText(const std::optional<json>& id, const std::string& why) const {
  json error = rpcError(id.value_or(json(nullptr)), -32700, "Parse error");
  if (!why.empty()) error["error"]["data"] = why;
  return compactJson(error);
}

void VXMMCPServer::handleLine(std::string_view line) {
  const json value = parseMessageJson(line);
  std::optional<std::string> text;
  if (value.is_object()) {
    text = handleMessageText(value);
    // A request the client cancelled is not answered: it gave up on it.
    if (stdioClient_.cancellation.takeStopped()) return;
  } else {
    text = parseErrorText(value.is_array() ? std::nullopt : recoverRequestId(line),
                          value.is_array() ? "" : "the line is not one JSON object in UTF-8");
  }
  if (!text) return;
  *text += '\n';
  writeLine_(*text);
}

json VXMMCPServer::initializeResult(const json& params) const {
  std::string version = kProtocolVersions[0];
  if (auto it = params.find("protocolVersion"); it != params.end() && it->is_string()) {
    for (const char* known : kProtocolVersions)
      if (it->get_ref<const std::string&>() == known) version = known;
  }
  return json{{"protocolVersion", version},
              {"capabilities", {{"tools", json::object()}}},
              {"serverInfo", {{"name", kServerName}, {"version", serverVersion_}}}};
}

std::optional<json> VXMMCPServer::handleMessage(const json& message) {
  const auto methodIt = message.find("method");
  const auto idIt = message.find("id");
  const bool hasID = idIt != message.end();
  const json id = hasID ? *idIt : json(nullptr);
  json params = json::object();
  if (auto it = message.find("params"); it != message.end() && it->is_object()) params = *it;

  const auto answer = [&](json reply) -> std::optional<json> {
    if (!hasID) return std::nullopt;
    return reply;
  };
  // A client's answer to a request of the server's that nobody waits for
  // any more (it came too late) is dropped: a reply to a reply would loop.
  if (isRpcResponse(message)) return std::nullopt;
  if (hasID && !isValidRequestId(id))
    return rpcError(nullptr, -32600, std::string("Invalid Request: an id is a string, a number or null, not ") +
                                         (id.is_object() ? "an object" : id.is_array() ? "an array" : "a Boolean") +
                                         ".");
  if (methodIt == message.end() || !methodIt->is_string()) return answer(rpcError(id, -32600, "Invalid Request"));
  const std::string& method = methodIt->get_ref<const std::string&>();
  if (method == "notifications/cancelled") {
    if (const auto request = params.find("requestId"); request != params.end() && isValidRequestId(*request))
      activeClient().cancellation.cancel(*request);
    return std::nullopt;
  }
  if (method == "initialize") {
    // A new handshake starts the client's roots afresh; they are asked for
    // when a tool first needs them.
    ClientRoots& roots = activeClient().roots;
    roots = ClientRoots{};
    if (const auto caps = params.find("capabilities"); caps != params.end() && caps->is_object())
      if (const auto r = caps->find("roots"); r != caps->end() && r->is_object()) roots.offered = true;
    return answer(rpcResult(id, initializeResult(params)));
  }
  if (method == "notifications/initialized" || method == "initialized") return std::nullopt;
  if (method == "notifications/roots/list_changed") {
    activeClient().roots.current = false;
    return std::nullopt;
  }
  if (method == "ping") return answer(rpcResult(id, json::object()));
  if (method == "tools/list") return answer(rpcResult(id, json{{"tools", listedTools()}}));
  if (method == "tools/call") {
    json reply = toolsCall(id, params);  // a notification still runs the tool
    return answer(std::move(reply));
  }
  return answer(rpcError(id, -32601, "Method not found: " + method));
}

json VXMMCPServer::toolsCall(const json& id, const json& params) {
  const auto nameIt = params.find("name");
  if (nameIt == params.end() || !nameIt->is_string()) return rpcError(id, -32602, "Missing tool name");
  json arguments = json::object();
  if (auto it = params.find("arguments"); it != params.end() && it->is_object()) arguments = *it;
  Cancellation& cancellation = activeClient().cancellation;
  if (!id.is_null() && cancellation.cancelledBeforeStart(id)) {
    cancellation.started(id);
    cancellation.cancel(id);
    cancellation.finished();  // a stopped request: stdio leaves it unanswered
    return toolTextResult(id, "The call was cancelled before it started; nothing was done.", true);
  }
  cancellation.started(id);
  struct Finished {
    Cancellation& c;
    ~Finished() { c.finished(); }
  } finished{cancellation};
  try {
    return toolTextResult(id, callTool(nameIt->get<std::string>(), arguments), false);
  } catch (const ToolError& e) {
    return toolTextResult(id, withoutInternalPrefixes(e.message()), true);
  } catch (const std::exception& e) {
    return toolTextResult(id, withoutInternalPrefixes(std::string("Unexpected error: ") + e.what()), true);
  }
}

std::string VXMMCPServer::callTool(const std::string& name, const json& arguments) {
  // Without a document the tools that need one refuse before they look at
  // any argument; the others have their arguments checked first.
  const bool needsNoDocument = name == "open_pdf" || name == "account";
  // Calls on a document take turns with the calls of other clients that
  // share it.
  const std::shared_ptr<OpenDocument> document = activeClient().document;
  std::unique_lock<std::mutex> turn;
  if (document && !needsNoDocument) turn = std::unique_lock(document->calls);
  if (claims(name) && (document || needsNoDocument))
    if (const json* schema = toolInputSchema(name)) checkArguments(*schema, arguments, name);
  for (const ToolGroup& group : groups_)
    if (auto text = group(name, arguments, *this)) return *text;
  throw ToolError("Unknown tool: " + name);
}

// The stdio loop's input: complete lines as they arrive. A line over the
// length limit is not kept: only its length and its id (followed as it
// streams past) are, for the error it is answered with.
struct VXMMCPServer::StdioInput {
  using Line = StdioInputLine;
  int fd = -1;
  std::string pending;
  std::optional<RequestIdScanner> overLimit;  // inside a line already too long
  std::size_t overLength = 0;
  bool ended = false;
  std::deque<Line> ready;

  // Reads until a line is ready; false at end of input, or when nothing
  // came within timeoutMs (negative: no limit).
  bool fill(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ready.empty()) {
      if (ended) return false;
      if (timeoutMs >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) return false;
      }
      readOnce();
    }
    return true;
  }

  // Takes what has arrived without waiting (a few reads at most).
  void readAvailable() {
    for (int reads = 0; reads < 16 && !ended; ++reads) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return;
      readOnce();
    }
  }

  void readOnce() {
    char chunk[65536];
    ssize_t n;
    do n = ::read(fd, chunk, sizeof chunk);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      ended = true;
      if (overLimit) ready.push_back({{}, true, overLimit->id(), overLength});
      else if (!pending.empty()) ready.push_back({std::move(pending), false, std::nullopt, 0});
      overLimit.reset();
      pending.clear();
      return;
    }
    take(std::string_view(chunk, static_cast<std::size_t>(n)));
  }

  void take(std::string_view data) {
    while (!data.empty()) {
      const std::size_t lf = data.find('\n');
      const std::string_view piece = data.substr(0, lf);
      if (overLimit) {
        overLimit->feed(piece);
        overLength += piece.size();
      } else if (pending.size() + piece.size() > kMaxMessageBytes) {
        overLimit.emplace();
        overLimit->feed(pending);
        overLimit->feed(piece);
        overLength = pending.size() + piece.size();
        std::string().swap(pending);
      } else {
        pending.append(piece);
      }
      if (lf == std::string_view::npos) break;
      if (overLimit) {
        ready.push_back({{}, true, overLimit->id(), overLength});
        overLimit.reset();
      } else {
        ready.push_back({std::move(pending), false, std::nullopt, 0});
        pending.clear();
      }
      data.remove_prefix(lf + 1);
    }
  }
};

namespace {

// Whether a line may be a cancellation (looked at closely only then).
bool mayCancel(const std::string& text) { return text.find("notifications/cancelled") != std::string::npos; }

}  // namespace

void VXMMCPServer::finishStdioLine(const StdioInputLine& line) {
  if (line.tooLong) {
    if (const auto text = parseErrorText(line.id, "the line is " + std::to_string(line.length) +
                                                      " bytes, over the limit of " +
                                                      std::to_string(kMaxMessageBytes) + " bytes a line may have"))
      writeLine_(*text + "\n");
  } else {
    const std::string_view trimmed = trimmedLine(line.text);
    if (!trimmed.empty()) handleLine(trimmed);
  }
  platform::MainQueue::shared().drain();
}

void VXMMCPServer::pollStdioCancellations() {
  if (!stdioInput_) return;
  stdioInput_->readAvailable();
  // Cancellations act at once; every other line waits its turn.
  for (auto it = stdioInput_->ready.begin(); it != stdioInput_->ready.end();) {
    if (!it->tooLong && mayCancel(it->text)) {
      const json value = parseMessageJson(trimmedLine(it->text));
      if (value.is_object() && value.value("method", json()) == "notifications/cancelled" && !value.contains("id")) {
        const auto params = value.find("params");
        if (params != value.end() && params->is_object())
          if (const auto request = params->find("requestId"); request != params->end() && isValidRequestId(*request))
            stdioClient_.cancellation.cancel(*request);
        it = stdioInput_->ready.erase(it);
        continue;
      }
    }
    ++it;
  }
}

void VXMMCPServer::serveStdio(int inFd, int outFd) {
  setLineWriter([outFd](std::string_view line) { writeAll(outFd, line); });
  StdioInput input;
  input.fd = inFd;
  stdioInput_ = &input;
  stdioClient_.askRoots = [this](ClientRoots& roots) { askStdioRoots(roots); };
  stdioClient_.cancellation.poll = [this] { pollStdioCancellations(); };
  for (;;) {
    if (!deferredLines_.empty()) {
      StdioInputLine line = std::move(deferredLines_.front());
      deferredLines_.erase(deferredLines_.begin());
      finishStdioLine(line);
    } else if (!input.ready.empty()) {
      const StdioInputLine line = std::move(input.ready.front());
      input.ready.pop_front();
      finishStdioLine(line);
    } else if (!input.fill(-1)) {
      break;
    }
  }
  stdioClient_.cancellation.poll = nullptr;
  stdioClient_.askRoots = nullptr;
  stdioInput_ = nullptr;
  endStdioSession();
}

void VXMMCPServer::endStdioSession() {
  // The session ends with its input. Nothing is saved without save, so the
  // changes not saved go with the process; the log says what went.
  if (const std::shared_ptr<OpenDocument> document = stdioClient_.document;
      document && document->model && document->model->isDirty() && logLine) {
    const std::string label = document->model->undoLabel();
    logLine("MCP: the stdio client's input ended with unsaved changes in " + document->path +
            (label.empty() ? std::string() : " (the last: \"" + label + "\")") +
            "; they were not saved, since the server writes a document only when its client calls save.");
  }
  endClient(stdioClient_);
}

void VXMMCPServer::askStdioRoots(ClientRoots& roots) {
  // The request goes out, and the lines that come before its answer wait
  // for the call in progress to end. A client that does not answer within
  // the bound is asked again only after it says its roots changed.
  constexpr int kAnswerMilliseconds = 10000;
  roots.current = true;
  roots.folders.clear();
  roots.problem.clear();
  const json request = rootsRequest();
  if (!stdioInput_) {
    roots.problem = "the transport cannot ask the client";
    return;
  }
  writeLine_(compactJson(request).value_or("{}") + "\n");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
  for (;;) {
    while (!stdioInput_->ready.empty()) {
      StdioInputLine line = std::move(stdioInput_->ready.front());
      stdioInput_->ready.pop_front();
      const json value = line.tooLong ? json() : parseMessageJson(trimmedLine(line.text));
      if (isRpcResponse(value) && value["id"] == request["id"]) {
        if (const auto error = value.find("error"); error != value.end()) {
          const auto message = error->is_object() ? error->find("message") : error->end();
          roots.problem = "the client answered roots/list with the error \"" +
                          (error->is_object() && message != error->end() && message->is_string()
                               ? message->get<std::string>()
                               : std::string("?")) +
                          "\"";
          return;
        }
        try {
          roots.folders = rootFolders(value["result"]);
        } catch (const std::exception& e) {
          roots.problem = e.what();
        }
        return;
      }
      deferredLines_.push_back(std::move(line));
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !stdioInput_->fill(static_cast<int>(left))) {
      roots.problem = stdioInput_->ended ? "the client's input ended before it answered roots/list"
                                         : "the client did not answer roots/list within 10 s";
      return;
    }
  }
}

void VXMMCPServer::runStdio() {
  // Standard error carries nothing in this mode: the process log, which
  // writes its lines there, keeps none.
  for (platform::LogType type : {platform::LogType::debug, platform::LogType::info, platform::LogType::standard,
                                 platform::LogType::error, platform::LogType::fault})
    platform::UnifiedLog::shared().set_enabled(type, false);
  // Replies go to a private copy of standard output; descriptor 1 then
  // points at standard error.
  int replies = ::dup(1);
  if (replies < 0) replies = 1;
  else ::dup2(2, 1);
  serveStdio(0, replies);
  std::exit(0);
}

}  // namespace mcp
