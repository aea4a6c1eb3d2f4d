#include "platform/zip_archive.h"

#include "platform/lazy_library.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// The libzip functions the archives use.
// clang-format off
#define KV_ZIP_FUNCTIONS(X)             \
    X(zip_open)                         \
    X(zip_close)                        \
    X(zip_discard)                      \
    X(zip_strerror)                     \
    X(zip_error_init_with_code)         \
    X(zip_error_strerror)               \
    X(zip_error_fini)                   \
    X(zip_get_num_entries)              \
    X(zip_get_name)                     \
    X(zip_name_locate)                  \
    X(zip_stat_init)                    \
    X(zip_stat_index)                   \
    X(zip_file_get_external_attributes) \
    X(zip_fopen_index)                  \
    X(zip_fread)                        \
    X(zip_fclose)                       \
    X(zip_source_file_create)           \
    X(zip_source_free)                  \
    X(zip_file_add)                     \
    X(zip_set_file_compression)
// clang-format on

struct TZipApi {
    KV_ZIP_FUNCTIONS(KV_LAZY_MEMBER)
};

// libzip, opened at the first archive a user packs or unpacks (with the compression and encryption
// libraries it brings along, a megabyte and a half of pages the rest of the program never needs).
// Null when it cannot be opened.
const TZipApi* OpenZip()
{
    static const TZipApi* const api = OpenLazyLibrary<TZipApi>(KV_LIBZIP_LIBRARY, [](void* lib, TZipApi& f) {
        KV_ZIP_FUNCTIONS(KV_LAZY_RESOLVE)
        return true;
    });
    return api;
}

// The functions once an archive is open (OpenZip succeeded).
const TZipApi& Zip() { return *OpenZip(); }

