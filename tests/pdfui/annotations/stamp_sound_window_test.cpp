// Stamps and sounds from the Edit menu of a PDF window: the fixed stamps at
// (72, 72) (moved in on a small page), the custom stamp's dialog (its text
// trimmed, an empty name; blank text adds nothing; its colour picked in the
// application's picker), and Record Sound…: the
// status without a microphone, a chosen 48 kHz stereo WAV attached with its
// samples, an undecodable file refused with one alert, and OK while a
// recording runs (finished and attached, or told when no file comes). The
// saved files are read by qpdf.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "annotations_test_util.h"
#include "wav_file.h"
#include "pdfui/annotations/record_sound_dialog.h"
#include "palettes/colour/colour_picker_view.h"
#include "palettes/colour/picker_fields.h"
#include "palettes/palettes.h"
#include "pdfui/annotations/stamp_dialog.h"

namespace {

using namespace annotstest;
using vxm::pdfui::VXMPdfRecordSoundDialog;
using vxm::pdfui::VXMSoundBackend;
using vxm::pdfui::VXMSoundDevice;

// Each case gets its own window and its own PDF, so no case sees a stamp left by another, and the
// stamp goes in through the menu and comes back out of the saved file.
TEST(StampWindow, FixedStampsLandAt72AndMoveInOnASmallPage) {
  struct Case {
    const char* item;
    double width, height;
    const char* name;
    const char* text;
    // PDF order with the origin at the page's bottom left: left, bottom, right, top.
    std::vector<double> rect;
    std::vector<double> colour;
  };
  // The stamp is 150 by 38 points. On a page 792 high, 72 down from the top gives top 720 and
  // bottom 682, and the right edge is 72 + 150 = 222. On the 200 by 100 page that would reach 222
  // and run down to -10, so it is moved to end at 200, giving left 50, and to stand on 0, giving
  // top 38.
  const Case cases[] = {
      {"Approved", 612, 792, "/Approved", "APPROVED", {72, 682, 222, 720}, {0.05, 0.62, 0.13}},
      {"Draft", 612, 792, "/Draft", "DRAFT", {72, 682, 222, 720}, {0.26, 0.35, 0.6}},
      {"Confidential", 612, 792, "/Confidential", "CONFIDENTIAL", {72, 682, 222, 720}, {0.78, 0.09, 0.09}},
      {"Approved", 200, 100, "/Approved", "APPROVED", {50, 0, 200, 38}, {0.05, 0.62, 0.13}},
  };
  for (const Case& c : cases) {
    // Approved is tried on two page sizes, so the width goes into the trace to tell a failure on
    // 612 from one on 200.
    SCOPED_TRACE(std::string(c.item) + " on " + std::to_string(int(c.width)));
    pdftest::Options o;
    o.width = c.width;
    o.height = c.height;
    PaletteWindow w(pdftest::make_pdf(o));
    ASSERT_TRUE(w.doc);
    w.choose({"Edit", "Add Stamp", QString::fromUtf8(c.item)});
    w.saved();
    const auto stamps = ofSubtype(savedAnnotations(w.file).at(0), "/Stamp");
    // The count is asserted before the first stamp is indexed; a failed assert leaves the whole
    // test, later cases included.
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(stamps[0].value("/Name", ""), c.name);
    EXPECT_EQ(pdfText(stamps[0].at("/Contents")), c.text);
    const std::vector<double> rect = numbers(stamps[0].at("/Rect"));
    ASSERT_EQ(rect.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(rect[i], c.rect[i], 1e-6);
    EXPECT_NE(pdfuitest::peer({"qpdf", "--check", w.file.string()}).find("No syntax or stream encoding errors"),
              std::string::npos);
  }
}

// The dialog handler serves both menu commands. The first run types text with blanks around it,
// the second blanks alone, and the file is saved once after both, so one stamp in it shows that
// the second run added none.
TEST(StampWindow, CustomDialogTrimsItsTextAndGivesNoName) {
  PaletteWindow w(pdfuitest::textPages(1, "Memo"));
  ASSERT_TRUE(w.doc);
  int runs = 0;
  // The handler captures this by reference, so changing it between the two commands changes what
  // the next dialog is given.
  std::string typed = "  REVIEWED \t";
  pdfuitest::Dialogs dialogs([&](QDialog& d) {
    ++runs;
    // The cast is to a reference, so a dialog of another type throws here instead of being filled
    // in by mistake.
    auto& dialog = dynamic_cast<vxm::pdfui::VXMPdfStampDialog&>(d);
    EXPECT_EQ(dialog.windowTitle(), "Custom Stamp");
    EXPECT_EQ(dialog.size(), QSize(360, 150));
    EXPECT_EQ(dialog.textField()->placeholderText(), "e.g. REVIEWED");
    // This also holds on the second run: the text accepted in the first dialog is not carried over
    // into a new one.
    EXPECT_TRUE(dialog.textField()->text().isEmpty());
    const QColor c = dialog.colorWell()->color();
    // The tolerance leaves room for rounding to 8 bits: 0.78 * 255 = 198.9 becomes 199, which
    // reads back as about 0.7804.
    EXPECT_NEAR(c.redF(), 0.78, 0.002);
    EXPECT_NEAR(c.greenF(), 0.09, 0.002);
    // Centred over the document window.
    const QPoint centre = w.doc->windowController()->frameGeometry().center();
    // 180 and 75 are half of the 360 by 150 size checked above; one pixel is allowed for halving
    // an odd size.
    EXPECT_LE(std::abs(dialog.pos().x() + 180 - centre.x()), 1);
    EXPECT_LE(std::abs(dialog.pos().y() + 75 - centre.y()), 1);
    dialog.textField()->setText(QString::fromStdString(typed));
    dialog.colorWell()->setColor(QColor::fromRgbF(0.1f, 0.2f, 0.9f));
    QTest::mouseClick(dialog.findChild<QPushButton*>("vxm.stamp.ok"), Qt::LeftButton);
    return dialog.result() == QDialog::Accepted;
  });
  w.choose({"Edit", "Add Stamp", "Custom\u2026"});
  EXPECT_EQ(runs, 1);
  typed = "   ";
  w.choose({"Edit", "Add Stamp", "Custom\u2026"});  // blank: nothing added
  w.saved();
  const auto stamps = ofSubtype(savedAnnotations(w.file).at(0), "/Stamp");
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_EQ(pdfText(stamps[0].at("/Contents")), "REVIEWED");
  // A fixed stamp is saved with a name such as /Approved; here the key has to be absent, not
  // merely blank.
  EXPECT_FALSE(stamps[0].contains("/Name"));
}

TEST(StampWindow, CustomDialogsColourIsPickedInTheApplicationsPicker) {
  vxm::palettes::registerPaletteBodies();
  PaletteWindow w(pdfuitest::textPages(1, "Memo"));
  ASSERT_TRUE(w.doc);
  // Starts false and is set inside the handler, so a handler that never gets as far as the cancel
  // step fails the check after the command.
  bool cancelled = false;
  pdfuitest::Dialogs dialogs([&](QDialog& d) {
    auto& dialog = dynamic_cast<vxm::pdfui::VXMPdfStampDialog&>(d);
    dialog.textField()->setText("CHECKED");
    vxm::pdfui::VXMPdfColorWell* well = dialog.colorWell();
    const QColor before = well->color();
    // A click on the well opens the picker on its colour; Cancel keeps it.
    QTest::mouseClick(well, Qt::LeftButton);
    // The sheet is null while no picker is open, so it is tested before its children are searched.
    QDialog* sheet = well->pickerSheet();
    auto* picker = sheet ? sheet->findChild<vxm::palettes::VXMColorPickerView*>() : nullptr;
    EXPECT_TRUE(picker);
    // The handler returns a bool, which rules out the ASSERT macros, so a missing picker is
    // reported by EXPECT and then left by hand before the pointer is used.
    if (!picker) return false;
    // The well's starting colour in hex: 0.78 * 255 rounds to 199 = C7, and 0.09 * 255 rounds to
    // 23 = 17.
    EXPECT_EQ(picker->model().currentHex(), "#C71717");
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    // Lets queued events run before the well is asked whether its picker has gone.
    QCoreApplication::processEvents();
    cancelled = !well->pickerSheet() && well->color() == before;
    // A typed hex and OK give the well that colour.
    QTest::mouseClick(well, Qt::LeftButton);
    // Looked up afresh, because the earlier pointer belongs to the sheet that Cancel closed.
    picker = well->pickerSheet() ? well->pickerSheet()->findChild<vxm::palettes::VXMColorPickerView*>() : nullptr;
    EXPECT_TRUE(picker);
    if (!picker) return false;
    picker->hexField()->setFocus();
    // Selecting everything makes the typed digits replace the hex already there instead of adding
    // to it.
    picker->hexField()->selectAll();
    QTest::keyClicks(picker->hexField(), "1A33E6");
    QTest::keyClick(picker->hexField(), Qt::Key_Return);
    QTest::mouseClick(picker->okButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(well->pickerSheet());
    // QColor writes its hex name in lower case with a leading #, hence the different spelling from
    // the digits typed.
    EXPECT_EQ(well->color().name(QColor::HexRgb).toStdString(), "#1a33e6");
    QTest::mouseClick(dialog.findChild<QPushButton*>("vxm.stamp.ok"), Qt::LeftButton);
    return dialog.result() == QDialog::Accepted;
  });
  w.choose({"Edit", "Add Stamp", "Custom\u2026"});
  EXPECT_TRUE(cancelled) << "Cancel closes the picker and keeps the well's colour";
  w.saved();
  const auto stamps = ofSubtype(savedAnnotations(w.file).at(0), "/Stamp");
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_EQ(pdfText(stamps[0].at("/Contents")), "CHECKED");
}

// A backend whose microphones and recordings the test sets.
struct FakeSound : VXMSoundBackend {
  // The first entry doubles as the default microphone; an empty list means there is none.
  std::vector<VXMSoundDevice> mics;
  // When false, a stop is still logged but no file is written and no callback comes.
  bool finishes = true;
  std::string recorded;  // written into the file on stop
  // Record, pause, resume and stop in the order they arrive, so a test can tell a resumed
  // recording from a second one. Playing and decoding are not logged.
  std::vector<std::string> calls;
  std::vector<VXMSoundDevice> microphones() override { return mics; }
  std::optional<VXMSoundDevice> defaultMicrophone() override {
    return mics.empty() ? std::nullopt : std::optional<VXMSoundDevice>(mics.front());
  }
  // Kept from the start of a recording because the file is not written until after the stop.
  std::string path;
  bool startRecording(const VXMSoundDevice& d, const std::string& p, std::string*) override {
    calls.push_back("record " + d.uid);
    path = p;
    return true;
  }
  void pauseRecording() override { calls.push_back("pause"); }
  void resumeRecording() override { calls.push_back("resume"); }
  void stopRecording() override {
    calls.push_back("stop");
    if (!finishes) return;
    // Stopping returns at once and the result comes 50 ms later, so whoever waits for it must keep
    // the event loop running. The timer captures this fake, which therefore has to outlive the
    // shot. The file is written before the callback, since the listener may read it straight away.
    QTimer::singleShot(50, [this] {
      docwin::spit(path, recorded);
      if (onRecordingFinished) onRecordingFinished("");
    });
  }
  bool play(const std::string&, bool* started, std::string*) override {
    *started = true;
    return true;
  }
  void stopPlaying() override {}
  bool playing() const override { return false; }
  // Decoding is not faked: the file's bytes go through the application's own decoder, so a
  // recording must hold a real WAV to be attached.
  std::optional<vxm::pdfui::VXMPdfSoundCapture> decode(const std::string& p) override {
    return vxm::pdfui::decodeAudioFileToPCM(p);
  }
};

// The Record Sound command answered by `answer` over the backend.
struct SoundScope {
  // Both members are initialised before the constructor's body runs, so this copy is taken before
  // the factory is replaced.
  std::function<std::unique_ptr<VXMSoundBackend>()> savedFactory = vxm::pdfui::soundBackendFactory();
  std::function<std::optional<std::string>(QWidget*)> savedChooser = vxm::pdfui::soundFileChooser();
  // A null backend leaves the current factory in place. Otherwise the factory keeps the bare
  // pointer, so the fake must be declared before the scope and so outlive it.
  explicit SoundScope(FakeSound* backend) {
    if (backend)
      vxm::pdfui::soundBackendFactory() = [backend] {
        // The command owns what it is given; the test keeps its fake.
        struct Borrowed : VXMSoundBackend {
          FakeSound& f;
          explicit Borrowed(FakeSound& fake) : f(fake) {}
          std::vector<VXMSoundDevice> microphones() override { return f.microphones(); }
          std::optional<VXMSoundDevice> defaultMicrophone() override { return f.defaultMicrophone(); }
          bool startRecording(const VXMSoundDevice& d, const std::string& p, std::string* e) override {
            // The listener is set on this wrapper, but the fake is what calls back, so the
            // callback is handed over before recording starts. Without this the fake's own
            // callback would stay unset and the end of the recording would go unheard.
            f.onRecordingFinished = onRecordingFinished;
            return f.startRecording(d, p, e);
          }
          void pauseRecording() override { f.pauseRecording(); }
          void resumeRecording() override { f.resumeRecording(); }
          void stopRecording() override {
            // Handed over again, so a listener set or changed after the start is the one told.
            f.onRecordingFinished = onRecordingFinished;
            f.stopRecording();
          }
          bool play(const std::string& p, bool* s, std::string* e) override { return f.play(p, s, e); }
          void stopPlaying() override {}
          bool playing() const override { return false; }
          std::optional<vxm::pdfui::VXMPdfSoundCapture> decode(const std::string& p) override { return f.decode(p); }
        };
        return std::make_unique<Borrowed>(*backend);
      };
  }
  // The chooser is put back too, though the constructor doesn't touch it: tests replace it once
  // the scope exists, so the scope must be made first.
  ~SoundScope() {
    vxm::pdfui::soundBackendFactory() = savedFactory;
    vxm::pdfui::soundFileChooser() = savedChooser;
  }
};

// The samples of the saved file's one sound and its dictionary.
std::pair<nlohmann::json, std::string> sound_saved(const path& file) {
  const std::string text = pdfuitest::peer({"qpdf", "--json", "--json-key=qpdf", file.string()});
  // In qpdf's JSON the value under "qpdf" is an array: element 0 is a header, element 1 maps
  // object keys to objects.
  const nlohmann::json objects = nlohmann::json::parse(text).at("qpdf").at(1);
  for (const auto& [key, object] : objects.items()) {
    // Plain objects and the trailer have no stream. The sound annotation is itself a plain object,
    // so it is passed over here and the stream holding its samples is found instead.
    if (!object.contains("stream")) continue;
    const nlohmann::json dict = object.at("stream").at("dict");
    if (dict.value("/Type", "") != "/Sound") continue;
    // Cuts the object number out of a key such as "obj:12 0 R": the first space is at 6, so 6 - 4
    // = 2 characters from position 4 give "12".
    const std::string id = key.substr(4, key.find(' ') - 4);
    // Filtered data is the stream after its compression is undone, so it can be compared with
    // samples byte for byte.
    return {dict, pdfuitest::peer({"qpdf", "--show-object=" + id, "--filtered-stream-data", file.string()})};
  }
  return {};
}

TEST(RecordSoundWindow, NoMicrophoneSaysSoWithTheRealBackend) {
  std::unique_ptr<VXMSoundBackend> real = vxm::pdfui::makeQtSoundBackend();
  // The result depends on the machine, so the test is skipped where a microphone exists.
  if (!real->microphones().empty()) GTEST_SKIP() << "this machine has a microphone";
  VXMPdfRecordSoundDialog dialog(*real);
  EXPECT_EQ(dialog.status(), "No microphone found \u2014 use Choose\u2026 to attach a file.");
  EXPECT_EQ(dialog.microphones()->currentText(), "No microphone available");
  EXPECT_FALSE(dialog.microphones()->isEnabled());
  EXPECT_TRUE(dialog.chooseButton()->isEnabled());
  EXPECT_FALSE(dialog.playButton()->isEnabled());
  EXPECT_EQ(dialog.windowTitle(), "Record Sound");
  EXPECT_EQ(dialog.size(), QSize(420, 200));
  // Called directly, without a click. With no microphone it starts nothing and changes the status
  // wording from "found" to "available".
  dialog.onRecord();
  EXPECT_EQ(dialog.status(), "No microphone available \u2014 use Choose\u2026 to attach a file.");
}

TEST(RecordSoundWindow, ChosenStereoWavIsAttachedWithItsSamples) {
  PaletteWindow w(pdfuitest::textPages(2, "Minutes"));
  ASSERT_TRUE(w.doc);
  docwin::TempDir dir;
  std::vector<int16_t> samples;
  // 4800 frames of left and right, a tenth of a second at 48 kHz. The left channel wraps through
  // the whole 16-bit range and the right runs from 0 down to -29999, so swapped channels or lost
  // signs would show.
  for (int i = 0; i < 4800; ++i) {
    samples.push_back(int16_t((i * 37) % 65536 - 32768));
    samples.push_back(int16_t(-((i * 91) % 30000)));
  }
  // The first frame holds both extremes of a 16-bit sample, where a conversion that scales or
  // clips would go wrong.
  samples[0] = -32768;
  samples[1] = 32767;
  const path wav = dir.path / "voice.wav";
  docwin::spit(wav, annotstest::wavFile(48000, 2, samples));
  FakeSound fake;
  SoundScope scope(&fake);
  vxm::pdfui::soundFileChooser() = [&](QWidget*) -> std::optional<std::string> { return wav.string(); };
  pdfuitest::Dialogs dialogs([&](QDialog& d) {
    auto& dialog = dynamic_cast<VXMPdfRecordSoundDialog&>(d);
    QTest::mouseClick(dialog.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.status(), "Chosen: voice.wav");
    EXPECT_TRUE(dialog.playButton()->isEnabled());
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    return dialog.result() == QDialog::Accepted;
  });
  w.choose({"Edit", "Record Sound\u2026"});
  EXPECT_EQ(dialogs.runs, 1);
  w.saved();
  const auto sounds = ofSubtype(savedAnnotations(w.file).at(0), "/Sound");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(numbers(sounds[0].at("/Rect")), (std::vector<double>{72, 700, 92, 720}));
  const auto [dict, data] = sound_saved(w.file);
  // The fallback 0 is no valid rate, so a missing key fails instead of passing unnoticed; the
  // checks below work the same way.
  EXPECT_EQ(dict.value("/R", 0), 48000);
  EXPECT_EQ(dict.value("/C", 0), 2);
  EXPECT_EQ(dict.value("/B", 0), 16);
  EXPECT_EQ(dict.value("/E", ""), "/Signed");
  ASSERT_EQ(data.size(), samples.size() * 2);
  std::string expected;
  // A WAV stores the low byte first and a PDF sound the high byte first, so the expected bytes are
  // built in the swapped order.
  for (int16_t s : samples) vxm::pdfui::appendBigEndian16(expected, s);
  // Compared inside EXPECT_TRUE, so a mismatch doesn't print 19200 bytes of binary.
  EXPECT_TRUE(data == expected);
}

TEST(RecordSoundWindow, UndecodableFileGetsOneAlertAndChangesNothing) {
  PaletteWindow w(pdfuitest::textPages(1, "Minutes"));
  ASSERT_TRUE(w.doc);
  docwin::TempDir dir;
  const path junk = dir.path / "notes.wav";
  // The name ends in .wav but the content is plain text, so the refusal has to come from decoding
  // and not from the extension.
  docwin::spit(junk, "this is not audio at all, only words");
  FakeSound fake;
  SoundScope scope(&fake);
  vxm::pdfui::soundFileChooser() = [&](QWidget*) -> std::optional<std::string> { return junk.string(); };
  pdfuitest::Alerts alerts;
  pdfuitest::Dialogs dialogs([&](QDialog& d) {
    auto& dialog = dynamic_cast<VXMPdfRecordSoundDialog&>(d);
    dialog.onChoose();
    dialog.onOK();
    return dialog.result() == QDialog::Accepted;
  });
  w.choose({"Edit", "Record Sound\u2026"});
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].message, "The sound could not be attached.");
  EXPECT_NE(alerts.seen[0].informative.find("\u201Cnotes.wav\u201D"), std::string::npos);
  // A refusal must leave neither an undo step nor an edited mark on the document.
  EXPECT_FALSE(w.model()->canUndo());
  EXPECT_FALSE(w.edited());
}

TEST(RecordSoundWindow, OkWhileRecordingFinishesFirstOrSaysItWasNotAttached) {
  PaletteWindow w(pdfuitest::textPages(1, "Minutes"));
  ASSERT_TRUE(w.doc);
  FakeSound fake;
  // The first one is the default, which is why the status and the log below name the desk
  // microphone, mic-1.
  fake.mics = {{"mic-1", "Desk microphone"}, {"mic-2", "Headset"}};
  // 441 samples at 44100 Hz are 10 ms of sound, 882 bytes once attached.
  std::vector<int16_t> samples(441, 1000);
  fake.recorded = annotstest::wavFile(44100, 1, samples);
  SoundScope scope(&fake);
  std::string temp;
  pdfuitest::Dialogs dialogs([&](QDialog& d) {
    auto& dialog = dynamic_cast<VXMPdfRecordSoundDialog&>(d);
    // Copied out because the dialog is gone by the time the file's removal is checked.
    temp = dialog.tempPath();
    EXPECT_NE(temp.find("vxm_record_"), std::string::npos);
    EXPECT_EQ(dialog.microphones()->count(), 2);
    QTest::mouseClick(dialog.recordButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.status(), "Recording from Desk microphone\u2026");
    EXPECT_FALSE(dialog.recordButton()->isEnabled());
    QTest::mouseClick(dialog.pauseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.status(), "Paused.");
    EXPECT_TRUE(dialog.recordButton()->isEnabled());
    // The same button resumes a paused recording: the log must show "resume" here and not a second
    // "record".
    QTest::mouseClick(dialog.recordButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.status(), "Recording\u2026");
    // The click has to wait in the event loop until the fake's file arrives, because the result is
    // read on the next line.
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);  // still recording
    return dialog.result() == QDialog::Accepted;
  });
  w.choose({"Edit", "Record Sound\u2026"});
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"record mic-1", "pause", "resume", "stop"}));
  EXPECT_FALSE(std::filesystem::exists(temp));  // the recording is removed afterwards
  w.saved();
  ASSERT_EQ(ofSubtype(savedAnnotations(w.file).at(0), "/Sound").size(), 1u);
  const auto [dict, data] = sound_saved(w.file);
  EXPECT_EQ(dict.value("/R", 0), 44100);
  EXPECT_EQ(dict.value("/C", 0), 1);
  EXPECT_EQ(data.size(), samples.size() * 2);

  // A recording whose file never comes: the dialog says so and stays open.
  FakeSound stuck;
  stuck.mics = fake.mics;
  stuck.finishes = false;
  // The wait is a static setting shared by all these dialogs. It is shortened so the stuck
  // recording costs 0.2 seconds, and set back at the end for later tests.
  VXMPdfRecordSoundDialog::finishWaitSeconds() = 0.2;
  {
    VXMPdfRecordSoundDialog dialog(stuck);
    dialog.onRecord();
    // The stop is sent, nothing comes back, and the call returns once the wait runs out.
    dialog.onOK();
    EXPECT_EQ(dialog.status(), "The recording was still running and was not attached.");
    EXPECT_FALSE(dialog.committed());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // No source path is left behind, so there is nothing a caller could attach by mistake.
    EXPECT_FALSE(dialog.sourcePath());
    dialog.onCancel();
  }
  VXMPdfRecordSoundDialog::finishWaitSeconds() = 2;
}

}  // namespace
