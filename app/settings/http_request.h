// One blocking HTTP(S) request through libcurl, for the settings' outside
// calls (the AI key test, the diagnostic-log sending). Only http and https
// URLs are fetched (also across redirects, which are not followed). Safe on
// any thread; never throws.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct VXMHTTPRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // POST only
  long timeoutSeconds = 15;
};

struct VXMHTTPResponse {
  bool reached = false;  // an HTTP answer came back
  long status = 0;       // its status (0 when none)
  std::string body;
  bool notHTTP = false;  // something answered, but not in HTTP
  std::string error;     // why there was no answer (when !reached)
  std::string host;      // the URL's host, for messages
};

VXMHTTPResponse vxmPerformHTTP(const VXMHTTPRequest& request);

// True for a well-formed absolute http or https URL with a host (no blanks).
bool vxmIsHTTPURL(const std::string& url);
