#include "platform/shared_folder.h"

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {
std::mutex g_mutex;
std::string g_root;
DataRootModes g_modes;

mode_t ProcessUmask()
{
    // Read and put back at once; called on the GUI thread while the folders are being set.
    const mode_t u = ::umask(022);
    ::umask(u);
    return u;
}
} // namespace

void SetDataRoot(const std::string& folder)
{
    std::lock_guard lock(g_mutex);
    g_root = folder;
    if (!g_root.empty() && g_root.back() != '/')
        g_root += '/';
    const mode_t mask = ProcessUmask();
    DataRootModes m;
    m.fileMode = 0666 & ~mask;
    m.folderMode = 0777 & ~mask;
    struct stat st { };
    if (!g_root.empty() && ::stat(g_root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        m.groupWritable = (st.st_mode & S_IWGRP) != 0;
        m.worldWritable = (st.st_mode & S_IWOTH) != 0;
        m.group = st.st_gid;
        if (m.groupWritable) {
            m.fileMode |= S_IRGRP | S_IWGRP;
            m.folderMode |= S_IRGRP | S_IWGRP | S_IXGRP | S_ISGID;
        }
        if (m.worldWritable) {
            m.fileMode |= S_IROTH | S_IWOTH;
            m.folderMode |= S_IROTH | S_IWOTH | S_IXOTH;
        }
    }
    g_modes = m;
}

const std::string& DataRoot() { return g_root; }

const DataRootModes& CurrentDataRootModes() { return g_modes; }

bool IsBelowDataRoot(const std::string& path)
{
    std::lock_guard lock(g_mutex);
    return !g_root.empty() && path.size() > g_root.size() && path.compare(0, g_root.size(), g_root) == 0;
}

namespace {
// The shared modes when path lies below a data root that others may write; false otherwise.
bool SharedModesFor(const std::string& path, DataRootModes& modes)
{
    if (!IsBelowDataRoot(path))
        return false;
    std::lock_guard lock(g_mutex);
    modes = g_modes;
    return modes.groupWritable || modes.worldWritable;
}
} // namespace

void ApplySharedFolderMode(const std::string& folder)
{
    DataRootModes m;
    if (!SharedModesFor(folder.empty() || folder.back() == '/' ? folder : folder + "/", m))
        return;
    // The root's group first (allowed when we belong to it), then the modes; chown clears setgid.
    if (m.groupWritable && m.group != static_cast<gid_t>(-1))
        (void)::lchown(folder.c_str(), static_cast<uid_t>(-1), m.group);
    (void)::chmod(folder.c_str(), m.folderMode);
}

void ApplySharedFileMode(int fd, const std::string& path)
{
    DataRootModes m;
    if (fd >= 0 && SharedModesFor(path, m))
        (void)::fchmod(fd, m.fileMode);
}

} // namespace kv
