/*
 * Files a report on the pages with the highest differences. The calling thread picks and sorts the
 * rows, writes the text and hands copies of everything to a job. The job draws the listed pages
 * again with images, fits the screenshots, adds the zipped document if it is small enough and
 * posts one JSON payload. The server's reply is reduced to a reference or an error, which reaches
 * the completion through the main queue.
 */
#include "services/compare/ticket.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/core/main_queue.h"
#include "platform/core/whole_number.h"
#include "platform/core/zip.h"
#include "platform/tolvendi/text.h"

namespace {

constexpr const char* kShotsAttachment = "rendering-test-screenshots.pdf.zip";

// Output is cut at 511 bytes, so names and paths, which have no bound, are joined by concatenation
// instead.
std::string ticketFormat(const char* format, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

// The integer value of a JSON number as decimal text: a fraction is cut
// toward zero, and a double beyond the 64-bit range is written whole.
std::string ticketIntegerText(const nlohmann::json& number) {
  // Unsigned goes first because the library also reports unsigned numbers as integers, and a value
  // above INT64_MAX would come out negative through int64_t.
  if (number.is_number_unsigned()) return std::to_string(number.get<uint64_t>());
  if (number.is_number_integer()) return std::to_string(number.get<int64_t>());
  const double value = number.get<double>();
  if (const std::optional<int64_t> whole = platform::truncatedNumber(value, INT64_MIN, INT64_MAX))
    return std::to_string(*whole);
  // Reached only beyond the 64-bit range: 1e20 is written as 1 and twenty zeros. The largest
  // double has 309 digits, which the buffer holds.
  return ticketFormat("%.0f", std::trunc(value));
}

// An absolute http or https URL with a host and no blanks.
bool ticketURLValid(const std::string& url) {
  for (const char* scheme : {"http://", "https://"}) {
    const std::string s = scheme;
    if (url.rfind(s, 0) != 0) continue;
    const std::string rest = url.substr(s.size());
    const std::string host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host[0] == ':' || host[0] == '@') return false;
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
  }
  return false;
}

void ticketPost(const VXMRenderTestTicket::Completion& completion, std::optional<std::string> reference,
                std::optional<std::string> error) {
  // The closure holds its own copies because it runs after this call has returned. A null
  // completion is allowed and simply ignored.
  platform::MainQueue::shared().post([completion, reference = std::move(reference), error = std::move(error)] {
    if (completion) completion(reference, error);
  });
}

// The ticket's work on its report queue: the listed pages rendered again
// with images, the screenshots fitted, the document zipped, the report sent.
void ticketBuildAndSend(VXMRenderTestJob& job, VXMRenderTestRunner* runner, const std::string& openError,
                        const std::vector<int64_t>& pages, const std::map<int64_t, std::pair<double, double>>& measured,
                        const std::string& fileName, const std::string& pdfData,
                        const std::optional<std::string>& path, const std::string& text,
                        const nlohmann::json& context, const VXMTicketSettings& settings,
                        const VXMRenderTestTicket::Completion& completion) {
  // A null runner means that the document did not open; the job's error text is passed on, or a
  // general one when it is empty.
  if (!runner) return ticketPost(completion, std::nullopt, openError.empty() ? "the document could not be opened" : openError);
  std::vector<VXMRenderTestShot> shots;
  for (int64_t page : pages) {
    // Tested before each page only. Once the last page is drawn, the zipping and the sending run
    // to their end.
    if (job.isCancelled()) return;  // quietly: the caller is gone
    const VXMRenderTestPage p = runner->comparePageAtIndex(page, true);
    // A page that fails to draw or encode is left out and the ticket goes on with the others; only
    // a list left empty ends it.
    if (!p.oursPNG || !p.referencePNG || !p.diffPNG) continue;
    VXMRenderTestShot shot;
    shot.pageIndex = page;
    const auto m = measured.find(page);
    // The measures of the earlier sweep win over the fresh ones, so the titles in the PDF agree
    // with the table in the text.
    shot.mad = m != measured.end() ? m->second.first : p.mad;
    shot.frac32 = m != measured.end() ? m->second.second : p.frac32;
    shot.ours = *p.oursPNG, shot.reference = *p.referencePNG, shot.diff = *p.diffPNG;
    shots.push_back(std::move(shot));
  }
  if (shots.empty()) return ticketPost(completion, std::nullopt, "no page could be rendered for the ticket");
  std::optional<VXMRenderTestTicket::FittedScreenshots> fitted =
      VXMRenderTestTicket::fitScreenshots(shots, settings.attachmentLimit);
  if (!fitted) return ticketPost(completion, std::nullopt, "the screenshot PDF could not be built small enough");

  std::vector<std::pair<std::string, std::string>> attachments = {{kShotsAttachment, std::move(fitted->archive)}};
  std::string pdfNote;
  const std::optional<std::string> zipped = makeSingleFileZip(fileName, pdfData);
  // The document is optional: when it cannot be zipped or exceeds the limit, only the note changes
  // and the ticket is still sent.
  if (zipped && zipped->size() <= settings.attachmentLimit) {
    attachments.emplace_back(fileName + ".zip", *zipped);
    pdfNote = "\"" + fileName + ".zip\" = il PDF ORIGINALE del documento (byte correnti, modifiche non salvate incluse).";
  } else {
    const uint64_t size = zipped ? zipped->size() : pdfData.size();
    pdfNote = "PDF ORIGINALE NON allegato: troppo grande per l'upload (" + vxmFileStyleByteCount(size) +
              " zippato, limite " + vxmFileStyleByteCount(settings.attachmentLimit) + ").";
    pdfNote += path ? " Sta in " + *path + "." : " Il documento non \u00E8 ancora salvato su disco.";
  }
  std::string message = text + "\n";
  if (!fitted->note.empty()) message += fitted->note + "\n";
  message += "allegati: \"rendering-test-screenshots.pdf.zip\" = una pagina per pagina segnalata con la tripletta "
             "OURS|POPPLER|DIFF affiancata; " + pdfNote;

  nlohmann::json images = nlohmann::json::array();
  // JSON strings cannot carry raw bytes, hence base64, which turns 3 bytes into 4 characters. The
  // limit was compared with the sizes before this growth.
  for (const auto& [name, bytes] : attachments) {
    images.push_back({{"name", name}, {"mime", "image/png"}, {"dataB64", tolvendi::to_base64(bytes)}});
  }
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const nlohmann::json payload = {
      {"type", "feedback"},         {"app", "Quirnel Pro"},      {"bundle", settings.bundleId},
      {"repo", settings.repository}, {"version", settings.version}, {"os", settings.os},
      {"build_type", settings.buildType},
      {"message", message},         {"ts", int64_t(now.count())}, {"context", context},
      {"images", std::move(images)},
  };
  auto [reference, error] = VXMRenderTestTicket::postReport(payload, settings);
  // Both values may be empty: the server accepted the report but its reply named no reference.
  ticketPost(completion, std::move(reference), std::move(error));
}

}  // namespace

