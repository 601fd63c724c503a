// The performance palette's model: reads the trace's new events, adds them up
// per operation name (largest total first), keeps a tape of recent events at
// or above a floor (newest first, at most 4096) and writes the plain-text
// report. The trace is reached through a source so tests feed their own
// events. Main thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct VXMPerfEvent;
class QTimer;

// The trace as the model sees it; the default is the process's trace.
struct VXMPerfSource {
  std::function<std::size_t(VXMPerfEvent* out, std::size_t capacity, uint32_t since)> copySince;
  std::function<void()> clear;
  std::function<void(bool)> setEnabled;
  std::function<bool()> isEnabled;
  static VXMPerfSource process();
};

// Bold in the table and on the tape: "USER:…", or a capital first letter and
// nothing in the first four characters that upper-casing changes.
bool vxmPerfEmphasised(std::string_view name);
// A duration, sum or average on screen: "%.0f" from 100, else "%.1f".
std::string vxmPerfNumber(double ms);

class VXMPerfVM : public QObject {
  Q_OBJECT

 public:
  struct Row {
    std::string id;
    int64_t count = 0;
    double total = 0, maxMs = 0, last = 0;
    bool operator==(const Row&) const = default;
  };
  struct Line {
    uint32_t id = 0;
    double t = 0;
    std::string name;
    double ms = 0;
    bool main = false;
    std::string detail;
    bool operator==(const Line&) const = default;
  };
  static constexpr std::size_t tapeCap = 4096;

  explicit VXMPerfVM(VXMPerfSource source = VXMPerfSource::process(), QObject* parent = nullptr);
  ~VXMPerfVM() override;

  const std::vector<Row>& rows() const { return rows_; }
  const std::vector<Line>& lines() const { return lines_; }
  bool enabled() const { return enabled_; }
  // Switches the trace for the whole application, then mirrors it.
  void setEnabled(bool on);
  bool paused() const { return paused_; }
  void setPaused(bool on);
  double tapeFloorMs() const { return floor_; }
  void setTapeFloorMs(double ms);
  uint32_t lastSeq() const { return last_seq_; }

  // Polls every 0.25 s while the palette is on screen (and once at once).
  void start();
  void stop();
  bool refreshing() const { return timer_ != nullptr; }
  void poll();
  void clear();
  std::string reportText() const;

 Q_SIGNALS:
  void rowsChanged();
  void linesChanged();
  void stateChanged();

 private:
  VXMPerfSource source_;
  std::vector<Row> rows_;
  std::vector<Line> lines_;
  std::map<std::string, Row> agg_;
  std::vector<VXMPerfEvent> buffer_;
  bool enabled_ = false;
  bool paused_ = false;
  double floor_ = 3.0;
  uint32_t last_seq_ = 0;
  QTimer* timer_ = nullptr;
};
