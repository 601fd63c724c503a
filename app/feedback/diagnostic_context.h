// The description of the user's environment that reports carry under
// "context": version, name, repository, engine, locale, keyboard, screen,
// the active document's tool, zoom and colour mode, and the log's tail.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// What the diagnostic context reads of the application, which installs it
// (the services do not see the document windows).
struct VXMDiagnosticSources {
  struct Document {
    std::string tool;  // the tool's case name, such as "tool_rect"
    float zoom = 100;  // percent
    bool rgb = true;
  };
  // The active document, none when no document is active.
  std::function<std::optional<Document>()> activeDocument;
  // The path of the current launch's "latest.log".
  std::function<std::string()> logPath;
};
void vxmSetDiagnosticSources(VXMDiagnosticSources sources);

// The last 2000 characters of the log file at path; none when it cannot be
// read or is not UTF-8.
std::optional<std::string> diagnosticLogTail(const std::string& path);
// The "doc" object: tool, zoom (nearest whole percent, halves away from
// zero) and color_mode ("RGB" or "CMYK").
nlohmann::json diagnosticDocument(const VXMDiagnosticSources::Document& document);

// The context; keys without a source are left out. Main thread.
nlohmann::json diagnosticContext();
