/*
 * Runs the recording dialog and hands its result to the document as samples. The command obtains a
 * backend from the replaceable factory, runs the dialog on it, and adds the decoded sound only
 * after OK. Inside the dialog the buttons ask the backend to act, and the backend reports the end
 * of a recording or playback through callbacks. A stopped recording therefore counts as running
 * until its callback arrives, and source_ names the audio that Play and OK use. The backend must
 * outlive the dialog, which keeps a reference to it.
 */
#include "pdfui/annotations/record_sound_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUuid>
#include <cmath>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/shell/appkit_utils.h"
#include "app/webeditor/module_entry.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/annotations/note_commands.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/common/view_parts.h"
#include "platform/core/folders.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

// Scales by 32767 on both sides and cuts towards zero: 0.5 gives 16383, and -1 or less gives
// -32767, so -32768 is never produced. A NaN fails the comparison and becomes 32767, which keeps
// the integer conversion defined.
int16_t pcm16FromFloat(float s) {
  const double v = s < 1 ? std::max(double(s), -1.0) * 32767 : 32767;
  return int16_t(std::trunc(v));
}

namespace {

// A file made for this process alone before the recorder writes into it
// (the writer keeps an existing file's mode).
void sound_private_file(const std::string& path) {
  ::unlink(path.c_str());
  // O_EXCL makes the open fail if the name has been taken again since the unlink, and 0600 limits
  // the new file to its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
}

void sound_alert(const std::string& informative) {
  runCommandAlert({CommandAlert::Style::warning, "The sound could not be attached.", informative, {"OK"}});
}

}  // namespace

std::optional<VXMPdfSoundCapture> decodeAudioFileToPCM(const std::string& path) {
  std::string error;
  if (const VXMSoundEntries* sound = soundEntries(&error)) return sound->decodeFile(path);
  tolvendi::ALog.log_warn("Sound: " + soundUnavailableMessage(error));
  return std::nullopt;
}

std::unique_ptr<VXMSoundBackend> makeQtSoundBackend() {
  std::string error;
  if (const VXMSoundEntries* sound = soundEntries(&error)) return sound->makeBackend();
  tolvendi::ALog.log_warn("Record Sound: " + soundUnavailableMessage(error));
  runCommandAlert({CommandAlert::Style::warning, "Sound recording is not available.", soundUnavailableMessage(error), {"OK"}});
  return nullptr;
}

const VXMSoundEntries* soundEntries(std::string* error) {
  return vxm::moduleTable<VXMSoundEntries>("libvxm_sound.so", "vxm_sound_entries", error);
}

std::string soundUnavailableMessage(const std::string& error) {
  return "The sound library could not be loaded" + (error.empty() ? std::string(".") : ": " + error);
}

// Returns a reference to the one stored factory, so assigning to it changes the backend of every
// later command.
std::function<std::unique_ptr<VXMSoundBackend>()>& soundBackendFactory() {
  static std::function<std::unique_ptr<VXMSoundBackend>()> factory = makeQtSoundBackend;
  return factory;
}

std::function<std::optional<std::string>(QWidget* parent)>& soundFileChooser() {
  static std::function<std::optional<std::string>(QWidget*)> chooser = [](QWidget* parent) -> std::optional<std::string> {
    QFileDialog panel(parent, QStringLiteral("Choose an audio file to attach as a sound."));
    panel.setObjectName(QStringLiteral("vxm.panel.sound"));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    panel.setNameFilter(QStringLiteral(
        "Audio (*.wav *.wave *.aif *.aiff *.aifc *.caf *.mp3 *.m4a *.aac *.flac *.ogg *.oga *.opus)"));
    endEditingInVisibleWindows();
    // The begin and end calls bracket the modal exec. The end call stands before the early return
    // so that a cancelled panel is balanced too.
    VXMPaletteManager::shared().beginOpenHide();
    const bool chosen = panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty();
    VXMPaletteManager::shared().endOpenHide(parent ? parent->window() : nullptr);
    if (!chosen) return std::nullopt;
    return panel.selectedFiles().front().toStdString();
  };
  return chooser;
}

double& VXMPdfRecordSoundDialog::finishWaitSeconds() {
  static double seconds = 2;
  return seconds;
}

