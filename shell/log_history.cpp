#include "shell/log_history.h"

#include "protocol/gbk.h"

void LogHistory::Add(const std::string& line) {
  if (line.size() > longestLine_) {
    static const std::string kEllipsis = "…";
    size_t room = longestLine_ > kEllipsis.size() ? longestLine_ - kEllipsis.size() : 0;
    lines_.push_back(line.substr(0, GbkCutPoint(line, room)) + kEllipsis);
  } else {
    lines_.push_back(line);
  }
  bytes_ += lines_.back().size();
  ++end_;
  // The newest line stays, whatever the bounds.
  while (lines_.size() > 1 && (lines_.size() > maxLines_ || bytes_ > maxBytes_)) {
    bytes_ -= lines_.front().size();
    lines_.pop_front();
  }
}

LogHistory& ActivityLogHistory() {
  static LogHistory history(kLogHistoryLines, kLogHistoryBytes, kLogHistoryLineBytes);
  return history;
}
