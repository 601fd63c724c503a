// Threads parked between runs of one job cut into lanes: a run hands the
// job to up to lanes - 1 of them and runs lane 0 itself. Started as runs
// first need them (a first run of few lanes starts few); a thread that wakes after the job's work was all taken finds nothing
// left, so the caller waits only for lanes under way. One run at a time: a
// run on another thread while one is under way is refused (it does the
// work itself), as is any when no thread could be started.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace svgscene {

class ThreadCrew {
 public:
  // threads: the most the crew starts (at least 1).
  explicit ThreadCrew(size_t threads) : count_(threads < 1 ? 1 : threads) {}
  ~ThreadCrew();
  ThreadCrew(const ThreadCrew&) = delete;
  ThreadCrew& operator=(const ThreadCrew&) = delete;

  // job(lane) is run once on each thread that joins, lane 1 up to lanes - 1,
  // and job(0) on the caller's before it waits for them. False, with nothing
  // run, when the crew is busy or has no threads. What job(0) throws comes
  // out after the other lanes are done; the other lanes must not throw.
  bool run(size_t lanes, const std::function<void(size_t)>& job);

 private:
  void start(size_t threads);  // up to that many in all, under m_
  void serve();

  const size_t count_;
  std::mutex busy_;  // held by the run using the crew
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(size_t)>* job_ = nullptr;
  size_t wanted_ = 0, joined_ = 0, active_ = 0;
  uint64_t round_ = 0;
  bool stop_ = false;
};

inline bool ThreadCrew::run(size_t lanes, const std::function<void(size_t)>& job) {
  std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
  if (!busy.owns_lock()) return false;
  {
    std::lock_guard<std::mutex> lock(m_);
    const size_t need = std::min(lanes < 1 ? 0 : lanes - 1, count_);
    if (threads_.size() < need) start(need);
    if (threads_.empty()) return false;
    job_ = &job;
    wanted_ = std::min(lanes < 1 ? 0 : lanes - 1, threads_.size());
    joined_ = 0;
    ++round_;
  }
  wake_.notify_all();
  // The other lanes use what the caller's frame holds: a throw from lane 0
  // leaves only once they are done.
  std::exception_ptr failed;
  try {
    job(0);
  } catch (...) {
    failed = std::current_exception();
  }
  {
    std::unique_lock<std::mutex> lock(m_);
    job_ = nullptr;  // a thread that wakes from now on leaves it
    done_.wait(lock, [&] { return active_ == 0; });
  }
  if (failed) std::rethrow_exception(failed);
  return true;
}

inline ThreadCrew::~ThreadCrew() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

inline void ThreadCrew::start(size_t threads) {
  while (threads_.size() < threads) {
    try {
      threads_.emplace_back([this] { serve(); });
    } catch (...) {  // fewer threads, or none
      return;
    }
  }
}

inline void ThreadCrew::serve() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || round_ != seen; });
    if (stop_) return;
    seen = round_;
    if (!job_ || joined_ >= wanted_) continue;
    const size_t lane = ++joined_;
    const std::function<void(size_t)>* job = job_;
    ++active_;
    lock.unlock();
    (*job)(lane);
    lock.lock();
    if (--active_ == 0) done_.notify_one();
  }
}

}  // namespace svgscene
