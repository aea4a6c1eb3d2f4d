/*
 * Reads, checks, loads and writes tutor files, which hold a header with a title, two texts and
 * cumulative lesson counts, then a definitions table, then each exercise's lessons as a fixed
 * record followed by its text. ParseTutorImage decodes a whole file image into a ParsedTutor and
 * turns the older format (version-4 header, older definitions table and lesson records) into the
 * current forms; the check and load functions build on it. LoadTutorFile with exercise 0 replaces
 * the global TutorHeader, LessonLists and TutorFileName only after the whole file has parsed.
 * Hooks set in TutorServices take the place of the default conversions and definition handling.
 * BuildTutorImage always writes the current format.
 */
#include "core/tutor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/conversion.h"
#include "core/definitions.h"
#include "core/data_files.h"
#include "core/userdata_bridge.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/file_lock.h"
#include "platform/runtime.h"
#include "platform/shared_folder.h"

namespace kv {

TTutorHeader TutorHeader;
std::string TutorFileName;
// Indexed by exercise number 1..12; ParseTutorImage and LoadTutorFile never fill entry 0.
std::array<TLessonList, 13> LessonLists;

// The services live in a function-local static, so every caller shares the same hooks; any hook
// left empty makes the code below use its default routine.
TutorServices& Tutor()
{
    static TutorServices services;
    return services;
}

// Words holds cumulative counts, so slot n's lessons are numbers Words[n-1] up to Words[n]-1. For
// example, Words {0, 3, 3, 8} gives slot 1 three lessons, slot 2 none and slot 3 five. Slots
// outside 1..19 and decreasing words give 0.
int TTutorHeader::LessonCount(int slot) const
{
    if (slot < 1 || slot > 19)
        return 0;
    int n = int(Words[slot]) - int(Words[slot - 1]);
    return n > 0 ? n : 0;
}

// Backslashes become slashes first so that names like "$$COMMON$$\Stdtut_English.tut" split too,
// giving "Stdtut_English". A dot at position 0 is kept, so ".tut" stays ".tut".
std::string TutorFallbackTitle(const std::string& fileName)
{
    std::string name = fileName;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    std::size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// Marks are capped at 100 and the first byte of Name at 51, the name size used by the definitions
// names elsewhere in this file.
void ClampLessonRec(TTutorLessonRec& rec)
{
    rec.PassMark = std::min<uint8_t>(rec.PassMark, 100);
    rec.RepeatMark = std::min<uint8_t>(rec.RepeatMark, 100);
    // The lesson's question count is read as a signed 16-bit number.
    rec.QuestionCount = std::min<uint16_t>(rec.QuestionCount, 32767);
    if (rec.Name[0] > 51)
        rec.Name[0] = 51;
}

// The same bytes are copied into both header layouts, and the current Format is tried before the
// older one. `older` tells the caller which layout matched. header is written only on success, and
// input shorter than the current header fails at once.
bool DecodeTutorHeader(const uint8_t* data, std::size_t size, TTutorHeader& header, bool& older)
{
    if (size < sizeof(TTutorFileHeader))
        return false;
    TTutorFileHeader cur;
    std::memcpy(&cur, data, sizeof cur);
    TTutorFileHeaderV4 old;
    std::memcpy(&old, data, sizeof old);
    TTutorHeader h;
    if (cur.Format == TutorFormatCurrent) {
        older = false;
        h.Format = cur.Format;
        h.Title = udata::Get(cur.Title);
        h.Text1 = udata::Get(cur.Text1);
        h.Text2 = udata::Get(cur.Text2);
        std::memcpy(h.Words, cur.Words, sizeof h.Words);
    } else if (old.Format == TutorFormatOlder) {
        older = true;
        h.Format = old.Format;
        h.Title = udata::Get(old.Title);
        h.Text1 = udata::Get(old.Text1);
        h.Text2 = udata::Get(old.Text2);
        std::memcpy(h.Words, old.Words, sizeof h.Words);
    } else {
        return false;
    }
    // One is subtracted from every word, which keeps each difference and therefore each
    // LessonCount, while the first lesson is counted from 0.
    if (h.Words[0] == 1)
        for (uint16_t& w : h.Words)
            --w; // a first word of 1 counts lessons from 1
    header = std::move(h);
    return true;
}

namespace {

// Any failure to open is reported with the "no such file" text, whatever the cause. An empty file
// succeeds with no bytes, and a short read fails.
bool ReadFileImage(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    DataFile f = udata::OpenExistingForRead(path);
    if (!f.isOpen()) {
        error = std::strerror(ENOENT);
        return false;
    }
    int64_t size = f.Size();
    if (size < 0) {
        error = "the file cannot be read";
        return false;
    }
    bytes.resize(std::size_t(size));
    if (size > 0 && f.Read(bytes.data(), size) != size) {
        error = "the file cannot be read";
        return false;
    }
    return true;
}

// Whether a lesson's block asks for any item from the first user item of its kind up to `last`.
bool SelectsUserItems(int exercise, const uint8_t* block, int last)
{
    // A first item of 0 means the exercise has no user items of its own, so its block cannot
    // select any.
    const int first = FirstOwnUserItem(exercise);
    if (first == 0)
        return false;
    // The block holds one byte per item, with item k at offset k - 1, and any nonzero byte selects
    // that item. ParseTutorImage passes 60 as `last` for older files and 120 for current ones.
    for (int item = first; item <= last; ++item)
        if (block[item - 1])
            return true;
    return false;
}

// The older table's tones that carry no accidental but lie on a black key are spelled as flats.
void SpellOlderTones(std::vector<uint8_t>& older)
{
    // Each block holds 60 entries of 48 bytes, and each entry holds 12 tones of 4 bytes: byte 0 is
    // the signed pitch and byte 1 the accidental (1 = flat). The pitch is reduced twice so that
    // negative pitches land in 0..11; for example, -2 gives (-2 + 12) % 12 = 10, a black key, so
    // it gets a flat.
    auto fixEntries = [&](std::size_t blockStart) {
        for (std::size_t e = 0; e < 60; ++e)
            for (std::size_t t = 0; t < 12; ++t) {
                uint8_t* tone = &older[blockStart + e * 48 + t * 4];
                int pitch = static_cast<int8_t>(tone[0]);
                int pc = ((pitch % 12) + 12) % 12;
                bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
                if (tone[1] == 0 && black)
                    tone[1] = 1;
            }
    };
    // The four blocks of 6000 bytes come first, then one more entry area at offset 24000.
    for (std::size_t b = 0; b < 4; ++b)
        fixEntries(b * 6000);
    fixEntries(24000);
}

// The older table in the current form: entries 1..60 copied with their counts and names, the rest empty.
void DefaultConvertOlderDefinitions(const uint8_t* older, uint8_t* table)
{
    // The table is zeroed first, so everything not copied stays empty.
    std::memset(table, 0, DefinitionsTableSize);
    for (std::size_t b = 0; b < 4; ++b) {
        const uint8_t* src = older + b * 6000;
        uint8_t* dst = table + b * 12120;
        // Each current block is 12120 bytes, and its tone area reserves 5760 bytes, room for 120
        // entries of 48, where the older block holds 2880 bytes (60 entries). Entries 61..120
        // therefore stay zero. The 60 counts move from 2880 to 5760, and the 51-byte names move
        // into 52-byte slots starting at 5880.
        std::memcpy(dst, src, 60 * 48);
        std::memcpy(dst + 5760, src + 2880, 60);
        for (std::size_t i = 0; i < 60; ++i) {
            std::string name = udata::GetShortString(src + 2940 + i * 51, 51);
            udata::SetShortString(dst + 5880 + i * 52, 52, name, 51);
        }
    }
    // The area at older offset 24000 moves to 48480 with its counts, but no names are copied for
    // it.
    std::memcpy(table + 48480, older + 24000, 60 * 48);
    std::memcpy(table + 48480 + 5760, older + 26880, 60);
}

// An older lesson's block: put into a version-4 record at its exercise's place, converted into
// the current record from the exercise's default block, and taken out again.
bool ConvertOlderLessonBlockDefault(int exercise, const uint8_t* v4Block, TTutorLessonSetup& block)
{
    // A size of 0 or below, or one larger than the record's Block field, cannot be stored in a
    // version-4 record. The conversion then fails, and ParseTutorImage rejects the older file.
    const int size = ExerciseBlockSizeV4(exercise);
    if (size <= 0 || size > int(sizeof(TTutorLessonRecV4::Block)))
        return false;
    TExerciseSetupRecV4 v4 = SetupTemplateV4();
    StoreExerciseBlockV4(exercise, v4Block, v4);
    // The conversion starts from the exercise's default setup, so fields that the version-4 block
    // lacks keep their defaults. block is reset so that bytes FetchExerciseBlock does not write
    // stay zero.
    TExerciseSetupRec setup = DefaultExerciseSetup();
    ConvertLessonBlockV4(exercise, v4, setup);
    block = TTutorLessonSetup();
    FetchExerciseBlock(exercise, setup, block.Bytes);
    return true;
}

} // namespace

void ClampLessonSetup(int exercise, TTutorLessonSetup& block)
{
    // The exercise's block kind picks which view of the block is clamped; exercises of kind None
    // keep their bytes as read.
    switch (ExerciseBlockKind(exercise)) {
    case SetupBlockKind::Item:
        ClampItemSetup(exercise, block.Item);
        break;
    case SetupBlockKind::Rhythm:
        ClampRhythmSetup(exercise, block.Rhythm);
        break;
    case SetupBlockKind::Melody:
        ClampMelodySetup(block.Melody);
        break;
    case SetupBlockKind::None:
        break;
    }
}

// out is reset first; on failure it keeps whatever was parsed before the error. Every lesson of
// every slot is read and checked even when `exercise` selects one slot. This keeps pos in step
// with the data and lets NeedsOwnDefinitions reflect all lessons, but only the lessons of the
// chosen slot (or all, for 0) are kept.
bool ParseTutorImage(const uint8_t* data, std::size_t size, const std::string& fileName, int exercise, ParsedTutor& out,
                     std::string& error)
{
    out = ParsedTutor();
    if (!DecodeTutorHeader(data, size, out.Header, out.Older)) {
        // Decoding fails on short input before it looks at the format, so the length decides which
        // message applies.
        error = size < sizeof(TTutorFileHeader) ? "the file is too short" : "not a tutor file";
        return false;
    }
    if (out.Header.Title.empty())
        out.Header.Title = TutorFallbackTitle(fileName);
    std::size_t pos = sizeof(TTutorFileHeader);
    TutorServices& svc = Tutor();
    out.Definitions.assign(DefinitionsTableSize, 0);
    if (!out.Older) {
        // Since the header check guarantees size >= pos here, size - pos cannot wrap.
        if (size - pos < DefinitionsTableSize) {
            error = "the definitions table is incomplete";
            return false;
        }
        std::memcpy(out.Definitions.data(), data + pos, DefinitionsTableSize);
        pos += DefinitionsTableSize;
    } else {
        if (size - pos < OlderDefinitionsTableSize) {
            error = "the definitions table is incomplete";
            return false;
        }
        // The older table is copied so that SpellOlderTones can fix tones without touching the
        // input image.
        std::vector<uint8_t> older(data + pos, data + pos + OlderDefinitionsTableSize);
        SpellOlderTones(older);
        if (svc.ConvertOlderDefinitions)
            svc.ConvertOlderDefinitions(older.data(), out.Definitions.data());
        else
            DefaultConvertOlderDefinitions(older.data(), out.Definitions.data());
        pos += OlderDefinitionsTableSize;
    }
    // The built-in names are copied into the definitions for both formats, after any conversion.
    if (svc.CopyBuiltInNames)
        svc.CopyBuiltInNames(out.Definitions.data());
    else
        TutorCopyBuiltInNames(out.Definitions.data());

    // Older files hold 10 exercise slots and 60 user items per kind; current files hold 12 slots
    // and 120 items.
    const int slotCount = out.Older ? 10 : 12;
    const int userItemLimit = out.Older ? 60 : 120;
    for (int slot = 1; slot <= slotCount; ++slot) {
        const int count = out.Header.LessonCount(slot);
        for (int i = 0; i < count; ++i) {
            auto lesson = std::make_unique<TTutorObject>();
            TTutorLessonRec& rec = lesson->Rec;
            std::size_t textLength = 0;
            if (!out.Older) {
                if (size - pos < sizeof rec) {
                    error = "lesson " + std::to_string(i + 1) + " of exercise " + std::to_string(slot)
                        + " is incomplete";
                    return false;
                }
                std::memcpy(&rec, data + pos, sizeof rec);
                pos += sizeof rec;
                textLength = rec.TextLength;
            } else {
                TTutorLessonRecV4 old;
                if (size - pos < sizeof old) {
                    error = "lesson " + std::to_string(i + 1) + " of exercise " + std::to_string(slot)
                        + " is incomplete";
                    return false;
                }
                std::memcpy(&old, data + pos, sizeof old);
                pos += sizeof old;
                // The version-4 record has no exercise number or high-score weight, so they become
                // the slot and 20. The remaining fields are carried over, and the block is
                // converted separately.
                rec = TTutorLessonRec{};
                std::memcpy(rec.Name, old.Name, sizeof rec.Name);
                rec.Exercise = static_cast<uint8_t>(slot);
                rec.HighScoreWeight = 20;
                rec.PassMark = old.PassMark;
                rec.RepeatMark = old.RepeatMark;
                rec.QuestionCount = old.QuestionCount;
                rec.TextLength = old.TextLength;
                textLength = old.TextLength;
                bool converted = svc.ConvertOlderLessonBlock
                    ? svc.ConvertOlderLessonBlock(slot, old.Block, rec.Setup)
                    : ConvertOlderLessonBlockDefault(slot, old.Block, rec.Setup);
                if (!converted) {
                    error = "the lessons of the older tutor format cannot be converted";
                    return false;
                }
            }
            // Each record is followed by exactly TextLength bytes of lesson text.
            if (size - pos < textLength) {
                error = "the text of lesson " + std::to_string(i + 1) + " of exercise " + std::to_string(slot)
                    + " is incomplete";
                return false;
            }
            lesson->Text.assign(reinterpret_cast<const char*>(data + pos), textLength);
            pos += textLength;
            // Clamping runs for both formats, after the text has been read, so out-of-range values
            // in a file never reach the lesson lists.
            ClampLessonRec(rec);
            ClampLessonSetup(slot, rec.Setup);
            if (SelectsUserItems(slot, rec.Setup.Bytes, userItemLimit))
                out.NeedsOwnDefinitions = true;
            if (exercise == 0 || exercise == slot)
                out.Lessons[slot].push_back(std::move(lesson));
        }
    }
    return true;
}

bool CheckTutorImage(const uint8_t* data, std::size_t size, const std::string& fileName, std::string& error)
{
    ParsedTutor parsed;
    if (!ParseTutorImage(data, size, fileName, 0, parsed, error))
        return false;
    // Each kept lesson list must hold as many lessons as the header gives its slot.
    for (int n = 1; n <= (parsed.Older ? 10 : 12); ++n)
        if (int(parsed.Lessons[std::size_t(n)].size()) != parsed.Header.LessonCount(n)) {
            error = "the lessons of exercise " + std::to_string(n) + " do not match the header";
            return false;
        }
    return true;
}

// The name is expanded (a "$$COMMON$$\" prefix resolves to the common folder) for reading, but the
// unexpanded name supplies the fallback title.
bool CheckTutorFile(const std::string& fileName, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileImage(udata::bridge::ExpandCommon(fileName), bytes, error))
        return false;
    return CheckTutorImage(bytes.data(), bytes.size(), fileName, error);
}

// Only the header bytes are read; a file shorter than the current header fails.
bool ReadTutorHeader(const std::string& fileName, TTutorHeader& header)
{
    const std::string path = udata::bridge::ExpandCommon(fileName);
    DataFile f = udata::OpenExistingForRead(path);
    if (!f.isOpen())
        return false;
    uint8_t raw[sizeof(TTutorFileHeader)];
    if (f.Read(raw, sizeof raw) != int64_t(sizeof raw))
        return false;
    bool older = false;
    if (!DecodeTutorHeader(raw, sizeof raw, header, older))
        return false;
    if (header.Title.empty())
        header.Title = TutorFallbackTitle(fileName);
    return true;
}

void ResetTutor()
{
    // Screen lessons are cleared first; then the lists, header and file name are emptied, and
    // finally the user's own definitions are restored.
    TutorServices& svc = Tutor();
    if (svc.ClearScreenLessons)
        svc.ClearScreenLessons();
    for (TLessonList& list : LessonLists)
        list.clear();
    TutorHeader = TTutorHeader();
    TutorFileName.clear();
    if (svc.RestoreUserDefinitions)
        svc.RestoreUserDefinitions();
    else
        TutorRestoreUserDefinitions();
}

bool LoadTutorFile(const std::string& fileName, int exercise, TLessonList* lessons)
{
    // Exercise 0 loads the whole tutor; 1..12 only moves that exercise's lessons into *lessons
    // (when given) and leaves the global tutor untouched.
    if (exercise < 0 || exercise > 12)
        return false;
    const std::string path = udata::bridge::ExpandCommon(fileName);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFileImage(path, bytes, error)) {
        udata::ShowMessage(error + "\n" + path);
        return false;
    }
    ParsedTutor parsed;
    if (!ParseTutorImage(bytes.data(), bytes.size(), fileName, exercise, parsed, error)) {
        udata::ShowMessage("error loading tutorlessons\n" + error);
        return false;
    }
    if (exercise != 0) {
        if (lessons)
            *lessons = std::move(parsed.Lessons[exercise]);
        return true;
    }
    // Everything was read: only now does the new tutor replace the loaded one.
    ResetTutor();
    TutorHeader = parsed.Header;
    for (int n = 1; n <= 12; ++n)
        LessonLists[n] = std::move(parsed.Lessons[n]);
    // The tutor's definitions replace the user's only when some lesson selects user items.
    // Otherwise the definitions that ResetTutor restored stay in use.
    if (parsed.NeedsOwnDefinitions) {
        if (Tutor().UseTutorDefinitions)
            Tutor().UseTutorDefinitions(parsed.Definitions.data());
        else
            TutorUseDefinitions(parsed.Definitions.data());
        if (Tutor().DefinitionsReplaced)
            Tutor().DefinitionsReplaced();
    }
    // The file name is set last, once the tutor is fully in place.
    TutorFileName = fileName;
    return true;
}