// Keeps the rows at or above the threshold, highest first. Rows that failed have no MAD and drop
// out here, which is also what allows the sort to read the value unchecked. The sort is stable, so
// pages with equal MAD keep the order they came in.
std::vector<VXMRenderTestRow> VXMRenderTestTicket::flaggedRows(const std::vector<VXMRenderTestRow>& rows) {
  std::vector<VXMRenderTestRow> flagged;
  for (const VXMRenderTestRow& r : rows)
    if (r.mad && *r.mad >= kThreshold) flagged.push_back(r);
  std::stable_sort(flagged.begin(), flagged.end(),
                   [](const VXMRenderTestRow& a, const VXMRenderTestRow& b) { return *a.mad > *b.mad; });
  return flagged;
}

// Makes a file name that ends in .pdf, in whatever case: "Report.PDF" stays as it is, "notes"
// becomes "notes.pdf" and an empty name becomes "document.pdf". The lower-case copy serves the
// test only.
std::string VXMRenderTestTicket::attachmentFileName(const std::string& name) {
  std::string file = tolvendi::trim(name);
  if (file.empty()) file = "document";
  std::string lower = file;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".pdf") != 0) file += ".pdf";
  return file;
}

// Expects the listed rows worst first, since the headline takes its page and MAD from the first
// one. Page numbers are printed from 1, while the rows count from 0. The flagged count covers the
// rows beyond the list too: with 12 listed of 30, a line after the table says so.
std::string VXMRenderTestTicket::reportText(const std::string& name, const std::vector<VXMRenderTestRow>& listed,
                                            int64_t flagged, int64_t measured, int64_t total, bool sweepInProgress,
                                            bool automatic, double scale, const VXMTicketSettings& settings) {
  const long long first = listed.empty() ? 1 : static_cast<long long>(listed[0].pageIndex + 1);
  const double firstMad = listed.empty() ? 0 : listed[0].mad.value_or(0);
  std::string text = "[rendering-test] " + name + ": " +
                     ticketFormat("%lld pagine con MAD alto (peggiore p%lld MAD %.3f)",
                                  static_cast<long long>(flagged), first, firstMad);
  if (automatic) text += "\nscan AUTOMATICO all'apertura (flag Automatic Rendering Test attivo)";
  text += "\n\npagina | MAD | FRAC32\n";
  for (const VXMRenderTestRow& r : listed)
    text += ticketFormat("p%lld | %.3f | %.4f\n", static_cast<long long>(r.pageIndex + 1), r.mad.value_or(0),
                         r.frac32.value_or(0));
  if (int64_t(listed.size()) < flagged)
    text += "(elencate le " + std::to_string(listed.size()) + " peggiori di " + std::to_string(flagged) +
            " pagine rosse)\n";
  // The %.4g format drops trailing zeros, so a scale of 2 prints as "2" and 1.25 as "1.25".
  text += "\n" + ticketFormat("soglia: MAD \u2265 %.0f (banda rossa) \u2014 scala %.4g device px per punto", kThreshold, scale) +
          "\n";
  text += "metrica: render OURS con DOPPIO INCHIOSTRO del testo (ogni glifo composito 2\u00D7, testo vivo e curve dei "
          "font sostituiti; immagini/shading/vettori disegnati una volta sola) \u2014 neutralizza il peso-glifi pi\u00F9 "
          "fino del nostro rasterizzatore rispetto a poppler, differenza accettata in CO-808\n";
  text += "build " + settings.version + " (" + settings.buildVersion.value_or("?") + ")";
  if (settings.gitSHA && !settings.gitSHA->empty()) text += " \u2014 git " + *settings.gitSHA;
  text += " \u2014 " + settings.os + "\n";
  if (sweepInProgress)
    text += "sweep ANCORA IN CORSO: misurate " + std::to_string(measured) + " su " + std::to_string(total) +
            " pagine, le pagine non ancora misurate possono contenerne altre.\n";
  else
    text += "sweep completo: " + std::to_string(measured) + " su " + std::to_string(total) + " pagine misurate.\n";
  return text;
}

