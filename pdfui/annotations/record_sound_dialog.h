// Edit ▸ Record Sound…: an application-modal dialog that records from a
// chosen microphone (with pause, resume and stop), plays the recording back,
// or takes an audio file instead; OK decodes the audio to 16-bit signed
// big-endian samples and the document adds a sound at (72, 72) of the page
// that was current when the command started, as one undo step. OK while a
// recording runs first finishes it (waiting up to 2 s for the file). A sound
// that does not decode, or that the document refuses, gets one alert.
// Audio goes through a VXMSoundBackend (Qt Multimedia in the application,
// from the sound module).
// Main thread only.
#pragma once

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdfui/annotations/sound_capture.h"

class QComboBox;
class QLabel;
class QPushButton;
class VXMDocManager;

namespace vxm::pdfui {

// The user-defaults key of the microphone last picked (its unique ID).
inline constexpr const char* kSoundInputDeviceKey = "VXMPdfSoundInputDeviceUID";

class VXMPdfRecordSoundDialog : public QDialog {
  Q_OBJECT
 public:
  VXMPdfRecordSoundDialog(VXMSoundBackend& backend, QWidget* parent = nullptr);
  ~VXMPdfRecordSoundDialog() override;

  // The controls' actions, as their buttons run them.
  void onRecord();
  void onPause();
  void onStop();
  void onPlay();
  void onChoose();
  void onOK();
  void onCancel();
  void onDevicePicked();
  void refreshMicrophones();

  // The audio OK attaches (the finished recording or the chosen file).
  const std::optional<std::string>& sourcePath() const { return source_; }
  const std::string& tempPath() const { return temp_; }
  bool committed() const { return committed_; }
  QString status() const;
  QPushButton* recordButton() const { return record_; }
  QPushButton* stopButton() const { return stop_; }
  QPushButton* pauseButton() const { return pause_; }
  QPushButton* playButton() const { return play_; }
  QPushButton* chooseButton() const { return choose_; }
  QPushButton* okButton() const { return ok_; }
  QComboBox* microphones() const { return mic_popup_; }
  // How long OK waits for a running recording's file (2 s; tests shorten it).
  static double& finishWaitSeconds();

 private:
  void setStatus(const QString& text);
  void updateButtons(bool recording, bool hasAudio, bool busy);
  void recordingFinished(const std::string& error);
  void playbackFinished();
  void stopEverything();
  std::optional<VXMSoundDevice> selectedDevice() const;

  VXMSoundBackend& backend_;
  QComboBox* mic_popup_;
  QPushButton *record_, *stop_, *pause_, *play_, *choose_, *cancel_, *ok_;
  QLabel* status_;
  std::vector<VXMSoundDevice> devices_;
  std::optional<std::string> source_;
  std::filesystem::path temp_folder_;
  std::string temp_;
  bool recording_ = false;  // a recording session is open (recording, paused or finishing)
  bool paused_ = false;
  bool stopping_ = false;
  bool committed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What the dialog answered: whether OK ended it, the audio it held and its
// samples (none when it did not decode).
struct VXMRecordSoundAnswer {
  bool committed = false;
  std::optional<std::string> source;
  std::optional<VXMPdfSoundCapture> capture;
};
// Makes, runs (through the commands' dialog runner) and ends the dialog;
// the temporary recording is removed afterwards.
VXMRecordSoundAnswer runRecordSoundDialog(VXMSoundBackend& backend, QWidget* parent);

// The audio backend the command makes (Qt Multimedia; tests give their own).
std::function<std::unique_ptr<VXMSoundBackend>()>& soundBackendFactory();
// The Qt Multimedia backend, from the sound module; null after an alert
// saying why when the module cannot be opened.
std::unique_ptr<VXMSoundBackend> makeQtSoundBackend();
// The open panel of Choose… (tests answer it): the chosen file or none.
std::function<std::optional<std::string>(QWidget* parent)>& soundFileChooser();
// A file's samples through Qt Multimedia's decoder (none, logged, without
// the sound module).
std::optional<VXMPdfSoundCapture> decodeAudioFileToPCM(const std::string& path);

// The sound module (libvxm_sound.so, record_sound_dialog_media.cpp): Qt
// Multimedia opened the first time a sound is recorded or decoded, so that
// launching never loads it.
struct VXMSoundEntries {
  std::unique_ptr<VXMSoundBackend> (*makeBackend)();
  std::optional<VXMPdfSoundCapture> (*decodeFile)(const std::string& path);
};
// The module's entries (looked up once); null with `error` set without it.
const VXMSoundEntries* soundEntries(std::string* error = nullptr);
std::string soundUnavailableMessage(const std::string& error);
// The module's side.
std::unique_ptr<VXMSoundBackend> makeQtMultimediaBackend();
std::optional<VXMPdfSoundCapture> decodeAudioFileWithQt(const std::string& path);

void x_record_sound(VXMDocManager& doc);
void registerSoundCommands();

}  // namespace vxm::pdfui

// The sound module's entry point, exported by the module and by every
// program that links its implementation library.
extern "C" const vxm::pdfui::VXMSoundEntries* vxm_sound_entries();