namespace {

// A file in `folder` whose name equals `name` without regard to case (exact match preferred).
std::string FindNoCase(const std::string& folder, const std::string& name)
{
    // Only the file name part is returned, because callers prefix it with a folder or the common
    // marker.
    std::string found = FindFileCaseInsensitive(folder + name);
    if (found.empty())
        return {};
    std::size_t slash = found.rfind('/');
    return slash == std::string::npos ? found : found.substr(slash + 1);
}

// The first file (by name) in `folder` that starts with `prefix` and ends in ".tut", case ignored.
std::string FindFirstWithPrefix(const std::string& folder, const std::string& prefix)
{
    const std::string lp = udata::LowerAscii(prefix);
    for (const std::string& n : ListFilesWithExtension(folder, ".tut"))
        if (udata::LowerAscii(n).compare(0, lp.size(), lp) == 0)
            return n;
    return {};
}

// Copies a language-folder tutor into the common folder, never over an existing file.
bool CopyIntoCommon(const std::string& source, const std::string& name)
{
    // A file that is already present under the name (case ignored) counts as success and is left
    // as it is.
    const std::string common = udata::bridge::CommonFolder();
    if (!udata::EnsureFolder(common))
        return false;
    const std::string target = common + name;
    if (!FindFileCaseInsensitive(target).empty())
        return true;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFileImage(source, bytes, error))
        return false;
    // A new file of our own in the common folder (never through a link planted there), written
    // whole, then linked in under its name.
    const int dirFd = OpenFolderNoLinks(common);
    if (dirFd < 0)
        return false;
    std::string temp;
    int fd = CreateTemporaryIn(dirFd, name, temp);
    if (fd < 0) {
        ::close(dirFd);
        return false;
    }
    ::fchmod(fd, CurrentDataRootModes().fileMode);
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; a write of 0 bytes or any other error stops the loop
        // with failure.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    // The data is flushed before it is linked, so the final name only ever shows a complete copy.
    ok = ::fsync(fd) == 0 && ok;
    // linkat() puts the copy in place only when no file of that name has appeared meanwhile. The
    // copy stays open (and so locked) until its temporary name has gone.
    ok = ok && (::linkat(dirFd, temp.c_str(), dirFd, name.c_str(), 0) == 0 || errno == EEXIST);
    ::unlinkat(dirFd, temp.c_str(), 0);
    ok = ::close(fd) == 0 && ok;
    ::close(dirFd);
    return ok;
}

} // namespace

