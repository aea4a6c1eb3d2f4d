/*
 * Finds the folders the program reads and writes. The program folder is share/kvint50 beside the
 * executable's bin folder when that folder exists on disk, else a fallback. The user and
 * machine-wide folders come from QStandardPaths, with fixed paths where Qt gives none. WithSlash
 * gives each folder built from a non-empty location a trailing slash, so callers can append file
 * names directly. GetSpecialFolder maps the header's three numbers onto these folders, and
 * FolderIsWritable judges a folder by its nearest existing ancestor.
 */
#include "platform/folders.h"

#include "platform/runtime.h"

#include <QStandardPaths>
#include <QString>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace kv {

namespace {
#ifdef KV_INSTALL_DATADIR
constexpr const char* InstallDataDir = KV_INSTALL_DATADIR;
#else
constexpr const char* InstallDataDir = "share";
#endif

// An empty string also gets a slash, so callers that mean empty as failure test for it before
// calling.
std::string WithSlash(std::string s)
{
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

std::string ExecutablePath()
{
    char buf[PATH_MAX + 1];
    // readlink does not null-terminate, so the returned length bounds the string. Failure gives an
    // empty path, which ProgramFolderFor treats as having no slash.
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}
} // namespace

std::string ProgramFolderFor(const std::string& executablePath, const std::string& fallback)
{
    size_t slash = executablePath.find_last_of('/');
    if (slash != std::string::npos) {
        // Example: /opt/kv/bin/kvint gives binDir /opt/kv/bin. With the default data dir, the
        // candidate is then /opt/kv/share/kvint50.
        std::string binDir = executablePath.substr(0, slash);
        // A path with a single leading slash, such as /kvint, leaves binDir empty with no parent
        // to climb to, so it goes straight to the fallback.
        size_t up = binDir.find_last_of('/');
        if (up != std::string::npos) {
            std::string installed = binDir.substr(0, up) + "/" + InstallDataDir + "/kvint50";
            if (DirectoryExists(installed))
                return WithSlash(installed);
        }
    }
    return WithSlash(fallback);
}

std::string ProgramFolder()
{
    // A copy that is not installed (the build tree) reads the folder KV_PROGRAM_FOLDER names, else
    // resources/ of the current folder.
    const char* named = std::getenv("KV_PROGRAM_FOLDER");
    return ProgramFolderFor(ExecutablePath(), named && *named ? std::string(named) : std::string("resources"));
}

std::string UserDataFolder()
{
    QString p = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty Qt location becomes an empty string rather than "/", which GetSpecialFolder reads
    // as failure.
    return p.isEmpty() ? std::string() : WithSlash(p.toStdString());
}

std::string UserConfigFolder()
{
    QString p = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return p.isEmpty() ? std::string() : WithSlash(p.toStdString());
}

std::string SystemConfigFolder()
{
    QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The first entry is the user's own folder; the machine-wide ones follow.
    if (all.size() >= 2)
        return WithSlash(all.at(1).toStdString());
    // Fixed fallback for when Qt lists no machine-wide entry.
    return "/etc/xdg/";
}

std::string CommonAppDataFolder() { return "/var/lib/"; }

bool GetSpecialFolder(int csidl, std::string& path, bool errorText)
{
    std::string p;
    switch (csidl) {
    case 26:
        p = UserDataFolder();
        break;
    case 35:
        p = CommonAppDataFolder();
        break;
    case 5: {
        QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        p = d.isEmpty() ? std::string() : WithSlash(d.toStdString());
        break;
    }
    default:
        break;
    }
    // An unknown number leaves p empty and fails the same way as a folder Qt could not find.
    // Without errorText, path is left untouched.
    if (p.empty()) {
        if (errorText)
            path = "error";
        return false;
    }
    path = p;
    return true;
}

bool FolderIsWritable(const std::string& folder)
{
    std::string f = folder;
    // Trailing slashes are dropped first so find_last_of finds the parent's separator; a lone "/"
    // is kept.
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    // Walk up to the nearest existing folder: it must be writable to make the rest.
    while (!f.empty() && !DirectoryExists(f)) {
        size_t slash = f.find_last_of('/');
        if (slash == std::string::npos)
            return ::access(".", W_OK | X_OK) == 0;
        // Climbing from "/x" gives "/" rather than an empty string.
        f = slash == 0 ? "/" : f.substr(0, slash);
    }
    return !f.empty() && ::access(f.c_str(), W_OK | X_OK) == 0;
}

} // namespace kv
