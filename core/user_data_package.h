#pragma once
// A user's tutor progress and results carried to another installation: the package
// "ExpUserdata.zip" holding "exuser.kv5" (the user record), "exdata.kv5" (the header below),
// "exresult.kv5" (the result file) and the user's own tutor file. Export writes the members into a
// private temporary folder and zips them into a folder or for an e-mail; import unpacks a package
// into a private temporary folder, checks every member and takes over the tutor progress and the
// results that the user chose, merging results without duplicates.
#include "core/users.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kv {

#pragma pack(push, 1)
struct TExportHeader {
    uint8_t Zero0;
    uint8_t Flags;     // ExportTutorData | ExportResults
    uint16_t Reserved; // ignored on import
    uint32_t TutorCrc; // of the tutor file (0 when none)
    uint32_t Zero8;
    uint32_t ResultCrc; // of "exresult.kv5" (0 when none)
    uint32_t Zero16;
};
#pragma pack(pop)
static_assert(sizeof(TExportHeader) == 20);
static_assert(offsetof(TExportHeader, Flags) == 1);
static_assert(offsetof(TExportHeader, TutorCrc) == 4);
static_assert(offsetof(TExportHeader, ResultCrc) == 12);

constexpr uint8_t ExportTutorData = 0x01;
constexpr uint8_t ExportResults = 0x04;

inline constexpr const char* PackageArchiveName = "ExpUserdata.zip";
inline constexpr const char* PackageUserMember = "exuser.kv5";
inline constexpr const char* PackageHeaderMember = "exdata.kv5";
inline constexpr const char* PackageResultMember = "exresult.kv5";

// Bounds of what an import reads from a package: any member beyond them is refused.
constexpr uint64_t PackageMemberLimit = 256ull * 1024 * 1024;
// All the members an import reads, together.
constexpr uint64_t PackageTotalLimit = 300ull * 1024 * 1024;
constexpr int PackageMemberCountLimit = 8;

// The folder the export and import start in ("ExportPath"; the home folder when none is stored).
std::string ReadExportPath();
void WriteExportPath(const std::string& folder);

// Hands a package to the desktop's mail program as the attachment of a new message. True when the
// mail program was started. The default runs "xdg-email --attach"; tests replace it.
using TPackageMailer
    = std::function<bool(const std::string& attachment, const std::string& subject, const std::string& address)>;
TPackageMailer InstallPackageMailer(TPackageMailer mailer);
// Where a package for the mail stays until the mail program has taken it (a folder of its own per
// message below this one; folders older than a week go at the next mail). Empty: the user's cache
// folder + "Kvintaris/mail/".
extern std::string MailPackageFolder;

// Removes the work folders that an export killed half-way left in the temporary folder (the
// program's own folder names, owned by this account, not in use by another copy), and the folders
// an import of an earlier version unpacked into ("Kvintaris-XXXXXX", older than an hour, holding
// package members only). Links are never followed. Returns how many.
int RemoveStalePackageFolders();

// Writes the members of user's package into folder; flags (ExportTutorData, ExportResults) come back
// as written: results are left out when the user has no result file, the tutor when the user's own
// tutor file is missing. False (reported) when a member cannot be written.
bool ExportUserFiles(const TUserRec& user, uint8_t& flags, const std::string& folder);

// Exports SelectedUser: into folder (asked to be created when missing) or, with toEmail, attached to
// a new message to the user's e-mail address. Every step's failure is reported; True on success
// (which is reported too).
bool ExportUserData(uint8_t flags, const std::string& folder, bool zip, bool toEmail);

// What a folder holds for an import: a package (zipped, or its loose members) whose header and user
// record have the right sizes.
struct TPackageSummary {
    bool Valid = false;
    uint8_t Flags = 0;
    std::string FullName; // the package user's full-name field
    std::string Problem;  // not valid: the rule a package in the folder broke ("" when there is none)
};
TPackageSummary InspectPackage(const std::string& folder);

// What an import did with the package's results: whether it took them at all (the package holds
// results and the user let them in), how many it added (0 when the user had every one of them
// already) and how many the package held that could not be used (damaged or cut short) and were left
// out.
struct TImportCounts {
    bool Results = false;
    int Added = 0;
    int LeftOut = 0;
};

// Imports the package of folder (its zip archive when there is one, else the loose members) into
// user; only the parts of allowed (ExportTutorData, ExportResults) that the package holds are taken.
// Only the members needed are read, into memory (nothing is unpacked into a folder), each within
// PackageMemberLimit and all within PackageTotalLimit. Everything is read and checked (CRCs, the
// results' values, the tutor being a whole tutor) before anything changes; a hostile or damaged
// package is refused with a message naming the rule it broke, and changes nothing. Every result the
// program's result reader takes from the package comes in; what it skips (a damaged record, a last
// entry cut short) is left out, and counts receives how many results were added and left out. Of the
// user's record only the tutor fields change (the tutor kind, that kind's lesson counters, the own
// tutor's file); what else the user has chosen, stored or not, stays. beforeChanges, when given, runs
// once everything has been checked, just before the first change (only when the import goes ahead).
bool ImportUserPackage(const std::string& folder, TUserInfo& user, uint8_t allowed, TImportCounts* counts = nullptr,
                       const std::function<void()>& beforeChanges = {});

// The import from a folder of loose members (never followed through a link).
bool ImportUserFiles(const std::string& folder, TUserInfo& user, uint8_t allowed, TImportCounts* counts = nullptr);

// The message of a successful import: LangText4029, then, when the import took results, how many it
// added and how many were left out, if any.
std::string ImportedMessage(const TImportCounts& counts);

// Adds the results of fileName that userId does not have yet (by exercise and first start) to the
// user's result file, under the file's lock from reading it to replacing it. A record whose CRC is
// wrong is added with its old CRC (so it shows as damaged). False when the file cannot be read, holds
// a result with values out of range, or the result file cannot be written (then it is unchanged).
// Afterwards UserResults holds the user's results as stored.
bool MergeResults(const std::string& fileName, uint16_t userId, int* added = nullptr);

} // namespace kv