// The search order is: the exact language file in the common folder; the same file in the language
// folder (copied in); any file with the prefix in the common folder; and the English file, else
// any file with the prefix, in the language folder (copied in). fileName gets the common marker
// and the name. A failed copy at the second step ends the search with false.
bool FindTutorFile(std::string& fileName, bool jazz)
{
    const std::string prefix = jazz ? "Jzztut_" : "Stdtut_";
    std::string language = Tutor().Language ? Tutor().Language() : udata::bridge::SettingsLanguage();
    if (language.empty())
        language = "English";
    const std::string name = prefix + language + ".tut";
    const std::string common = udata::bridge::CommonFolder();
    const std::string langFolder = udata::bridge::LanguageFolder();
    const std::string marker = "$$COMMON$$\\";

    if (std::string f = FindNoCase(common, name); !f.empty()) {
        fileName = marker + f;
        return true;
    }
    if (std::string f = FindNoCase(langFolder, name); !f.empty()) {
        if (!CopyIntoCommon(langFolder + f, f))
            return false;
        fileName = marker + f;
        return true;
    }
    if (std::string f = FindFirstWithPrefix(common, prefix); !f.empty()) {
        fileName = marker + f;
        return true;
    }
    std::string f = FindNoCase(langFolder, prefix + "English.tut");
    if (f.empty())
        f = FindFirstWithPrefix(langFolder, prefix);
    if (!f.empty() && CopyIntoCommon(langFolder + f, f)) {
        fileName = marker + f;
        return true;
    }
    return false;
}

