#include "core/user_data_package.h"

#include "core/code_page.h"
#include "core/crc32.h"
#include "core/data_files.h"
#include "core/language_loader.h"
#include "core/registry_values.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "core/userdata_file.h"
#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"
#include "platform/zip_archive.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

std::string MailPackageFolder;

namespace {

constexpr const char* kExportPathValue = "ExportPath";

TPackageMailer DefaultMailer()
{
    return [](const std::string& attachment, const std::string& subject, const std::string& address) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        if (program.isEmpty())
            return false;
        QStringList args{QStringLiteral("--subject"), QString::fromStdString(subject), QStringLiteral("--attach"),
                         QString::fromStdString(attachment)};
        // An address from the user record is passed as one argument and only when it is one.
        if (!address.empty() && address.find('@') != std::string::npos && address[0] != '-')
            args << QString::fromStdString(address);
        return QProcess::startDetached(program, args);
    };
}

TPackageMailer& Mailer()
{
    static TPackageMailer mailer = DefaultMailer();
    return mailer;
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The full name in display form, without the blank that a missing last name leaves.
std::string DisplayName(const TUserRec& rec) { return Trim(UserFullName(udata::Get(rec.FullName))); }

// The whole file, when it is a regular file of at most limit bytes.
bool ReadFileBytes(const std::string& path, uint64_t limit, std::vector<uint8_t>& out)
{
    out.clear();
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > limit)
        return false;
    DataFile f = udata::OpenExistingForRead(path);
    if (!f.isOpen())
        return false;
    out = f.ReadAll();
    return out.size() == uint64_t(st.st_size);
}

// The check value the header keeps for a member (the register before the final inversion).
uint32_t MemberCrc(const std::vector<uint8_t>& bytes) { return ~Crc32OfBuffer(bytes.data(), int64_t(bytes.size())); }

// A member written whole, or the reason it could not be (a full temporary folder says so).
bool WriteMember(const std::string& path, const void* data, size_t size, const std::string& errorPrefix)
{
    std::string why;
    if (ReplaceFileAtomically(path, data, size, errorPrefix, &why))
        return true;
    if (why.rfind("cannot open ", 0) != 0) // (a file that cannot be opened was reported by the open)
        ShowMessage(errorPrefix.empty() ? why : errorPrefix + "\n" + why);
    return false;
}

// A member of folder whatever the case of its name ("" when missing).
std::string MemberPath(const std::string& folder, const std::string& name)
{
    const std::string path = WithSlash(folder) + name;
    if (FileExists(path))
        return path;
    return FindFileCaseInsensitive(path);
}

bool FolderUsable(const std::string& folder) { return !folder.empty(); }

// Whether text is UTF-8 (ASCII included).
bool IsUtf8(const std::string& text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(QByteArrayView(text.data(), qsizetype(text.size()))); // decodes only when taken
    return !utf8.hasError();
}

// A file name as the file system keeps it (UTF-8) in lower case, by the rules of its letters. A
// name that is no UTF-8, or whose lower case would be longer than a file name may be, has only its
// ASCII letters lowered.
std::string LowerFileName(const std::string& name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(name.data(), qsizetype(name.size())));
    if (!utf8.hasError()) {
        const QByteArray lower = text.toLower().toUtf8();
        if (lower.size() <= 255)
            return lower.toStdString();
    }
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// A file name (UTF-8) in a message, which holds the language's code page.
std::string FileNameText(const std::string& name) { return Utf8ToRecord(name); }

// The folder `name` in dirFd opened for listing, never through a link (null when it cannot be).
DIR* OpenFolderNoFollow(int dirFd, const std::string& name)
{
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir)
        ::close(fd);
    return dir;
}

// Removes the folder `name` in the folder dirFd and everything in it, without ever following a link:
// a link inside is removed itself, never what it points at.
bool RemoveTreeAt(int dirFd, const std::string& name)
{
    DIR* dir = OpenFolderNoFollow(dirFd, name);
    if (!dir)
        return false;
    const int fd = ::dirfd(dir);
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        struct stat st { };
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            entries.emplace_back(n, S_ISDIR(st.st_mode));
    }
    for (const auto& [n, isDir] : entries)
        if (isDir)
            RemoveTreeAt(fd, n);
        else
            ::unlinkat(fd, n.c_str(), 0);
    ::closedir(dir);
    return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
}

