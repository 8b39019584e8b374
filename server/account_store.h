// The demo platform's accounts: name, balance, and what a login is checked
// against. Kept in an SQLite database file in the data folder, or in memory
// when the server runs without one.
//
// The password never reaches the store. What the client proves a login with
// is the MD5 digest of the password; the store keeps only a PBKDF2-HMAC-SHA256
// hash of that digest with a random salt per account.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace mosun_server {

struct Account {
  std::string uid;  // decimal text, the "uid" of the login reply
  std::string username;
  long long balanceCents = 0;
};

enum class RegisterResult { kCreated, kNameTaken, kFailed };
enum class LoginResult { kAccepted, kUnknownUser, kWrongPassword, kFailed };

class AccountStore {
 public:
  AccountStore();
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // `file` empty: a database in memory. New accounts start with
  // `initialBalanceCents`.
  bool Open(const std::string& file, long long initialBalanceCents);

  // `md5Hex` is the client's digest of the password. Texts are UTF-8.
  RegisterResult Register(std::string_view username, std::string_view md5Hex, std::string_view mail);
  LoginResult Login(std::string_view username, std::string_view md5Hex, Account& account);
  bool Exists(std::string_view username);
  std::optional<long long> Balance(std::string_view uid);
  // Takes `cents` from the balance when it holds that much; the new balance
  // goes to `balance`. False (and nothing taken) when it does not.
  bool Charge(std::string_view uid, long long cents, long long& balance);

 private:
  struct DatabaseCloser {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, DatabaseCloser> db_;
  long long initialBalanceCents_ = 0;
};

}  // namespace mosun_server
