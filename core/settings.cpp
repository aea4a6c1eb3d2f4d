/*
 * Holds the global settings record, its built-in values and the settings file, a flat sequence of
 * fixed-size records each keyed by UserId. LoadSettings scans the file and takes the user's sound
 * record, else a sound record of user 1, else builds the built-in settings (window places from the
 * display, language from the system and the installed .lan files) and appends them as the new
 * user's record. SaveSettings overwrites the user's record or appends one and drops a trailing
 * partial record. Loaded records pass through CutSettingsStrings and ClampSettings. Display info
 * is shared under a mutex; the language override is atomic.
 */
#include "core/settings.h"

#include "core/data_files.h"
#include "core/texts_fallback.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

namespace kv {

// Records are copied between file bytes and the struct with memcpy, which needs these two
// properties.
static_assert(std::is_trivially_copyable_v<TSettingsRec>);
static_assert(std::is_standard_layout_v<TSettingsRec>);

namespace {

// A pair is 8 bytes: the visible flag at byte 0 and the width at bytes 4..7; bytes 1..3 keep what
// is there (zero after MakeBuiltIn's memset).
void PutPair(uint8_t* p, uint8_t visible, int32_t width)
{
    p[0] = visible;
    std::memcpy(p + 4, &width, 4); // little-endian host
}

TToolbarPlace Bar(int32_t l, int32_t t, int32_t w, int32_t h, int32_t row, uint8_t side, uint8_t vis)
{
    TToolbarPlace b;
    b.Left = l;
    b.Top = t;
    b.Width = w;
    b.Height = h;
    b.DockRow = row;
    b.DockSide = side;
    b.Visible = vis;
    return b;
}

TMidiSound Sound(uint16_t c, uint16_t p, uint16_t v, uint16_t n)
{
    TMidiSound s;
    s.Channel = c;
    s.Program = p;
    s.Velocity = v;
    s.Note = n;
    return s;
}

TSettingsRec MakeBuiltIn()
{
    TSettingsRec s;
    // Zeroing the whole record first gives every reserved byte and unset field a defined value, so
    // a built-in record written to the file is fully determined.
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.UserId = 1;
    // Only form 5 keeps a fixed size here; LoadSettings lets DefaultFormRects size forms 0..4 and
    // 7 for the display.
    for (TFormRect& r : s.FormRects)
        r = TFormRect{};
    s.FormRects[5].Width = 514;
    s.FormRects[5].Height = 348;
    const TToolbarPlace bars[16] = {
        Bar(0, 0, 569, 50, 1, 1, 1),    Bar(1, 0, 74, 50, 1, 1, 1),  Bar(2, 0, 72, 50, 1, 1, 1),
        Bar(0, 60, 673, 24, 2, 1, 1),   Bar(0, 0, 421, 34, 0, 3, 1), Bar(999, 0, 174, 32, 0, 3, 1),
        Bar(1000, 0, 212, 32, 0, 3, 1), Bar(0, 0, 29, 405, 0, 2, 1), Bar(0, 0, -1, 23, 0, 5, 1),
        Bar(0, 23, -1, 32, 1, 5, 1),    Bar(1, 23, -1, 32, 1, 5, 1), Bar(2, 23, 164, 32, 1, 5, 1),
        Bar(0, 55, -1, 23, 2, 5, 1),    Bar(0, 55, -1, 23, 2, 5, 1), Bar(3, 23, -1, 32, 1, 5, 1),
        Bar(0, 23, -1, 32, 1, 5, 1),
    };
    // The last two toolbar places stay empty.
    for (int i = 0; i < 16; ++i)
        s.Toolbars[i] = bars[i];
    s.Toolbars[16] = TToolbarPlace{};
    s.Toolbars[17] = TToolbarPlace{};
    // Block at 560: two zero bytes, eight pairs, then pairs 0,120 as far as whole pairs fit.
    const int32_t widths[8] = {12, 140, 80, 120, 120, 80, 80, 120};
    uint8_t* p = s.Reserved560 + 2;
    for (int32_t w : widths) {
        PutPair(p, 1, w);
        p += 8;
    }
    // The loop stops while fewer than 8 bytes remain, so a short remainder stays zero.
    while (p + 8 <= s.Reserved560 + sizeof s.Reserved560) {
        PutPair(p, 0, 120);
        p += 8;
    }
    s.SetupSplitterPos = 150;
    s.Reserved682 = 60;
    s.ResultViewBestOnly = 1;
    // Each column is (visible, width); column 8 is hidden with width 0.
    const std::pair<uint8_t, int32_t> columns[10] = {{1, 96}, {1, 80}, {0, 100}, {1, 180}, {1, 70},
                                                     {0, 70}, {0, 70}, {1, 120}, {0, 0},   {1, 80}};
    for (int i = 0; i < 10; ++i) {
        s.ResultColumns[i].Visible = columns[i].first;
        s.ResultColumns[i].Width = columns[i].second;
    }
    for (int i = 0; i < 4; ++i)
        PutPair(s.Reserved768 + 8 * i, 1, 100);
    s.ResultSumItem = 2;
    s.SetupPrintChoice = 10000;
    s.FileChooserColumns[0] = 180;
    s.FileChooserColumns[1] = 120;
    s.FileChooserColumns[2] = 175;
    s.FileChooserViewStyle = 2;
    s.FontName = "";
    s.FontCharset = 1;
    s.FontSize = 9;
    // LoadSettings replaces this with ChooseLanguage's pick when it builds the built-in settings.
    s.Language = "English";
    // The answer buttons and the staff: a student who cancels the configuration wizard can still answer
    // by the buttons the lessons speak of (the wizard decides when it is finished).
    std::fill(std::begin(s.AnswerInput), std::end(s.AnswerInput), 8 | 1);
    s.WizardInstrument = 4;
    const uint8_t noteId[12] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(std::begin(noteId), std::end(noteId), s.NoteIdentification);
    s.ShowKeySignature = 1;
    s.ShowKeyName = 1;
    const uint8_t clef[4] = {1, 2, 1, 0};
    std::copy(std::begin(clef), std::end(clef), s.Clef);
    s.PlayToneOnClick = 1;
    const uint8_t tuning[9] = {6, 76, 71, 67, 62, 57, 52, 47, 42};
    std::copy(std::begin(tuning), std::end(tuning), s.CustomTuning);
    s.CustomTuningLower = 1;
    s.FretboardOptions = 2;
    const uint32_t remote[10] = {0x00240030, 0x00260030, 0x00280030, 0x00290030, 0x002B0030,
                                 0x002D0030, 0x00401030, 0,          0,          0};
    std::memcpy(s.RemoteCodes, remote, sizeof remote);
    s.SynthVolume = 0xF000;
    s.PianoSound = Sound(0, 0, 110, 60);
    s.GuitarSound = Sound(1, 24, 110, 60);
    s.MetronomeClick = Sound(9, 0, 110, 37);
    s.MetronomeAccentClick = Sound(9, 0, 125, 56);
    s.TapSounds[0] = Sound(9, 0, 110, 39);
    s.TapSounds[1] = Sound(8, 0, 110, 60);
    const uint16_t programs[6] = {24, 24, 33, 40, 42, 105};
    std::memcpy(s.FretInstrumentPrograms, programs, sizeof programs);
    s.SendProgramChange = 1;
    s.GuitarOctaveLower = 1;
    s.BackgroundColor = 0x00A0D0E8;
    s.ShowFirstTone = 1;
    s.ShowMetronome = 1;
    s.PlayMetronome = 1;
    s.Tempo = 120;
    s.ClapRhythmWithMetronome = 1;
    s.PlayLeadIn = 1;
    s.AutoShowRhythm = 1;
    s.SoundEffects = 1;
    s.CorrectSound = "Correct.wav";
    s.WrongSound = "Wrong.wav";
    s.TapWaves[0] = "TapClap.wav";
    s.TapWaves[1] = "TapPiano.wav";
    s.MicOnsetSensitivity = 2;
    s.MicPitchSensitivity = 3;
    s.AutoInsertTime = 1600;
    s.ConcertPitch = 4400;
    s.AutoRepeat = 1;
    s.AutoRepeatDelay = 12;
    s.AutoNewQuestion = 1;
    s.AutoNewDelay = 4;
    s.AutoNewMode = 1;
    s.PassMark = 90;
    s.ShownTips = 0x00FFFFFF;
    s.IntroMusic = 1;
    s.TutorMode = 1;
    s.ExerciseMenuColumns = 25;
    s.SetupFolder = "";
    s.TutorFolder = "";
    return s;
}

// Range type 3 has no preset in ToneRangePreset, so the tones 53..72 set here are kept by
// SetDefaultToneRange.
TDefaultExerciseOptions MakeDefaultExerciseOptions()
{
    TDefaultExerciseOptions o{};
    std::fill(std::begin(o.Flags), std::end(o.Flags), 1);
    o.RangeType = 3;
    o.UpperTone = 72;
    o.LowerTone = 53;
    return o;
}

// Every read and write of g_display goes through g_displayMutex. A negative language override
// means "ask the system locale".
std::mutex g_displayMutex;
DisplayInfo g_display;
std::atomic<int> g_languageOverride{-1};

} // namespace

// Both start as the built-in record; ClampSettings falls back to SettingsDefaults' fields, and
// LoadSettings first fits its form places to the display.
TSettingsRec Settings = MakeBuiltIn();
TSettingsRec SettingsDefaults = MakeBuiltIn();
TDefaultExerciseOptions DefaultExerciseOptions = MakeDefaultExerciseOptions();

// A fresh record each call, untouched by the display fitting that LoadSettings applies to
// SettingsDefaults.
TSettingsRec BuiltInSettings() { return MakeBuiltIn(); }

// ---------------------------------------------------------------- display and window places

void SetDisplayInfo(const DisplayInfo& info)
{
    std::lock_guard lock(g_displayMutex);
    g_display = info;
}

DisplayInfo CurrentDisplayInfo()
{
    std::lock_guard lock(g_displayMutex);
    return g_display;
}

// Example, 1280x1024 display: form 0 is min(1152, 1050) x min(921, 850) = 1050x850; form 1
// 770x820; forms 2 and 3 1010x810; form 4 960x810 with 26 menu columns. Forms 0..4 are centred,
// e.g. form 0 at left + 115. Form 7 takes max(786, 600) = 786 width at the right edge, full
// height, Top 0.
void DefaultFormRects(TFormRect (&r)[8], uint8_t& menuColumns, const DisplayInfo& d)
{
    const int W = d.width, H = d.height;
    r[0].Width = W < 900 ? W : std::min(W * 9 / 10, 1050);
    r[0].Height = H < 700 ? H : std::min(H * 9 / 10, 850);
    r[1].Width = W >= 770 ? 770 : W;
    r[1].Height = H >= 820 ? 820 : 574;
    for (int i : {2, 3}) {
        r[i].Width = r[0].Width - 40;
        r[i].Height = r[0].Height - 40;
    }
    if (W >= 960) {
        r[4].Width = 960;
        menuColumns = 26;
    } else {
        r[4].Width = 800;
        menuColumns = 13;
    }
    r[4].Height = r[0].Height - 40;
    for (int i = 0; i <= 4; ++i) {
        r[i].Top = d.top + (H - r[i].Height) / 2;
        r[i].Left = d.left + (W - r[i].Width) / 2;
    }
    r[7].Top = 0;
    r[7].Height = H;
    r[7].Width = std::max(W - 494, 600);
    r[7].Left = W - r[7].Width;
}

void DefaultFormRects(TFormRect (&rects)[8], uint8_t& menuColumns)
{
    DefaultFormRects(rects, menuColumns, CurrentDisplayInfo());
}

// ---------------------------------------------------------------- languages

int32_t CharsetOfLanguage(const std::string& name)
{
    const std::string n = AsciiLower(name);
    if (n == "russian")
        return 204;
    if (n == "chinese")
        return 136;
    if (n == "hebrew")
        return 177;
    if (n == "greek")
        return 161;
    if (n == "magyar" || n == "srpski" || n == "polski" || n == "czech")
        return 238;
    return 1;
}

// Takes the ids SystemPrimaryLanguageId returns; 9, 0 and every unlisted id give "English".
std::string SystemLanguageNameFor(int id)
{
    switch (id) {
    case 4:
        return "Chinese";
    case 5:
        return "Czech";
    case 6:
        return "Dansk";
    case 7:
        return "Deutsch";
    case 8:
        return "Greek";
    case 10:
        return "Espa\xF1ol";
    case 11:
        return "Suomi";
    case 12:
        return "Francais";
    case 13:
        return "Hebrew";
    case 14:
        return "Magyar";
    case 16:
        return "Italiano";
    case 19:
        return "Nederlands";
    case 20:
        return "Norsk";
    case 21:
        return "Polski";
    case 22:
        return "Portugue";
    case 25:
        return "Russian";
    case 26:
        return "Srpski";
    case 29:
        return "Svenska";
    }
    return "English";
}

// A non-negative override wins. Both Norwegian variants map to 20 and Serbian and Croatian both to
// 26; unlisted languages give 0.
int SystemPrimaryLanguageId()
{
    int forced = g_languageOverride.load();
    if (forced >= 0)
        return forced;
    switch (QLocale::system().language()) {
    case QLocale::Chinese:
        return 4;
    case QLocale::Czech:
        return 5;
    case QLocale::Danish:
        return 6;
    case QLocale::German:
        return 7;
    case QLocale::Greek:
        return 8;
    case QLocale::English:
        return 9;
    case QLocale::Spanish:
        return 10;
    case QLocale::Finnish:
        return 11;
    case QLocale::French:
        return 12;
    case QLocale::Hebrew:
        return 13;
    case QLocale::Hungarian:
        return 14;
    case QLocale::Italian:
        return 16;
    case QLocale::Dutch:
        return 19;
    case QLocale::NorwegianBokmal:
    case QLocale::NorwegianNynorsk:
        return 20;
    case QLocale::Polish:
        return 21;
    case QLocale::Portuguese:
        return 22;
    case QLocale::Russian:
        return 25;
    case QLocale::Serbian:
    case QLocale::Croatian:
        return 26;
    case QLocale::Swedish:
        return 29;
    default:
        return 0;
    }
}

// Any negative id brings back the locale lookup.
void SetSystemLanguageIdOverride(int id) { g_languageOverride = id; }

void SystemLanguageName(std::string& name) { name = SystemLanguageNameFor(SystemPrimaryLanguageId()); }

std::string LanguageFileBaseName(const std::string& language)
{
    // Names are stored in Windows-1252; the language names in use need only its Latin-1 part.
    return QString::fromLatin1(language.data(), static_cast<qsizetype>(language.size())).toStdString();
}

namespace {
// The stored (Windows-1252) form of a name found on disk; bytes that are not Latin-1 stay as they are.
std::string StoredLanguageName(const std::string& fileName)
{
    // Inverse of LanguageFileBaseName: the file name is read as UTF-8, and any character beyond
    // Latin-1, or a replacement character from bytes that are not UTF-8, keeps the name unchanged.
    QString s = QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size()));
    for (QChar c : s)
        if (c.unicode() > 0xFF || c == QChar::ReplacementCharacter)
            return fileName;
    return s.toLatin1().toStdString();
}