struct ArchiveCloser {
    void operator()(zip_t* z) const
    {
        if (z)
            Zip().zip_discard(z);
    }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct MemberCloser {
    void operator()(zip_file_t* f) const
    {
        if (f)
            Zip().zip_fclose(f);
    }
};
using Member = std::unique_ptr<zip_file_t, MemberCloser>;

std::string BareName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The archive opened with its directory checked; problem tells why it could not be opened, and
// member names the member at fault where there is one.
Archive OpenForReading(const std::string& archiveName, ZipProblem* problem = nullptr, std::string* member = nullptr)
{
    if (problem)
        *problem = ZipProblem::CannotOpen;
    if (!OpenZip())
        return nullptr;
    int error = 0;
    Archive z(Zip().zip_open(archiveName.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (z || error != ZIP_ER_EXISTS)
        return z;
    // Two members of exactly one name: the directory is read once more, unchecked, to name it.
    if (problem)
        *problem = ZipProblem::DuplicateName;
    if (Archive loose{Zip().zip_open(archiveName.c_str(), ZIP_RDONLY, &error)}) {
        std::set<std::string> names;
        const zip_int64_t count = Zip().zip_get_num_entries(loose.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            Zip().zip_stat_init(&st);
            if (Zip().zip_stat_index(loose.get(), zip_uint64_t(i), ZIP_FL_UNCHANGED, &st) != 0
                || !(st.valid & ZIP_STAT_NAME) || !st.name)
                continue;
            if (!names.insert(st.name).second) {
                if (member)
                    *member = st.name;
                break;
            }
        }
    }
    return nullptr;
}

// The checks every member passes before any byte of it is read: its name, its kind and its size.
ZipProblem CheckMember(zip_t* z, zip_uint64_t index, uint64_t maxSize, zip_stat_t& st)
{
    Zip().zip_stat_init(&st);
    if (Zip().zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
        return ZipProblem::Damaged;
    const std::string name = st.name;
    if (!name.empty() && name.back() == '/')
        return ZipProblem::NotAFile;
    // The name as libzip gives it may be translated from the archive's code page (a control
    // character of an old DOS name becomes a picture character): the bytes the archive stores
    // pass the rule too.
    const char* raw = Zip().zip_get_name(z, index, ZIP_FL_ENC_RAW);
    if (!raw || !IsSafeMemberName(name) || !IsSafeMemberName(raw))
        return ZipProblem::BadName;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (Zip().zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
        const mode_t mode = mode_t(attributes >> 16);
        if ((mode & S_IFMT) != 0 && !S_ISREG(mode))
            return ZipProblem::NotAFile;
    }
    if (st.size > maxSize)
        return ZipProblem::TooLarge;
    return ZipProblem::None;
}

// Reads a member through its CRC check. sink receives the bytes; false from sink stops with WriteFailed.
// No more than one byte past the declared size is ever unpacked: a member whose data goes on beyond
// what its entry declares is refused there, not at the size limit. inflated receives the bytes
// unpacked.
template <class Sink>
ZipProblem ReadMember(zip_t* z, zip_uint64_t index, uint64_t maxSize, uint64_t declared, Sink&& sink,
                      uint64_t* inflated = nullptr)
{
    if (inflated)
        *inflated = 0;
    Member f(Zip().zip_fopen_index(z, index, 0));
    if (!f)
        return ZipProblem::Damaged;
    char buffer[65536];
    uint64_t total = 0;
    for (;;) {
        // Up to the declared size, and one byte more to see whether the data ends there.
        const uint64_t wanted = std::min<uint64_t>(sizeof buffer, declared - std::min(declared, total) + 1);
        const zip_int64_t n = Zip().zip_fread(f.get(), buffer, wanted);
        if (n < 0)
            return ZipProblem::Damaged; // the CRC or the compressed data is wrong
        if (n == 0)
            break;
        total += uint64_t(n);
        if (inflated)
            *inflated = total;
        if (total > declared)
            return ZipProblem::Damaged; // more data than the entry declares
        if (total > maxSize)
            return ZipProblem::TooLarge;
        if (!sink(buffer, size_t(n)))
            return ZipProblem::WriteFailed;
    }
    return total == declared ? ZipProblem::None : ZipProblem::Damaged;
}

bool WriteWhole(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

const char* ZipProblemText(ZipProblem problem)
{
    switch (problem) {
    case ZipProblem::None:
        return "";
    case ZipProblem::CannotOpen:
        return "not a zip archive";
    case ZipProblem::BadName:
        return "a member name that is not a plain file name";
    case ZipProblem::DuplicateName:
        return "two members of one name";
    case ZipProblem::NotAFile:
        return "a member that is not a plain file";
    case ZipProblem::TooLarge:
        return "a member larger than allowed";
    case ZipProblem::TooManyMembers:
        return "more members than a package has";
    case ZipProblem::Damaged:
        return "a member whose data or CRC is wrong";
    case ZipProblem::Missing:
        return "a member is missing";
    case ZipProblem::WriteFailed:
        return "a member could not be written";
    }
    return "";
}

bool IsSafeMemberName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    // A drive name ("C:x") would climb out where drives exist; a colon elsewhere is an ordinary
    // character of a file name ("Jazz: Level 1.tut").
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    return true;
}

namespace {
std::string FoldAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}
} // namespace

struct ZipReader::Impl {
    Archive z;
    uint64_t maxMemberSize = 0;
    uint64_t inflated = 0;
    std::vector<std::pair<std::string, zip_stat_t>> members; // folded name, entry
};

ZipReader::ZipReader()
    : impl_(new Impl)
{ }
ZipReader::~ZipReader() { delete impl_; }

ZipProblem ZipReader::Open(const std::string& archiveName, uint64_t maxMemberSize, int maxMembers, std::string* member)
{
    impl_->members.clear();
    impl_->maxMemberSize = maxMemberSize;
    ZipProblem opened = ZipProblem::None;
    impl_->z = OpenForReading(archiveName, &opened, member);
    zip_t* z = impl_->z.get();
    if (!z)
        return opened;
    const zip_int64_t count = Zip().zip_get_num_entries(z, 0);
    if (count < 0)
        return ZipProblem::CannotOpen;
    if (count > maxMembers)
        return ZipProblem::TooManyMembers;
    std::set<std::string> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        const ZipProblem p = CheckMember(z, zip_uint64_t(i), maxMemberSize, st);
        if (p != ZipProblem::None || !names.insert(FoldAscii(st.name)).second) {
            if (member)
                *member = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
            impl_->z.reset();
            return p != ZipProblem::None ? p : ZipProblem::DuplicateName;
        }
        impl_->members.emplace_back(FoldAscii(st.name), st);
    }
    return ZipProblem::None;
}

std::string ZipReader::Find(const std::string& name) const
{
    const std::string folded = FoldAscii(name);
    std::string found;
    for (const auto& [key, st] : impl_->members)
        if (key == folded && (found.empty() || name == st.name))
            found = st.name; // the exact name when there is one
    return found;
}

uint64_t ZipReader::DeclaredSize(const std::string& storedName) const
{
    for (const auto& [key, st] : impl_->members)
        if (storedName == st.name)
            return st.size;
    return 0;
}

uint64_t ZipReader::BytesInflated() const { return impl_->inflated; }

ZipProblem ZipReader::Read(const std::string& storedName, uint64_t maxSize, std::vector<uint8_t>& data)
{
    data.clear();
    impl_->inflated = 0;
    if (!impl_->z)
        return ZipProblem::CannotOpen;
    maxSize = std::min(maxSize, impl_->maxMemberSize);
    for (const auto& [key, st] : impl_->members) {
        if (storedName != st.name)
            continue;
        if (st.size > maxSize)
            return ZipProblem::TooLarge;
        data.reserve(size_t(st.size));
        const ZipProblem p = ReadMember(
            impl_->z.get(), st.index, maxSize, st.size,
            [&](const char* b, size_t n) {
                data.insert(data.end(), b, b + n);
                return true;
            },
            &impl_->inflated);
        if (p != ZipProblem::None)
            data.clear();
        return p;
    }
    return ZipProblem::Missing;
}

bool ZipFiles(const std::string& archiveName, const std::vector<std::string>& files, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (archiveName.empty() || files.empty())
        return fail("nothing to pack");
    if (!OpenZip())
        return fail(std::string(KV_LIBZIP_LIBRARY " could not be opened"));
    int code = 0;
    // libzip writes the archive under a temporary name and renames it when it is complete.
    zip_t* z = Zip().zip_open(archiveName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) {
        zip_error_t e;
        Zip().zip_error_init_with_code(&e, code);
        const std::string why = Zip().zip_error_strerror(&e);
        Zip().zip_error_fini(&e);
        return fail(archiveName + ": " + why);
    }
    for (const std::string& file : files) {
        zip_source_t* source = Zip().zip_source_file_create(file.c_str(), 0, -1, nullptr);
        zip_int64_t index = -1;
        if (source) {
            index = Zip().zip_file_add(z, BareName(file).c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
            if (index < 0)
                Zip().zip_source_free(source);
        }
        if (index < 0) {
            const std::string why = Zip().zip_strerror(z);
            Zip().zip_discard(z);
            return fail(file + ": " + why);
        }
        Zip().zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    if (Zip().zip_close(z) != 0) {
        const std::string why = Zip().zip_strerror(z);
        Zip().zip_discard(z);
        return fail(archiveName + ": " + why);
    }
    return true;
}

ZipProblem UnzipToMemory(const std::string& archiveName, const std::string& memberName, std::vector<uint8_t>& data,
                         uint64_t maxSize)
{
    data.clear();
    ZipProblem opened = ZipProblem::None;
    Archive z = OpenForReading(archiveName, &opened);
    if (!z)
        return opened;
    const zip_int64_t index = Zip().zip_name_locate(z.get(), memberName.c_str(), 0);
    if (index < 0)
        return ZipProblem::Missing;
    zip_stat_t st;
    if (ZipProblem p = CheckMember(z.get(), zip_uint64_t(index), maxSize, st); p != ZipProblem::None)
        return p;
    data.reserve(size_t(st.size));
    const ZipProblem p = ReadMember(z.get(), zip_uint64_t(index), maxSize, st.size, [&](const char* b, size_t n) {
        data.insert(data.end(), b, b + n);
        return true;
    });
    if (p != ZipProblem::None)
        data.clear();
    return p;
}

ZipProblem UnzipAll(const std::string& archiveName, const std::string& folder, uint64_t maxMemberSize, int maxMembers,
                    std::string* member)
{
    ZipProblem opened = ZipProblem::None;
    Archive z = OpenForReading(archiveName, &opened, member);
    if (!z)
        return opened;
    const zip_int64_t count = Zip().zip_get_num_entries(z.get(), 0);
    if (count < 0)
        return ZipProblem::CannotOpen;
    if (count > maxMembers)
        return ZipProblem::TooManyMembers;
    auto blame = [&](const char* name) {
        if (member)
            *member = name ? name : "";
    };
    // Every member is looked at before anything is written.
    std::set<std::string> names;
    std::vector<zip_stat_t> stats(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t& st = stats[size_t(i)];
        const ZipProblem p = CheckMember(z.get(), zip_uint64_t(i), maxMemberSize, st);
        if (p != ZipProblem::None) {
            blame(st.valid & ZIP_STAT_NAME ? st.name : nullptr);
            return p;
        }
        // Names that differ only in case would land on one file where case does not count.
        std::string folded = st.name;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        if (!names.insert(folded).second) {
            blame(st.name);
            return ZipProblem::DuplicateName;
        }
    }
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_stat_t& st = stats[size_t(i)];
        const std::string path = dir + st.name;
        // A new file only: an existing name, or a link put there meanwhile, is never followed.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            blame(st.name);
            return ZipProblem::WriteFailed;
        }
        ZipProblem p = ReadMember(z.get(), zip_uint64_t(i), maxMemberSize, st.size,
                                  [fd](const char* b, size_t n) { return WriteWhole(fd, b, n); });
        if (::close(fd) != 0 && p == ZipProblem::None)
            p = ZipProblem::WriteFailed;
        if (p != ZipProblem::None) {
            ::unlink(path.c_str());
            blame(st.name);
            return p;
        }
    }
    return ZipProblem::None;
}

} // namespace kv