bool RemoveTree(const QString& path)
{
    const std::string p = QDir::cleanPath(path).toStdString();
    const auto slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return false;
    const std::string parent = slash == 0 ? "/" : p.substr(0, slash);
    const int dirFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    const bool ok = RemoveTreeAt(dirFd, p.substr(slash + 1));
    ::close(dirFd);
    return ok;
}

// Removes the mail folders of earlier exports that are older than a week: folders of the program's
// own name only, and never through a link.
void RemoveOldMailPackages(const QString& root)
{
    QDir dir(root);
    const QDateTime limit = QDateTime::currentDateTime().addDays(-7);
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        struct stat st { };
        const std::string path = fi.absoluteFilePath().toStdString();
        if (!fi.fileName().startsWith(QStringLiteral("package-")) || ::lstat(path.c_str(), &st) != 0
            || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        if (fi.lastModified() < limit)
            RemoveTree(fi.absoluteFilePath());
    }
}

// Puts the whole file `from` in place of `to` (replaced atomically, through a temporary file of the
// program's own beside it); why receives the reason of a failure.
bool PlaceFile(const std::string& from, const std::string& to, std::string& why)
{
    const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st { };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = std::strerror(errno) + std::string("\n") + from;
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const size_t size = size_t(st.st_size);
    void* map = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    ::close(fd);
    if (map == MAP_FAILED) {
        why = std::strerror(errno) + std::string("\n") + from;
        return false;
    }
    const bool placed = ReplaceFileAtomically(to, map, size, {}, &why);
    if (map)
        ::munmap(map, size);
    return placed;
}

constexpr const char* kWorkFolderPrefix = "kvintaris-package-";

// A folder of the export's own in the temporary folder, removed when done. It is locked while in
// use, so a start-up clean-up of another copy can tell a folder left by a killed export from one in
// use.
class PackageWorkFolder {
public:
    PackageWorkFolder()
        : dir_(QDir::tempPath() + QStringLiteral("/") + QLatin1String(kWorkFolderPrefix) + "XXXXXX")
    {
        if (!dir_.isValid())
            return;
        lockFd_ = ::open(dir_.path().toStdString().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lockFd_ >= 0)
            ::flock(lockFd_, LOCK_EX);
    }
    ~PackageWorkFolder()
    {
        if (lockFd_ >= 0)
            ::close(lockFd_);
    }
    bool isValid() const { return dir_.isValid() && lockFd_ >= 0; }
    QString path() const { return dir_.path(); }
    QString errorString() const { return dir_.errorString(); }

private:
    QTemporaryDir dir_;
    int lockFd_ = -1;
};

QString MailRoot()
{
    if (!MailPackageFolder.empty())
        return QString::fromStdString(MailPackageFolder);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Kvintaris/mail");
}

} // namespace

// ---------------------------------------------------------------- export folder

std::string ReadExportPath()
{
    for (RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
        std::string error;
        auto key = ProgRegistry().OpenKeyReadOnly(root, kProgramKey, &error);
        if (!key) {
            if (!error.empty())
                ShowMessage("Error reading from registry\n" + error);
            continue;
        }
        if (auto value = key->ReadString(kExportPathValue); value && !value->empty())
            return *value;
    }
    return QDir::homePath().toStdString();
}

void WriteExportPath(const std::string& folder)
{
    std::string error;
    auto key = ProgRegistry().OpenKeyForWrite(RegistryRoot::LocalMachine, kProgramKey);
    if (!key)
        key = ProgRegistry().OpenKeyForWrite(RegistryRoot::CurrentUser, kProgramKey, &error);
    if (!key || !key->WriteString(kExportPathValue, folder) || !key->Close(&error))
        ShowMessage("Error reading from registry\n" + error);
}

namespace {

constexpr const char* kOlderWorkFolderPrefix = "Kvintaris-";

// Whether the folder `name` in dirFd holds plain files only, each named as a package member.
bool HoldsOnlyPackageMembers(int dirFd, const std::string& name)
{
    DIR* dir = OpenFolderNoFollow(dirFd, name);
    if (!dir)
        return false;
    const int fd = ::dirfd(dir);
    bool only = true;
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        const std::string lower = udata::LowerAscii(n);
        struct stat st { };
        const bool member = lower == PackageUserMember || lower == PackageHeaderMember || lower == PackageResultMember
            || lower == udata::LowerAscii(PackageArchiveName)
            || (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".tut") == 0);
        if (!member || ::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            only = false;
            break;
        }
    }
    ::closedir(dir);
    return only;
}

} // namespace

