// The holds' writer (see hold_writer.h).
#include "server/hold_writer.h"

#include <pthread.h>
#include <sqlite3.h>

#include <chrono>

namespace mosun_server {

struct HoldWriter::Database {
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
  ~Database() {
    sqlite3_finalize(upsert);
    sqlite3_finalize(remove);
    sqlite3_close(db);
  }
};

HoldWriter::HoldWriter() = default;
HoldWriter::~HoldWriter() { Stop(); }

bool HoldWriter::Start(const std::string& file, int intervalMs) {
  auto database = std::make_unique<Database>();
  if (sqlite3_open_v2(file.c_str(), &database->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return false;
  // The loop's connection writes too (accounts, pending SMS): wait for it.
  sqlite3_busy_timeout(database->db, 5000);
  sqlite3_exec(database->db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  if (sqlite3_prepare_v2(database->db, "INSERT OR REPLACE INTO holds(pid, number, uid, expires) VALUES(?, ?, ?, ?)", -1,
                         &database->upsert, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(database->db, "DELETE FROM holds WHERE pid = ? AND number = ?", -1, &database->remove,
                         nullptr) != SQLITE_OK)
    return false;
  db_ = std::move(database);
  thread_ = std::thread([this, intervalMs] { Work(intervalMs); });
  return true;
}

void HoldWriter::Stop() {
  if (!thread_.joinable()) return;
  Flush();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void HoldWriter::OnHold(std::string_view pid, uint64_t number, std::string_view uid, int64_t expiresMs) {
  gathered_.push_back(Change{std::string(pid), number, std::string(uid), expiresMs});
}

void HoldWriter::OnRelease(std::string_view pid, uint64_t number) {
  gathered_.push_back(Change{std::string(pid), number, std::string(), 0});
}

void HoldWriter::Flush() {
  if (gathered_.empty()) return;
  std::lock_guard lock(mutex_);
  if (queued_.empty()) {
    queued_.swap(gathered_);
  } else {
    queued_.insert(queued_.end(), std::make_move_iterator(gathered_.begin()), std::make_move_iterator(gathered_.end()));
    gathered_.clear();
  }
}

void HoldWriter::Work(int intervalMs) {
  pthread_setname_np(pthread_self(), "mosun-holds");
  std::vector<Change> changes;
  while (true) {
    bool last = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return stopping_; });
      last = stopping_;
      changes.swap(queued_);
    }
    if (!changes.empty()) Write(changes);
    changes.clear();
    if (last) return;
  }
}

void HoldWriter::Write(const std::vector<Change>& changes) {
  sqlite3* db = db_->db;
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (const Change& change : changes) {
    sqlite3_stmt* statement = change.uid.empty() ? db_->remove : db_->upsert;
    sqlite3_bind_text(statement, 1, change.pid.data(), static_cast<int>(change.pid.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(change.number));
    if (!change.uid.empty()) {
      sqlite3_bind_text(statement, 3, change.uid.data(), static_cast<int>(change.uid.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(statement, 4, change.expiresMs);
    }
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace mosun_server
