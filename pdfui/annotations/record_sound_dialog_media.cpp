// The Qt Multimedia side of Record Sound… (record_sound_dialog.h): the
// microphones, recording, playback and the decoder, in the sound module.
#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "pdfui/annotations/record_sound_dialog.h"

namespace vxm::pdfui {

namespace {

// ---- Qt Multimedia ------------------------------------------------------------------------

VXMSoundDevice sound_device(const QAudioDevice& d) {
  // The ID converted this way is also what startRecording compares, so both conversions must stay
  // the same.
  return {d.id().toStdString(), d.description().toStdString()};
}

// Makes new Qt objects for each recording and playback and reports their end through the
// VXMSoundBackend callbacks. The QObject base serves as the context of connections and timers, so
// they lapse with the backend. Objects that finish by themselves are released from a zero timer,
// never inside their own signal.
class QtSoundBackend final : public QObject, public VXMSoundBackend {
 public:
  QtSoundBackend() {
    connect(&devices_, &QMediaDevices::audioInputsChanged, this, [this] {
      if (onDevicesChanged) onDevicesChanged();
    });
  }

  std::vector<VXMSoundDevice> microphones() override {
    std::vector<VXMSoundDevice> out;
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) out.push_back(sound_device(d));
    return out;
  }
  std::optional<VXMSoundDevice> defaultMicrophone() override {
    const QAudioDevice d = QMediaDevices::defaultAudioInput();
    if (d.isNull()) return std::nullopt;
    return sound_device(d);
  }

  // Looks the microphone up again by its ID, since it may have been unplugged after it was listed.
  // A true return only means that recording began; the result comes later through
  // onRecordingFinished.
  bool startRecording(const VXMSoundDevice& device, const std::string& path, std::string* error) override {
    QAudioDevice found;
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
      if (d.id().toStdString() == device.uid) found = d;
    if (found.isNull()) {
      if (error) *error = "the microphone is no longer connected";
      return false;
    }
    session_ = std::make_unique<QMediaCaptureSession>();
    input_ = std::make_unique<QAudioInput>(found);
    recorder_ = std::make_unique<QMediaRecorder>();
    session_->setAudioInput(input_.get());
    session_->setRecorder(recorder_.get());
    QMediaFormat format(QMediaFormat::Wave);
    format.setAudioCodec(QMediaFormat::AudioCodec::Wave);
    recorder_->setMediaFormat(format);
    recorder_->setAudioSampleRate(44100);
    recorder_->setAudioChannelCount(1);
    recorder_->setQuality(QMediaRecorder::HighQuality);
    recorder_->setOutputLocation(QUrl::fromLocalFile(QString::fromStdString(path)));
    QMediaRecorder* recorder = recorder_.get();
    connect(recorder, &QMediaRecorder::recorderStateChanged, this, [this, recorder](QMediaRecorder::RecorderState s) {
      // recorder_ no longer holds this recorder once it is being replaced or released, so a late
      // stop signal from it is ignored.
      if (s != QMediaRecorder::StoppedState || recorder != recorder_.get()) return;
      // The text is copied now because the recorder is destroyed before the callback runs.
      const std::string error = recorder->error() == QMediaRecorder::NoError ? std::string()
                                                                              : recorder->errorString().toStdString();
      // Deleting the recorder here would destroy it while it is still emitting. The three objects
      // are released before the callback, so the callback finds no recording left in the backend.
      QTimer::singleShot(0, this, [this, error] {
        session_.reset();
        recorder_.reset();
        input_.reset();
        if (onRecordingFinished) onRecordingFinished(error);
      });
    });
    recorder_->record();
    if (recorder_->error() != QMediaRecorder::NoError) {
      // An empty error makes onRecord show its own message with the microphone's name.
      if (error) error->clear();
      recorder_.reset();
      session_.reset();
      input_.reset();
      return false;
    }
    return true;
  }
  void pauseRecording() override {
    if (recorder_) recorder_->pause();
  }
  void resumeRecording() override {
    // record() continues a paused recorder in the same file.
    if (recorder_) recorder_->record();
  }
  void stopRecording() override {
    if (recorder_) recorder_->stop();
  }

