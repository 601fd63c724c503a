// The automatic rendering test: every PDF document opened while both
// switches are on is measured in the background (each page of a copy of its
// bytes, without images, at 2 pixels per point), and a ticket is filed when
// a page reaches MAD 12. The bookkeeping (the scans and tickets in flight
// by document key) lives on the main thread; each scan has a queue of its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/compare/ticket.h"

// What the application hands in (the services read no settings).
struct VXMAutoScanSettings {
  std::function<bool()> compareToolsOn;  // the comparison tools, as read at launch
  std::function<bool()> autoTestOn;      // the automatic test's switch, read at each start
  std::function<VXMTicketSettings()> ticketSettings;
  std::function<void(std::string_view tag, std::string_view message)> debugLog;
};

class VXMRenderTestAutoScan : public std::enable_shared_from_this<VXMRenderTestAutoScan> {
 public:
  static constexpr double kScale = 2.0;

  // The process's instance, made on first use and never released.
  static const std::shared_ptr<VXMRenderTestAutoScan>& shared();
  void configure(VXMAutoScanSettings settings) { settings_ = std::move(settings); }

  // Starts a scan unless a switch is off, the key's scan is in flight or the
  // bytes are empty. Main thread.
  void startScan(const std::string& pdfData, const std::string& name, const std::string& key,
                 const std::optional<std::string>& documentPath);
  // Stops the key's scan in flight (a ticket already being filed goes on).
  void cancelScan(const std::string& key);

  bool scanning(const std::string& key) const { return scans_.count(key) > 0; }
  bool reporting(const std::string& key) const { return reports_.count(key) > 0; }

 private:
  void scanFinished(const std::string& key, const std::string& name, const std::optional<std::string>& path,
                    const std::string& pdfData, double scale, const std::vector<VXMRenderTestRow>& rows);
  void ticketFinished(const std::string& key, const std::string& name, const std::optional<std::string>& reference,
                      const std::optional<std::string>& error);

  VXMAutoScanSettings settings_;
  std::map<std::string, std::shared_ptr<VXMRenderTestJob>> scans_;
  std::map<std::string, std::shared_ptr<VXMRenderTestJob>> reports_;
};
