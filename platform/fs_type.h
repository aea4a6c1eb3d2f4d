#pragma once
// Whether a folder lies on a network file system (the "remote drive" of the original platform).
#include <cstdint>
#include <string>

namespace kv {

// The statfs file-system type of path, or of its nearest existing parent folder. 0 when unknown.
uint64_t FileSystemTypeOf(const std::string& path);
// True for the network file systems (NFS, SMB/CIFS, AFS, Coda, NCP, Ceph).
bool IsRemoteFileSystemType(uint64_t type);
// True when path lies on a network file system.
bool IsOnRemoteFileSystem(const std::string& path);

} // namespace kv
