// The save pipeline on real files: drawings through the engine's save text,
// PDF documents through a fake model; every path completes exactly once and
// leaves the file on disk whole when it fails.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <QFile>
#include <atomic>
#include <filesystem>

#include "app/shell/pdf_save_options.h"
#include "controller_test_util.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "platform/platform_test_util.h"

namespace ctltest {
namespace {

namespace fs = std::filesystem;

// The expectation cannot stop the caller, because this function returns a value: a missing fixture
// marks the test as failed and an empty string is handed back.
std::string save_fixture(const std::string& name) {
  QFile f(QString::fromStdString(std::string(VXM_FIXTURES_DIR) + "/engines/" + name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll().toStdString();
}

// What a save's completion received, and how often it ran.
struct Outcome {
  // The completion stores the error before it raises this atomic count, so whoever reads a count
  // of 1 also sees the error that came with it. A count, not a flag, lets the tests catch a
  // completion that runs twice.
  std::atomic<int> calls{0};
  std::exception_ptr error;
  // The returned callback holds a plain pointer to this object. The Outcome must therefore outlive
  // the save, which is why the tests call finish() before it leaves its scope.
  VXMSaveCompletion completion() {
    return [this](std::exception_ptr e) {
      error = e;
      ++calls;
    };
  }
  std::string text() const { return describe(error); }
};

// Runs a save to its end: the write, then the document's update on the main queue.
void finish() {
  // The order matters: a write that is still running has not yet queued its update, so draining
  // first could miss it and the checks would see the document as it was before the save.
  VXMDocManager::waitForSaves();
  drain();
}

// A drawing opened from a file in a temporary folder, booted on the real engine.
struct DrawingSave : Fixture {
  // The members are initialized in this order and file is built from folder, so folder has to stay
  // declared first.
  test::TempFolder folder;
  fs::path file = folder.path() / "drawing.svg";
  std::string source = save_fixture("drawing.svg");
  DrawingSave() {
    // The file, the document's text and its path agree before the boot, so a test can compare what
    // a save wrote, or left alone, with source byte for byte.
    test::spit(file, source);
    doc->text = source;
    doc->path = file.string();
    ctl->bootNative(nullptr);
    advance(2.5);  // the boot window is over
    // Drops what the boot itself recorded, so that an entry a test finds here later comes from its
    // own edits and saves.
    doc->updates.clear();
  }
  // Both pointers are dereferenced without a test, so this needs a booted engine. It is the Skia
  // engine's model even after a test has put a fake into current_pdf_engine.
  VXMSkiaModel& model() { return *ctl->current_skia_engine()->skia_model(); }
  // An edit of the drawing, recorded as the engine's sync step records it.
  void edit() {
    // A failing ASSERT leaves edit() only, not the test that called it; the document is then not
    // marked either.
    ASSERT_TRUE(model().masterCreateShape("rect", std::nullopt, 5, 5, 10, 10));
    // The model's dirty state and the document's edited mark are separate records. Changing the
    // drawing does not set the mark here, so the helper sets it by hand.
    doc->markEditedDeferred();
  }
};

// A folder nobody may add files to; none when the file system cannot make one.
bool makeReadOnly(const fs::path& folder) {
  ::chmod(folder.c_str(), 0555);
  // The folder is probed by really creating a file, since the mode bits alone do not tell whether
  // this process is stopped by them.
  const fs::path probe = folder / ".probe";
  auto writable = [&] {
    // O_EXCL makes the open fail when the probe already exists. A successful probe is therefore
    // unlinked at once: a leftover would make the second call report a folder as read-only that is
    // not.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
  };
  if (!writable()) return true;
  // The super-user ignores modes: an immutable folder stops it too.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    // The flags were read first and only one bit is added, so the folder's other inode flags keep
    // their values.
    flags |= FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  ::close(fd);
  // The result of setting the flag is not looked at; this second probe decides. Where the file
  // system has no such flags or the process lacks the privilege, the answer is false and the
  // caller skips.
  return !writable();
}

// Undoes makeReadOnly in reverse: the immutable flag has to go first, because the mode of an
// immutable folder cannot be changed. The flags are written back only when that bit was set.
void makeWritable(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }
  ::chmod(folder.c_str(), 0755);
}

// ---- drawings -------------------------------------------------------------------------------

TEST(DrawingSave, AnUntouchedDrawingWritesItsExactBytes) {
  DrawingSave s;
  Outcome out;
  const fs::path copy = s.folder.path() / "copy.svg";
  s.ctl->saveDocument(copy.string(), "public.svg-image", VXMSaveOperation::saveAs, out.completion());
  finish();
  EXPECT_EQ(out.calls, 1);
  EXPECT_FALSE(out.error) << out.text();
  // The comparison is with the source and not with the model's text: a drawing nobody edited must
  // not come back reformatted by a trip through the serializer.
  EXPECT_EQ(test::slurp(copy), s.source);
}

TEST(DrawingSave, AnEditedDrawingWritesTheModelsTextWithoutNodeIds) {
  DrawingSave s;
  s.edit();
  ASSERT_TRUE(s.doc->isDocumentEdited());
  Outcome out;
  s.ctl->saveDocument(s.file.string(), "public.svg-image", VXMSaveOperation::save, out.completion());
  finish();
  EXPECT_EQ(out.calls, 1);
  EXPECT_FALSE(out.error) << out.text();
  const std::string written = test::slurp(s.file);
  // Nothing changed the model since the save, so asking it again gives the text the file should
  // hold. The node ids looked for next are the model's own handles on its elements and do not
  // belong in a saved file.
  EXPECT_EQ(written, *s.model().serializeMasterForSave());
  EXPECT_EQ(written.find("data-vxm-nid"), std::string::npos);
  EXPECT_NE(written.find("<rect"), std::string::npos);
  EXPECT_EQ(s.doc->text, written) << "the document's text is the file's now";
  EXPECT_FALSE(s.doc->isDocumentEdited()) << "a completed save leaves it clean";
  EXPECT_FALSE(s.model().isDirty()) << "the drawing's state is the saved one";
  // The save moved the clean point from the state opened to the state written, so this undo steps
  // away from it. After a failed save the same undo leads back to a clean drawing.
  ASSERT_TRUE(s.model().undo());
  EXPECT_TRUE(s.model().isDirty()) << "the state opened is no longer the file's";
}

TEST(DrawingSave, AnEditMadeWhileTheFileIsWrittenKeepsTheDocumentEdited) {
  DrawingSave s;
  s.edit();
  Outcome out;
  s.ctl->saveDocument(s.file.string(), "public.svg-image", VXMSaveOperation::save, out.completion());
  s.edit();  // after the text was taken, before the save's news reaches the document
  finish();
  EXPECT_EQ(out.calls, 1);
  EXPECT_FALSE(out.error);
  EXPECT_TRUE(s.doc->isDocumentEdited());
  // The order of updates decides: a "cleared" arriving after the second edit would drop the mark
  // for a shape the file does not contain.
  EXPECT_EQ(s.doc->updates.back(), "done");
}

// Undone to the state opened while the file is written: the file holds the
// edit the drawing no longer shows, so the document is edited again, and no
// state of the history counts as the file's until the next save.
TEST(DrawingSave, AnUndoMadeWhileTheFileIsWrittenLeavesTheDocumentEdited) {
  DrawingSave s;
  s.edit();
  Outcome out;
  s.ctl->saveDocument(s.file.string(), "public.svg-image", VXMSaveOperation::save, out.completion());
  ASSERT_TRUE(s.model().undo());
  // The save's news has not reached the model yet, so the state opened still counts as the clean
  // one. After finish() the same state is dirty.
  EXPECT_FALSE(s.model().isDirty());
  s.doc->markUneditedDeferred();  // as the sync step records the state opened
  EXPECT_FALSE(s.doc->isDocumentEdited());
  finish();
  EXPECT_FALSE(out.error);
  // The text was taken before the undo, so the file holds the added rectangle.
  EXPECT_NE(test::slurp(s.file), s.source);
  EXPECT_TRUE(s.doc->isDocumentEdited());
  EXPECT_TRUE(s.model().isDirty());
  ASSERT_TRUE(s.model().redo());
  EXPECT_TRUE(s.model().isDirty());
}

TEST(DrawingSave, SaveToLeavesTheStateAsItWas) {
  DrawingSave s;
  s.edit();
  Outcome out;
  const fs::path copy = s.folder.path() / "export.svg";
  s.ctl->saveDocument(copy.string(), "public.svg-image", VXMSaveOperation::saveTo, out.completion());
  finish();
  EXPECT_EQ(out.calls, 1);
  EXPECT_FALSE(out.error);
  // An exported copy is not the document's file. Clearing the mark here would hide that the edit
  // is still missing from drawing.svg.
  EXPECT_TRUE(s.doc->isDocumentEdited());
  EXPECT_EQ(test::slurp(s.file), s.source) << "the document's own file is untouched";
}

TEST(DrawingSave, RefusedOrEmptyTextWritesNothing) {
  const struct {
    const char* what;
    bool engineRefuses;  // else the engine hands over empty text
  } cases[] = {{"the engine refuses", true}, {"the engine hands over empty text", false}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    DrawingSave s;
    s.edit();
    if (t.engineRefuses) {
      // No drawing and no text to rebuild it from.
      s.model().discardMaster();
      // The document's text and the boot's SVG are both sources a drawing could be rebuilt from,
      // so both go along with the master; with one of them left this would not be a refusal.
      s.doc->text.clear();
      s.ctl->bootState().native_boot_svg.reset();
    } else {
      auto engine = std::make_shared<RecordingEngine>();
      engine->save_text = std::string();
      // The fake in current_pdf_engine takes precedence over the booted Skia engine, so the save
      // asks it for the text.
      s.ctl->current_pdf_engine = engine;
    }
    Outcome out;
    s.ctl->saveDocument(s.file.string(), "public.svg-image", VXMSaveOperation::save, out.completion());
    finish();
    EXPECT_EQ(out.calls, 1);
    // Both causes end in the same message, and the edited mark stays so that the user can still
    // save the edit.
    EXPECT_EQ(out.text(), "The document could not be serialized, so nothing was written — the file on disk is unchanged.");
    EXPECT_EQ(test::slurp(s.file), s.source);
    EXPECT_TRUE(s.doc->isDocumentEdited());
  }
}

TEST(DrawingSave, AFailedWriteLeavesTheFileWholeAndTheDocumentEdited) {
  {
    SCOPED_TRACE("a read-only folder");
    DrawingSave s;
    s.edit();
    if (!makeReadOnly(s.folder.path())) GTEST_SKIP() << "this file system cannot make a read-only folder";
    Outcome out;
    s.ctl->saveDocument(s.file.string(), "public.svg-image", VXMSaveOperation::save, out.completion());
    finish();
    // The folder is opened up again before the checks: the ASSERT below may leave the test early,
    // and the temporary folder could not be emptied while it is read-only.
    makeWritable(s.folder.path());
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.error);
    EXPECT_EQ(test::slurp(s.file), s.source);
    EXPECT_TRUE(s.doc->isDocumentEdited());
    ASSERT_TRUE(s.model().undo());
    EXPECT_FALSE(s.model().isDirty()) << "the file is still the one opened";
  }
  {
    SCOPED_TRACE("the folder deleted while the drawing is open");
    DrawingSave s;
    s.edit();
    // A subfolder is deleted rather than the temporary folder itself, so the fixture's own file
    // stays in place. The save gets its target as an argument, independent of the document's path.
    const fs::path folder = s.folder.path() / "gone";
    fs::create_directories(folder);
    const fs::path file = folder / "drawing.svg";
    fs::remove_all(folder);
    Outcome out;
    s.ctl->saveDocument(file.string(), "public.svg-image", VXMSaveOperation::save, out.completion());
    finish();
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.text(), "\u201cdrawing.svg\u201d could not be saved in \u201c" + folder.string() +
                              "\u201d: No such file or directory. Nothing was written there; use File \u25b8 Save "
                              "As\u2026 to save the document somewhere else.");
    try {
      std::rethrow_exception(out.error);
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory) << "the file system's error travels unchanged";
      EXPECT_EQ(e.path1(), file);
    } catch (...) {
      ADD_FAILURE() << "not a file system error";
    }
    // The save must fail rather than create the missing folder again.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(s.doc->isDocumentEdited());
  }
  {
    SCOPED_TRACE("a write that fails half way");
    DrawingSave s;
    // Forty more shapes make the text longer than the source, so a limit of half the source's size
    // is reached in the middle of the write.
    for (int i = 0; i < 40; ++i) s.model().masterCreateShape("rect", std::nullopt, i, i, 10, 10);
    s.doc->markEditedDeferred();
    Outcome out;
    {
      test::FileSizeLimit limit(s.source.size() / 2);
      s.ctl->saveDocument(s.file.string(), "public.svg-image", VXMSaveOperation::save, out.completion());
      // The wait belongs inside the limit's scope, because the write may still be running when
      // saveDocument returns. The main queue is drained after the limit is gone.
      VXMDocManager::waitForSaves();
    }
    drain();
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.error);
    EXPECT_EQ(test::slurp(s.file), s.source);
    EXPECT_TRUE(s.doc->isDocumentEdited());
    size_t files = 0;
    // Adds one for each regular file, so 1 means drawing.svg alone.
    for (const auto& e : fs::directory_iterator(s.folder.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
  }
}

TEST(DrawingSave, AnEngineThatThrowsStillCompletesOnce) {
  DrawingSave s;
  auto engine = std::make_shared<RecordingEngine>();
  // The throw comes while the text is being taken, before there is anything to write. The save has
  // to turn it into the completion's error instead of letting it reach the caller.
  engine->throw_on_save_text = true;
  s.ctl->current_pdf_engine = engine;
  Outcome out;
  s.ctl->saveDocument(s.file.string(), "public.svg-image", VXMSaveOperation::save, out.completion());
  finish();
  EXPECT_EQ(out.calls, 1);
  EXPECT_EQ(out.text(), "the engine broke while taking the text");
  EXPECT_EQ(test::slurp(s.file), s.source);
}

TEST(DrawingSave, ADrawingSavedAfterItsWindowClosedIsStillWritten) {
  test::TempFolder folder;
  Outcome out;
  auto doc = std::make_shared<FakeDocument>();
  {
    Fixture f;
    f.doc = doc;
    // The controller keeps its own reference to the document, so it must be pointed at the outer
    // one as well. That one outlives the fixture and can be examined at the end.
    f.ctl->xdoc = doc;
    f.ctl->bootNative(nullptr);
    drain();
    // The fixture ends with this block, possibly before the write has run. The save can rely only
    // on what it took during this call; folder and out are declared outside because they are still
    // needed.
    f.ctl->saveDocument((folder.path() / "late.svg").string(), "public.svg-image", VXMSaveOperation::save,
                        out.completion());
  }
  finish();
  EXPECT_EQ(out.calls, 1);
  EXPECT_FALSE(out.error);
  const std::string written = test::slurp(folder.path() / "late.svg");
  EXPECT_NE(written.find("<se:title>Layer 1</se:title>"), std::string::npos) << written;
  EXPECT_TRUE(doc->text.empty()) << "the closed document's text is not touched";
}

// ---- PDF documents ---------------------------------------------------------------------------

struct PdfSave : Fixture {
  test::TempFolder folder;
  fs::path file = folder.path() / "doc.pdf";
  PdfSave() {
    // A PDF document with neither a model nor an engine is the starting point; the tests add the
    // one or the other.
    doc->pdf = true;
    test::spit(file, "%PDF-1.7 original");
  }
};

TEST(PdfSave, WithoutAModelNothingIsWrittenAndCode512Explains) {
  PdfSave s;
  Outcome out;
  // Only log lines from this mark on are counted, so messages of earlier steps do not disturb the
  // count.
  const size_t mark = logMark();
  s.ctl->saveDocument(s.file.string(), "com.adobe.pdf", VXMSaveOperation::save, out.completion());
  finish();
  ASSERT_EQ(out.calls, 1);
  try {
    std::rethrow_exception(out.error);
  } catch (const tolvendi::TLGenericError& e) {
    EXPECT_EQ(e.messageCode(), 512);
    EXPECT_EQ(e.errorDescription(), "This PDF document is not open for writing.");
    EXPECT_EQ(e.recoverySuggestion(),
              "The file could not be read when the document was opened, so there is nothing to write back. The file "
              "on disk has not been modified.");
  } catch (...) {
    ADD_FAILURE() << "not the refusal";
  }
  EXPECT_EQ(logLinesWith("CO-844: refusing Save/Save As (controller_save_pdf) — this PDF document has no decoded "
                         "model (the file could not be read when it was opened); nothing is written.",
                         mark),
            1);
  EXPECT_EQ(test::slurp(s.file), "%PDF-1.7 original");
}

TEST(PdfSave, ALiveEngineWithoutAModelIsADefectNamedInTheLog) {
  PdfSave s;
  // The engine makes the difference between the two refusals: with none running the file could not
  // be read, message CO-844; with one running the model was lost, message CO-1434.
  s.ctl->current_pdf_engine = std::make_shared<RecordingEngine>();
  const size_t mark = logMark();
  EXPECT_TRUE(s.ctl->refuseSaveWithoutPdfModel("Print"));
  EXPECT_EQ(logLinesWith("CO-1434: refusing Print — this PDF document is LIVE (its engine is running) but its "
                         "VXMPdfModel is gone. Internal defect; nothing is written. document=Untitled",
                         mark),
            1)
      << "an unsaved document is named Untitled";
  s.doc->path = s.file.string();
  EXPECT_TRUE(s.ctl->refuseSaveWithoutPdfModel("Print"));
  EXPECT_EQ(logLinesWith("document=doc", mark), 1);
  s.ctl->pdf_model = std::make_shared<FakePdfModel>();
  EXPECT_FALSE(s.ctl->refuseSaveWithoutPdfModel("Print"));
  Fixture drawing;
  EXPECT_FALSE(drawing.ctl->refuseSaveWithoutPdfModel("Print")) << "not a PDF document";
}

TEST(PdfSave, AssemblyFollowsTheOperationAndTheSavedMark) {
  // A plain save ignores the preset: the first case sets reduce and still expects
  // assembleSaveData. Save As and Save To pass the options on, and the preset none becomes null
  // options.
  const struct {
    VXMSaveOperation op;
    VXMPdfSaveOptions::Preset preset;
    const char* call;
    bool cleanAfter;
  } cases[] = {
      {VXMSaveOperation::save, VXMPdfSaveOptions::Preset::reduce, "assembleSaveData", true},
      {VXMSaveOperation::saveAs, VXMPdfSaveOptions::Preset::none, "assembleDataFullWithOptions null", true},
      {VXMSaveOperation::saveTo, VXMPdfSaveOptions::Preset::lossless,
       R"(assembleDataFullWithOptions {"objectStreams":"generate","streams":"recompress"})", false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.call);
    PdfSave s;
    auto model = std::make_shared<FakePdfModel>();
    s.ctl->pdf_model = model;
    // The options are one object shared by the whole process, so the preset is set for each case
    // and put back to none after the loop.
    VXMPdfSaveOptions::shared().preset = t.preset;
    Outcome out;
    const size_t mark = logMark();
    s.ctl->saveDocument(s.file.string(), "com.adobe.pdf", VXMSaveOperation(t.op), out.completion());
    finish();
    EXPECT_EQ(out.calls, 1);
    EXPECT_FALSE(out.error) << out.text();
    ASSERT_FALSE(model->calls.empty());
    EXPECT_EQ(model->calls.front(), t.call);
    EXPECT_EQ(test::slurp(s.file), "%PDF-1.7 saved");
    EXPECT_EQ(!model->dirty, t.cleanAfter) << "Save To leaves the model dirty";
    // The fake's data, "%PDF-1.7 saved", is 8 + 1 + 5 = 14 bytes long.
    EXPECT_EQ(logLinesWith("PDF P3: saved 14 bytes of .pdf to doc.pdf (tier 1)", mark), 1);
    EXPECT_EQ(logLinesWith("PDF Shell G: Save As/Export options: ", mark),
              t.op != VXMSaveOperation::save && t.preset != VXMPdfSaveOptions::Preset::none ? 1 : 0);
  }
  VXMPdfSaveOptions::shared().preset = VXMPdfSaveOptions::Preset::none;
}

TEST(PdfSave, EmptyOrFailedAssemblyWritesNothing) {
  const struct {
    const char* what;
    std::optional<std::string> data;
    bool modelError;
    const char* text;
  } cases[] = {
      {"empty data", std::string(), false,
       "The document could not be assembled, so nothing was written — the file on disk is unchanged."},
      {"the model's error", std::nullopt, true, "qpdf: damaged"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    PdfSave s;
    auto model = std::make_shared<FakePdfModel>();
    // Two ways to fail: data that is present but empty gets the save's own message, while no data
    // with an error set passes the model's text on unchanged.
    model->data = t.data;
    if (t.modelError) model->assemble_error = std::make_exception_ptr(std::runtime_error("qpdf: damaged"));
    s.ctl->pdf_model = model;
    Outcome out;
    s.ctl->saveDocument(s.file.string(), "com.adobe.pdf", VXMSaveOperation::save, out.completion());
    finish();
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.text(), t.text);
    EXPECT_EQ(test::slurp(s.file), "%PDF-1.7 original");
    EXPECT_TRUE(model->dirty);
  }
}

}  // namespace
}  // namespace ctltest
