// The hashing workers (see hash_pool.h).
#include "server/hash_pool.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "server/account_store.h"

namespace mosun_server {

unsigned HashPool::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

HashPool::HashPool(unsigned threads) {
  doneFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (doneFd_ < 0) return;
  for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { Work(); });
}

HashPool::~HashPool() {
  Stop();
  if (doneFd_ >= 0) close(doneFd_);
}

void HashPool::Submit(HashJob job) {
  ++outstanding_;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(job));
  }
  wake_.notify_one();
}

std::vector<HashJob> HashPool::Collect() {
  uint64_t count;
  while (read(doneFd_, &count, sizeof count) > 0) {
  }
  std::vector<HashJob> done;
  {
    std::lock_guard lock(mutex_);
    done.swap(done_);
  }
  outstanding_ -= std::min(outstanding_, done.size());
  return done;
}

void HashPool::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void HashPool::Work() {
  pthread_setname_np(pthread_self(), "mosun-hash");
  // Hashes may wait; the loop's replies should not: on a busy machine the
  // scheduler gives the loop the core first.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
  while (true) {
    HashJob job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    job.hash = HashDigest(job.digest, job.salt, job.iterations);
    {
      std::lock_guard lock(mutex_);
      done_.push_back(std::move(job));
    }
    const uint64_t one = 1;
    ssize_t ignored = write(doneFd_, &one, sizeof one);
    (void)ignored;
  }
}

}  // namespace mosun_server