bool OpenUserTutor(TUserInfo& user, bool fallback)
{
    // A stored tutor that cannot be found is not loaded, so the fallback can take over. The
    // fallback loads the standard tutor and sets Kind 0.
    std::string file;
    GetTutorFileName(user.Rec.Tutor, file);
    bool loaded = false;
    if (!file.empty() && !FindFileCaseInsensitive(udata::bridge::ExpandCommon(file)).empty())
        loaded = LoadTutorFile(file, 0);
    if (!loaded && fallback) {
        std::string standard;
        if (FindTutorFile(standard, false) && LoadTutorFile(standard, 0)) {
            loaded = true;
            user.Rec.Tutor.Kind = 0;
        }
    }
    // The tutor is usable only when its kind is 0..2, every slot's list matches the header count,
    // and each slot with lessons has a counter of at least 1 for that kind; otherwise everything
    // is reset.
    bool usable = loaded;
    const int kind = user.Rec.Tutor.Kind;
    if (usable && (kind < 0 || kind > 2))
        usable = false;
    for (int n = 1; usable && n <= 12; ++n) {
        const int lessons = TutorHeader.LessonCount(n);
        if (int(LessonLists[n].size()) != lessons)
            usable = false;
        else if (lessons > 0 && user.Rec.Tutor.Counters[kind][n] < 1)
            usable = false;
    }
    if (!usable) {
        ResetTutor();
        return false;
    }
    return true;
}