// Step 4 of the built-in settings: the language file to use.
void ChooseLanguage(TSettingsRec& s)
{
    // Order: the system language's file, then English.lan, then the first .lan file listed (its
    // name cut at the first dot). With no file found, s.Language keeps its value.
    std::string name;
    SystemLanguageName(name);
    if (!FindFileCaseInsensitive(LanguagePath + LanguageFileBaseName(name) + ".lan").empty()) {
        s.Language = name;
        return;
    }
    if (!FindFileCaseInsensitive(LanguagePath + "English.lan").empty()) {
        s.Language = "English";
        return;
    }
    std::vector<std::string> files = ListFilesWithExtension(LanguagePath, ".lan");
    if (!files.empty()) {
        const std::string& f = files.front();
        s.Language = StoredLanguageName(f.substr(0, f.find('.')));
    }
}

void ReportDamagedFile(const std::string& path, const std::string& what)
{
    MessageBox("The settings file is damaged (" + what + "):\n" + path
                   + "\nSettings that cannot be read are replaced by the built-in ones.",
               CoreText(5005), MsgButtons::Ok, MsgIcon::Warning);
}

// Indexes are -1 when no such record exists.
struct ScanResult {
    long long userIndex = -1;      // first whole record with the user's id
    long long validUserIndex = -1; // the same, when the record is sound
    long long user1Index = -1;     // first sound record of user 1
    long long wholeRecords = 0;
    long long tailBytes = 0;
    long long damagedRecords = 0;
};

