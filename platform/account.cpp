/*
 * Reads a user's account from the password and group databases with the reentrant getpw and getgr
 * calls. Each lookup starts from a buffer sized by sysconf and doubles it on ERANGE. GECOS is
 * split by SplitGecos. Privilege is 2 for uid 0 or members of sudo, wheel or admin, 0 for nobody
 * or guest, and 1 otherwise.
 */
#include "platform/account.h"

#include "platform/dialogs.h"
#include "platform/file_lock.h"
#include "platform/runtime.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace kv {

namespace {
std::vector<char> Buffer()
{
    // sysconf gives -1 when there is no fixed limit, and 16384 bytes are used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    return std::vector<char>(size > 0 ? static_cast<size_t>(size) : 16384);
}

bool InGroup(const char* user, gid_t primary, const char* group)
{
    std::vector<char> buf = Buffer();
    struct group gr { };
    struct group* found = nullptr;
    // Starting at 16384, the buffer can grow to at most 1 << 22 bytes (4 MiB); then the lookup
    // takes whatever result it got.
    while (::getgrnam_r(group, &gr, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 22))
        buf.resize(buf.size() * 2);
    if (!found)
        return false;
    // A user counts as a member through the primary group or through a listing in gr_mem.
    if (found->gr_gid == primary)
        return true;
    for (char** m = found->gr_mem; m && *m; ++m)
        if (std::string(*m) == user)
            return true;
    return false;
}
} // namespace

void SplitGecos(const std::string& gecos, const std::string& login, std::string& fullName, std::string& comment)
{
    // Example: "& Doe,R1,," with login "jdoe" gives the full name "Jdoe Doe" and the comment "R1".
    size_t comma = gecos.find(',');
    fullName = gecos.substr(0, comma);
    comment = comma == std::string::npos ? std::string() : gecos.substr(comma + 1);
    // Trailing empty fields ("Ann Smith,,,") carry nothing.
    while (!comment.empty() && comment.back() == ',')
        comment.pop_back();
    size_t amp = fullName.find('&');
    if (amp != std::string::npos && !login.empty()) {
        std::string cap = login;
        if (cap[0] >= 'a' && cap[0] <= 'z')
            cap[0] = static_cast<char>(cap[0] - 32);
        fullName.replace(amp, 1, cap);
    }
}

bool GetLoginUserName(std::string& name)
{
    std::vector<char> buf = Buffer();
    struct passwd pw { };
    struct passwd* found = nullptr;
    int rc;
    while ((rc = ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 22))
        buf.resize(buf.size() * 2);
    // An error, a missing entry and an empty name all give false with the name cleared.
    if (rc != 0 || !found || !found->pw_name || !*found->pw_name) {
        name.clear();
        return false;
    }
    name = found->pw_name;
    return true;
}

bool GetUserAccountInfo(const std::string& userName, TUserAccountInfo& info, bool quiet)
{
    std::vector<char> buf = Buffer();
    struct passwd pw { };
    struct passwd* found = nullptr;
    int rc;
    while ((rc = ::getpwnam_r(userName.c_str(), &pw, buf.data(), buf.size(), &found)) == ERANGE
           && buf.size() < (1u << 22))
        buf.resize(buf.size() * 2);
    // Only a failing lookup is reported; a missing account returns false silently.
    if (rc != 0) {
        if (!quiet)
            ShowMessage(Format("%s: %s", {SystemErrorText(rc), "getpwnam_r"}));
        return false;
    }
    if (!found)
        return false;
    // The struct is reset, so nothing from an earlier call stays in it.
    info = TUserAccountInfo{};
    SplitGecos(found->pw_gecos ? found->pw_gecos : "", userName, info.FullName, info.Comment);
    info.HomeDir = found->pw_dir ? found->pw_dir : "";
    if (found->pw_uid == 0 || InGroup(found->pw_name, found->pw_gid, "sudo")
        || InGroup(found->pw_name, found->pw_gid, "wheel") || InGroup(found->pw_name, found->pw_gid, "admin"))
        info.Privilege = 2;
    else if (userName == "nobody" || userName == "guest")
        info.Privilege = 0;
    else
        info.Privilege = 1;
    // The zeroed buffer and size - 1 keep a terminator even when the host name is truncated.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        info.LogonServer = host;
    return true;
}

} // namespace kv
