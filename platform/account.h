#pragma once
// The login name and the account information of a user, from the password database (getpwuid_r /
// getpwnam_r and the GECOS field). The environment (USER, LOGNAME) is never consulted.
#include <cstdint>
#include <string>

namespace kv {

struct TUserAccountInfo {
    std::string FullName;  // first GECOS field
    std::string Comment;   // the rest of the GECOS field (room, phones, other)
    int32_t Privilege = 1; // 0 guest, 1 user, 2 administrator
    std::string HomeDir;
    std::string LogonServer; // the host name
    int32_t CountryCode = 0;
    int32_t CodePage = 0;
};

// The login name of the effective user. True when it is known and not empty.
bool GetLoginUserName(std::string& name);
// The account information of userName. False when there is no such account. Quiet suppresses the
// message about a failing account database.
bool GetUserAccountInfo(const std::string& userName, TUserAccountInfo& info, bool quiet);

// Splits a GECOS field into the full name and the rest (for tests; "&" stands for the login name
// with its first letter in upper case, as finger(1) reads it).
void SplitGecos(const std::string& gecos, const std::string& login, std::string& fullName, std::string& comment);

} // namespace kv