VXMPdfRecordSoundDialog::VXMPdfRecordSoundDialog(VXMSoundBackend& backend, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), backend_(backend) {
  vxmFixedModalDialog(this, QStringLiteral("vxm.sound.dialog"), QStringLiteral("Record Sound"), 420, 200);
  // Takes rectangles measured from the dialog's bottom-left corner and flips them to Qt's y-down
  // coordinates: with a height of 200, frame(20, 162, 80, 18) lands at y = 20. It reads height(),
  // so the dialog must have its size first.
  const auto frame = [this](int x, int y, int w, int h) { return QRect(x, height() - y - h, w, h); };
  auto* micLabel = new QLabel(QStringLiteral("Microphone:"), this);
  QFont labelFont = micLabel->font();
  labelFont.setPointSizeF(12);
  micLabel->setFont(labelFont);
  micLabel->setGeometry(frame(20, 162, 80, 18));
  mic_popup_ = new QComboBox(this);
  mic_popup_->setObjectName(QStringLiteral("vxm.sound.microphones"));
  mic_popup_->setGeometry(frame(100, 157, 300, 26));
  const auto button = [&](const char* title, int x, int y, int w) {
    auto* b = new QPushButton(QString::fromUtf8(title), this);
    b->setGeometry(frame(x, y, w, 30));
    // Push buttons in a QDialog are auto-default, and a focused one would take the Enter key; this
    // leaves Enter to OK.
    b->setAutoDefault(false);
    return b;
  };
  record_ = button("Record", 20, 108, 82);
  stop_ = button("Stop", 105, 108, 72);
  pause_ = button("Pause", 180, 108, 82);
  play_ = button("Play", 265, 108, 72);
  status_ = new QLabel(QStringLiteral("Ready to record."), this);
  status_->setObjectName(QStringLiteral("vxm.sound.status"));
  QFont statusFont = status_->font();
  statusFont.setPointSizeF(11);
  status_->setFont(statusFont);
  status_->setForegroundRole(QPalette::PlaceholderText);
  status_->setGeometry(frame(20, 80, 380, 18));
  choose_ = button("Choose\u2026", 20, 16, 96);
  cancel_ = button("Cancel", 232, 16, 82);
  ok_ = button("OK", 320, 16, 72);
  ok_->setDefault(true);
  connect(record_, &QPushButton::clicked, this, [this] { onRecord(); });
  connect(stop_, &QPushButton::clicked, this, [this] { onStop(); });
  connect(pause_, &QPushButton::clicked, this, [this] { onPause(); });
  connect(play_, &QPushButton::clicked, this, [this] { onPlay(); });
  connect(choose_, &QPushButton::clicked, this, [this] { onChoose(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { onCancel(); });
  connect(ok_, &QPushButton::clicked, this, [this] { onOK(); });
  // activated comes only from the user's own choice, not from setCurrentIndex, so
  // refreshMicrophones never overwrites the saved microphone.
  connect(mic_popup_, qOverload<int>(&QComboBox::activated), this, [this](int) { onDevicePicked(); });

  // The recording waits in a folder of this dialog's own, named for the
  // process (a killed one's goes at the next start), removed with the dialog.
  std::error_code ec;
  // If the folder cannot be made, the path stays empty and the recording goes to the general
  // temporary folder. The destructor then has no folder to remove, and runRecordSoundDialog's
  // unlink deletes the file.
  temp_folder_ = platform::make_private_temp_folder("record", ec).value_or(std::filesystem::path());
  temp_ = ((temp_folder_.empty() ? QDir::tempPath().toStdString() : temp_folder_.string()) + "/vxm_record_" +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".wav");
  // The callbacks hold a weak copy, so one that runs after the destructor has reset alive_ returns
  // before it touches the dialog.
  const std::weak_ptr<bool> alive = alive_;
  backend_.onRecordingFinished = [this, alive](const std::string& error) {
    if (!alive.expired()) recordingFinished(error);
  };
  backend_.onPlaybackFinished = [this, alive] {
    if (!alive.expired()) playbackFinished();
  };
  backend_.onDevicesChanged = [this, alive] {
    // The list stays as it is during a recording. Otherwise the refresh waits for the next turn of
    // the event loop, and is dropped if the dialog is gone by then.
    if (alive.expired() || recording_) return;
    QTimer::singleShot(0, this, [this] { refreshMicrophones(); });
  };
  refreshMicrophones();
  // Runs after the refresh because the popup's state depends on devices_. It leaves the status
  // text alone, so a "No microphone found" message stays visible.
  updateButtons(false, false, false);
}

// Cuts the backend's way back into the dialog before removing the folder. The finished recording
// goes with it, so the file must be decoded while the dialog still exists.
VXMPdfRecordSoundDialog::~VXMPdfRecordSoundDialog() {
  alive_.reset();
  backend_.onRecordingFinished = nullptr;
  backend_.onPlaybackFinished = nullptr;
  backend_.onDevicesChanged = nullptr;
  std::error_code ec;
  if (!temp_folder_.empty()) std::filesystem::remove_all(temp_folder_, ec);
}

QString VXMPdfRecordSoundDialog::status() const { return status_->text(); }

void VXMPdfRecordSoundDialog::setStatus(const QString& text) { status_->setText(text); }

// `busy` means a playback or a recording being finished, where Stop is the only transport action
// left. During playback the call is (false, true, true): Stop is enabled, while Record, Choose,
// Pause and Play are not. OK and Cancel are not touched and stay usable.
void VXMPdfRecordSoundDialog::updateButtons(bool recording, bool hasAudio, bool busy) {
  record_->setEnabled(!recording && !busy);
  choose_->setEnabled(!recording && !busy);
  stop_->setEnabled(recording || busy);
  pause_->setEnabled(recording);
  play_->setEnabled(hasAudio && !recording && !busy);
  mic_popup_->setEnabled(!recording && !busy && !devices_.empty());
}

void VXMPdfRecordSoundDialog::refreshMicrophones() {
  std::optional<std::string> remembered;
  // Read before devices_ is replaced, and kept as a unique ID because positions shift when a
  // microphone comes or goes.
  if (const int i = mic_popup_->currentIndex(); i >= 0 && i < int(devices_.size())) remembered = devices_[size_t(i)].uid;
  devices_ = backend_.microphones();
  mic_popup_->clear();
  if (devices_.empty()) {
    // This row has no entry in devices_, which is why index 0 must still be checked against its
    // size elsewhere.
    mic_popup_->addItem(QStringLiteral("No microphone available"));
    mic_popup_->setEnabled(false);
    setStatus(QStringLiteral("No microphone found \u2014 use Choose\u2026 to attach a file."));
    return;
  }
  mic_popup_->setEnabled(true);
  for (const VXMSoundDevice& d : devices_) mic_popup_->addItem(QString::fromStdString(d.name));
  // Candidates in order of preference: the current selection, the saved choice, the system
  // default. If the selected microphone was unplugged and the saved one is present, the saved one
  // is taken even when the system default differs. The first row is used when none matches.
  std::vector<std::optional<std::string>> wanted = {remembered,
                                                    platform::UserDefaults::standard().string(kSoundInputDeviceKey)};
  if (std::optional<VXMSoundDevice> d = backend_.defaultMicrophone()) wanted.push_back(d->uid);
  for (const std::optional<std::string>& uid : wanted) {
    if (!uid) continue;
    for (size_t i = 0; i < devices_.size(); ++i)
      if (devices_[i].uid == *uid) {
        mic_popup_->setCurrentIndex(int(i));
        return;
      }
  }
  mic_popup_->setCurrentIndex(0);
}

void VXMPdfRecordSoundDialog::onDevicePicked() {
  const int i = mic_popup_->currentIndex();
  if (i >= 0 && i < int(devices_.size()))
    platform::UserDefaults::standard().set_string(kSoundInputDeviceKey, devices_[size_t(i)].uid);
}

// Asks the backend again instead of trusting devices_, so a microphone unplugged since the last
// refresh gives none and onRecord falls back to the default one.
std::optional<VXMSoundDevice> VXMPdfRecordSoundDialog::selectedDevice() const {
  const int i = mic_popup_->currentIndex();
  if (i < 0 || i >= int(devices_.size())) return std::nullopt;
  const std::string uid = devices_[size_t(i)].uid;
  for (const VXMSoundDevice& d : backend_.microphones())
    if (d.uid == uid) return d;
  return std::nullopt;
}

void VXMPdfRecordSoundDialog::onRecord() {
  // Record doubles as Resume: a paused session is continued in the same file, without choosing a
  // device again.
  if (recording_ && paused_) {
    backend_.resumeRecording();
    paused_ = false;
    setStatus(QStringLiteral("Recording\u2026"));
    updateButtons(true, false, false);
    return;
  }
  if (recording_) return;
  std::optional<VXMSoundDevice> device = selectedDevice();
  if (!device) {
    device = backend_.defaultMicrophone();
    if (!device) {
      setStatus(QStringLiteral("No microphone available \u2014 use Choose\u2026 to attach a file."));
      return;
    }
    refreshMicrophones();
  }
  // Every new take uses the same path. Starting from an empty file keeps recordingFinished's size
  // test from taking old audio for new.
  sound_private_file(temp_);
  std::string error;
  if (!backend_.startRecording(*device, temp_, &error)) {
    setStatus(error.empty() ? QStringLiteral("Could not start recording with ") +
                                  QString::fromStdString(device->name) + QStringLiteral(".")
                            : QStringLiteral("Recording unavailable: ") + QString::fromStdString(error));
    return;
  }
  recording_ = true;
  paused_ = false;
  stopping_ = false;
  setStatus(QStringLiteral("Recording from ") + QString::fromStdString(device->name) + QStringLiteral("\u2026"));
  updateButtons(true, false, false);
}

void VXMPdfRecordSoundDialog::onPause() {
  if (!recording_ || paused_ || stopping_) return;
  backend_.pauseRecording();
  paused_ = true;
  setStatus(QStringLiteral("Paused."));
  // Set directly because updateButtons disables Record for as long as a recording is open, and
  // here Record has to be available to resume.
  record_->setEnabled(true);
  pause_->setEnabled(false);
}

void VXMPdfRecordSoundDialog::onStop() {
  if (recording_ && !stopping_) {
    // recording_ stays true until recordingFinished runs; stopping_ keeps a second Stop or an OK
    // from stopping the backend again meanwhile.
    stopping_ = true;
    backend_.stopRecording();
    setStatus(QStringLiteral("Finishing\u2026"));
    stop_->setEnabled(false);
    pause_->setEnabled(false);
    record_->setEnabled(false);
    return;
  }
  if (backend_.playing()) {
    backend_.stopPlaying();
    // The Qt backend reports only a playback that reached its end, so a stopped one has to reset
    // the buttons here.
    updateButtons(false, source_.has_value(), false);
    setStatus(QStringLiteral("Stopped."));
  }
}

// Closes the session, which also ends the wait in onOK. The file decides the outcome, not the
// error text: a file with content is accepted even if an error came with it. With no file or an
// empty one, source_ is cleared, including a file chosen earlier.
void VXMPdfRecordSoundDialog::recordingFinished(const std::string& error) {
  recording_ = paused_ = stopping_ = false;
  const QFileInfo file(QString::fromStdString(temp_));
  if (file.exists() && file.size() > 0) {
    source_ = temp_;
    setStatus(QStringLiteral("Recorded. Play to review, or OK to attach."));
    updateButtons(false, true, false);
    return;
  }
  source_.reset();
  setStatus(QStringLiteral("Recording failed: ") +
            (error.empty() ? QStringLiteral("no audio captured") : QString::fromStdString(error)));
  updateButtons(false, false, false);
}

void VXMPdfRecordSoundDialog::onPlay() {
  if (!source_) return;
  bool started = false;
  std::string error;
  // A false return is a playback error with its own text; a true return with `started` false means
  // that the player did not begin. In both cases the buttons keep their state.
  if (!backend_.play(*source_, &started, &error)) {
    setStatus(QStringLiteral("Playback failed: ") + QString::fromStdString(error));
    return;
  }
  if (!started) {
    setStatus(QStringLiteral("Could not play the audio."));
    return;
  }
  setStatus(QStringLiteral("Playing\u2026"));
  updateButtons(false, true, true);
}

void VXMPdfRecordSoundDialog::playbackFinished() {
  setStatus(QStringLiteral("Ready."));
  updateButtons(false, source_.has_value(), false);
}

void VXMPdfRecordSoundDialog::onChoose() {
  const std::optional<std::string> chosen = soundFileChooser()(this);
  // A cancelled panel leaves the earlier recording or file in place as the source.
  if (!chosen || chosen->empty()) return;
  source_ = *chosen;
  setStatus(QStringLiteral("Chosen: ") + QFileInfo(QString::fromStdString(*chosen)).fileName());
  updateButtons(false, true, false);
}

// Ends the session at once, without waiting for the backend's callback. A recording already being
// finished is not stopped twice.
void VXMPdfRecordSoundDialog::stopEverything() {
  if (recording_ && !stopping_) backend_.stopRecording();
  recording_ = paused_ = stopping_ = false;
  if (backend_.playing()) backend_.stopPlaying();
}

// With no recording open, OK closes the dialog even if there is no source; runRecordSoundDialog
// then leaves the answer uncommitted.
void VXMPdfRecordSoundDialog::onOK() {
  if (recording_) {
    // A recording still running is finished first, and attached once its file is there.
    if (!stopping_) {
      stopping_ = true;
      backend_.stopRecording();
      setStatus(QStringLiteral("Finishing\u2026"));
      updateButtons(false, false, true);
    }
    QElapsedTimer clock;
    clock.start();
    // The backend's callback arrives through the event loop, so the wait has to process events;
    // sleeping would only run out the time. The default of 2 seconds gives 2000 ms.
    while (recording_ && clock.elapsed() < finishWaitSeconds() * 1000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A finished session is not enough: recordingFinished clears source_ when no audio was
    // captured. The dialog stays open here, and if the recording is still finishing, another OK
    // waits again without a second stop.
    if (recording_ || source_ != temp_) {
      setStatus(QStringLiteral("The recording was still running and was not attached."));
      updateButtons(recording_, source_.has_value(), recording_);
      return;
    }
  }
  stopEverything();
  committed_ = true;
  accept();
}

void VXMPdfRecordSoundDialog::onCancel() {
  stopEverything();
  committed_ = false;
  reject();
}

VXMRecordSoundAnswer runRecordSoundDialog(VXMSoundBackend& backend, QWidget* parent) {
  VXMRecordSoundAnswer answer;
  std::string temp;
  {
    VXMPdfRecordSoundDialog dialog(backend, parent);
    temp = dialog.tempPath();
    // Half of the dialog's 420 by 200 size, which centres it on the screen's available area.
    if (QScreen* screen = QGuiApplication::primaryScreen())
      dialog.move(screen->availableGeometry().center() - QPoint(210, 100));
    const bool accepted = commandDialogRunner()(dialog);
    if (accepted && dialog.committed() && dialog.sourcePath()) {
      answer.committed = true;
      answer.source = dialog.sourcePath();
      // Decoded inside this block, because the dialog's destructor deletes the recording. An empty
      // capture in a committed answer means that the audio could not be read, which the caller
      // reports.
      answer.capture = backend.decode(*answer.source);
    }
  }
  ::unlink(temp.c_str());
  return answer;
}

void x_record_sound(VXMDocManager& doc) {
  if (!doc.pdf_model) {
    if (VXMDocManager::beeper()) VXMDocManager::beeper()();
    return;
  }
  // The page and the weak reference are taken before the dialog runs its event loop, in which the
  // page may change or the document may close. Afterwards the document is reached only through the
  // locked pointer.
  const int64_t page = annotationCommandPage(doc);
  const std::weak_ptr<VXMDocManager> weak = doc.weak_from_this();
  std::unique_ptr<VXMSoundBackend> backend = soundBackendFactory()();
  if (!backend) return;
  const VXMRecordSoundAnswer answer = runRecordSoundDialog(*backend, documentWindow(doc));
  if (!answer.committed) return;
  const std::string name = QFileInfo(QString::fromStdString(*answer.source)).fileName().toStdString();
  if (!answer.capture) {
    tolvendi::ALog.log_warn("Record Sound: " + name + " did not decode as audio; nothing was attached");
    return sound_alert("\u201C" + name + "\u201D could not be read as audio. The document was left unchanged.");
  }
  const std::shared_ptr<VXMDocManager> self = weak.lock();
  if (!self || !self->pdf_model) return;
  const VXMPdfSoundCapture& c = *answer.capture;
  if (self->pdf_model->addSoundAtPageIndex(page, kNewAnnotationX, kNewAnnotationY, c.pcm, c.rate, c.channels, c.bits,
                                           c.signedPCM) < 1)
    sound_alert("The document refused the sound and was left unchanged.");
}

void registerSoundCommands() { VXMDocManager::registerMenuAction("x_record_sound", x_record_sound); }

}  // namespace vxm::pdfui