// Only whole records are examined; the remainder is counted in tailBytes. Without wantUser1 the
// scan stops at the user's record, so damagedRecords then counts only records up to it.
ScanResult Scan(const std::vector<uint8_t>& data, uint16_t userId, bool wantUser1)
{
    ScanResult r;
    r.wholeRecords = static_cast<long long>(data.size() / kSettingsRecSize);
    r.tailBytes = static_cast<long long>(data.size() % kSettingsRecSize);
    TSettingsRec rec;
    for (long long i = 0; i < r.wholeRecords; ++i) {
        std::memcpy(static_cast<void*>(&rec), data.data() + i * kSettingsRecSize, kSettingsRecSize);
        CutSettingsStrings(rec); // a bad length byte alone does not make the record unusable
        bool sound = SettingsRecordLooksValid(rec);
        if (!sound)
            ++r.damagedRecords;
        // Only the first record with the user's id counts; a later duplicate is ignored.
        if (rec.UserId == userId && r.userIndex < 0) {
            r.userIndex = i;
            if (sound)
                r.validUserIndex = i;
            if (!wantUser1)
                break;
        }
        if (wantUser1 && rec.UserId == 1 && sound && r.user1Index < 0)
            r.user1Index = i;
    }
    return r;
}

// The caller passes an index below wholeRecords from a Scan of the same data.
TSettingsRec RecordAt(const std::vector<uint8_t>& data, long long index)
{
    TSettingsRec rec;
    std::memcpy(static_cast<void*>(&rec), data.data() + index * kSettingsRecSize, kSettingsRecSize);
    CutSettingsStrings(rec);
    return rec;
}
} // namespace