std::vector<uint8_t> BuildTutorImage(const std::string& title, const std::string& description,
                                     const std::string& author, const uint8_t* definitions,
                                     const std::array<TLessonList, 13>& lessons)
{
    TTutorFileHeader h{};
    h.Format = TutorFormatCurrent;
    udata::Set(h.Title, title, 51);
    udata::Set(h.Text1, description, 255);
    udata::Set(h.Text2, author, 39);
    h.Words[0] = 0;
    // Slots 13..19 add nothing, so they repeat the total. For example, lesson lists of sizes 2, 0
    // and 5 give Words 0, 2, 2, 7, 7, ...
    for (int slot = 1; slot < 20; ++slot) {
        const std::size_t count = slot <= 12 ? lessons[std::size_t(slot)].size() : 0;
        h.Words[slot] = uint16_t(h.Words[slot - 1] + count);
    }
    std::vector<uint8_t> image(sizeof h + DefinitionsTableSize);
    std::memcpy(image.data(), &h, sizeof h);
    // Without definitions the table part of the image stays zero.
    if (definitions)
        std::memcpy(image.data() + sizeof h, definitions, DefinitionsTableSize);
    for (int slot = 1; slot <= 12; ++slot)
        for (const auto& lesson : lessons[std::size_t(slot)]) {
            TTutorLessonRec rec = lesson->Rec;
            // Texts longer than 65535 bytes are cut to fit the 16-bit TextLength, which is set in
            // the copy of the record so the lesson itself is unchanged.
            const std::size_t length = std::min<std::size_t>(lesson->Text.size(), 65535);
            rec.TextLength = uint16_t(length);
            const auto* raw = reinterpret_cast<const uint8_t*>(&rec);
            image.insert(image.end(), raw, raw + sizeof rec);
            image.insert(image.end(), lesson->Text.begin(), lesson->Text.begin() + std::ptrdiff_t(length));
        }
    return image;
}

bool WriteTutorFile(const std::string& fileName, const std::vector<uint8_t>& image, std::string& error)
{
    return ReplaceFileAtomically(fileName, image.data(), image.size(), "Error writing tutor", &error);
}

} // namespace kv
