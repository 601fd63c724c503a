/*
 * Measures a document page by page in a job of its own and turns the numbers into a log line or a
 * ticket. A scan sits in scans_ from startScan until its result is posted back to the main queue
 * or it is cancelled. scanFinished then drops that entry and, when pages are flagged, keeps the
 * filing job in reports_ until ticketFinished. As the two maps are separate, a key whose ticket is
 * still being filed can be scanned again.
 */
#include "services/compare/auto_scan.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

const std::shared_ptr<VXMRenderTestAutoScan>& VXMRenderTestAutoScan::shared() {
  static const std::shared_ptr<VXMRenderTestAutoScan> instance = std::make_shared<VXMRenderTestAutoScan>();
  return instance;
}

void VXMRenderTestAutoScan::startScan(const std::string& pdfData, const std::string& name, const std::string& key,
                                      const std::optional<std::string>& documentPath) {
  // A switch whose function was never configured counts as off.
  if (!settings_.compareToolsOn || !settings_.compareToolsOn()) return;
  if (!settings_.autoTestOn || !settings_.autoTestOn()) return;
  if (scans_.count(key) || pdfData.empty()) return;
  std::shared_ptr<VXMRenderTestJob> job = vxmMakeRenderTestJob("com.quirnelpro.rendertest.autoscan", pdfData, kScale);
  scans_[key] = job;
  tolvendi::ALog.log_info("Rendering Test (auto): scanning '" + name + "' at 2.0\u00D7 \u2014 the document is not touched");
  // The callback holds weak references only, so it keeps neither the scanner nor the job alive by
  // being stored.
  std::weak_ptr<VXMRenderTestAutoScan> weak = weak_from_this();
  std::weak_ptr<VXMRenderTestJob> weakJob = job;
  job->run([weak, weakJob, key, name, documentPath, pdfData](VXMRenderTestRunner* runner, const std::string& error) {
    // From here the job is held for the whole measurement, even if cancelScan drops the map's
    // reference meanwhile.
    std::shared_ptr<VXMRenderTestJob> self = weakJob.lock();
    if (!self) return;
    if (!runner) {
      platform::MainQueue::shared().post([weak, name, error, key] {
        // Logged even when the bookkeeping is gone.
        tolvendi::ALog.log_warn("Rendering Test (auto): '" + name + "' could not be opened for the scan \u2014 " +
                                (error.empty() ? std::string("unknown reason") : error));
        if (std::shared_ptr<VXMRenderTestAutoScan> scan = weak.lock()) scan->scans_.erase(key);
      });
      return;
    }
    std::vector<VXMRenderTestRow> rows(size_t(runner->pageCount()));
    for (int64_t k = 0; k < runner->pageCount(); ++k) {
      rows[size_t(k)].pageIndex = k;
      // Asked before each page, so a cancelled scan finishes at most the page it is on.
      if (self->isCancelled()) return;
      const VXMRenderTestPage page = runner->comparePageAtIndex(k, false);
      if (page.failureReason) {
        rows[size_t(k)].failure = page.failureReason;
      } else {
        rows[size_t(k)].mad = page.mad;
        rows[size_t(k)].frac32 = page.frac32;
      }
    }
    // Catches a cancel that came during the last page; nothing is posted then.
    if (self->isCancelled()) return;
    const double scale = runner->scale();
    // Only the rows and the scale cross to the main queue; the runner stays with the job.
    platform::MainQueue::shared().post([weak, key, name, documentPath, pdfData, scale, rows] {
      if (std::shared_ptr<VXMRenderTestAutoScan> scan = weak.lock())
        scan->scanFinished(key, name, documentPath, pdfData, scale, rows);
    });
  });
}

void VXMRenderTestAutoScan::scanFinished(const std::string& key, const std::string& name,
                                         const std::optional<std::string>& path, const std::string& pdfData,
                                         double scale, const std::vector<VXMRenderTestRow>& rows) {
  scans_.erase(key);
  const std::vector<VXMRenderTestRow> flagged = VXMRenderTestTicket::flaggedRows(rows);
  // Rows without a MAD, such as pages that failed, do not count here: 3.1, a failure and 14.2 give
  // a worst of 14.2. If no page was measured it stays 0.
  double worst = 0;
  for (const VXMRenderTestRow& r : rows)
    if (r.mad) worst = std::max(worst, *r.mad);
  char line[512];
  if (!flagged.empty()) {
    std::snprintf(line, sizeof line, "Rendering Test (auto): '%s' has %d page(s) at MAD \u2265 %.0f (worst %.3f) \u2014 filing a ticket",
                  name.c_str(), int(flagged.size()), VXMRenderTestTicket::kThreshold, worst);
    tolvendi::ALog.log_warn(line);
    std::weak_ptr<VXMRenderTestAutoScan> weak = weak_from_this();
    std::shared_ptr<VXMRenderTestJob> job = VXMRenderTestTicket::fileTicket(
        pdfData, name, path, rows, true, scale,
        [weak, key, name](const std::optional<std::string>& reference, const std::optional<std::string>& error) {
          if (std::shared_ptr<VXMRenderTestAutoScan> scan = weak.lock()) scan->ticketFinished(key, name, reference, error);
        },
        settings_.ticketSettings ? settings_.ticketSettings() : VXMTicketSettings{});
    // Held so that reporting() answers true and the job lives until ticketFinished erases it.
    if (job) reports_[key] = job;
  } else {
    std::snprintf(line, sizeof line,
                  "Rendering Test (auto): '%s' clean \u2014 %d pages, worst MAD %.3f, nothing above the reporting threshold",
                  name.c_str(), int(rows.size()), worst);
    tolvendi::ALog.log_info(line);
  }
}

void VXMRenderTestAutoScan::ticketFinished(const std::string& key, const std::string& name,
                                           const std::optional<std::string>& reference,
                                           const std::optional<std::string>& error) {
  reports_.erase(key);
  if (error) {
    tolvendi::ALog.log_warn("Rendering Test (auto): the ticket for '" + name + "' was NOT filed \u2014 " + *error);
    return;
  }
  tolvendi::ALog.log_info("Rendering Test (auto): filed " + reference.value_or("a ticket") + " for '" + name + "'");
  if (settings_.debugLog) settings_.debugLog("rendertest", "auto report " + reference.value_or("?") + " for " + name);
}

void VXMRenderTestAutoScan::cancelScan(const std::string& key) {
  const auto it = scans_.find(key);
  if (it == scans_.end()) return;
  // This copy keeps the job alive for cancel() once its entry is gone. With the entry erased
  // first, scanning() is already false and the key is free for a new scan.
  std::shared_ptr<VXMRenderTestJob> job = it->second;
  scans_.erase(it);
  job->cancel();
  tolvendi::ALog.log_verbose("Rendering Test (auto): scan cancelled for " + key);
}