// Each of the eight string fields that fails valid() gets its full capacity as length; returns
// true when any was changed.
bool CutSettingsStrings(TSettingsRec& r)
{
    bool cut = false;
    auto fix = [&cut](auto& field) {
        if (!field.valid()) {
            field.length = uint8_t(sizeof field.text);
            cut = true;
        }
    };
    fix(r.FontName);
    fix(r.Language);
    fix(r.CorrectSound);
    fix(r.WrongSound);
    fix(r.TapWaves[0]);
    fix(r.TapWaves[1]);
    fix(r.SetupFolder);
    fix(r.TutorFolder);
    return cut;
}

// ---------------------------------------------------------------- records

bool SettingsRecordLooksValid(const TSettingsRec& r)
{
    return r.UserId != 0 && r.FontName.valid() && r.Language.valid() && r.CorrectSound.valid() && r.WrongSound.valid()
        && r.TapWaves[0].valid() && r.TapWaves[1].valid() && r.SetupFolder.valid() && r.TutorFolder.valid();
}

// KV_CLAMP reads into a long long so signed and unsigned fields compare correctly. Out of range
// gives the fallback, e.g. WizardInstrument 7 becomes the default 4; fields without a check pass
// as they are.
void ClampSettings(TSettingsRec& r)
{
    const TSettingsRec& d = SettingsDefaults;
    // Fields of the packed record are read and written by value only (they may be misaligned).
#define KV_CLAMP(field, lo, hi, fallback)                                                                              \
    do {                                                                                                               \
        long long v_ = (field);                                                                                        \
        if (v_ < (lo) || v_ > (hi))                                                                                    \
            (field) = (fallback);                                                                                      \
    } while (0)
    KV_CLAMP(r.LastExercise, 0, 12, 0);
    KV_CLAMP(r.ResultSumItem, 0, 4, 0); // out of range reads as 0
    KV_CLAMP(r.WizardInstrument, 1, 4, d.WizardInstrument);
    for (int i = 0; i < 12; ++i)
        KV_CLAMP(r.NoteIdentification[i], 0, 2, d.NoteIdentification[i]);
    for (int i = 0; i < 4; ++i)
        KV_CLAMP(r.Clef[i], 0, 6, d.Clef[i]);
    KV_CLAMP(r.ToneNaming, 0, 2, d.ToneNaming);
    KV_CLAMP(r.GuitarTuning, 0, 12, d.GuitarTuning);
    KV_CLAMP(r.CustomTuning[0], 1, 8, d.CustomTuning[0]);
    KV_CLAMP(r.MicOnsetSensitivity, 0, 6, d.MicOnsetSensitivity);
    KV_CLAMP(r.MicPitchSensitivity, 0, 6, d.MicPitchSensitivity);
    KV_CLAMP(r.Harmonics, 0, 2, d.Harmonics);
    for (int i = 0; i < 18; ++i)
        KV_CLAMP(r.Toolbars[i].DockSide, 0, 5, 0);
#undef KV_CLAMP
}

