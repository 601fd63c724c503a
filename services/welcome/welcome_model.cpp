/*
 * Builds the fixed table of tool cards and the short text lines about version and processor. Every
 * card passes through one local builder that settles its availability, first from a written reason
 * and then from a callback, so the table stays plain data. The overloads without arguments bind
 * this to the running program: one asks the document controller, the other asks the kernel for the
 * machine name.
 */
#include "services/welcome/welcome_model.h"

#include <sys/utsname.h>

#include "app/controller/doc_manager.h"

namespace vxm::welcome {

std::vector<SplashSection> splashSections(bool (*answers)(std::string_view action)) {
  // A written reason makes the card unavailable from the start; an empty one leaves it available
  // until the callback has been asked.
  auto tool = [answers](std::string title, std::string subtitle, std::string icon,
                        std::optional<std::string> selector, std::string reason = {}, bool merges = false) {
    SplashTool t{std::move(title), std::move(subtitle), std::move(icon), std::move(selector), reason.empty(),
                 std::move(reason), merges};
    // A card dimmed by its own reason is not asked about, so that text survives. Fill Form has
    // neither selector nor reason and stays available, and a null callback leaves the cards as the
    // table has them.
    if (t.available && t.selector && answers && !answers(*t.selector)) {
      t.available = false;
      t.reason = std::string(kNotInThisBuild);
    }
    return t;
  };
  return {
      {"Organize",
       {tool("Merge PDFs", "Combine multiple documents into one.", "doc.on.doc", "x_layout_insert_pages_from_file", {},
             true),
        tool("Manage Pages", "Add, delete, and reorder pages in a PDF.", "square.grid.2x2", "x_layout_organize_pages"),
        tool("Page Numbers", "Add page numbers to make navigation easier.", "number", "x_layout_header_footer")}},
      {"Optimize",
       {tool("Compress PDF", "Reduce the PDF file size with multiple quality options.",
             "arrow.down.right.and.arrow.up.left", "x_export_compressed"),
        tool("Crop Pages", "Trim the page margins of a PDF.", "crop", "x_layout_crop_pages"),
        tool("Recognize Text", "Use OCR to copy, search, and highlight scanned text.", "text.viewfinder",
             "x_layout_recognize_text")}},
      {"Fill & Sign",
       {tool("Sign PDF", "Add a signature to a PDF document or form.", "signature", std::nullopt,
             "Signatures are not available in this build."),
        tool("Fill Form", "Fill out a static or interactive PDF form.", "square.and.pencil", std::nullopt)}},
      {"Protect",
       {tool("Set Password", "Protect sensitive documents with a password.", "lock", std::nullopt,
             "Password protection is not available in this build."),
        tool("Redact PDF", "Blackout or erase confidential information.", "eye.slash", "x_edit_redact_area")}},
  };
}

const std::vector<SplashSection>& splashSections() {
  // The callback runs during the first call only, so a later change in its answers does not reach
  // these sections. The lambda must capture nothing, or it would not convert to the plain function
  // pointer.
  static const std::vector<SplashSection> sections =
      splashSections([](std::string_view action) { return VXMDocManager::answersMenuAction(action); });
  return sections;
}

std::string versionLine(const tolvendi::TLBundle& bundle) {
  // A missing value and an empty one count as the same from here on.
  const std::string shortVersion = bundle.releaseVersionNumber().value_or("");
  const std::string build = bundle.buildVersionNumber().value_or("");
  if (!shortVersion.empty() && !build.empty()) return "Version " + shortVersion + " (" + build + ")";
  if (!shortVersion.empty()) return "Version " + shortVersion;
  if (!build.empty()) return "Build " + build;
  return {};
}

std::string headerVersion(const tolvendi::TLBundle& bundle) {
  const std::string shortVersion = bundle.releaseVersionNumber().value_or("");
  return shortVersion.empty() ? "26.0" : shortVersion;
}

std::string architectureLabel(std::string_view machine) {
  // The processor family by its own name, as Linux names the machine.
  if (machine == "arm64" || machine == "arm64e" || machine == "aarch64") return "ARM (64-bit)";
  if (machine == "x86_64") return "x86 (64-bit)";
  return std::string(machine);
}

std::string architectureLabel() {
  utsname name{};
  if (uname(&name) != 0) return {};
  return architectureLabel(name.machine);
}

std::string captionLine(std::string_view architecture) { return "Linux · " + std::string(architecture); }

}  // namespace vxm::welcome
