// What this run has logged, for the log window (ui/log_window.h): the
// activity log's lines, oldest first, as the three-line list box showed
// them. Bounded, however long the program runs or however fast a peer makes
// it log: the last kLogHistoryLines lines, at most kLogHistoryBytes bytes in
// all, a line longer than kLogHistoryLineBytes cut at a character and ended
// with "…".
//
// Lines are numbered from 0 in the order they were logged, so that a reader
// that showed lines up to some number knows which are new and which have
// gone since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

constexpr std::size_t kLogHistoryLines = 10000;
constexpr std::size_t kLogHistoryBytes = 4u << 20;
constexpr std::size_t kLogHistoryLineBytes = 2048;

class LogHistory {
 public:
  LogHistory(std::size_t maxLines, std::size_t maxBytes, std::size_t longestLine)
      : maxLines_(maxLines), maxBytes_(maxBytes), longestLine_(longestLine) {}

  void Add(const std::string& line);
  // The number of the oldest line kept, and one past the newest.
  std::uint64_t Begin() const { return end_ - lines_.size(); }
  std::uint64_t End() const { return end_; }
  // A kept line: Begin() <= number < End().
  const std::string& Line(std::uint64_t number) const { return lines_[static_cast<std::size_t>(number - Begin())]; }
  std::size_t Bytes() const { return bytes_; }

 private:
  std::size_t maxLines_, maxBytes_, longestLine_;
  std::deque<std::string> lines_;
  std::uint64_t end_ = 0;
  std::size_t bytes_ = 0;
};

// The run's history, which AppendLog adds every line to.
LogHistory& ActivityLogHistory();