int RemoveStalePackageFolders()
{
    const std::string temp = QDir::tempPath().toStdString();
    const int dirFd = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(::dup(dirFd));
    int removed = 0;
    std::vector<std::string> stale;
    while (dirent* e = dir ? ::readdir(dir) : nullptr) {
        const std::string name = e->d_name;
        struct stat st { };
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)
            || st.st_uid != ::getuid())
            continue;
        // Earlier versions unpacked imports into "Kvintaris-XXXXXX": such a folder goes when it is
        // older than an hour and holds nothing but the members of a package.
        if (name.rfind(kOlderWorkFolderPrefix, 0) == 0 && name.size() == std::strlen(kOlderWorkFolderPrefix) + 6) {
            if (st.st_mtime < std::time(nullptr) - 3600 && HoldsOnlyPackageMembers(dirFd, name))
                stale.push_back(name);
            continue;
        }
        if (name.rfind(kWorkFolderPrefix, 0) != 0 || name.size() != std::strlen(kWorkFolderPrefix) + 6)
            continue;
        // A folder still in use is locked by the copy that works in it.
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            stale.push_back(name);
        ::close(fd);
    }
    if (dir)
        ::closedir(dir);
    for (const std::string& name : stale)
        removed += RemoveTreeAt(dirFd, name) ? 1 : 0;
    ::close(dirFd);
    return removed;
}

TPackageMailer InstallPackageMailer(TPackageMailer mailer)
{
    TPackageMailer before = Mailer();
    Mailer() = mailer ? std::move(mailer) : DefaultMailer();
    return before;
}

// ---------------------------------------------------------------- export

bool ExportUserFiles(const TUserRec& user, uint8_t& flags, const std::string& folderIn)
{
    const std::string folder = WithSlash(folderIn);
    TUserRec rec = user;
    rec.Crc = UserRecCrc(rec);
    if (!WriteMember(folder + PackageUserMember, &rec, sizeof rec,
                     FormatLanguageText(LangText5033, {DisplayName(user)})))
        return false;

    TExportHeader header{};
    flags &= uint8_t(~0x08);
    if (flags & ExportResults) {
        // The result file lives in the results folder.
        const std::string resultFile = ResultFileNameFor(user.UserId);
        if (FileExists(resultFile)) {
            std::vector<uint8_t> bytes;
            std::string why;
            if (!ReadFileBytes(resultFile, UINT64_MAX, bytes)
                || !ReplaceFileAtomically(folder + PackageResultMember, bytes.data(), bytes.size(), {}, &why)) {
                std::remove((folder + PackageResultMember).c_str());
                ShowMessage(why.empty() ? std::string(LangText4036) : LangText4036 + "\n" + why);
                return false;
            }
            header.ResultCrc = MemberCrc(bytes);
        } else {
            flags &= uint8_t(~ExportResults);
        }
    }
    if ((flags & ExportTutorData) && user.Tutor.Kind == 2) {
        const std::string tutor = ExpandCommonPath(udata::Get(user.Tutor.CustomFile));
        if (!tutor.empty() && FileExists(tutor)) {
            std::vector<uint8_t> bytes;
            std::string why;
            const std::string bare = QFileInfo(QString::fromStdString(tutor)).fileName().toStdString();
            if (!ReadFileBytes(tutor, UINT64_MAX, bytes)
                || !ReplaceFileAtomically(folder + bare, bytes.data(), bytes.size(), {}, &why)) {
                ShowMessage(why.empty() ? std::string(LangText4024) : LangText4024 + "\n" + why);
                return false;
            }
            header.TutorCrc = MemberCrc(bytes);
        } else {
            // A tutor file that is gone is left out, so that the package still imports.
            flags &= uint8_t(~ExportTutorData);
        }
    }
    flags &= uint8_t(~0x02);
    header.Flags = flags;
    return WriteMember(folder + PackageHeaderMember, &header, sizeof header, "Extra data could not be saved");
}

