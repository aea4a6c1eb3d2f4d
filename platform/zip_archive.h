#pragma once
// Standard zip archives through libzip: making an archive of a few files, reading one member into
// memory, and unpacking an archive from outside into a folder of the program's own.
//
// Unpacking trusts nothing in the archive: every member must be a plain file with a bare name (no
// folder part, no "." or "..", no absolute or drive name, no link, no device), no name may come
// twice, no member may be larger than the given limit (checked against the declared size and again
// while the bytes are written), no member may unpack to more than its declared size (unpacking stops
// one byte past it), and each member's CRC must hold. The first member that breaks a rule
// stops the unpacking; the caller is told why and removes the folder.
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Makes archiveName from files, each stored under its bare file name (deflate, level 6). An
// existing archive of that name is replaced only when the new one is complete. False, with the
// reason in error, when a file cannot be read or the archive cannot be written.
bool ZipFiles(const std::string& archiveName, const std::vector<std::string>& files, std::string* error = nullptr);

// Why an archive or one of its members was refused.
enum class ZipProblem {
    None,
    CannotOpen,    // not a zip archive, or unreadable
    BadName,       // a folder part, "..", an absolute or drive name, a control character
    DuplicateName, // two members of one name (also when only the letter case differs)
    NotAFile,      // a link, a folder entry or a device
    TooLarge,      // larger than the limit
    TooManyMembers,
    Damaged, // CRC or compressed data wrong
    Missing, // the member asked for is not there
    WriteFailed,
};

// Why a member was refused, in words (the rule it broke).
const char* ZipProblemText(ZipProblem problem);

// A member name that may be unpacked: a bare file name as above.
bool IsSafeMemberName(const std::string& name);

// An archive from outside, opened to read a few members into memory. Opening looks at every member's
// entry in the archive's directory (name, kind, declared size, number of members, names that differ
// only in case) before any byte is unpacked; only the members asked for are ever unpacked.
class ZipReader {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    // member receives the name of the member at fault.
    ZipProblem Open(const std::string& archiveName, uint64_t maxMemberSize, int maxMembers,
                    std::string* member = nullptr);
    // The member's name as stored, found without regard to ASCII case ("" when there is none).
    std::string Find(const std::string& name) const;
    // The declared size of a member found by Find.
    uint64_t DeclaredSize(const std::string& storedName) const;
    // Reads a member found by Find, through its CRC check, when it is at most maxSize bytes.
    ZipProblem Read(const std::string& storedName, uint64_t maxSize, std::vector<uint8_t>& data);
    // The bytes the last Read unpacked (at most one past the member's declared size).
    uint64_t BytesInflated() const;

private:
    struct Impl;
    Impl* impl_;
};

// Reads member into data when it exists, passes the checks and is at most maxSize bytes.
ZipProblem UnzipToMemory(const std::string& archiveName, const std::string& memberName, std::vector<uint8_t>& data,
                         uint64_t maxSize);

// Unpacks every member into folder (which must exist and should be a fresh folder of the caller's
// own; files are created new, never through an existing name). maxMemberSize bounds each member,
// maxMembers their number. On a refusal the files written so far stay for the caller to remove;
// member receives the name of the member at fault.
ZipProblem UnzipAll(const std::string& archiveName, const std::string& folder, uint64_t maxMemberSize, int maxMembers,
                    std::string* member = nullptr);

} // namespace kv
