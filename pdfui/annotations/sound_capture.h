// The sound a Record Sound dialog attaches, and what stands between the
// dialog and the platform's audio: the microphones, recording to a file,
// playing a file back and decoding one to samples. The Qt Multimedia backend
// is record_sound_dialog.cpp's; tests give their own. Plain C++.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxm::pdfui {

// Samples interleaved by frame, each 16 bits big-endian two's complement.
struct VXMPdfSoundCapture {
  std::string pcm;
  double rate = 0;
  int64_t channels = 0;
  int64_t bits = 16;
  bool signedPCM = true;
};

// One sample as 16 bits: a 16-bit sample as it is; a normalised float
// s (other depths) as trunc(max(s, -1) x 32767) below 1, else 32767 (a NaN too).
int16_t pcm16FromFloat(float sample);
// Appends the sample's high byte, then its low byte.
inline void appendBigEndian16(std::string& out, int16_t sample) {
  out.push_back(char(uint16_t(sample) >> 8));
  out.push_back(char(uint16_t(sample) & 0xFF));
}

struct VXMSoundDevice {
  std::string uid;   // stays the same while the device is connected
  std::string name;  // as the user knows it
  bool operator==(const VXMSoundDevice&) const = default;
};

class VXMSoundBackend {
 public:
  virtual ~VXMSoundBackend() = default;
  virtual std::vector<VXMSoundDevice> microphones() = 0;
  // The system's default microphone, none without one.
  virtual std::optional<VXMSoundDevice> defaultMicrophone() = 0;
  // Starts recording into `path` (44.1 kHz mono 16-bit WAV). False when the
  // device cannot be opened ("Recording unavailable: " + `error`) or the
  // session refuses it (`error` empty).
  virtual bool startRecording(const VXMSoundDevice& device, const std::string& path, std::string* error) = 0;
  virtual void pauseRecording() = 0;
  virtual void resumeRecording() = 0;
  // Asks the recording to finish; onRecordingFinished follows on the main
  // queue (with the error text, empty when none).
  virtual void stopRecording() = 0;
  std::function<void(const std::string& error)> onRecordingFinished;
  // A microphone was connected or disconnected.
  std::function<void()> onDevicesChanged;
  // Plays the file; false with the reason when no player can be made, and
  // `started` false when it did not start.
  virtual bool play(const std::string& path, bool* started, std::string* error) = 0;
  virtual void stopPlaying() = 0;
  virtual bool playing() const = 0;
  std::function<void()> onPlaybackFinished;
  // The file's samples; none when it is not readable audio or is empty.
  virtual std::optional<VXMPdfSoundCapture> decode(const std::string& path) = 0;
};

}  // namespace vxm::pdfui
