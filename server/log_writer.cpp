// The log writer (see log_writer.h).
#include "server/log_writer.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace mosun_server {

constexpr useconds_t kGatherMicroseconds = 5000;

// Shared with the writing thread, which may outlive the LogWriter when the
// descriptor blocks for good at the end.
struct LogWriter::State {
  int fd;
  size_t maxBytes;
  std::mutex mutex;
  std::condition_variable changed;
  std::string queued;
  size_t dropped = 0;          // in all
  size_t droppedUnsaid = 0;    // not yet reported in the log
  bool sleeping = false;  // waiting for lines: Write must wake it
  bool stopping = false;
  bool finished = false;
};

LogWriter::LogWriter(int fd, size_t maxBufferedBytes) : state_(std::make_shared<State>()) {
  state_->fd = fd;
  state_->maxBytes = maxBufferedBytes;
  std::thread(Work, state_).detach();
}

LogWriter::~LogWriter() {
  if (!stopped_) Stop(1000);
}

void LogWriter::Write(const std::string& line) {
  bool wake = false;
  {
    std::lock_guard lock(state_->mutex);
    wake = state_->sleeping && state_->queued.empty();
    if (state_->queued.size() + line.size() + 1 > state_->maxBytes) {
      ++state_->dropped;
      ++state_->droppedUnsaid;
      return;
    }
    if (state_->droppedUnsaid) {
      state_->queued += "(" + std::to_string(state_->droppedUnsaid) + " log lines dropped: the output was not read)\n";
      state_->droppedUnsaid = 0;
    }
    state_->queued += line;
    state_->queued += '\n';
  }
  // The writer sleeps only on an empty queue.
  if (wake) state_->changed.notify_all();
}

void LogWriter::WriteLines(std::string& lines, size_t count) {
  if (count == 0) return;
  bool wake = false;
  {
    std::lock_guard lock(state_->mutex);
    wake = state_->sleeping && state_->queued.empty();
    size_t take = lines.size();
    size_t taken = count;
    if (state_->queued.size() + lines.size() > state_->maxBytes) {
      // As many whole lines as fit.
      const size_t room = state_->maxBytes > state_->queued.size() ? state_->maxBytes - state_->queued.size() : 0;
      const size_t end = room == 0 ? std::string::npos : lines.rfind('\n', room - 1);
      take = end == std::string::npos ? 0 : end + 1;
      taken = static_cast<size_t>(std::count(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(take), '\n'));
      state_->dropped += count - taken;
      state_->droppedUnsaid += count - taken;
    } else if (state_->droppedUnsaid) {
      state_->queued += "(" + std::to_string(state_->droppedUnsaid) + " log lines dropped: the output was not read)\n";
      state_->droppedUnsaid = 0;
    }
    if (state_->queued.empty() && take == lines.size()) {
      state_->queued.swap(lines);
    } else {
      state_->queued.append(lines, 0, take);
    }
  }
  lines.clear();
  if (wake) state_->changed.notify_all();
}

size_t LogWriter::Dropped() const {
  std::lock_guard lock(state_->mutex);
  return state_->dropped;
}

void LogWriter::Stop(int timeoutMs) {
  stopped_ = true;
  std::unique_lock lock(state_->mutex);
  if (state_->droppedUnsaid) {
    state_->queued += "(" + std::to_string(state_->droppedUnsaid) + " log lines dropped: the output was not read)\n";
    state_->droppedUnsaid = 0;
  }
  state_->stopping = true;
  state_->changed.notify_all();
  // Waits in steps of the monotonic clock; <chrono> stays out of the way of
  // the GBK literals of the tests that include this header.
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!state_->finished) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= timeoutMs) break;
    lock.unlock();
    usleep(2000);
    lock.lock();
  }
}

void LogWriter::Work(std::shared_ptr<State> state) {
  pthread_setname_np(pthread_self(), "mosun-log");
  std::string writing;
  while (true) {
    {
      std::unique_lock lock(state->mutex);
      state->sleeping = true;
      state->changed.wait(lock, [&] { return state->stopping || !state->queued.empty(); });
      state->sleeping = false;
      if (state->queued.empty()) {
        state->finished = true;  // stopping, and everything written
        return;
      }
      if (!state->stopping) {
        // Lets lines gather for a moment: one write for many, and the loop
        // seldom has to wake this thread.
        lock.unlock();
        usleep(kGatherMicroseconds);
        lock.lock();
      }
      writing.swap(state->queued);
    }
    size_t at = 0;
    while (at < writing.size()) {
      const ssize_t wrote = write(state->fd, writing.data() + at, writing.size() - at);
      if (wrote > 0) {
        at += static_cast<size_t>(wrote);
      } else if (wrote < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // the reader is gone: the rest is lost
      }
    }
    writing.clear();
  }
}

}  // namespace mosun_server
