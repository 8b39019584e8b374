// The server's password hashing, off its event loop: a few worker threads
// take jobs (a login's or a registration's PBKDF2) in the order they came and
// hand the finished ones back through an eventfd that the loop watches. The
// loop submits and collects; the workers touch nothing else.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mosun_server {

struct HashJob {
  uint64_t ticket = 0;  // the caller's: what the result belongs to
  std::string digest;   // the client's MD5 digest text
  std::string salt;
  uint32_t iterations = 0;
  std::string hash;  // the result
};

class HashPool {
 public:
  // `threads` workers (at least one).
  explicit HashPool(unsigned threads);
  ~HashPool();
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;

  bool Started() const { return doneFd_ >= 0; }
  // Readable (an eventfd) when finished jobs wait for Collect.
  int DoneFd() const { return doneFd_; }
  void Submit(HashJob job);
  // The finished jobs, in the order they finished.
  std::vector<HashJob> Collect();
  // Jobs submitted and not yet collected.
  size_t Outstanding() const { return outstanding_; }
  // Forgets the jobs not yet started and waits for the running ones.
  void Stop();

  // The default size: the cores but one, at most eight, at least one.
  static unsigned DefaultThreads();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<HashJob> waiting_;
  std::vector<HashJob> done_;
  bool stopping_ = false;
  size_t outstanding_ = 0;  // the loop's count
  int doneFd_ = -1;
  std::vector<std::thread> threads_;
};

}  // namespace mosun_server
