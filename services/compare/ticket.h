// The rendering-test ticket: the worst pages of a rendering test (MAD 12 or
// more, at most 8) filed with the feedback backend as one JSON report with
// an Italian report text, a PDF of OURS | POPPLER | DIFF triplets shrunk
// until its ZIP fits the attachment limit, and the tested PDF zipped when it
// fits too. The settings (endpoint, key, identity, transport) are handed in
// by the application; nothing is sent without an endpoint.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/compare/render_test.h"

// One reported page with its three PNG images (from one comparison).
struct VXMRenderTestShot {
  int64_t pageIndex = 0;
  double mad = 0, frac32 = 0;
  std::string ours, reference, diff;
};

// One request to the backend and what came back.
struct VXMTicketRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  long timeoutSeconds = 75;
};
struct VXMTicketResponse {
  std::optional<std::string> transportError;  // the request never got an answer
  bool gotHTTP = false;                        // an HTTP answer came back
  long status = 0;
  std::optional<std::string> body;
};

struct VXMTicketSettings {
  std::string endpoint;   // the backend's base URL ("" when not configured)
  std::string ingestKey;
  // When set, gives the ingest key in place of ingestKey: called on the
  // report's queue as the report goes out (the key store may wait on the keyring).
  std::function<std::string()> readIngestKey;
  std::string deviceId;
  std::string bundleId;   // never empty: the product's own identifier when the bundle has none
  std::string repository;
  std::string version = "unknown";     // the short version
  std::optional<std::string> buildVersion;
  std::optional<std::string> gitSHA;
  std::string os;                      // os-release's PRETTY_NAME
  std::string buildType = "release";   // "dev" for a development build
  std::string host = "unknown";        // the computer's name
  nlohmann::json context = nlohmann::json::object();  // the diagnostic context of reports
  // Sends one request and waits for its answer (on the report's queue).
  std::function<VXMTicketResponse(const VXMTicketRequest&)> transport;
  uint64_t attachmentLimit = 5242880;  // bytes per zipped attachment
};

struct VXMRenderTestTicket {
  static constexpr double kThreshold = 12;
  static constexpr size_t kMaxPages = 8;

  // (reference, error), called once on the main queue.
  using Completion = std::function<void(const std::optional<std::string>& reference,
                                        const std::optional<std::string>& error)>;

  // Rows with a MAD of 12 or more, largest first (equal MADs in page order).
  static std::vector<VXMRenderTestRow> flaggedRows(const std::vector<VXMRenderTestRow>& rows);
  static std::string attachmentFileName(const std::string& name);
  static std::string reportText(const std::string& name, const std::vector<VXMRenderTestRow>& listed,
                                int64_t flagged, int64_t measured, int64_t total, bool sweepInProgress,
                                bool automatic, double scale, const VXMTicketSettings& settings);

  // Starts the ticket on a report job of its own and returns that job (the
  // caller keeps it to cancel it); with no flagged row the completion runs
  // at once with "no page is above the reporting threshold" and there is no job.
  static std::shared_ptr<VXMRenderTestJob> fileTicket(const std::string& pdfData, const std::string& name,
                                                      const std::optional<std::string>& documentPath,
                                                      const std::vector<VXMRenderTestRow>& rows, bool automatic,
                                                      double scale, Completion completion,
                                                      VXMTicketSettings settings);

  // The screenshots: one page per shot (its panels recompressed as JPEG with
  // the longer side at most panelSide), and the ZIP of the first of the
  // shrink steps that fits the limit with its note ("" when nothing shrank).
  static std::optional<std::string> screenshotsPDF(const std::vector<VXMRenderTestShot>& shots, double panelSide);
  struct FittedScreenshots {
    std::string archive;
    std::string note;
  };
  static std::optional<FittedScreenshots> fitScreenshots(const std::vector<VXMRenderTestShot>& shots,
                                                         uint64_t limit);

  // The reply's ticket reference: "CO-" and a numeric code, a text code, a
  // ticket text or the first 8 characters of an id.
  static std::optional<std::string> ticketReference(const nlohmann::json& reply);
  // The outcome of a transport answer: (reference, error).
  static std::pair<std::optional<std::string>, std::optional<std::string>> readReply(const VXMTicketResponse& response);
  // Sends the payload; the outcome as readReply gives it.
  static std::pair<std::optional<std::string>, std::optional<std::string>> postReport(const nlohmann::json& payload,
                                                                                        const VXMTicketSettings& settings);
};

// A byte count in file style, decimal units: "999 bytes", "12 KB", "5.2 MB", "1.23 GB".
std::string vxmFileStyleByteCount(uint64_t bytes);
