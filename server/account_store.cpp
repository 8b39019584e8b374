// Accounts in SQLite (see account_store.h).
#include "server/account_store.h"

#include <sqlite3.h>

#include "server/digest.h"

namespace mosun_server {
namespace {

constexpr uint32_t kHashIterations = 10000;
constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (!db || sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return nullptr;
  return Statement(statement);
}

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

void AccountStore::DatabaseCloser::operator()(sqlite3* db) const { sqlite3_close(db); }

AccountStore::AccountStore() = default;
AccountStore::~AccountStore() = default;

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
  const char* schema =
      "CREATE TABLE IF NOT EXISTS accounts("
      " uid INTEGER PRIMARY KEY,"
      " username TEXT NOT NULL UNIQUE,"
      " salt BLOB NOT NULL,"
      " hash BLOB NOT NULL,"
      " iterations INTEGER NOT NULL,"
      " mail TEXT NOT NULL,"
      " balance INTEGER NOT NULL,"
      " created TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    db_.reset();
    return false;
  }
  return true;
}

RegisterResult AccountStore::Register(std::string_view username, std::string_view md5Hex, std::string_view mail) {
  if (Exists(username)) return RegisterResult::kNameTaken;
  const std::string salt = RandomBytes(kSaltSize);
  if (salt.size() != kSaltSize) return RegisterResult::kFailed;
  const std::string hash = Pbkdf2Sha256(md5Hex, salt, kHashIterations, kHashSize);
  Statement insert = Prepare(db_.get(),
                             "INSERT INTO accounts(uid, username, salt, hash, iterations, mail, balance)"
                             " VALUES((SELECT COALESCE(MAX(uid), 10000) + 1 FROM accounts), ?, ?, ?, ?, ?, ?)");
  if (!insert) return RegisterResult::kFailed;
  BindText(insert.get(), 1, username);
  BindBlob(insert.get(), 2, salt);
  BindBlob(insert.get(), 3, hash);
  sqlite3_bind_int64(insert.get(), 4, kHashIterations);
  BindText(insert.get(), 5, mail);
  sqlite3_bind_int64(insert.get(), 6, initialBalanceCents_);
  const int rc = sqlite3_step(insert.get());
  if (rc == SQLITE_DONE) return RegisterResult::kCreated;
  return sqlite3_extended_errcode(db_.get()) == SQLITE_CONSTRAINT_UNIQUE ? RegisterResult::kNameTaken
                                                                         : RegisterResult::kFailed;
}

LoginResult AccountStore::Login(std::string_view username, std::string_view md5Hex, Account& account) {
  Statement select =
      Prepare(db_.get(), "SELECT uid, username, salt, hash, iterations, balance FROM accounts WHERE username = ?");
  if (!select) return LoginResult::kFailed;
  BindText(select.get(), 1, username);
  const int rc = sqlite3_step(select.get());
  if (rc == SQLITE_DONE) return LoginResult::kUnknownUser;
  if (rc != SQLITE_ROW) return LoginResult::kFailed;
  const std::string salt = ColumnBytes(select.get(), 2);
  const std::string hash = ColumnBytes(select.get(), 3);
  const sqlite3_int64 iterations = sqlite3_column_int64(select.get(), 4);
  if (iterations < 1 || iterations > 10'000'000 || hash.empty()) return LoginResult::kFailed;
  const std::string offered = Pbkdf2Sha256(md5Hex, salt, static_cast<uint32_t>(iterations), hash.size());
  if (!ConstantTimeEqual(offered, hash)) return LoginResult::kWrongPassword;
  account.uid = std::to_string(sqlite3_column_int64(select.get(), 0));
  account.username = ColumnText(select.get(), 1);
  account.balanceCents = sqlite3_column_int64(select.get(), 5);
  return LoginResult::kAccepted;
}

bool AccountStore::Exists(std::string_view username) {
  Statement select = Prepare(db_.get(), "SELECT 1 FROM accounts WHERE username = ?");
  if (!select) return false;
  BindText(select.get(), 1, username);
  return sqlite3_step(select.get()) == SQLITE_ROW;
}

std::optional<long long> AccountStore::Balance(std::string_view uid) {
  Statement select = Prepare(db_.get(), "SELECT balance FROM accounts WHERE uid = ?");
  if (!select) return std::nullopt;
  BindText(select.get(), 1, uid);
  if (sqlite3_step(select.get()) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(select.get(), 0);
}

bool AccountStore::Charge(std::string_view uid, long long cents, long long& balance) {
  Statement update = Prepare(db_.get(), "UPDATE accounts SET balance = balance - ?1 WHERE uid = ?2 AND balance >= ?1");
  if (!update) return false;
  sqlite3_bind_int64(update.get(), 1, cents);
  BindText(update.get(), 2, uid);
  if (sqlite3_step(update.get()) != SQLITE_DONE || sqlite3_changes(db_.get()) != 1) return false;
  const std::optional<long long> now = Balance(uid);
  if (!now) return false;
  balance = *now;
  return true;
}

}  // namespace mosun_server
