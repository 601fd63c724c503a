// The measuring job on documents made in code, its results taken from the
// main queue: only the newest request is delivered, invalidate drops the
// one in flight, a snapshot that does not open fails every request with
// the same text and is opened once, a failed assembly and an unrendered
// page are told, and a measurement is the exact file a full rebuild with
// the settings writes.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>

#include <nlohmann/json.hpp>

#include "../pdfui_test_util.h"
#include "models/pdf/pdf_model.h"
#include "pdfui/compression/export_job.h"
#include "photo_fixture.h"

namespace {

using vxm::pdfui::VXMPdfExportJob;
using vxm::pdfui::VXMPdfExportMeasurement;
using vxm::pdfui::VXMPdfExportPreset;
using vxm::pdfui::VXMPdfExportSettings;

// What a request delivered.
struct JobAnswers {
  std::vector<std::pair<std::optional<VXMPdfExportMeasurement>, std::optional<std::string>>> got;
  VXMPdfExportJob::Completion take(const std::string& tag, std::vector<std::string>* order = nullptr) {
    return [this, tag, order](std::optional<VXMPdfExportMeasurement> m, std::optional<std::string> f) {
      got.emplace_back(std::move(m), std::move(f));
      if (order) order->push_back(tag);
    };
  }
};

std::string job_without_id(const std::string& pdf) {
  return std::regex_replace(pdf, std::regex("/ID ?\\[[^\\]]*\\]"), "/ID []");
}

void job_settle(VXMPdfExportJob& job) {
  job.waitIdle();
  ctltest::drain();
}

TEST(CompressionJob, OnlyTheNewestRequestIsDelivered) {
  ctltest::app();
  auto job = VXMPdfExportJob::create(pdfuitest::textPages(3, "Job"));
  JobAnswers answers;
  std::vector<std::string> order;
  job->measure({VXMPdfExportPreset::maximumQuality, {}}, 0, answers.take("first", &order));
  job->measure({VXMPdfExportPreset::smallest, {}}, 2, answers.take("second", &order));
  job_settle(*job);
  ASSERT_EQ(order, std::vector<std::string>{"second"});
  const VXMPdfExportMeasurement& m = *answers.got[0].first;
  EXPECT_EQ(m.identity, (VXMPdfExportSettings{VXMPdfExportPreset::smallest, {}}).identity());
  EXPECT_EQ(m.pageIndex, 2);
  EXPECT_EQ(job->snapshotOpens(), 1);

  // Invalidated while queued or running: nothing arrives, now or later.
  job->measure({VXMPdfExportPreset::web, {}}, 1, answers.take("third", &order));
  job->invalidate();
  job_settle(*job);
  pdfuitest::PdfWindow::settleFor(0.3);
  EXPECT_EQ(order.size(), 1u);
}

TEST(CompressionJob, AMeasurementIsTheRebuildAndItsRenders) {
  ctltest::app();
  const std::string original = pdfuitest::textPages(2, "Measured");
  auto job = VXMPdfExportJob::create(original);
  JobAnswers answers;
  const VXMPdfExportSettings lossless{VXMPdfExportPreset::maximumQuality, {}};
  job->measure(lossless, 1, answers.take("lossless"));
  job_settle(*job);
  ASSERT_EQ(answers.got.size(), 1u);
  ASSERT_TRUE(answers.got[0].first) << answers.got[0].second.value_or("");
  const VXMPdfExportMeasurement& m = *answers.got[0].first;
  // The same assembly made by hand on a model of the same bytes.
  VXMPdfModelError error;
  std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(original, &error);
  ASSERT_TRUE(model);
  const std::optional<pdfm::SavedBytes> expected = model->assembleDataFullWithOptions(lossless.saveOptions(), &error);
  ASSERT_TRUE(expected);
  // Byte for byte but the second half of the trailer's /ID, which every
  // rebuild makes anew.
  EXPECT_EQ(m.bytes.size(), expected->size());
  EXPECT_EQ(job_without_id(m.bytes.str()), job_without_id(expected->str()));
  EXPECT_EQ(m.saveReport, model->lastSaveReport());
  EXPECT_EQ(m.saveReport.rfind("tier=3", 0), 0u) << m.saveReport;
  ASSERT_TRUE(m.beforePNG && m.afterPNG);
  ASSERT_TRUE(m.mad && m.frac32);
  EXPECT_EQ(*m.mad, 0);
  EXPECT_EQ(*m.frac32, 0);
  EXPECT_FALSE(m.previewNote);
  // 144 dpi: a 612 × 792 page is 1224 × 1584 pixels.
  ASSERT_TRUE(m.beforePixels);
  EXPECT_EQ(m.beforePixels->width, 1224);
  EXPECT_EQ(m.beforePixels->height, 1584);
}

TEST(CompressionJob, FailuresAndNotes) {
  ctltest::app();
  // A snapshot that is no PDF: every request fails with the open error's
  // text, and the snapshot is never opened again.
  auto broken = VXMPdfExportJob::create(std::string("%PDF-1.7 nothing else"));
  JobAnswers answers;
  broken->measure(VXMPdfExportSettings(), 0, answers.take("a"));
  job_settle(*broken);
  broken->measure({VXMPdfExportPreset::smallest, {}}, 0, answers.take("b"));
  job_settle(*broken);
  ASSERT_EQ(answers.got.size(), 2u);
  EXPECT_FALSE(answers.got[0].first);
  ASSERT_TRUE(answers.got[0].second);
  EXPECT_FALSE(answers.got[0].second->empty());
  EXPECT_EQ(answers.got[1].second, answers.got[0].second);
  EXPECT_EQ(broken->snapshotOpens(), 1);

  // A failed assembly: its error's description.
  auto job = VXMPdfExportJob::create(pdfuitest::textPages(1, "Options"));
  JobAnswers bad;
  job->measureWithOptions({{"streams", "recompress"}, {"imageJPEGQuality", 2}}, "bad", 0, bad.take("bad"));
  job_settle(*job);
  ASSERT_EQ(bad.got.size(), 1u);
  EXPECT_FALSE(bad.got[0].first);
  EXPECT_EQ(bad.got[0].second, "pdf: malformed save option 'imageJPEGQuality'.");

  // A page the document does not have: measured, with the note and no comparison.
  JobAnswers page;
  job->measure(VXMPdfExportSettings(), 5, page.take("page"));
  job_settle(*job);
  ASSERT_EQ(page.got.size(), 1u);
  ASSERT_TRUE(page.got[0].first);
  EXPECT_EQ(page.got[0].first->previewNote, "this page could not be rendered from the new file");
  EXPECT_FALSE(page.got[0].first->mad);
  EXPECT_FALSE(page.got[0].first->beforePNG);
  EXPECT_FALSE(page.got[0].first->bytes.empty());
}

TEST(CompressionJob, ClosingReleasesTheJobWithoutWaiting) {
  ctltest::app();
  JobAnswers answers;
  {
    auto job = VXMPdfExportJob::create(pdfuitest::textPages(4, "Released"));
    job->measure(VXMPdfExportSettings(), 0, answers.take("released"));
    job->invalidate();
  }
  pdfuitest::PdfWindow::settleFor(0.5);
  EXPECT_TRUE(answers.got.empty());
}

}  // namespace

