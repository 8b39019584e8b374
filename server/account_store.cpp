// Accounts, holds and pending SMS in SQLite (see account_store.h).
#include "server/account_store.h"

#include <sqlite3.h>

#include "server/digest.h"

namespace mosun_server {
namespace {

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void BindBlob(sqlite3_stmt* statement, int index, std::string_view bytes) {
  sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

std::string ColumnBytes(sqlite3_stmt* statement, int column) {
  const void* data = sqlite3_column_blob(statement, column);
  const int size = sqlite3_column_bytes(statement, column);
  return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  const int size = sqlite3_column_bytes(statement, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

}  // namespace

std::string HashDigest(std::string_view md5Hex, std::string_view salt, uint32_t iterations) {
  return Pbkdf2Sha256(md5Hex, salt, iterations, kHashSize);
}

void AccountStore::DatabaseCloser::operator()(sqlite3* db) const { sqlite3_close(db); }
void AccountStore::StatementCloser::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

AccountStore::AccountStore() = default;
AccountStore::~AccountStore() { Commit(); }

bool AccountStore::Open(const std::string& file, long long initialBalanceCents) {
  initialBalanceCents_ = initialBalanceCents;
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(file.empty() ? ":memory:" : file.c_str(), &db, flags, nullptr);
  db_.reset(db);
  if (rc != SQLITE_OK) {
    db_.reset();
    return false;
  }
  sqlite3_busy_timeout(db, 2000);
  // uids start at 10001; the salted hash is of the client's MD5 digest.
  // Holds and pending SMS carry wall-clock milliseconds.
  const char* schema =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS accounts("
      " uid INTEGER PRIMARY KEY,"
      " username TEXT NOT NULL UNIQUE,"
      " salt BLOB NOT NULL,"
      " hash BLOB NOT NULL,"
      " iterations INTEGER NOT NULL,"
      " mail TEXT NOT NULL,"
      " balance INTEGER NOT NULL,"
      " created TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);"
      "CREATE TABLE IF NOT EXISTS holds("
      " pid TEXT NOT NULL,"
      " number INTEGER NOT NULL,"
      " uid TEXT NOT NULL,"
      " expires INTEGER NOT NULL,"
      " PRIMARY KEY(pid, number));"
      "CREATE TABLE IF NOT EXISTS pending_sms("
      " id INTEGER PRIMARY KEY,"
      " uid TEXT NOT NULL,"
      " pid TEXT NOT NULL,"
      " number TEXT NOT NULL,"
      " due INTEGER NOT NULL);";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    db_.reset();
    return false;
  }
  return true;
}

sqlite3_stmt* AccountStore::Prepared(const char* sql) {
  auto& cached = statements_[sql];
  if (!cached) {
    sqlite3_stmt* statement = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr) != SQLITE_OK) return nullptr;
    cached.reset(statement);
  }
  sqlite3_reset(cached.get());
  sqlite3_clear_bindings(cached.get());
  return cached.get();
}

void AccountStore::BeginBatch() {
  if (inBatch_ || !db_) return;
  inBatch_ = sqlite3_exec(db_.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool AccountStore::Commit() {
  if (!inBatch_) return true;
  inBatch_ = false;
  if (sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

bool AccountStore::Write(sqlite3_stmt* statement) {
  if (!statement) return false;
  BeginBatch();
  const bool done = sqlite3_step(statement) == SQLITE_DONE;
  sqlite3_reset(statement);
  return done;
}

RegisterResult AccountStore::Insert(std::string_view username, std::string_view salt, std::string_view hash,
                                    uint32_t iterations, std::string_view mail) {
  if (Exists(username)) return RegisterResult::kNameTaken;
  sqlite3_stmt* insert = Prepared(
      "INSERT INTO accounts(uid, username, salt, hash, iterations, mail, balance)"
      " VALUES((SELECT COALESCE(MAX(uid), 10000) + 1 FROM accounts), ?, ?, ?, ?, ?, ?)");
  if (!insert) return RegisterResult::kFailed;
  BindText(insert, 1, username);
  BindBlob(insert, 2, salt);
  BindBlob(insert, 3, hash);
  sqlite3_bind_int64(insert, 4, iterations);
  BindText(insert, 5, mail);
  sqlite3_bind_int64(insert, 6, initialBalanceCents_);
  if (Write(insert)) return RegisterResult::kCreated;
  return sqlite3_extended_errcode(db_.get()) == SQLITE_CONSTRAINT_UNIQUE ? RegisterResult::kNameTaken
                                                                         : RegisterResult::kFailed;
}

RegisterResult AccountStore::Register(std::string_view username, std::string_view md5Hex, std::string_view mail) {
  const std::string salt = RandomBytes(kSaltSize);
  if (salt.size() != kSaltSize) return RegisterResult::kFailed;
  return Insert(username, salt, HashDigest(md5Hex, salt), kHashIterations, mail);
}

FindResult AccountStore::Find(std::string_view username, Credentials& credentials) {
  sqlite3_stmt* select = Prepared("SELECT uid, salt, hash, iterations FROM accounts WHERE username = ?");
  if (!select) return FindResult::kFailed;
  BindText(select, 1, username);
  const int rc = sqlite3_step(select);
  if (rc == SQLITE_DONE) return FindResult::kUnknown;
  if (rc != SQLITE_ROW) return FindResult::kFailed;
  const sqlite3_int64 iterations = sqlite3_column_int64(select, 3);
  credentials.uid = std::to_string(sqlite3_column_int64(select, 0));
  credentials.salt = ColumnBytes(select, 1);
  credentials.hash = ColumnBytes(select, 2);
  sqlite3_reset(select);
  if (iterations < 1 || iterations > 10'000'000 || credentials.hash.empty()) return FindResult::kFailed;
  credentials.iterations = static_cast<uint32_t>(iterations);
  return FindResult::kFound;
}

bool AccountStore::Exists(std::string_view username) {
  sqlite3_stmt* select = Prepared("SELECT 1 FROM accounts WHERE username = ?");
  if (!select) return false;
  BindText(select, 1, username);
  const bool found = sqlite3_step(select) == SQLITE_ROW;
  sqlite3_reset(select);
  return found;
}

std::optional<long long> AccountStore::Balance(std::string_view uid) {
  sqlite3_stmt* select = Prepared("SELECT balance FROM accounts WHERE uid = ?");
  if (!select) return std::nullopt;
  BindText(select, 1, uid);
  std::optional<long long> balance;
  if (sqlite3_step(select) == SQLITE_ROW) balance = sqlite3_column_int64(select, 0);
  sqlite3_reset(select);
  return balance;
}

bool AccountStore::Charge(std::string_view uid, long long cents, long long& balance) {
  sqlite3_stmt* update = Prepared("UPDATE accounts SET balance = balance - ?1 WHERE uid = ?2 AND balance >= ?1");
  if (!update) return false;
  sqlite3_bind_int64(update, 1, cents);
  BindText(update, 2, uid);
  if (!Write(update) || sqlite3_changes(db_.get()) != 1) return false;
  const std::optional<long long> now = Balance(uid);
  if (!now) return false;
  balance = *now;
  return true;
}

std::vector<StoredHold> AccountStore::Holds(int64_t nowMs) {
  std::vector<StoredHold> holds;
  if (sqlite3_stmt* expired = Prepared("DELETE FROM holds WHERE expires <= ?")) {
    sqlite3_bind_int64(expired, 1, nowMs);
    Write(expired);
  }
  sqlite3_stmt* select = Prepared("SELECT pid, number, uid, expires FROM holds ORDER BY expires");
  if (!select) return holds;
  while (sqlite3_step(select) == SQLITE_ROW)
    holds.push_back(StoredHold{ColumnText(select, 0), static_cast<uint64_t>(sqlite3_column_int64(select, 1)),
                               ColumnText(select, 2), sqlite3_column_int64(select, 3)});
  sqlite3_reset(select);
  return holds;
}

int64_t AccountStore::AddPendingSms(std::string_view uid, std::string_view pid, std::string_view number,
                                    int64_t dueMs) {
  sqlite3_stmt* insert = Prepared("INSERT INTO pending_sms(uid, pid, number, due) VALUES(?, ?, ?, ?)");
  if (!insert) return 0;
  BindText(insert, 1, uid);
  BindText(insert, 2, pid);
  BindText(insert, 3, number);
  sqlite3_bind_int64(insert, 4, dueMs);
  return Write(insert) ? sqlite3_last_insert_rowid(db_.get()) : 0;
}

void AccountStore::RemovePendingSms(int64_t id) {
  sqlite3_stmt* remove = Prepared("DELETE FROM pending_sms WHERE id = ?");
  if (!remove) return;
  sqlite3_bind_int64(remove, 1, id);
  Write(remove);
}

std::vector<StoredSms> AccountStore::PendingSms() {
  std::vector<StoredSms> all;
  sqlite3_stmt* select = Prepared("SELECT id, uid, pid, number, due FROM pending_sms ORDER BY due, id");
  if (!select) return all;
  while (sqlite3_step(select) == SQLITE_ROW)
    all.push_back(StoredSms{sqlite3_column_int64(select, 0), ColumnText(select, 1), ColumnText(select, 2),
                            ColumnText(select, 3), sqlite3_column_int64(select, 4)});
  sqlite3_reset(select);
  return all;
}

}  // namespace mosun_server
