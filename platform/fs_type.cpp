/*
 * Reads a path's file-system type with statfs and classifies the known network types. For a path
 * that does not exist yet, it climbs to the nearest existing parent, so the answer covers where
 * the path would be created.
 */
#include "platform/fs_type.h"

#include <sys/statfs.h>

namespace kv {

uint64_t FileSystemTypeOf(const std::string& path)
{
    std::string p = path.empty() ? std::string(".") : path;
    for (;;) {
        struct statfs st { };
        if (::statfs(p.c_str(), &st) == 0)
            return static_cast<uint64_t>(st.f_type);
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        size_t slash = p.find_last_of('/');
        // A relative name with no slash left that still fails gives 0, which matches no remote
        // type.
        if (slash == std::string::npos)
            return 0;
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
}

bool IsRemoteFileSystemType(uint64_t type)
{
    switch (type) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x564C:     // NCP
    case 0x00C36400: // Ceph
        return true;
    default:
        return false;
    }
}

bool IsOnRemoteFileSystem(const std::string& path) { return IsRemoteFileSystemType(FileSystemTypeOf(path)); }

} // namespace kv
