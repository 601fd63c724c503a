// Every export road onto a full disk, as a user meets it: an earlier file
// stands where the export goes, the process may write only a few bytes to
// any file (as on a full disk), and the export is chosen from the real menus
// (the document saves through the document's own save). Each road says it
// failed, and leaves the earlier file byte for byte and nothing beside it.
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QPrinter>
#include <QProgressBar>
#include <QRadioButton>

#include <algorithm>
#include <optional>

#include "../compression/photo_fixture.h"
#include "../pdfui_test_util.h"
#include "app/window/base_vc.h"
#include "pdfui/compression/export_dialog.h"
#include "pdfui/export/print_commands.h"
#include "platform/platform_test_util.h"

namespace {

using namespace pdfuitest;

// The print dialog answered with printing to a PDF file, while it stands.
struct PrintsToFile {
  std::function<bool(QPrinter&, QWidget*)> saved = vxm::pdfui::printDialogRunner();
  explicit PrintsToFile(const path& file) {
    vxm::pdfui::printDialogRunner() = [file](QPrinter& p, QWidget*) {
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(QString::fromStdString(file.string()));
      return true;
    };
  }
  ~PrintsToFile() { vxm::pdfui::printDialogRunner() = saved; }
};

// What the window told the user: presented errors and command alerts.
struct Told {
  std::vector<std::string> seen;
  Alerts alerts;
  std::optional<SavePanels> panels;  // answering the road's save panel while it runs
  std::optional<PrintsToFile> prints;  // answering the road's print dialog while it runs
  std::function<void(const std::string&, QWidget*)> saved = VXMBaseVC::errorPresenter();
  Told() {
    VXMBaseVC::errorPresenter() = [this](const std::string& text, QWidget*) { seen.push_back(text); };
  }
  ~Told() { VXMBaseVC::errorPresenter() = saved; }
  std::vector<std::string> all() const {
    std::vector<std::string> out = seen;
    for (const CommandAlert& a : alerts.seen) out.push_back(a.message + " " + a.informative);
    return out;
  }
};

// The document's own save to the file as the type; its error's text.
void full_disk_save(docwin::OpenWindow& w, const path& file, const char* type, Told& told) {
  auto asked = Document::psdLayersAsker();
  Document::psdLayersAsker() = [](Document&) { return 1; };  // one layer per object
  bool done = false;
  w.doc->saveToURL(file.string(), type, VXMSaveOperation::saveTo, [&](std::exception_ptr e) {
    if (e) told.seen.push_back(ctltest::describe(e));
    done = true;
  });
  waitFor([&] { return done; }, 60);
  Document::psdLayersAsker() = asked;
}

void full_disk_menu(docwin::OpenWindow& w, const path& file, const char* item, Told& told) {
  told.panels.emplace(file.string());
  w.choose({"File", item});
}

enum class Kind { drawing, pdf, pdfPages, photo };

// Starts the export with the limit in place (limit() puts it there).
using RoadRun = std::function<void(docwin::OpenWindow&, const path&, Told&, const std::function<void()>& limit)>;

struct Road {
  const char* name;
  Kind kind;
  const char* file;  // where the export goes, below the window's folder
  RoadRun run;
};

// The File menu's item, its save panel answered with the file (with its
// folder for an export of several pages).
RoadRun menuRoad(const char* item, bool folder = false) {
  return [item, folder](docwin::OpenWindow& w, const path& f, Told& told, const std::function<void()>& limit) {
    limit();
    full_disk_menu(w, folder ? f.parent_path() : f, item, told);
  };
}

// File ▸ Print…, printed to the file.
RoadRun printRoad() {
  return [](docwin::OpenWindow& w, const path& f, Told& told, const std::function<void()>& limit) {
    told.prints.emplace(f);
    limit();
    w.choose({"File", "Print\u2026"});
  };
}

// The document's own save to the file as the type.
RoadRun saveRoad(const char* type) {
  return [type](docwin::OpenWindow& w, const path& f, Told& told, const std::function<void()>& limit) {
    limit();
    full_disk_save(w, f, type, told);
  };
}

const Road kRoads[] = {
    {"a drawing's Export PDF", Kind::drawing, "Art.pdf", menuRoad("Export PDF\u2026")},
    {"a drawing printed to a PDF file", Kind::drawing, "Printed.pdf", printRoad()},
    {"a drawing's Export TIFF (layered)", Kind::drawing, "Art.tiff", menuRoad("Export TIFF\u2026")},
    {"a drawing saved as Photoshop (layered)", Kind::drawing, "Art.psd", saveRoad("com.adobe.photoshop-image")},
    {"a drawing saved as a layered TIFF", Kind::drawing, "Saved.tiff", saveRoad("public.tiff")},
    {"a copy of a drawing saved as SVG", Kind::drawing, "Copy.svg", saveRoad("public.svg-image")},
    {"a drawing saved as an Illustrator-compatible PDF", Kind::drawing, "Art.ai",
     saveRoad("com.adobe.illustrator.ai-image")},
    {"a copy of a PDF saved", Kind::pdfPages, "Copy.pdf", saveRoad("com.adobe.pdf")},
    {"a PDF page's Export PNG", Kind::pdf, "Page.png", menuRoad("Export PNG\u2026")},
    {"a PDF's pages as JPEG files", Kind::pdfPages, "out/Report-p1.jpg", menuRoad("Export JPEG\u2026", true)},
    {"a PDF's pages as TIFF files", Kind::pdfPages, "out/Report-p1.tiff", menuRoad("Export TIFF\u2026", true)},
    {"a PDF's Export PDF (rebuilt)", Kind::pdf, "Copy.pdf", menuRoad("Export PDF\u2026")},
    {"a PDF's Word export", Kind::pdf, "Report.docx", menuRoad("Export Word (.docx)\u2026")},
    {"a PDF printed to a PDF file", Kind::pdfPages, "Printed.pdf", printRoad()},
    {"a PDF's Export with Compression", Kind::photo, "Smaller.pdf",
     [](docwin::OpenWindow& w, const path& f, Told& told, const std::function<void()>& limit) {
       using vxm::pdfui::VXMPdfExportDialogController;
       w.choose({"File", "Export with Compression\u2026"});
       VXMPdfExportDialogController* dialog = nullptr;
       for (const auto& [key, window] : VXMPdfExportDialogController::openWindows()) dialog = window.data();
       ASSERT_TRUE(dialog);
       ASSERT_TRUE(waitFor([&] { return dialog->spinner()->isHidden(); }));
       ASSERT_TRUE(dialog->result()) << "measured";
       told.panels.emplace(f.string());
       limit();
       QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
     }},
};

TEST(ExportOnAFullDisk, EveryRoadSaysSoAndKeepsTheEarlierFileWhole) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    std::optional<PdfWindow> w;
    switch (road.kind) {
      case Kind::drawing: w.emplace("Art.svg", docwin::kDrawing); break;
      case Kind::pdf: w.emplace("Report.pdf", textPages(1, "Page")); break;
      case Kind::pdfPages: w.emplace("Report.pdf", textPages(3, "Page")); break;
      case Kind::photo: w.emplace("photo.pdf", compresstest::photoFixture()); break;
    }
    ASSERT_TRUE(w->doc);
    const path target = w->dir.path / road.file;
    std::filesystem::create_directories(target.parent_path());
    const std::string earlier(512, 'e');
    docwin::spit(target, earlier);
    const auto entries = [](const path& folder) {
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> before = entries(target.parent_path());
    Told told;
    {
      std::unique_ptr<test::FileSizeLimit> limit;
      road.run(*w, target, told, [&] { limit = std::make_unique<test::FileSizeLimit>(100); });
      // Until the road tells its failure, or wrote over the file after all.
      waitFor([&] { return !told.all().empty() || docwin::slurp(target) != earlier; }, 120);
    }
    PdfWindow::settleFor();
    const std::vector<std::string> said = told.all();
    ASSERT_FALSE(said.empty()) << "the failure was not told";
    EXPECT_EQ(docwin::slurp(target), earlier) << said.front();
    EXPECT_EQ(entries(target.parent_path()), before) << "nothing is left beside it: " << said.front();
    // The compressed export's window stays open after a failed write.
    std::vector<QPointer<vxm::pdfui::VXMPdfExportDialogController>> open;
    for (auto& [key, window] : vxm::pdfui::VXMPdfExportDialogController::openWindows()) open.push_back(window);
    for (const auto& window : open)
      if (window) window->close();
    PdfWindow::settleFor();
  }
}

}  // namespace