// ---------------------------------------------------------------- the file

std::string SettingsFileName() { return DataPath() + "Setting.da5"; }

bool LoadSettings(uint16_t userId)
{
    const std::string path = SettingsFileName();
    ScanResult scan;
    bool opened = false;
    {
        // The read handle closes at the end of this scope, before the file is opened for writing
        // below.
        DataFile f = OpenDataFileForRead(path); // creates a missing file
        opened = f.isOpen();
        if (opened) {
            std::vector<uint8_t> data = f.ReadAll();
            scan = Scan(data, userId, true);
            // One warning per load; a partial tail is reported in place of damaged records.
            if (scan.tailBytes != 0 || scan.damagedRecords != 0)
                ReportDamagedFile(path,
                                  scan.tailBytes != 0
                                      ? std::to_string(scan.tailBytes) + " bytes at the end are not a whole record"
                                      : std::to_string(scan.damagedRecords) + " records cannot be read");
            // The user's sound record wins over everything else.
            if (scan.validUserIndex >= 0) {
                Settings = RecordAt(data, scan.validUserIndex);
                ClampSettings(Settings);
                return true;
            }
            // A damaged record of this user is not replaced by another user's settings.
            if (scan.userIndex < 0 && scan.user1Index >= 0) {
                Settings = RecordAt(data, scan.user1Index); // its id stays 1; SaveSettings stores it as ours
                ClampSettings(Settings);
                return true;
            }
        }
    }
    // The built-in settings.
    DefaultFormRects(SettingsDefaults.FormRects, SettingsDefaults.ExerciseMenuColumns);
    Settings = SettingsDefaults;
    ChooseLanguage(Settings);
    Settings.FontCharset = CharsetOfLanguage(Settings.Language.str());
    // Displays of 8 bits per pixel or fewer get a different background colour.
    if (CurrentDisplayInfo().bitsPerPixel <= 8)
        Settings.BackgroundColor = 0x02AFD3AF;
    Settings.UserId = userId;
    if (!opened)
        return true; // the open reported why; the built-in settings stand
    if (scan.userIndex >= 0)
        return true; // the user's damaged record is overwritten by the next SaveSettings

    // Store the new user's record through a handle opened for writing, after the last whole record.
    DataFile w = OpenDataFileForWrite(path, CoreText(5038));
    if (!w)
        return true;
    std::vector<uint8_t> data = w.ReadAll();
    ScanResult now = Scan(data, userId, false);
    if (now.userIndex >= 0)
        return true; // another instance stored one meanwhile
    // Writing at the end of the whole records overwrites a partial tail instead of leaving it in
    // front of the new record.
    if (!w.Seek(now.wholeRecords * static_cast<long long>(kSettingsRecSize)))
        return false;
    return w.Write(&Settings, kSettingsRecSize) > 0;
}