  // `started` must point to a bool, while `error` may be null. A source refused at once returns
  // false; a player that fails on play() returns true with `started` false.
  bool play(const std::string& path, bool* started, std::string* error) override {
    player_ = std::make_unique<QMediaPlayer>();
    output_ = std::make_unique<QAudioOutput>();
    player_->setAudioOutput(output_.get());
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
      // Waits for the next turn of the event loop, because finishPlaying deletes the player that
      // is sending this signal.
      if (s == QMediaPlayer::EndOfMedia) QTimer::singleShot(0, this, [this] { finishPlaying(); });
    });
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    if (player_->error() != QMediaPlayer::NoError) {
      if (error) *error = player_->errorString().toStdString();
      player_.reset();
      return false;
    }
    player_->play();
    *started = player_->error() == QMediaPlayer::NoError;
    if (!*started) player_.reset();
    return true;
  }
  // Does not call onPlaybackFinished, so the caller updates its own state.
  void stopPlaying() override {
    if (player_) player_->stop();
    player_.reset();
  }
  bool playing() const override { return player_ && player_->playbackState() == QMediaPlayer::PlayingState; }

  std::optional<VXMPdfSoundCapture> decode(const std::string& path) override { return decodeAudioFileWithQt(path); }

 private:
  void finishPlaying() {
    // Released first, so playing() is already false when the callback asks.
    player_.reset();
    if (onPlaybackFinished) onPlaybackFinished();
  }

  QMediaDevices devices_;
  std::unique_ptr<QMediaCaptureSession> session_;
  std::unique_ptr<QAudioInput> input_;
  std::unique_ptr<QMediaRecorder> recorder_;
  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> output_;
};

}  // namespace

// Makes the asynchronous decoder look like a plain call by running a local event loop until it
// finishes, fails or takes 120 seconds. Other events are handled meanwhile, so callers must expect
// their surroundings to change. The handlers use the locals by reference and are tied to `loop`,
// which is destroyed before the decoder.
std::optional<VXMPdfSoundCapture> decodeAudioFileWithQt(const std::string& path) {
  if (!QFileInfo(QString::fromStdString(path)).isFile()) return std::nullopt;
  QAudioDecoder decoder;
  if (!decoder.isSupported()) return std::nullopt;
  VXMPdfSoundCapture out;
  bool failed = false, done = false;
  QEventLoop loop;
  QObject::connect(&decoder, &QAudioDecoder::bufferReady, &loop, [&] {
    const QAudioBuffer buffer = decoder.read();
    const QAudioFormat format = buffer.format();
    if (!format.isValid() || format.channelCount() < 1 || format.sampleRate() < 1) return;
    // Zero channels marks that no buffer has been taken yet; the first usable one fixes the rate
    // and channel count for the whole sound.
    if (out.channels == 0) {
      out.rate = format.sampleRate();
      out.channels = format.channelCount();
    } else if (out.channels != format.channelCount() || out.rate != format.sampleRate()) {
      failed = true;  // a stream that changes its layout is not one sound
      return;
    }
    // Samples are counted over all channels: 1024 stereo frames are 2048 samples, which need 4096
    // bytes.
    const qsizetype samples = qsizetype(buffer.frameCount()) * format.channelCount();
    out.pcm.reserve(out.pcm.size() + size_t(samples) * 2);
    // 16-bit input is copied as it is, because pcm16FromFloat cannot return -32768 and would alter
    // that value.
    if (format.sampleFormat() == QAudioFormat::Int16) {
      const qint16* data = buffer.constData<qint16>();
      for (qsizetype i = 0; i < samples; ++i) appendBigEndian16(out.pcm, data[i]);
    } else {
      const char* data = buffer.constData<char>();
      const int step = format.bytesPerSample();
      for (qsizetype i = 0; i < samples; ++i)
        appendBigEndian16(out.pcm, pcm16FromFloat(format.normalizedSampleValue(data + i * step)));
    }
  });
  QObject::connect(&decoder, &QAudioDecoder::finished, &loop, [&] {
    done = true;
    loop.quit();
  });
  QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &loop, [&] {
    failed = true;
    loop.quit();
  });
  QTimer::singleShot(120'000, &loop, [&] {
    failed = true;
    loop.quit();
  });
  decoder.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
  decoder.start();
  // quit() has no effect on a loop that is not running yet, so an end or error already signalled
  // during start() must skip exec().
  if (!done && !failed) loop.exec();
  decoder.stop();
  // A failure discards the samples gathered so far, so a partial sound is never returned.
  if (failed || out.pcm.empty() || out.channels < 1) return std::nullopt;
  return out;
}

std::unique_ptr<VXMSoundBackend> makeQtMultimediaBackend() { return std::make_unique<QtSoundBackend>(); }

}  // namespace vxm::pdfui

// C linkage keeps the plain name that soundEntries looks up. The table is static, so the returned
// pointer stays valid after the call.
extern "C" __attribute__((visibility("default"))) const vxm::pdfui::VXMSoundEntries* vxm_sound_entries() {
  static const vxm::pdfui::VXMSoundEntries entries{vxm::pdfui::makeQtMultimediaBackend,
                                                   vxm::pdfui::decodeAudioFileWithQt};
  return &entries;
}