// Returns the job that does the work, or null when no row reaches the threshold. The caller has to
// keep the returned pointer, because the work itself holds only a weak one. The bytes and texts
// are copied into the closure, so the arguments may go away after the call.
std::shared_ptr<VXMRenderTestJob> VXMRenderTestTicket::fileTicket(const std::string& pdfData, const std::string& name,
                                                                  const std::optional<std::string>& documentPath,
                                                                  const std::vector<VXMRenderTestRow>& rows,
                                                                  bool automatic, double scale, Completion completion,
                                                                  VXMTicketSettings settings) {
  const std::vector<VXMRenderTestRow> flagged = flaggedRows(rows);
  // Here the completion runs at once, on the calling thread and before this function returns,
  // unlike the outcomes posted by the job.
  if (flagged.empty()) {
    if (completion) completion(std::nullopt, std::string("no page is above the reporting threshold"));
    return nullptr;
  }
  // Cut after sorting, so the pages left out are those with the lowest MAD among the flagged.
  const std::vector<VXMRenderTestRow> listed(flagged.begin(), flagged.begin() + long(std::min(flagged.size(), kMaxPages)));
  // Failed pages count as measured, so a page that cannot be drawn does not make the sweep look
  // unfinished.
  const int64_t measured = std::count_if(rows.begin(), rows.end(), [](const VXMRenderTestRow& r) { return r.measured(); });
  const int64_t total = int64_t(rows.size());
  // Setting a key on a JSON string, number or array throws, so a context that is not an object is
  // replaced by an empty one. The two keys set below overwrite any of the same name.
  nlohmann::json context = settings.context.is_object() ? settings.context : nlohmann::json::object();
  context["source"] = "rendering-test";
  context["host"] = settings.host.empty() ? std::string("unknown") : settings.host;
  std::vector<int64_t> pages;
  std::map<int64_t, std::pair<double, double>> measuredMap;
  for (const VXMRenderTestRow& r : listed) {
    pages.push_back(r.pageIndex);
    measuredMap[r.pageIndex] = {r.mad.value_or(0), r.frac32.value_or(0)};
  }
  const std::string fileName = attachmentFileName(name);
  const std::string text =
      reportText(name, listed, int64_t(flagged.size()), measured, total, measured < total, automatic, scale, settings);
  std::shared_ptr<VXMRenderTestJob> job = vxmMakeRenderTestJob("com.quirnelpro.rendertest.report", pdfData, scale);
  // The closure is handed to the job itself; a strong pointer inside it could keep the job alive
  // through its own work.
  std::weak_ptr<VXMRenderTestJob> weakJob = job;
  // The settings are moved only here, after the context and the text have been read from them.
  job->run([weakJob, pages, measuredMap, fileName, pdfData, documentPath, text, context,
            settings = std::move(settings), completion](VXMRenderTestRunner* runner, const std::string& error) {
    std::shared_ptr<VXMRenderTestJob> self = weakJob.lock();
    // If the job has been released by now, the work ends without calling the completion.
    if (!self) return;
    ticketBuildAndSend(*self, runner, error, pages, measuredMap, fileName, pdfData, documentPath, text, context,
                       settings, completion);
  });
  return job;
}

