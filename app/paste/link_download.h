// One HTTP GET of a pasted link, blocking, for a worker thread: only http and
// https (redirects included, followed), a time limit, and a cap on the body.
// Plain C++ over libcurl; no Qt.
#pragma once

#include <cstdint>
#include <string>

struct VXMLinkDownload {
  bool transferred = false;  // false: the transfer failed (error says why)
  std::string error;         // the failure's description
  bool tooLarge = false;     // the body passed the cap and the transfer stopped
  bool http = false;         // the answer was an HTTP response
  long status = 0;
  std::string mimeType;      // the Content-Type's type/subtype, lower-cased ("" without one)
  std::string body;
};

// The largest body taken: 64 MiB.
inline constexpr int64_t kVXMLinkBodyLimit = int64_t(64) << 20;

// GET with the "Accept" header given, following redirects within http and
// https (within https alone for an https link), certificates checked, stopping after `timeoutSeconds` or past `bodyLimit` bytes.
// authorities: a file of trusted certificates in place of the system's
// ("" for the system's).
VXMLinkDownload vxmDownloadLink(const std::string& url, const std::string& accept, double timeoutSeconds,
                                int64_t bodyLimit = kVXMLinkBodyLimit, const std::string& authorities = {});