bool ExportUserData(uint8_t flags, const std::string& folderIn, bool zip, bool toEmail)
{
    if (!SelectedUser)
        return false;
    std::string folder;
    if (!toEmail) {
        folder = Trim(folderIn);
        if (!FolderUsable(folder)) {
            ShowMessage(LangText4037);
            return false;
        }
        if (!DirectoryExists(folder)) {
            if (MessageBox(FormatLanguageText(LangText4112, {folder}), LangText5008, MsgButtons::YesNoCancel,
                           MsgIcon::Question)
                != MsgResult::Yes)
                return false;
            if (!ForceDirectories(folder)) {
                ShowMessage(LangText4037);
                return false;
            }
        }
        folder = WithSlash(folder);
    }

    // The members are made in a folder of this export's own and go with it. What a killed export
    // left (its folder, its temporary file beside the package) goes first.
    RemoveStalePackageFolders();
    if (!toEmail)
        RemoveTemporaryFilesOfDeadWriters(folder + PackageArchiveName);
    PackageWorkFolder members;
    if (!members.isValid()) {
        ShowMessage(LangText4036 + "\n" + members.errorString().toStdString());
        return false;
    }
    const std::string temp = WithSlash(members.path().toStdString());
    const TUserRec& user = SelectedUser->Rec;
    if (!ExportUserFiles(user, flags, temp))
        return false;
    std::vector<std::string> files{temp + PackageUserMember, temp + PackageHeaderMember};
    if (flags & ExportResults)
        files.push_back(temp + PackageResultMember);
    if ((flags & ExportTutorData) && user.Tutor.Kind == 2)
        files.push_back(temp
                        + QFileInfo(QString::fromStdString(ExpandCommonPath(udata::Get(user.Tutor.CustomFile))))
                              .fileName()
                              .toStdString());
    (void)zip; // a package is always zipped

    std::string archive;
    QString mailFolder;
    if (toEmail) {
        // The mail program reads the attachment some time after it has been started, so the package
        // stays in a folder of its own until a later export clears it away.
        const QString root = MailRoot();
        QDir().mkpath(root);
        RemoveOldMailPackages(root);
        QTemporaryDir box(root + QStringLiteral("/package-XXXXXX"));
        if (!box.isValid()) {
            ShowMessage(LangText4039);
            return false;
        }
        box.setAutoRemove(false);
        mailFolder = box.path();
        archive = WithSlash(mailFolder.toStdString()) + PackageArchiveName;
    } else {
        archive = folder + PackageArchiveName;
    }
    std::string why;
    if (toEmail) {
        if (!ZipFiles(archive, files, &why)) {
            QDir(mailFolder).removeRecursively();
            ShowMessage(LangText4039 + "\n" + why);
            return false;
        }
    } else {
        // The package is made in the export's own folder and then takes its place in the chosen
        // folder whole, through the program's own temporary file: an export killed on its way leaves
        // in the chosen folder at most that file, which the next export into the folder removes (and
        // nothing else there), and its own folder, which goes with the next export or start.
        const std::string made = temp + PackageArchiveName;
        if (!ZipFiles(made, files, &why) || !PlaceFile(made, archive, why)) {
            // (A package that cannot be opened to be replaced was reported by the open.)
            if (why.rfind("cannot open ", 0) != 0)
                ShowMessage(LangText4039 + "\n" + why);
            return false;
        }
    }
    if (toEmail) {
        if (!Mailer()(archive, "Kvintaris", udata::Get(user.Email))) {
            QDir(mailFolder).removeRecursively();
            ShowMessage(LangText4038);
            return false;
        }
    }
    MessageBox(FormatLanguageText(LangText4028, {DisplayName(user)}), LangText4058, MsgButtons::Ok,
               MsgIcon::Information);
    return true;
}

// ---------------------------------------------------------------- import