bool SaveSettings(uint16_t userId)
{
    DataFile f = OpenDataFileForWrite(SettingsFileName(), CoreText(5038));
    if (!f)
        return false;
    std::vector<uint8_t> data = f.ReadAll();
    ScanResult scan = Scan(data, userId, false);
    // The user's record is overwritten in place; a new user's record goes after the last whole
    // record, over any partial tail.
    long long index = scan.userIndex >= 0 ? scan.userIndex : scan.wholeRecords;
    if (!f.Seek(index * static_cast<long long>(kSettingsRecSize)))
        return false;
    // Stamped before writing, so a record taken from user 1 is stored under this user.
    Settings.UserId = userId;
    bool ok = f.Write(&Settings, kSettingsRecSize) == static_cast<long long>(kSettingsRecSize);
    if (!ok) // nothing of the record was written (e.g. a full disk): say why
        MessageBox(CoreText(5038) + "\n" + f.lastErrorText(), CoreText(5005), MsgButtons::Ok, MsgIcon::Error);
    // A partial record at the end belongs to no user (only whole records count): drop it, so that
    // every record stays at a multiple of the record size.
    if (ok && scan.tailBytes > 0) {
        // Example: 3 whole records plus 100 bytes, new user: index 3, the record goes at 3 * size
        // and the file is cut to max(3, 4) = 4 records. An existing user at index 1 gives 3
        // records.
        long long whole = std::max(scan.wholeRecords, index + 1) * static_cast<long long>(kSettingsRecSize);
        ok = f.Truncate(whole);
    }
    return ok;
}

bool ToneRangePreset(uint8_t rangeType, TToneRangePreset& range)
{
    // Only the low four bits select the preset; 0..2 have ranges, others return false and leave
    // range untouched.
    switch (rangeType & 15) {
    case 0:
        range = {55, 66};
        return true;
    case 1:
        range = {50, 73};
        return true;
    case 2:
        range = {48, 83};
        return true;
    default:
        return false;
    }
}

void SetDefaultToneRange(uint8_t rangeType)
{
    TToneRangePreset range;
    // A type without a preset, such as the default 3, leaves the current tones alone.
    if (!ToneRangePreset(rangeType, range))
        return;
    DefaultExerciseOptions.UpperTone = range.Upper;
    DefaultExerciseOptions.LowerTone = range.Lower;
}

} // namespace kv
