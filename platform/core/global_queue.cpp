#include "platform/core/global_queue.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/serial_queue.h"
#include "platform/core/unified_log.h"

namespace platform {

struct GlobalQueue::State {
  std::string label;
  std::mutex mu;
  std::condition_variable cv;
  std::condition_variable quiet;  // a thread went idle
  std::deque<Task> tasks;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool exiting = false;
};

namespace {

constexpr int kQueues = 3;
GlobalQueue::State* g_states[kQueues] = {};
int g_count = 0;

// Before the libraries the tasks use are torn down: no waiting task starts any
// more, and the tasks already running finish (a task destroying a document or
// rendering a page must not race the process's teardown), within a bound so
// that a task stuck on the ended main thread cannot hold the exit. It runs
// from finish_before_exit(), before any static is destroyed, and again at
// exit for a program that never calls that: an atexit handler alone runs only
// after the statics made later than the first queue (a renderer's caches)
// are already gone.
void finishRunningTasks() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int i = 0; i < g_count; ++i) {
    GlobalQueue::State* s = g_states[i];
    std::unique_lock lock(s->mu);
    s->exiting = true;
    s->quiet.wait_until(lock, deadline, [s] { return s->idle == s->threads; });
  }
}

}  // namespace

GlobalQueue::GlobalQueue(const char* label) : state_(new State) {
  state_->label = label;
  if (g_count == 0) {
    std::atexit(finishRunningTasks);
    register_finish_before_exit(finishRunningTasks);
  }
  if (g_count < kQueues) g_states[g_count++] = state_;
}

GlobalQueue& GlobalQueue::shared(QualityOfService qos) {
  static GlobalQueue* user = new GlobalQueue("vxm.global.user");
  static GlobalQueue* standard = new GlobalQueue("vxm.global.std");
  static GlobalQueue* utility = new GlobalQueue("vxm.global.util");
  switch (qos) {
    case QualityOfService::userInitiated:
      return *user;
    case QualityOfService::standard:
      return *standard;
    case QualityOfService::utility:
      break;
  }
  return *utility;
}

void GlobalQueue::async(Task task) {
  State* s = state_;
  bool start = false, wake = false;
  {
    std::lock_guard lock(s->mu);
    s->tasks.push_back(std::move(task));
    if (s->idle > 0) {
      wake = true;  // a sleeping thread takes it
    } else if (s->threads < kMaxThreads) {
      ++s->threads;
      start = true;
    }  // else every thread is busy and takes it when done
  }
  if (wake) s->cv.notify_one();
  if (!start) return;
  std::thread([s] {
    pthread_setname_np(pthread_self(), s->label.substr(0, 15).c_str());
    std::unique_lock lock(s->mu);
    for (;;) {
      ++s->idle;
      s->quiet.notify_all();
      s->cv.wait(lock, [s] { return !s->tasks.empty() && !s->exiting; });
      --s->idle;
      Task t = std::move(s->tasks.front());
      s->tasks.pop_front();
      lock.unlock();
      try {
        t();
      } catch (const std::exception& e) {
        UnifiedLog::shared().write(LogType::error, s->label + ": a task threw: " + e.what());
      } catch (...) {
        UnifiedLog::shared().write(LogType::error, s->label + ": a task threw");
      }
      t = nullptr;
      lock.lock();
    }
  }).detach();
}

}  // namespace platform
