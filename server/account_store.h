// The demo platform's records: accounts (name, balance, and what a login is
// checked against), the numbers held for projects, and the SMS waiting to be
// delivered. Kept in an SQLite database file in the data folder (WAL, normal
// synchronisation), or in memory when the server runs without one.
//
// Writes are batched: the first write opens a transaction and Commit, which
// the server calls a little later and when it stops, ends it. A crash loses
// at most that last while; a stop loses nothing. (With a database file, the
// server writes the holds through a connection of their own: hold_writer.h.)
//
// The password never reaches the store. What the client proves a login with
// is the MD5 digest of the password; the store keeps only a PBKDF2-HMAC-SHA256
// hash of that digest with a random salt per account. Hashing is the caller's
// (it runs off the server's loop); the store only keeps and finds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


struct sqlite3;
struct sqlite3_stmt;

namespace mosun_server {

inline constexpr uint32_t kHashIterations = 10000;
inline constexpr size_t kSaltSize = 16;
inline constexpr size_t kHashSize = 32;

struct Account {
  std::string uid;  // decimal text, the "uid" of the login reply
  std::string username;
  long long balanceCents = 0;
};

// What a login is checked against.
struct Credentials {
  std::string uid;
  std::string salt;
  std::string hash;
  uint32_t iterations = 0;
};

struct StoredHold {
  std::string pid;
  uint64_t number;
  std::string uid;
  int64_t expiresMs;  // wall clock
};

struct StoredSms {
  int64_t id;
  std::string uid;
  std::string pid;
  std::string number;
  int64_t dueMs;  // wall clock
};

enum class RegisterResult { kCreated, kNameTaken, kFailed };
enum class FindResult { kFound, kUnknown, kFailed };

class AccountStore {
 public:
  AccountStore();
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // `file` empty: a database in memory. New accounts start with
  // `initialBalanceCents`.
  bool Open(const std::string& file, long long initialBalanceCents);
  // Ends the open batch of writes. False when it could not be written.
  bool Commit();
  bool InBatch() const { return inBatch_; }

  // Texts are UTF-8. `salt` and `hash` as made by HashDigest.
  RegisterResult Insert(std::string_view username, std::string_view salt, std::string_view hash, uint32_t iterations,
                        std::string_view mail);
  // Hashes here, on the caller's thread: for the demo account and tests.
  RegisterResult Register(std::string_view username, std::string_view md5Hex, std::string_view mail);
  FindResult Find(std::string_view username, Credentials& credentials);
  bool Exists(std::string_view username);
  std::optional<long long> Balance(std::string_view uid);
  // Takes `cents` from the balance when it holds that much; the new balance
  // goes to `balance`. False (and nothing taken) when it does not.
  bool Charge(std::string_view uid, long long cents, long long& balance);

  // The holds as the hold writer left them; those that ran out while the
  // server was down (before `nowMs`) are dropped first.
  std::vector<StoredHold> Holds(int64_t nowMs);

  // An SMS that is due; its row id.
  int64_t AddPendingSms(std::string_view uid, std::string_view pid, std::string_view number, int64_t dueMs);
  void RemovePendingSms(int64_t id);
  std::vector<StoredSms> PendingSms();

 private:
  struct DatabaseCloser {
    void operator()(sqlite3* db) const;
  };
  struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const;
  };
  // A cached statement, reset and unbound, for `sql` (a literal).
  sqlite3_stmt* Prepared(const char* sql);
  bool Write(sqlite3_stmt* statement);  // runs a write inside the batch
  void BeginBatch();

  std::unique_ptr<sqlite3, DatabaseCloser> db_;
  std::map<const char*, std::unique_ptr<sqlite3_stmt, StatementCloser>> statements_;
  bool inBatch_ = false;
  long long initialBalanceCents_ = 0;
};

// The salted hash of a login digest: the slow part of a login and of a
// registration, run off the server's loop.
std::string HashDigest(std::string_view md5Hex, std::string_view salt, uint32_t iterations = kHashIterations);

}  // namespace mosun_server
