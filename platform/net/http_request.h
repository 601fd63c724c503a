// One blocking HTTP(S) request through libcurl, for the outside calls of the
// settings (the AI key test, the diagnostic-log sending) and of the AI wire.
// Only http and https URLs are fetched; redirects are not followed; TLS peer
// and host checks stay on. Safe on any thread; never throws.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VXMHTTPRequest {
  std::string method = "GET";  // "GET", "HEAD", "POST", "PATCH", "PUT" or "DELETE"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // POST, PATCH, PUT (and DELETE when not empty)
  long timeoutSeconds = 15;
  // A body longer than this ends the transfer (tooLarge); 0: no bound.
  std::size_t maxBodyBytes = 0;
  // Set from any thread to end the transfer (cancelled).
  const std::atomic<bool>* cancel = nullptr;
};

struct VXMHTTPResponse {
  bool reached = false;  // an HTTP answer came back
  long status = 0;       // its status (0 when none)
  std::string body;
  bool notHTTP = false;  // something answered, but not in HTTP
  std::string error;     // why there was no answer (when !reached)
  std::string host;      // the URL's host, for messages
  int curlCode = 0;      // libcurl's result code of the transfer
  int osErrno = 0;       // the system error behind a failed connect, when known
  bool tooLarge = false;   // the body passed maxBodyBytes
  bool cancelled = false;  // the cancel flag ended the transfer
  // The reply's header lines (names in lower case), in their order.
  std::vector<std::pair<std::string, std::string>> headers;
  // The value of the first header of that name (case ignored); "" when none.
  std::string header(std::string_view name) const;
};

VXMHTTPResponse vxmPerformHTTP(const VXMHTTPRequest& request);

// True for a well-formed absolute http or https URL with a host (no blanks).
bool vxmIsHTTPURL(const std::string& url);
