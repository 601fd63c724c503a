/*
 * Runs one transfer from start to finish on the calling thread. vxmPerformHTTP opens the library,
 * sets up a fresh easy handle and blocks in easy_perform, during which libcurl calls back here to
 * fill the response's headers and body and to poll the cancel flag. The outcome is then sorted
 * into the response's flags. The response, the sink, the request's body and the error buffer are
 * lent to libcurl by pointer, so they must stay in place until easy_perform returns.
 */
#include "platform/net/http_request.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "platform/net/curl_library.h"

namespace {

struct HttpRequestSink {
  VXMHTTPResponse* response;
  std::size_t limit;
};

size_t httpRequestAppendBody(char* data, size_t size, size_t count, void* out) {
  auto* sink = static_cast<HttpRequestSink*>(out);
  const size_t n = size * count;
  // Checked before appending, so the body never passes the limit: with a limit of 1000 and 900
  // bytes held, a piece of 200 is dropped whole and the body stays at 900.
  if (sink->limit && sink->response->body.size() + n > sink->limit) {
    sink->response->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  sink->response->body.append(data, n);
  return n;
}

std::string httpRequestLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string httpRequestTrim(std::string_view text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const size_t e = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(b, e - b + 1));
}

// One header line; a new status line (an interim 100 reply) starts the list over.
size_t httpRequestHeaderLine(char* data, size_t size, size_t count, void* out) {
  auto* response = static_cast<VXMHTTPResponse*>(out);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // Without this, an interim reply's headers would stay in front of the final one's, and
    // header(), which takes the first match, could answer from the wrong reply.
    response->headers.clear();
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    response->headers.emplace_back(httpRequestLower(httpRequestTrim(line.substr(0, colon))),
                                   httpRequestTrim(line.substr(colon + 1)));
  }
  // Any other count would make libcurl fail the transfer, so lines without a colon, such as the
  // blank one that ends the headers, are accepted too.
  return size * count;
}

// libcurl calls this repeatedly during the transfer; a non-zero result ends it with
// CURLE_ABORTED_BY_CALLBACK, which becomes cancelled.
int httpRequestProgress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
  return cancel && cancel->load() ? 1 : 0;
}

// Empty when the URL does not parse. The host libcurl hands out is an allocation that must go back
// through its own free.
std::string hostOf(const std::string& url) {
  CURLU* u = vxm::curl().url();
  std::string host;
  if (u && vxm::curl().url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* h = nullptr;
    if (vxm::curl().url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) host = h;
    vxm::curl().free(h);
  }
  vxm::curl().url_cleanup(u);
  return host;
}

}  // namespace

VXMHTTPResponse vxmPerformHTTP(const VXMHTTPRequest& request) {
  VXMHTTPResponse response;
  if (!vxm::curl_opened(&response.error)) return response;
  // The global setup is done once per process and has to come before the first easy handle.
  static std::once_flag once;
  std::call_once(once, [] { vxm::curl().global_init(CURL_GLOBAL_DEFAULT); });

  response.host = hostOf(request.url);
  std::unique_ptr<CURL, void (*)(CURL*)> curl(vxm::curl().easy_init(), vxm::curl().easy_cleanup);
  if (!curl) {
    response.error = "could not start the request";
    return response;
  }
  CURL* c = curl.get();
  vxm::curl().easy_setopt(c, CURLOPT_URL, request.url.c_str());
  vxm::curl().easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  vxm::curl().easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  vxm::curl().easy_setopt(c, CURLOPT_TIMEOUT, request.timeoutSeconds);
  HttpRequestSink sink{&response, request.maxBodyBytes};
  vxm::curl().easy_setopt(c, CURLOPT_WRITEFUNCTION, httpRequestAppendBody);
  vxm::curl().easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  vxm::curl().easy_setopt(c, CURLOPT_HEADERFUNCTION, httpRequestHeaderLine);
  vxm::curl().easy_setopt(c, CURLOPT_HEADERDATA, &response);
  vxm::curl().easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  vxm::curl().easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  vxm::curl().easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.cancel) {
    vxm::curl().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, httpRequestProgress);
    vxm::curl().easy_setopt(c, CURLOPT_XFERINFODATA, request.cancel);
    vxm::curl().easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  const bool sendsBody = request.method == "POST" || request.method == "PATCH" || request.method == "PUT" ||
                         (request.method == "DELETE" && !request.body.empty());
  if (sendsBody) {
    // POST mode is what makes libcurl send the body; for PUT, PATCH and DELETE the method's name
    // is then replaced through CUSTOMREQUEST below. The body is read in place, not copied.
    vxm::curl().easy_setopt(c, CURLOPT_POST, 1L);
    vxm::curl().easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    vxm::curl().easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  }
  // HEAD needs NOBODY rather than a custom name, or libcurl would wait for a body that never
  // comes.
  if (request.method == "HEAD") vxm::curl().easy_setopt(c, CURLOPT_NOBODY, 1L);
  else if (request.method != "GET" && request.method != "POST")
    vxm::curl().easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) headers = vxm::curl().slist_append(headers, (name + ": " + value).c_str());
  // A POST goes out whole at once, with no wait for a "100 Continue".
  if (sendsBody) headers = vxm::curl().slist_append(headers, "Expect:");
  vxm::curl().easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  char errbuf[CURL_ERROR_SIZE] = {};
  vxm::curl().easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

  const CURLcode rc = vxm::curl().easy_perform(c);
  // The handle only points to this list, so it can be freed only after the transfer.
  vxm::curl().slist_free_all(headers);
  response.curlCode = static_cast<int>(rc);
  response.cancelled = rc == CURLE_ABORTED_BY_CALLBACK;
  long osErrno = 0;
  if (rc != CURLE_OK && vxm::curl().easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno) == CURLE_OK)
    response.osErrno = static_cast<int>(osErrno);
  // The status is read only after a completed transfer: one that timed out, was cancelled or grew
  // too large keeps status 0 and reached false, though headers and part of the body may be there.
  if (rc == CURLE_OK) {
    vxm::curl().easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    response.reached = response.status != 0;
  }
  response.notHTTP = (rc == CURLE_OK && !response.reached) || rc == CURLE_WEIRD_SERVER_REPLY;
  if (!response.reached) response.error = errbuf[0] ? errbuf : vxm::curl().easy_strerror(rc);
  return response;
}

std::string VXMHTTPResponse::header(std::string_view name) const {
  const std::string lower = httpRequestLower(std::string(name));
  for (const auto& [key, value] : headers)
    if (key == lower) return value;
  return {};
}

bool vxmIsHTTPURL(const std::string& url) {
  if (!vxm::curl_opened(nullptr)) return false;  // no request could be made to it
  CURLU* u = vxm::curl().url();
  bool ok = false;
  if (u && vxm::curl().url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (vxm::curl().url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        vxm::curl().url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      const std::string s = scheme ? scheme : "";
      ok = (s == "http" || s == "https") && host && *host;
    }
    // Both start null and are freed even when only the scheme was read.
    vxm::curl().free(scheme);
    vxm::curl().free(host);
  }
  vxm::curl().url_cleanup(u);
  return ok && url.find_first_of(" \t\r\n") == std::string::npos;
}