namespace {

// On the photo fixture each preset down the list writes a smaller file than
// the one above it, and the ones that re-encode say so in their ledger.
TEST(CompressionJob, EachPresetDownTheListIsSmallerOnAPhoto) {
  ctltest::app();
  auto job = VXMPdfExportJob::create(compresstest::photoFixture());
  std::vector<int64_t> sizes;
  std::string figures;
  for (VXMPdfExportPreset preset : {VXMPdfExportPreset::maximumQuality, VXMPdfExportPreset::printQuality,
                                    VXMPdfExportPreset::web, VXMPdfExportPreset::smallest}) {
    JobAnswers answers;
    job->measure({preset, {}}, 1, answers.take("preset"));
    job_settle(*job);
    ASSERT_EQ(answers.got.size(), 1u);
    ASSERT_TRUE(answers.got[0].first) << answers.got[0].second.value_or("");
    const VXMPdfExportMeasurement& m = *answers.got[0].first;
    sizes.push_back(int64_t(m.bytes.size()));
    figures += vxm::pdfui::presetCaseName(preset) + "=" + std::to_string(m.bytes.size()) + " ";
    const std::optional<vxm::pdfui::VXMPdfExportImageLedger> ledger =
        vxm::pdfui::VXMPdfExportImageLedger::parse(m.saveReport);
    if (preset == VXMPdfExportPreset::maximumQuality) {
      EXPECT_TRUE(!ledger || ledger->recompressed == 0) << m.saveReport;
    } else {
      ASSERT_TRUE(ledger) << m.saveReport;
      EXPECT_EQ(ledger->recompressed, 1) << m.saveReport;
    }
  }
  std::cout << "preset sizes on the photo fixture (" << compresstest::photoFixture().size() << " bytes): " << figures
            << "\n";
  for (size_t i = 1; i < sizes.size(); ++i) EXPECT_LT(sizes[i], sizes[i - 1]) << figures;
}

}  // namespace
