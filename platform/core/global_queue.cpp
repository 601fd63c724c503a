#include "platform/core/global_queue.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/unified_log.h"

namespace platform {

struct GlobalQueue::State {
  std::string label;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Task> tasks;
  std::size_t threads = 0;
  std::size_t idle = 0;
};

GlobalQueue::GlobalQueue(const char* label) : state_(new State) { state_->label = label; }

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
      s->cv.wait(lock, [s] { return !s->tasks.empty(); });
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
