// Every file of the shared PDF corpus that the model opens gives the five
// snapshots the Document Info palette reads, and each decodes into the
// palette's records (a document information snapshot may say ok false).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_tools.h"
#include "pdfui/docinfo/docinfo_records.h"

namespace {

// Opens the corpus files in parallel and decodes the snapshots of each one that gives a model. A
// worker collects its own complaints in a local list and takes the lock only to append them to the
// shared failures; the two counters are atomic and need no lock. The failures are reported after
// the loop, from the test's own thread. Without a corpus the test is skipped.
TEST(DocInfoCorpus, EveryOpenedFileGivesFiveSnapshotsThatDecode) {
  const std::vector<pdftest::CorpusEntry> entries = pdftest::read_corpus_manifest();
  if (entries.empty()) GTEST_SKIP() << "no corpus";
  std::atomic<int> opened{0}, readable{0};
  std::mutex lock;
  std::vector<std::string> failures;
  pdftest::parallel_for(entries.size(), [&](size_t i) {
    const pdftest::CorpusEntry& e = entries[i];
    VXMPdfModelError error{};
    const std::shared_ptr<VXMPdfModel> model =
        VXMPdfModel::initWithData(pdftest::read_file(pdftest::corpus_dir() + e.file), e.password, &error);
    // A file that does not open is no failure by itself; the lower bound on opened below catches a
    // model that refuses too many.
    if (!model) return;
    ++opened;
    std::vector<std::string> wrong;
    const std::string info = model->documentInfoJSON();
    const std::optional<vxm::pdfui::VXMDocInfoDTO> decoded = vxm::pdfui::decodeDocInfo(info);
    if (!decoded) wrong.push_back("document information " + info.substr(0, 200));
    else if (decoded->ok) ++readable;
    if (const std::string t = model->substitutedFontsJSON(); !vxm::pdfui::decodeSubstCensus(t))
      wrong.push_back("substituted fonts " + t.substr(0, 200));
    if (const std::string t = model->documentInksJSON(); !vxm::pdfui::decodeInks(t))
      wrong.push_back("inks " + t.substr(0, 200));
    if (const std::string t = model->securityInfoJSON(); !vxm::pdfui::decodeSecurity(t))
      wrong.push_back("security " + t.substr(0, 200));
    // Form fields are the one snapshot that may be absent, so only a present one has to decode.
    if (const std::optional<std::string> t = model->formFieldsJSON(); t && !vxm::pdfui::decodeForms(*t))
      wrong.push_back("form fields " + t->substr(0, 200));
    if (wrong.empty()) return;
    const std::lock_guard<std::mutex> hold(lock);
    for (const std::string& w : wrong) failures.push_back(e.file + ": " + w);
  });
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_GT(opened.load(), 150);
  std::cout << opened.load() << " of " << entries.size() << " corpus files opened; " << readable.load()
            << " read as ok, every snapshot decoded\n";
}

}  // namespace
