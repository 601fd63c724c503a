// The rendering-test and comparison windows as the document's launchers use
// them: the registry of rendering-test windows by document key, the shared
// automatic scan, and the comparison windows by comparison key. The
// application installs the windows' implementation at start-up
// (services/compare/ui/compare_windows_install.h); a program that installs none keeps
// the stand-in, which writes one warning and beeps (its registry is empty and
// there is no scan to cancel). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class VXMRenderTestWindows {
 public:
  virtual ~VXMRenderTestWindows() = default;

  // Brings the rendering-test window of the key forward; false when the
  // registry holds none.
  virtual bool bringRenderTestForward(const std::string& key) = 0;
  // Makes the key's rendering-test window for the bytes, registers it under
  // the key, brings it forward and starts its page sweep.
  virtual void openRenderTest(const std::string& pdfData, const std::string& name, const std::string& key,
                              const std::optional<std::string>& fileURL, double scale) = 0;
  // The automatic scan: cancelling the key's running scan (logged), starting one.
  virtual void cancelAutoScan(const std::string& key) = 0;
  virtual void startAutoScan(const std::string& pdfData, const std::string& name, const std::string& key,
                             const std::optional<std::string>& fileURL) = 0;
  // The comparison window's request to show a glyph range of a page (a
  // negative location: none).
  using Reveal = std::function<void(int64_t page, int64_t location, int64_t length)>;
  // Brings the key's comparison window forward, else makes one and starts comparing.
  virtual void presentComparison(const std::string& oldData, const std::string& oldName, const std::string& newData,
                                 const std::string& newName, double scale, const std::optional<std::string>& newPassword,
                                 const std::string& key, Reveal reveal) = 0;

  // The installed windows (the stand-in until the application installs others).
  static std::shared_ptr<VXMRenderTestWindows>& installed();
};
