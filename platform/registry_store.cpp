/*
 * Keeps string values for two roots in INI files through QSettings. RegistryStore maps each root
 * to one file path and opens keys on it. Each RegistryKey it hands out owns its own QSettings on
 * that file, plus the key's group path. Reads go straight to that QSettings. Writes mark the key
 * dirty and are flushed by Close, which the destructor calls if the caller did not. ProgRegistry
 * builds one process-wide store with the default files on first use, and SetProgRegistryFiles
 * swaps in a store on given files.
 */
#include "platform/registry_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>

namespace kv {

namespace {

// Passing the size, rather than relying on a terminating NUL, converts the whole string, including
// any embedded NUL bytes.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// "SOFTWARE\Tembrix\Kvintaris Pro\5.0" -> "SOFTWARE/Tembrix/Kvintaris Pro/5.0"
QString GroupOf(const std::string& key)
{
    // Backslashes become QSettings group separators, so the first part of the key becomes the INI
    // section.
    QString g = Q(key);
    g.replace('\\', '/');
    // Separators at either end are dropped, so "\A\B\" gives "A/B" and no empty group names reach
    // beginGroup.
    while (g.startsWith('/'))
        g.remove(0, 1);
    while (g.endsWith('/'))
        g.chop(1);
    return g;
}

// Gives an empty text for NoError, and a generic message for any status not listed.
std::string StatusText(QSettings::Status status, const std::string& file)
{
    switch (status) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return "Access denied: " + file;
    case QSettings::FormatError:
        return "Malformed registry file: " + file;
    }
    return "Registry error: " + file;
}

} // namespace

RegistryKey::RegistryKey(std::unique_ptr<QSettings> settings, std::string group, bool writable)
    : settings_(std::move(settings))
    , group_(std::move(group))
    , writable_(writable)
{ }

RegistryKey::~RegistryKey()
{
    // The destructor has no way to report a failed flush, so any error from this Close is lost;
    // callers who care call Close themselves.
    if (!closed_)
        Close();
}

std::optional<std::string> RegistryKey::ReadString(const std::string& name) const
{
    // Names are resolved from the file's root because OpenKeyReadOnly ends the group it began.
    // Group "A/B" and name "V" read "A/B/V".
    const QString full = Q(group_) + '/' + Q(name);
    // A missing value gives nullopt, so an empty stored string stays distinct from an absent one.
    if (!settings_->contains(full))
        return std::nullopt;
    return S(settings_->value(full).toString());
}

bool RegistryKey::WriteString(const std::string& name, const std::string& value)
{
    // A closed key refuses writes, since nothing would flush them afterwards.
    if (!writable_ || closed_)
        return false;
    settings_->setValue(Q(group_) + '/' + Q(name), Q(value));
    dirty_ = true;
    return true;
}

bool RegistryKey::Close(std::string* error)
{
    if (closed_)
        return true;
    // The flag is set before syncing, so a failed flush is not retried, and a second Close returns
    // true.
    closed_ = true;
    // A key with no writes never syncs, so read-only keys never touch the file.
    if (!dirty_)
        return true;
    settings_->sync();
    // sync writes the file out; status then tells whether that worked.
    const QSettings::Status status = settings_->status();
    if (status != QSettings::NoError) {
        if (error)
            *error = StatusText(status, S(settings_->fileName()));
        return false;
    }
    return true;
}

RegistryStore::RegistryStore()
    : RegistryStore(DefaultMachineFile(), DefaultUserFile())
{ }

RegistryStore::RegistryStore(std::string machineFile, std::string userFile)
    : machineFile_(std::move(machineFile))
    , userFile_(std::move(userFile))
{ }

std::string RegistryStore::DefaultMachineFile()
{
    // Uses the first entry of XDG_CONFIG_DIRS when it is absolute, e.g. "/opt/cfg:/etc/xdg" gives
    // "/opt/cfg/Kvintaris/Registry.ini". A relative or empty first entry keeps /etc/xdg.
    std::string folder = "/etc/xdg";
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS"); dirs && *dirs) {
        std::string first(dirs);
        first = first.substr(0, first.find(':'));
        if (!first.empty() && first[0] == '/')
            folder = first;
    }
    return folder + "/Kvintaris/Registry.ini";
}

