#include "core/user_data_package.h"

#include "core/crc32.h"
#include "core/data_files.h"
#include "core/language_loader.h"
#include "core/registry_values.h"
#include "core/results.h"
#include "core/text_table.h"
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
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include <sys/stat.h>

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
    struct stat st {};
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

bool WriteMember(const std::string& path, const void* data, size_t size, const std::string& errorPrefix)
{
    return ReplaceFileAtomically(path, data, size, errorPrefix);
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

std::string LowerText(const std::string& bytes)
{
    // Names are bytes of the language's code page; Latin-1 lower-casing covers the Western ones.
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())).toLower().toLatin1().toStdString();
}

// Removes the mail folders of earlier exports that are older than a week.
void RemoveOldMailPackages(const QString& root)
{
    QDir dir(root);
    const QDateTime limit = QDateTime::currentDateTime().addDays(-7);
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (fi.lastModified() < limit)
            QDir(fi.absoluteFilePath()).removeRecursively();
}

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
            if (!ReadFileBytes(resultFile, UINT64_MAX, bytes) ||
                !WriteMember(folder + PackageResultMember, bytes.data(), bytes.size(), {})) {
                std::remove((folder + PackageResultMember).c_str());
                ShowMessage(LangText4036);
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
            const std::string bare = QFileInfo(QString::fromStdString(tutor)).fileName().toStdString();
            if (!ReadFileBytes(tutor, UINT64_MAX, bytes) ||
                !WriteMember(folder + bare, bytes.data(), bytes.size(), {})) {
                ShowMessage(LangText4024);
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
                           MsgIcon::Question) != MsgResult::Yes)
                return false;
            if (!ForceDirectories(folder)) {
                ShowMessage(LangText4037);
                return false;
            }
        }
        folder = WithSlash(folder);
    }

    // The members are made in a folder of this export's own and go with it.
    QTemporaryDir members;
    if (!members.isValid()) {
        ShowMessage(LangText4036);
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
        files.push_back(temp + QFileInfo(QString::fromStdString(ExpandCommonPath(udata::Get(user.Tutor.CustomFile))))
                                   .fileName()
                                   .toStdString());
    (void)zip;   // a package is always zipped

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
    if (!ZipFiles(archive, files, &why)) {
        if (!mailFolder.isEmpty())
            QDir(mailFolder).removeRecursively();
        ShowMessage(LangText4039 + "\n" + why);
        return false;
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

TPackageSummary InspectPackage(const std::string& folderIn)
{
    TPackageSummary summary;
    const std::string folder = WithSlash(Trim(folderIn));
    if (!FolderUsable(folder))
        return summary;
    std::vector<uint8_t> header, user;
    const std::string archive = MemberPath(folder, PackageArchiveName);
    if (!archive.empty()) {
        if (UnzipToMemory(archive, PackageHeaderMember, header, sizeof(TExportHeader)) != ZipProblem::None ||
            UnzipToMemory(archive, PackageUserMember, user, sizeof(TUserRec)) != ZipProblem::None)
            return summary;
    } else {
        // Loose members, as a package unpacked by hand leaves them.
        if (!ReadFileBytes(MemberPath(folder, PackageHeaderMember), sizeof(TExportHeader), header) ||
            !ReadFileBytes(MemberPath(folder, PackageUserMember), sizeof(TUserRec), user))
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
    // The user's results as stored (nothing merely shown in the results view).
    LoadUserResults(userId);
    if (!UserResults)
        return false;
    std::set<std::string> keys;
    for (const TResultListEntry& e : *UserResults)
        keys.insert(e.Key);

    int added = 0;
    size_t pos = 0;
    while (pos + sizeof(TResultRec) <= bytes.size()) {
        TResultRec rec;
        std::memcpy(&rec, bytes.data() + pos, sizeof rec);
        pos += sizeof rec;
        const size_t detailBytes = size_t(rec.DetailCount) * sizeof(TResultDetailRec);
        if (pos + detailBytes > bytes.size())
            break;   // the details are cut short: the end of the file
        std::vector<TResultDetailRec> details(rec.DetailCount);
        if (detailBytes)
            std::memcpy(details.data(), bytes.data() + pos, detailBytes);
        pos += detailBytes;
        // A record whose fields cannot be used (exercise, detail count, date) is not taken in.
        if (!ResultRecPlausible(rec))
            continue;
        std::string key = UserIdTimeKey(rec.Exercise, rec.FirstStart);
        if (!keys.insert(key).second)
            continue;   // already there: importing a package twice adds nothing
        const bool valid = ResultRecCrc(rec, details) == rec.Crc;
        rec.UserId = userId;
        if (valid)
            rec.Crc = ResultRecCrc(rec, details);
        auto info = std::make_unique<TResultInfo>();
        info->Rec = rec;
        info->Details = details;
        info->Flag = 2;
        UserResults->push_back(TResultListEntry{std::move(key), std::move(info)});
        ++added;
    }
    if (addedOut)
        *addedOut = added;
    if (added == 0)
        return true;
    // The file is replaced whole or not at all; after a failure the list is read again, so that
    // nothing stands in memory that the file does not hold.
    if (!SaveUserResults(userId)) {
        LoadUserResults(userId);
        if (addedOut)
            *addedOut = 0;
        return false;
    }
    return true;
}

bool ImportUserFiles(const std::string& folderIn, TUserInfo& target, uint8_t allowed)
{
    const std::string folder = WithSlash(folderIn);
    std::vector<uint8_t> headerBytes, userBytes;
    if (!ReadFileBytes(MemberPath(folder, PackageHeaderMember), sizeof(TExportHeader), headerBytes) ||
        headerBytes.size() != sizeof(TExportHeader) ||
        !ReadFileBytes(MemberPath(folder, PackageUserMember), sizeof(TUserRec), userBytes) ||
        userBytes.size() != sizeof(TUserRec)) {
        MessageBox(LangText4026, LangText5007, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    TExportHeader header;
    std::memcpy(&header, headerBytes.data(), sizeof header);
    TUserRec package;
    std::memcpy(&package, userBytes.data(), sizeof package);
    if (!UserRecCrcValid(package)) {
        ShowMessage(LangText4035);
        return false;
    }

    TUserRec rec = target.Rec;
    ReadUserRecord(rec);
    const std::string packageName = udata::Get(package.FullName);
    const std::string targetName = udata::Get(rec.FullName);
    if (LowerText(packageName) != LowerText(targetName)) {
        const std::string question = FormatLanguageText(
            LangText4020, {"\"" + Trim(UserFullName(packageName)) + "\"", "\"" + Trim(UserFullName(targetName)) + "\""});
        if (MessageBox(question, LangText5008, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
            return false;
    }

    // Everything the chosen parts need is checked before anything is changed.
    const bool takeTutor = (header.Flags & ExportTutorData) && (allowed & ExportTutorData);
    const bool takeResults = (header.Flags & ExportResults) && (allowed & ExportResults);
    std::string resultMember;
    if (takeResults) {
        std::vector<uint8_t> bytes;
        resultMember = MemberPath(folder, PackageResultMember);
        if (!ReadFileBytes(resultMember, PackageMemberLimit, bytes) || MemberCrc(bytes) != header.ResultCrc) {
            ShowMessage(LangText4035);
            return false;
        }
    }

    if (takeTutor) {
        const int32_t kind = package.Tutor.Kind;
        bool present = false;
        std::string name;
        if (kind == 2) {
            // Only the file name of the package's tutor counts; it goes into the common folder.
            std::string stored = udata::Get(package.Tutor.CustomFile);
            std::replace(stored.begin(), stored.end(), '\\', '/');
            name = LowerText(stored.substr(stored.find_last_of('/') == std::string::npos ? 0
                                                                                       : stored.find_last_of('/') + 1));
            const bool tutorName = IsSafeMemberName(name) && name.size() > 4 &&
                                   name.compare(name.size() - 4, 4, ".tut") == 0;
            if (!tutorName) {
                ShowMessage(LangText4035);
                return false;
            }
            const std::string inPackage = MemberPath(folder, name);
            const std::string common = CommonPath + name;
            bool copy = true;
            if (FileExists(common)) {
                uint32_t crc = 0;
                if (FileCrc32(common, crc) && crc == header.TutorCrc) {
                    present = true;   // the same tutor is installed already
                    copy = false;
                } else if (MessageBox(LangText4023, LangText5008, MsgButtons::YesNo, MsgIcon::Question) !=
                           MsgResult::Yes) {
                    // The installed tutor is shared by every user: it is replaced only when asked.
                    copy = false;
                }
            }
            if (copy) {
                std::vector<uint8_t> bytes;
                if (inPackage.empty() || !ReadFileBytes(inPackage, PackageMemberLimit, bytes) ||
                    MemberCrc(bytes) != header.TutorCrc) {
                    ShowMessage(LangText4035);
                    return false;
                }
                if (ReplaceFileAtomically(common, bytes.data(), bytes.size()))
                    present = true;
                else
                    MessageBox(LangText4024, LangText5007, MsgButtons::Ok, MsgIcon::Error);
            }
        }
        if (kind >= 0 && kind <= 2 && (kind < 2 || present)) {
            rec.Tutor.Kind = kind;
            for (int i = 0; i < 20; ++i)
                rec.Tutor.Counters[kind][i] = std::max<int32_t>(1, package.Tutor.Counters[kind][i]);
            if (kind == 2)
                udata::Set(rec.Tutor.CustomFile, CommonPath + name, 255);
            if (!SaveUserRecord(rec, true))
                return false;
            target.Rec = rec;
        }
    }

    if (takeResults) {
        if (!MergeResults(resultMember, rec.UserId)) {
            ShowMessage(LangText4026);
            return false;
        }
        target.StatisticsValid = 0;
    }
    return true;
}

bool ImportUserPackage(const std::string& folderIn, TUserInfo& user, uint8_t allowed)
{
    const std::string folder = WithSlash(Trim(folderIn));
    const std::string archive = MemberPath(folder, PackageArchiveName);
    if (archive.empty())
        return ImportUserFiles(folder, user, allowed);
    // Unpacked into a private folder that goes with this import, whatever happens.
    QTemporaryDir unpacked;
    if (!unpacked.isValid()) {
        MessageBox(LangText4026, LangText5007, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    std::string member;
    const ZipProblem problem =
        UnzipAll(archive, unpacked.path().toStdString(), PackageMemberLimit, PackageMemberCountLimit, &member);
    if (problem != ZipProblem::None) {
        ShowMessage(problem == ZipProblem::CannotOpen ? LangText4033
                                                      : LangText4035 + (member.empty() ? "" : "\n" + member));
        return false;
    }
    return ImportUserFiles(unpacked.path().toStdString(), user, allowed);
}

} // namespace kv