namespace {

// Where the members of a package come from: its zip archive, or the loose members in a folder.
// Only the members the import needs are ever read, each within the member limit, all of them
// together within the total limit.
class PackageSource {
public:
    // The package of folder: its archive when there is one (and archive is set), else its loose members.
    bool OpenFolder(const std::string& folder, bool archive = true)
    {
        folder_ = WithSlash(folder);
        const std::string zipName = archive ? MemberPath(folder_, PackageArchiveName) : std::string();
        if (zipName.empty())
            return true;
        zipped_ = true;
        std::string member;
        const ZipProblem p = zip_.Open(zipName, PackageMemberLimit, PackageMemberCountLimit, &member);
        if (p != ZipProblem::None)
            return Refuse(p, member);
        return true;
    }
    bool zipped() const { return zipped_; }
    // The member's bytes; false when it is missing (missing set) or breaks a rule (rule set).
    bool Read(const std::string& name, uint64_t limit, std::vector<uint8_t>& out, bool& missing)
    {
        out.clear();
        missing = false;
        limit = std::min(limit, PackageMemberLimit);
        if (zipped_) {
            const std::string stored = zip_.Find(name);
            if (stored.empty()) {
                missing = true;
                return false;
            }
            if (used_ + zip_.DeclaredSize(stored) > PackageTotalLimit)
                return RefuseRule("the needed members are larger than allowed together", stored);
            const ZipProblem p = zip_.Read(stored, limit, out);
            if (p != ZipProblem::None)
                return Refuse(p, stored);
        } else {
            const std::string path = MemberPath(folder_, name);
            if (path.empty()) {
                missing = true;
                return false;
            }
            // A loose member is a plain file of its own: never read through a link.
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            struct stat st { };
            if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                if (fd >= 0)
                    ::close(fd);
                return Refuse(ZipProblem::NotAFile, name);
            }
            if (uint64_t(st.st_size) > limit) {
                ::close(fd);
                return Refuse(ZipProblem::TooLarge, name);
            }
            if (used_ + uint64_t(st.st_size) > PackageTotalLimit) {
                ::close(fd);
                return RefuseRule("the needed members are larger than allowed together", name);
            }
            out.resize(size_t(st.st_size));
            size_t done = 0;
            while (done < out.size()) {
                const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            ::close(fd);
            if (done != out.size()) {
                out.clear();
                return Refuse(ZipProblem::Damaged, name);
            }
        }
        used_ += out.size();
        if (used_ > PackageTotalLimit) {
            out.clear();
            return RefuseRule("the needed members are larger than allowed together", name);
        }
        return true;
    }
    // Whether the members of names that the package holds fit the total limit together with what was
    // read so far, by their declared sizes, before any of them is unpacked.
    bool FitTogether(const std::vector<std::string>& names)
    {
        uint64_t total = used_;
        std::string last;
        for (const std::string& name : names) {
            uint64_t size = 0;
            if (zipped_) {
                const std::string stored = zip_.Find(name);
                size = stored.empty() ? 0 : zip_.DeclaredSize(stored);
            } else {
                struct stat st { };
                const std::string path = MemberPath(folder_, name);
                if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    size = uint64_t(st.st_size);
            }
            total += size;
            if (size > 0)
                last = name;
        }
        if (total <= PackageTotalLimit)
            return true;
        return RefuseRule("the needed members are larger than allowed together", last);
    }
    ZipProblem problem() const { return problem_; }
    const std::string& rule() const { return rule_; }

private:
    bool Refuse(ZipProblem p, const std::string& member)
    {
        problem_ = p;
        return RefuseRule(ZipProblemText(p), member);
    }
    bool RefuseRule(const std::string& rule, const std::string& member)
    {
        if (problem_ == ZipProblem::None)
            problem_ = ZipProblem::TooLarge;
        rule_ = member.empty() ? rule : rule + ": " + member;
        return false;
    }
    std::string folder_;
    bool zipped_ = false;
    ZipReader zip_;
    uint64_t used_ = 0;
    ZipProblem problem_ = ZipProblem::None;
    std::string rule_;
};

// "The package is damaged", with the rule that refused it.
void RefusePackage(const std::string& rule)
{
    ShowMessage(rule.empty() ? std::string(LangText4035) : LangText4035 + "\n" + rule);
}

// The file name of the package user's own tutor: as the package holds it (the bare name the user's
// record keeps) and in lower case, the name it is installed under. Both empty when it is no plain
// file name of a tutor.
struct TPackageTutorName {
    std::string Member;
    std::string Installed;
};
TPackageTutorName PackageTutorName(const TUserRec& package)
{
    // The name as the file system keeps it (UTF-8). An older package keeps it in the language's code
    // page, as every text of a record: it is read from there.
    std::string stored = udata::Get(package.Tutor.CustomFile);
    if (!IsUtf8(stored))
        stored = DecodeCodePage(stored, LanguageCodePage()).toUtf8().toStdString();
    std::replace(stored.begin(), stored.end(), '\\', '/');
    const auto slash = stored.find_last_of('/');
    TPackageTutorName name;
    name.Member = slash == std::string::npos ? stored : stored.substr(slash + 1);
    name.Installed = LowerFileName(name.Member);
    const std::string& lower = name.Installed;
    if (!IsSafeMemberName(name.Member) || !IsSafeMemberName(lower) || lower.size() <= 4
        || lower.compare(lower.size() - 4, 4, ".tut") != 0)
        return {};
    return name;
}

// The results of a result-file image as they are to be merged for userId: every result the program's
// own reader takes from it (a damaged stretch is skipped and the reader finds its way back to the
// results after it). The results it skips, damaged or cut short, are counted in leftOut. A record
// whose CRC holds gets a new one for its new owner, a tampered one keeps its old CRC (it shows as
// damaged). False, with the rule, when a record holds values the program could not have stored, or
// when the image holds bytes but no result at all.
bool ResultsToMerge(const std::vector<uint8_t>& bytes, uint16_t userId, std::vector<TNewResult>& out, std::string& rule,
                    int* leftOut = nullptr)
{
    out.clear();
    if (leftOut)
        *leftOut = 0;
    const ParsedResultFile parsed = ParseResultFile(bytes.data(), bytes.size());
    if (!bytes.empty() && !parsed.HoldsResults) {
        rule = "the results hold no result";
        return false;
    }
    for (const ParsedResult& e : parsed.Entries) {
        if (!ResultValuesInRange(e.Rec, e.Details.data(), e.Details.size())) {
            rule = "a result with values out of range (times, score or item counts)";
            return false;
        }
        TNewResult entry{e.Rec, e.Details};
        TResultRec& rec = entry.Rec;
        const bool valid = ResultRecCrc(rec, entry.Details) == rec.Crc;
        rec.UserId = userId;
        if (valid)
            rec.Crc = ResultRecCrc(rec, entry.Details);
        out.push_back(std::move(entry));
    }
    if (leftOut)
        *leftOut = parsed.LeftOut;
    return true;
}

// Merges the entries into the user's file; afterwards the user's list holds what the file holds.
bool MergeEntries(const std::vector<TNewResult>& entries, uint16_t userId, int* addedOut)
{
    int added = 0;
    const bool ok = MergeIntoResultFile(userId, entries, added);
    LoadUserResults(userId);
    if (addedOut)
        *addedOut = added;
    return ok;
}

// The lessons of each exercise slot of the tutor a package's counters of kind belong to: the tutor
// being installed (its image), else the one installed; false when its header cannot be read.
bool PackageTutorLessons(int32_t kind, const std::vector<uint8_t>& image, const std::string& installed,
                         TTutorHeader& header)
{
    bool older = false;
    if (kind == 2 && !image.empty())
        return DecodeTutorHeader(image.data(), image.size(), header, older);
    std::string file = installed;
    if (kind != 2) {
        TTutorRef ref{};
        ref.Kind = kind;
        GetTutorFileName(ref, file);
    }
    return !file.empty() && ReadTutorHeader(file, header);
}

// A lesson counter from a package: at least 1, and at most the lessons the tutor has in that slot;
// where the tutor has none there (or its header cannot be read), at most the lessons a tutor can
// hold, its lesson starts being words.
int32_t ImportedLessonCounter(int32_t counter, int slot, const TTutorHeader* header)
{
    const int lessons = header ? header->LessonCount(slot) : 0;
    return std::clamp<int32_t>(counter, 1, lessons > 0 ? lessons : 65535);
}

// The import of a package's members, read from source. Everything is read and checked first; only
// then are the results merged, the tutor installed and the user record changed, in that order, so a
// failure to store the results changes nothing.
bool ImportFromSource(PackageSource& source, TUserInfo& target, uint8_t allowed, TImportCounts* counts,
                      const std::function<void()>& beforeChanges)
{
    std::vector<uint8_t> headerBytes, userBytes;
    bool missing = false;
    if (!source.Read(PackageHeaderMember, sizeof(TExportHeader), headerBytes, missing)
        || headerBytes.size() != sizeof(TExportHeader)
        || !source.Read(PackageUserMember, sizeof(TUserRec), userBytes, missing)
        || userBytes.size() != sizeof(TUserRec)) {
        if (!source.rule().empty() && source.problem() != ZipProblem::TooLarge)
            RefusePackage(source.rule());
        else
            // Which member was missing or of the wrong size, so the user knows what the folder lacks.
            MessageBox(LangText4026 + "\n"
                           + (missing ? ZipProblemText(ZipProblem::Missing) : std::string("a member of the wrong size"))
                           + ": "
                           + (headerBytes.size() != sizeof(TExportHeader) ? PackageHeaderMember : PackageUserMember),
                       LangText5007, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    TExportHeader header;
    std::memcpy(&header, headerBytes.data(), sizeof header);
    TUserRec package;
    std::memcpy(&package, userBytes.data(), sizeof package);
    if (!UserRecCrcValid(package)) {
        RefusePackage("the user record's CRC is wrong");
        return false;
    }

    TUserRec rec = target.Rec;
    ReadUserRecord(rec);
    const std::string packageName = udata::Get(package.FullName);
    const std::string targetName = udata::Get(rec.FullName);
    if (LanguageLowerCase(packageName) != LanguageLowerCase(targetName)) {
        const std::string question = FormatLanguageText(
            LangText4020,
            {"\"" + Trim(UserFullName(packageName)) + "\"", "\"" + Trim(UserFullName(targetName)) + "\""});
        if (MessageBox(question, LangText5008, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
            return false;
    }

    const bool takeTutor = (header.Flags & ExportTutorData) && (allowed & ExportTutorData);
    const bool takeResults = (header.Flags & ExportResults) && (allowed & ExportResults);
    const int32_t kind = package.Tutor.Kind;
    TPackageTutorName tutorName;
    if (takeTutor && kind == 2) {
        tutorName = PackageTutorName(package);
        if (tutorName.Member.empty()) {
            RefusePackage("the tutor's name is not a plain file name");
            return false;
        }
    }
    std::vector<std::string> needed;
    if (takeResults)
        needed.push_back(PackageResultMember);
    if (!tutorName.Member.empty())
        needed.push_back(tutorName.Member);
    if (!source.FitTogether(needed)) {
        RefusePackage(source.rule());
        return false;
    }

    // The results: the member whole, its CRC, every record's values.
    std::vector<TNewResult> entries;
    int leftOut = 0;
    if (takeResults) {
        std::vector<uint8_t> bytes;
        if (!source.Read(PackageResultMember, PackageMemberLimit, bytes, missing)) {
            RefusePackage(missing ? std::string("the results are missing") : source.rule());
            return false;
        }
        if (MemberCrc(bytes) != header.ResultCrc) {
            RefusePackage("the results' CRC is wrong");
            return false;
        }
        std::string rule;
        if (!ResultsToMerge(bytes, rec.UserId, entries, rule, &leftOut)) {
            RefusePackage(rule);
            return false;
        }
    }

    // The tutor: its name, and, when it is to be installed, the member whole, its CRC and a tutor.
    std::string commonTutor, storedTutor;
    std::vector<uint8_t> tutorBytes;
    bool takeCounters = takeTutor && kind >= 0 && kind <= 1;
    if (takeTutor && kind == 2) {
        // The tutor installed under that name in any case of its letters, or under the name the
        // package holds.
        commonTutor = FindFileCaseInsensitive(CommonPath + tutorName.Installed);
        if (commonTutor.empty())
            commonTutor = FindFileCaseInsensitive(CommonPath + tutorName.Member);
        bool present = false, install = true;
        if (!commonTutor.empty()) {
            uint32_t crc = 0;
            if (FileCrc32(commonTutor, crc) && crc == header.TutorCrc) {
                present = true; // the same tutor is installed already
                install = false;
            } else if (MessageBox(LangText4023, LangText5008, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes) {
                // The installed tutor is shared by every user: it is replaced only when asked.
                install = false;
            }
        } else {
            commonTutor = CommonPath + tutorName.Installed;
        }
        const std::string shown = FileNameText(tutorName.Member);
        // The user's record keeps the whole path; one too long for it is kept relative to the shared
        // folder.
        storedTutor = commonTutor;
        if (storedTutor.size() > 255)
            storedTutor = "$$COMMON$$\\" + commonTutor.substr(commonTutor.find_last_of('/') + 1);
        if (storedTutor.size() > 255) {
            RefusePackage("the tutor's name is too long to be kept: " + shown);
            return false;
        }
        if (install) {
            if (!source.Read(tutorName.Member, PackageMemberLimit, tutorBytes, missing)) {
                RefusePackage(missing ? "the tutor is missing: " + shown : source.rule());
                return false;
            }
            if (MemberCrc(tutorBytes) != header.TutorCrc) {
                RefusePackage("the tutor's CRC is wrong: " + shown);
                return false;
            }
            std::string why;
            if (!CheckTutorImage(tutorBytes.data(), tutorBytes.size(), tutorName.Member, why)) {
                RefusePackage("the tutor is no tutor file (" + why + "): " + shown);
                return false;
            }
        }
        takeCounters = present || install;
    }

    // Everything has been read and checked: now the changes.
    if (beforeChanges)
        beforeChanges();
    if (takeResults) {
        int added = 0;
        if (!MergeEntries(entries, rec.UserId, &added)) {
            ShowMessage(LangText4026);
            return false;
        }
        target.StatisticsValid = 0;
        if (counts) {
            counts->Results = true;
            counts->Added = added;
            counts->LeftOut = leftOut;
        }
    }
    if (!tutorBytes.empty()) {
        std::string why;
        if (!ReplaceFileAtomically(commonTutor, tutorBytes.data(), tutorBytes.size(), {}, &why)) {
            MessageBox(LangText4024 + (why.empty() ? std::string() : "\n" + why), LangText5007, MsgButtons::Ok,
                       MsgIcon::Error);
            takeCounters = false; // the tutor is left out
        }
    }
    if (takeCounters) {
        // The package's tutor fields are taken over; everything else the user has chosen, stored or
        // not yet, stays as it is.
        TUserRec updated = target.Rec;
        TTutorHeader lessons;
        const bool known = PackageTutorLessons(kind, tutorBytes, commonTutor, lessons);
        updated.Tutor.Kind = kind;
        for (int i = 0; i < 20; ++i)
            updated.Tutor.Counters[kind][i] = ImportedLessonCounter(package.Tutor.Counters[kind][i], i,
                                                                    known ? &lessons : nullptr);
        if (kind == 2)
            udata::Set(updated.Tutor.CustomFile, storedTutor, 255);
        if (!SaveUserRecord(updated, true))
            return false;
        target.Rec = updated;
    }
    return true;
}

} // namespace

TPackageSummary InspectPackage(const std::string& folderIn)
{
    TPackageSummary summary;
    const std::string folder = WithSlash(Trim(folderIn));
    if (!FolderUsable(folder))
        return summary;
    PackageSource source;
    std::vector<uint8_t> header, user;
    bool missing = false;
    if (!source.OpenFolder(folder) || !source.Read(PackageHeaderMember, sizeof(TExportHeader), header, missing)
        || !source.Read(PackageUserMember, sizeof(TUserRec), user, missing)) {
        // A package that breaks a rule says which; a folder without one, or no archive at all, says
        // nothing more.
        if (!missing && source.problem() != ZipProblem::CannotOpen)
            summary.Problem = source.rule();
        return summary;
    }
    if (header.size() != sizeof(TExportHeader) || user.size() != sizeof(TUserRec))
        return summary;
    TExportHeader h;
    std::memcpy(&h, header.data(), sizeof h);
    TUserRec rec;
    std::memcpy(&rec, user.data(), sizeof rec);
    summary.Valid = true;
    summary.Flags = h.Flags & (ExportTutorData | ExportResults);
    summary.FullName = udata::Get(rec.FullName);
    return summary;
}

bool MergeResults(const std::string& fileName, uint16_t userId, int* addedOut)
{
    if (addedOut)
        *addedOut = 0;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(fileName, PackageMemberLimit, bytes))
        return false;
    std::vector<TNewResult> entries;
    std::string rule;
    if (!ResultsToMerge(bytes, userId, entries, rule))
        return false;
    return MergeEntries(entries, userId, addedOut);
}

namespace {
bool ImportFrom(const std::string& folderIn, TUserInfo& user, uint8_t allowed, bool archive, TImportCounts* counts,
                const std::function<void()>& beforeChanges)
{
    if (counts)
        *counts = {};
    PackageSource source;
    if (!source.OpenFolder(WithSlash(Trim(folderIn)), archive)) {
        if (source.problem() == ZipProblem::CannotOpen)
            ShowMessage(LangText4033);
        else
            RefusePackage(source.rule());
        return false;
    }
    return ImportFromSource(source, user, allowed, counts, beforeChanges);
}
} // namespace

bool ImportUserFiles(const std::string& folderIn, TUserInfo& target, uint8_t allowed, TImportCounts* counts)
{
    return ImportFrom(folderIn, target, allowed, false, counts, {});
}

bool ImportUserPackage(const std::string& folderIn, TUserInfo& user, uint8_t allowed, TImportCounts* counts,
                       const std::function<void()>& beforeChanges)
{
    return ImportFrom(folderIn, user, allowed, true, counts, beforeChanges);
}

std::string ImportedMessage(const TImportCounts& counts)
{
    std::string text = LangText4029;
    if (!counts.Results)
        return text;
    text += "\n\n";
    if (counts.Added == 0)
        text += "No result was added: every result of the package was there already.";
    else
        text += std::to_string(counts.Added)
            + (counts.Added == 1 ? " result of the package was added." : " results of the package were added.");
    if (counts.LeftOut > 0)
        text += "\n" + std::to_string(counts.LeftOut)
            + (counts.LeftOut == 1 ? " result of the package could not be used and was left out."
                                   : " results of the package could not be used and were left out.");
    return text;
}

} // namespace kv