std::string RegistryStore::DefaultUserFile()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + "/.config";
    return S(folder) + "/Kvintaris/Registry.ini";
}

void RegistryStore::SetWriteRefused(RegistryRoot root, bool refused)
{
    // Index 0 is the machine root and 1 the user root, the same mapping OpenKeyForWrite reads.
    refused_[root == RegistryRoot::LocalMachine ? 0 : 1] = refused;
}

const std::string& RegistryStore::FileOf(RegistryRoot root) const
{
    return root == RegistryRoot::LocalMachine ? machineFile_ : userFile_;
}

std::unique_ptr<RegistryKey> RegistryStore::OpenKeyReadOnly(RegistryRoot root, const std::string& key,
                                                            std::string* error) const
{
    const std::string& file = FileOf(root);
    const QFileInfo info(Q(file));
    // A missing file is not an error: error is left untouched.
    if (!info.exists())
        return nullptr;
    if (!info.isFile() || !info.isReadable()) {
        if (error)
            *error = "Cannot read " + file;
        return nullptr;
    }
    auto settings = std::make_unique<QSettings>(Q(file), QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    if (settings->status() != QSettings::NoError) {
        if (error)
            *error = StatusText(settings->status(), file);
        return nullptr;
    }
    const QString group = GroupOf(key);
    settings->beginGroup(group);
    // A key counts as present only when its group holds a value or a subgroup, so an empty group
    // is treated as absent.
    const bool exists = !settings->childKeys().isEmpty() || !settings->childGroups().isEmpty();
    settings->endGroup();
    if (!exists)
        return nullptr;
    return std::unique_ptr<RegistryKey>(new RegistryKey(std::move(settings), S(group), false));
}

std::unique_ptr<RegistryKey> RegistryStore::OpenKeyForWrite(RegistryRoot root, const std::string& key,
                                                            std::string* error) const
{
    const std::string& file = FileOf(root);
    // Refusal is checked before anything on disk, so a refused root never gets its folder created.
    if (refused_[root == RegistryRoot::LocalMachine ? 0 : 1]) {
        if (error)
            *error = "Access denied: " + file;
        return nullptr;
    }
    const QFileInfo info(Q(file));
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = "Not a file: " + file;
        return nullptr;
    }
    // The folder is made only when the file is missing. QSettings creates the file itself on the
    // first sync.
    if (!info.exists() && !QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = "Cannot create the folder of " + file;
        return nullptr;
    }
    auto settings = std::make_unique<QSettings>(Q(file), QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    // Only a format error stops here; an access problem is caught by the writability check below.
    if (settings->status() == QSettings::FormatError) {
        // Writing would replace a file we cannot read: leave it alone.
        if (error)
            *error = StatusText(settings->status(), file);
        return nullptr;
    }
    if (!settings->isWritable()) {
        if (error)
            *error = "Cannot write " + file;
        return nullptr;
    }
    // The group is not checked: a key that does not exist yet comes into being with its first
    // written value.
    return std::unique_ptr<RegistryKey>(new RegistryKey(std::move(settings), S(GroupOf(key)), true));
}

namespace {
std::unique_ptr<RegistryStore>& ProgRegistryInstance()
{
    static std::unique_ptr<RegistryStore> instance;
    return instance;
}
} // namespace

RegistryStore& ProgRegistry()
{
    auto& instance = ProgRegistryInstance();
    // The store is built lazily, on the first call, with the default files.
    if (!instance)
        instance = std::make_unique<RegistryStore>();
    return *instance;
}

void SetProgRegistryFiles(const std::string& machineFile, const std::string& userFile)
{
    // Assigning destroys the previous store and puts the new one in its place.
    ProgRegistryInstance() = std::make_unique<RegistryStore>(machineFile, userFile);
}

} // namespace kv