// Looks for a reference in a fixed order: code, then ticket, then id, passing over those that are
// absent, empty or of another type. A code gets the prefix unless it has it in some case: 812 and
// "812" both give "CO-812", while "co-812" is returned unchanged.
std::optional<std::string> VXMRenderTestTicket::ticketReference(const nlohmann::json& reply) {
  if (!reply.is_object()) return std::nullopt;
  if (const auto code = reply.find("code"); code != reply.end()) {
    if (code->is_number()) return "CO-" + ticketIntegerText(*code);
    if (code->is_string() && !code->get<std::string>().empty()) {
      const std::string text = code->get<std::string>();
      std::string upper = text.substr(0, 3);
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
      return upper == "CO-" ? text : "CO-" + text;
    }
  }
  if (const auto ticket = reply.find("ticket"); ticket != reply.end() && ticket->is_string() &&
                                                 !ticket->get<std::string>().empty())
    return ticket->get<std::string>();
  if (const auto id = reply.find("id"); id != reply.end() && id->is_string() && !id->get<std::string>().empty()) {
    const std::string text = id->get<std::string>();
    // The first 8 characters (code points).
    size_t end = 0;
    // Each round takes one byte and then the continuation bytes (10xxxxxx) that follow it, so a
    // multi-byte character counts once and is never split. Eight two-byte characters give 16
    // bytes; a shorter id is returned whole.
    for (int n = 0; end < text.size() && n < 8; ++n)
      do ++end;
      while (end < text.size() && (uint8_t(text[end]) & 0xC0) == 0x80);
    return text.substr(0, end);
  }
  return std::nullopt;
}

// Returns the reference first and the error second. A transport error comes before everything
// else, then a missing HTTP answer, then the status. A 2xx status is a success even when the body
// holds no reference, and then both are empty.
std::pair<std::optional<std::string>, std::optional<std::string>> VXMRenderTestTicket::readReply(
    const VXMTicketResponse& response) {
  if (response.transportError) return {std::nullopt, *response.transportError};
  if (!response.gotHTTP) return {std::nullopt, std::string("no response from the server")};
  nlohmann::json reply = nlohmann::json::object();
  if (response.body) {
    // With exceptions turned off, a body that is not JSON parses to a discarded value, which is no
    // object, so the reply stays empty. A 502 with an HTML page thus reads "HTTP 502".
    nlohmann::json parsed = nlohmann::json::parse(*response.body, nullptr, false);
    if (parsed.is_object()) reply = std::move(parsed);
  }
  if (response.status >= 200 && response.status <= 299) return {ticketReference(reply), std::nullopt};
  std::string error = "HTTP " + std::to_string(response.status);
  if (const auto e = reply.find("error"); e != reply.end() && e->is_string()) error += " \u2014 " + e->get<std::string>();
  return {std::nullopt, error};
}

std::pair<std::optional<std::string>, std::optional<std::string>> VXMRenderTestTicket::postReport(
    const nlohmann::json& payload, const VXMTicketSettings& settings) {
  const std::string base = tolvendi::trim(settings.endpoint);
  const std::string url = base + "/report";
  std::string body;
  try {
    // dump throws when a string is not valid UTF-8. The body is then left empty and the check
    // below returns an error instead of letting the exception leave this function.
    body = payload.dump();
  } catch (const nlohmann::json::exception&) {
    body.clear();
  }
  if (base.empty() || !ticketURLValid(url) || body.empty() || !settings.transport)
    return {std::nullopt, std::string("the feedback endpoint is not configured")};
  VXMTicketRequest request;
  request.url = url;
  request.body = std::move(body);
  request.timeoutSeconds = 75;
  // A key reader in the settings is asked at sending time and takes precedence over the fixed key.
  request.headers = {{"Content-Type", "application/json"},
                     {"X-Api-Key", settings.readIngestKey ? settings.readIngestKey() : settings.ingestKey},
                     {"X-Device-Id", settings.deviceId},
                     {"X-Bundle", settings.bundleId}};
  return readReply(settings.transport(request));
}
