/*
 * Wraps the launcher object held in VXMRenderTestWindows::installed(): comparisons open in
 * VXMCompareDocumentsWindow, while rendering-test and auto-scan calls pass unchanged to the object
 * that was installed before.
 */
#include "app/compare/compare_windows_install.h"

#include <memory>
#include <utility>

#include "app/commands/render_test_windows.h"
#include "app/compare/compare_window.h"

namespace {

class CompareWindows : public VXMRenderTestWindows {
 public:
  explicit CompareWindows(std::shared_ptr<VXMRenderTestWindows> rest) : rest_(std::move(rest)) {}

  bool bringRenderTestForward(const std::string& key) override { return rest_->bringRenderTestForward(key); }
  void openRenderTest(const std::string& pdfData, const std::string& name, const std::string& key,
                      const std::optional<std::string>& fileURL, double scale) override {
    rest_->openRenderTest(pdfData, name, key, fileURL, scale);
  }
  void cancelAutoScan(const std::string& key) override { rest_->cancelAutoScan(key); }
  void startAutoScan(const std::string& pdfData, const std::string& name, const std::string& key,
                     const std::optional<std::string>& fileURL) override {
    rest_->startAutoScan(pdfData, name, key, fileURL);
  }
  void presentComparison(const std::string& oldData, const std::string& oldName, const std::string& newData,
                         const std::string& newName, double scale, const std::optional<std::string>& newPassword,
                         const std::string& key, Reveal reveal) override {
    // The order differs from this method's own parameters: newPassword goes before scale here.
    VXMCompareDocumentsWindow::showComparison(oldData, oldName, newData, newName, newPassword, scale, key,
                                              std::move(reveal));
  }

 private:
  // Shared ownership keeps the earlier launcher alive after its slot is overwritten.
  std::shared_ptr<VXMRenderTestWindows> rest_;
};

}  // namespace

void vxmInstallCompareWindows() {
  // Must stay a reference, since assigning to a copy would leave the installed launcher unchanged.
  std::shared_ptr<VXMRenderTestWindows>& installed = VXMRenderTestWindows::installed();
  // Makes a repeated call harmless: with the wrapper already outermost, a second one would only
  // add another forwarding layer.
  if (dynamic_cast<CompareWindows*>(installed.get())) return;
  // The old pointer is copied into the wrapper before the assignment replaces it.
  installed = std::make_shared<CompareWindows>(installed);
}
