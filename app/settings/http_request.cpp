/*
 * Performs one HTTP request with libcurl and checks URLs with libcurl's own parser. vxmPerformHTTP
 * blocks its caller until the answer, an error or the timeout, and reports failures in the
 * response's fields. Each call makes its own handle; the one-time global setup is shared.
 */
#include "app/settings/http_request.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// libcurl may call this many times for one body, so it appends. Returning a count other than the
// one received would abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string hostOf(const std::string& url) {
  CURLU* u = curl_url();
  std::string host;
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* h = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) host = h;
    curl_free(h);
  }
  curl_url_cleanup(u);
  return host;
}

}  // namespace

VXMHTTPResponse vxmPerformHTTP(const VXMHTTPRequest& request) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  VXMHTTPResponse response;
  response.host = hostOf(request.url);
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    response.error = "could not start the request";
    return response;
  }
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the bytes, so request.body must stay unchanged
    // until the transfer ends. The explicit size below lets the body contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  }
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

  const CURLcode rc = curl_easy_perform(c);
  // The handle only borrows the list, so it is freed after the transfer and not before.
  curl_slist_free_all(headers);
  if (rc == CURLE_OK) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    response.reached = response.status != 0;
  }
  // A transfer can succeed without an HTTP status; status 0 then means something answered in
  // another way. A 404 or 500 still counts as reached.
  response.notHTTP = (rc == CURLE_OK && !response.reached) || rc == CURLE_WEIRD_SERVER_REPLY;
  if (!response.reached) response.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  return response;
}

bool vxmIsHTTPURL(const std::string& url) {
  CURLU* u = curl_url();
  bool ok = false;
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      const std::string s = scheme ? scheme : "";
      // An ftp address parses well but fails here, and text without a scheme already fails in
      // curl_url_set.
      ok = (s == "http" || s == "https") && host && *host;
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return ok && url.find_first_of(" \t\r\n") == std::string::npos;
}
