/*
 * Fetches one link with a blocking libcurl transfer and reports the outcome as a value.
 * vxmDownloadLink sets up a handle and runs it; during the run libcurl hands each chunk to
 * write_body, which appends it straight to the result's body through the Sink. The Sink also
 * carries back whether the limit was passed, and that is looked at before libcurl's own code. Only
 * a completed transfer fills in the status and type.
 */
#include "app/paste/link_download.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "platform/net/curl_library.h"

namespace {

// Lives on vxmDownloadLink's stack and points into its result, so it is valid only while that call
// runs.
struct Sink {
  CURL* curl;
  std::string* body;
  int64_t limit;
  bool over = false;
  bool sized = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Tested before the append, so the body never exceeds the limit. With a limit of 100 and 90
  // bytes held, a chunk of 10 is taken and one of 11 stops the transfer.
  if (int64_t(sink->body->size()) + int64_t(n) > sink->limit) {
    sink->over = true;
    return 0;  // stops the transfer
  }
  if (!sink->sized) {
    // The announced length (within the limit) is reserved once, so a large
    // body is not copied again and again as it grows.
    sink->sized = true;
    // Stays -1 when the server announces no length, and the body then grows as it arrives. The
    // minimum below keeps an announced length from reserving more than the limit.
    curl_off_t length = -1;
    if (vxm::curl().easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      sink->body->reserve(size_t(std::min<curl_off_t>(length, sink->limit)));
  }
  sink->body->append(data, n);
  return n;
}

void global_init() {
  // Several workers may start their first download together; call_once runs the setup once and
  // makes the others wait for it.
  static std::once_flag once;
  std::call_once(once, [] { vxm::curl().global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

VXMLinkDownload vxmDownloadLink(const std::string& url, const std::string& accept, double timeoutSeconds,
                                int64_t bodyLimit, const std::string& authorities) {
  VXMLinkDownload out;
  if (!vxm::curl_opened(&out.error)) return out;
  global_init();
  CURL* curl = vxm::curl().easy_init();
  if (!curl) {
    out.error = "the transfer could not be set up";
    return out;
  }
  Sink sink{curl, &out.body, bodyLimit};
  char message[CURL_ERROR_SIZE] = {};
  const std::string acceptHeader = "Accept: " + accept;
  curl_slist* headers = vxm::curl().slist_append(nullptr, acceptHeader.c_str());
  // libcurl reads a timeout of 0 as no limit, so zero, negative and non-finite values become 1 ms.
  // Rounding up keeps tiny values above 0 too: 0.0004 s gives 1 ms, 1.5 s gives 1500.
  const long timeoutMs = std::isfinite(timeoutSeconds) && timeoutSeconds > 0 ? long(std::ceil(timeoutSeconds * 1000)) : 1;
  vxm::curl().easy_setopt(curl, CURLOPT_URL, url.c_str());
  vxm::curl().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  vxm::curl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // Only the web: a redirect to file: or any other scheme fails the transfer,
  // and a link that began on https never falls back to plain http.
  const bool secure = url.size() >= 6 && std::equal(url.begin(), url.begin() + 6, "https:", [](char a, char b) {
    // Only the link's characters need lowering, as the pattern is already lower-case; "HTTPS:"
    // therefore counts as secure.
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
  vxm::curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  vxm::curl().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  vxm::curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  vxm::curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!authorities.empty()) vxm::curl().easy_setopt(curl, CURLOPT_CAINFO, authorities.c_str());
  vxm::curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  vxm::curl().easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
  vxm::curl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable on a worker
  // thread.
  vxm::curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  vxm::curl().easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  vxm::curl().easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
  vxm::curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
  vxm::curl().easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  vxm::curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  const CURLcode code = vxm::curl().easy_perform(curl);
  // Stopping from write_body also makes libcurl report a write error, so this test must come first
  // to name the real cause.
  if (sink.over) {
    out.tooLarge = true;
    out.error = "the body is larger than the limit";
  } else if (code != CURLE_OK) {
    // libcurl does not fill the buffer for every failure; the code's general text stands in when
    // it is empty.
    out.error = message[0] ? message : vxm::curl().easy_strerror(code);
  } else {
    // A 404 or 500 answer also arrives here, since libcurl treats it as a completed transfer; the
    // caller has to look at `status`.
    out.transferred = true;
    char* scheme = nullptr;
    vxm::curl().easy_getinfo(curl, CURLINFO_SCHEME, &scheme);
    out.http = scheme != nullptr;  // only http and https are allowed
    vxm::curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    char* type = nullptr;
    vxm::curl().easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    if (type) {
      std::string t(type);
      // Drops the parameters, then trims and lowers the rest: "Text/HTML ; charset=utf-8" becomes
      // "text/html". The text belongs to the handle, so it is copied before the cleanup below.
      t = t.substr(0, t.find(';'));
      const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
      t.erase(t.begin(), std::find_if(t.begin(), t.end(), notSpace));
      t.erase(std::find_if(t.rbegin(), t.rend(), notSpace).base(), t.end());
      std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      out.mimeType = t;
    }
  }
  // libcurl does not copy the header list, so it can be freed only after the transfer.
  vxm::curl().slist_free_all(headers);
  vxm::curl().easy_cleanup(curl);
  return out;
}
