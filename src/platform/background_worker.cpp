/*
 * Runs jobs one after another on a single thread, with busy_ as the hand-over flag under the
 * mutex: Start sets it, Loop clears it after the job.
 */
#include "platform/background_worker.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace velmora {

// thread_ is declared last, so the mutex and flags exist before Loop uses them.
BackgroundWorker::BackgroundWorker() : thread_([this] { Loop(); }) {}

BackgroundWorker::~BackgroundWorker() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWorker::Start(std::function<void()> job) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  job_ = std::move(job);
  busy_ = true;
  lock.unlock();
  changed_.notify_all();
}

void BackgroundWorker::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void BackgroundWorker::Loop() {
  // Signals go to the thread that started the work, where a stop request
  // can interrupt a waiting read.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    if (busy_) {
      std::function<void()> job = std::move(job_);
      lock.unlock();
      // Runs unlocked while busy_ stays true, so a job that calls Start or Wait on its own worker
      // would block forever. An exception leaving the job ends the program.
      job();
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    } else {
      return;
    }
  }
}

}  // namespace velmora
