#pragma once
// The program settings of a user: one fixed 1,782-byte record, TSettingsRec, held in the global
// Settings. "Setting.da5" in the data folder holds one record per user, keyed by the user id in its
// first word, so the layout below is a file format and fixed byte for byte (packed, little-endian).
#include "core/short_string.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

#pragma pack(push, 1)

// A window place. The low byte of State is the window state (0 normal, 1 minimised, 2 maximised).
struct TFormRect {
    int32_t Left = 0, Top = 0, Width = 640, Height = 480, State = 0;
};
static_assert(sizeof(TFormRect) == 20);

// A tool window. Docked: Left is the dock position; floating: Left and Top are the floating position.
// DockSide: 0 floating, 1 top, 2 right, 3 bottom, 4 left dock of the main window, 5 the setup window.
struct TToolbarPlace {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0, DockRow = 0;
    uint8_t DockSide = 0, Visible = 0;
};
static_assert(sizeof(TToolbarPlace) == 22);

// A column of the results grid.
struct TResultColumn {
    uint8_t Visible = 0;
    uint8_t Unused[3] = {};
    int32_t Width = 0;
};
static_assert(sizeof(TResultColumn) == 8);

// A MIDI sound: Channel, Program, Velocity, and a note (or a fourth word).
struct TMidiSound {
    uint16_t Channel = 0, Program = 0, Velocity = 0, Note = 0;
};
static_assert(sizeof(TMidiSound) == 8);

struct TSettingsRec {
    uint16_t UserId;                    // 0
    TFormRect FormRects[8];             // 2
    TToolbarPlace Toolbars[18];         // 162
    uint8_t LockToolbars;               // 558
    uint8_t LockSetupToolbars;          // 559
    uint8_t Reserved560[118];           // 560 kept as stored
    int32_t SetupSplitterPos;           // 678
    uint16_t Reserved682;               // 682
    uint8_t LastExercise;               // 684
    uint8_t Reserved685;                // 685
    uint8_t ResultViewBestOnly;         // 686
    uint8_t ResultViewTutorOnly;        // 687
    TResultColumn ResultColumns[10];    // 688
    uint8_t Reserved768[32];            // 768
    uint16_t ResultSumItem;             // 800
    uint16_t SetupPrintChoice;          // 802
    uint16_t FileChooserColumns[3];     // 804
    uint16_t FileChooserViewStyle;      // 810
    ShortString<77> FontName;           // 812
    int32_t FontCharset;                // 890
    int32_t FontSize;                   // 894
    uint8_t FontStyle;                  // 898
    ShortString<19> Language;           // 899 (Windows-1252 bytes)
    uint8_t AnswerInput[14];            // 919
    uint8_t WizardInstrument;           // 933
    uint8_t Reserved934;                // 934
    uint8_t NoteIdentification[12];     // 935
    uint8_t AccidentalsByMouse;         // 947
    uint8_t ShowKeySignature;           // 948
    uint8_t ShowKeyName;                // 949
    uint8_t Reserved950;                // 950
    uint8_t Clef[4];                    // 951
    uint8_t ToneNaming;                 // 955
    uint8_t PlayToneOnClick;            // 956
    uint8_t AutoAnswer;                 // 957
    int8_t Transposition;               // 958
    uint8_t GuitarTuning;               // 959
    uint8_t CustomTuning[9];            // 960 count, then 8 open-string notes from the highest
    uint8_t CustomTuningLower;          // 969
    uint8_t FretboardOptions;           // 970
    uint32_t RemoteCodes[10];           // 971
    int16_t MidiInTranspose;            // 1011
    uint16_t SynthVolume;               // 1013
    TMidiSound PianoSound;              // 1015
    TMidiSound GuitarSound;             // 1023
    TMidiSound MetronomeClick;          // 1031
    TMidiSound MetronomeAccentClick;    // 1039
    TMidiSound TapSounds[2];            // 1047
    uint16_t FretInstrumentPrograms[6]; // 1063
    uint8_t AnswerByMidiIn;             // 1075
    uint8_t SendProgramChange;          // 1076
    uint8_t RemoteControl;              // 1077
    uint8_t GuitarOctaveLower;          // 1078
    uint8_t MidiOneByOne;               // 1079
    uint8_t Reserved1080[8];            // 1080
    uint32_t BackgroundColor;           // 1088 BGR
    uint8_t ShowFirstTone;              // 1092
    uint8_t NotationSpacing;            // 1093
    uint8_t ShowMetronome;              // 1094
    uint8_t PlayMetronome;              // 1095
    uint16_t Tempo;                     // 1096
    uint8_t PlayRhythmWithMetronome;    // 1098
    uint8_t ClapRhythmWithMetronome;    // 1099
    uint8_t PlayLeadIn;                 // 1100
    uint8_t AutoShowRhythm;             // 1101
    uint8_t EvaluateNoteLength;         // 1102
    uint8_t SoundEffects;               // 1103
    uint8_t Reserved1104;               // 1104
    uint16_t WaveVolume;                // 1105
    ShortString<31> CorrectSound;       // 1107
    ShortString<31> WrongSound;         // 1139
    ShortString<31> TapWaves[2];        // 1171
    uint8_t MicrophoneConfigured;       // 1235
    uint8_t Reserved1236;               // 1236
    int16_t PitchTransposition;         // 1237
    uint8_t MicOnsetSensitivity;        // 1239
    uint8_t MicPitchSensitivity;        // 1240
    uint16_t AutoInsertTime;            // 1241
    uint16_t ConcertPitch;              // 1243
    uint16_t Harmonics;                 // 1245
    uint16_t Reserved1247;              // 1247
    uint8_t MicLongFft;                 // 1249
    uint16_t SoundCardDelay;            // 1250
    uint8_t AutoRepeat;                 // 1252
    uint8_t AutoRepeatDelay;            // 1253
    uint8_t AnswerTimeLimit;            // 1254
    uint8_t ReplayLimit;                // 1255
    uint8_t AutoNewQuestion;            // 1256
    uint8_t AutoNewDelay;               // 1257
    uint8_t AutoNewMode;                // 1258
    uint8_t PassMark;                   // 1259
    uint32_t ShownTips;                 // 1260
    uint8_t IntroMusic;                 // 1264
    uint8_t ShowToneDefinitions;        // 1265
    uint8_t TutorMode;                  // 1266
    uint8_t Reserved1267;               // 1267
    uint8_t ExerciseMenuColumns;        // 1268
    uint8_t Reserved1269;               // 1269
    ShortString<255> SetupFolder;       // 1270
    ShortString<255> TutorFolder;       // 1526
};

// 18 bytes: the built-in exercise options used by interval comparison, melodic dictation and the
// version-4 conversion.
struct TDefaultExerciseOptions {
    uint8_t Flags[13];
    uint8_t Reserved[2];
    uint8_t RangeType;
    uint8_t UpperTone;
    uint8_t LowerTone;
};

#pragma pack(pop)

static_assert(sizeof(TSettingsRec) == 1782);
static_assert(offsetof(TSettingsRec, FormRects) == 2);
static_assert(offsetof(TSettingsRec, Toolbars) == 162);
static_assert(offsetof(TSettingsRec, LockToolbars) == 558);
static_assert(offsetof(TSettingsRec, Reserved560) == 560);
static_assert(offsetof(TSettingsRec, SetupSplitterPos) == 678);
static_assert(offsetof(TSettingsRec, LastExercise) == 684);
static_assert(offsetof(TSettingsRec, ResultViewBestOnly) == 686);
static_assert(offsetof(TSettingsRec, ResultColumns) == 688);
static_assert(offsetof(TSettingsRec, ResultSumItem) == 800);
static_assert(offsetof(TSettingsRec, SetupPrintChoice) == 802);
static_assert(offsetof(TSettingsRec, FileChooserColumns) == 804);
static_assert(offsetof(TSettingsRec, FileChooserViewStyle) == 810);
static_assert(offsetof(TSettingsRec, FontName) == 812);
static_assert(offsetof(TSettingsRec, FontCharset) == 890);
static_assert(offsetof(TSettingsRec, FontSize) == 894);
static_assert(offsetof(TSettingsRec, FontStyle) == 898);
static_assert(offsetof(TSettingsRec, Language) == 899);
static_assert(offsetof(TSettingsRec, AnswerInput) == 919);
static_assert(offsetof(TSettingsRec, WizardInstrument) == 933);
static_assert(offsetof(TSettingsRec, NoteIdentification) == 935);
static_assert(offsetof(TSettingsRec, AccidentalsByMouse) == 947);
static_assert(offsetof(TSettingsRec, Clef) == 951);
static_assert(offsetof(TSettingsRec, ToneNaming) == 955);
static_assert(offsetof(TSettingsRec, Transposition) == 958);
static_assert(offsetof(TSettingsRec, GuitarTuning) == 959);
static_assert(offsetof(TSettingsRec, CustomTuning) == 960);
static_assert(offsetof(TSettingsRec, CustomTuningLower) == 969);
static_assert(offsetof(TSettingsRec, FretboardOptions) == 970);
static_assert(offsetof(TSettingsRec, RemoteCodes) == 971);
static_assert(offsetof(TSettingsRec, MidiInTranspose) == 1011);
static_assert(offsetof(TSettingsRec, SynthVolume) == 1013);
static_assert(offsetof(TSettingsRec, PianoSound) == 1015);
static_assert(offsetof(TSettingsRec, GuitarSound) == 1023);
static_assert(offsetof(TSettingsRec, MetronomeClick) == 1031);
static_assert(offsetof(TSettingsRec, MetronomeAccentClick) == 1039);
static_assert(offsetof(TSettingsRec, TapSounds) == 1047);
static_assert(offsetof(TSettingsRec, FretInstrumentPrograms) == 1063);
static_assert(offsetof(TSettingsRec, AnswerByMidiIn) == 1075);
static_assert(offsetof(TSettingsRec, MidiOneByOne) == 1079);
static_assert(offsetof(TSettingsRec, BackgroundColor) == 1088);
static_assert(offsetof(TSettingsRec, ShowFirstTone) == 1092);
static_assert(offsetof(TSettingsRec, Tempo) == 1096);
static_assert(offsetof(TSettingsRec, SoundEffects) == 1103);
static_assert(offsetof(TSettingsRec, WaveVolume) == 1105);
static_assert(offsetof(TSettingsRec, CorrectSound) == 1107);
static_assert(offsetof(TSettingsRec, WrongSound) == 1139);
static_assert(offsetof(TSettingsRec, TapWaves) == 1171);
static_assert(offsetof(TSettingsRec, MicrophoneConfigured) == 1235);
static_assert(offsetof(TSettingsRec, PitchTransposition) == 1237);
static_assert(offsetof(TSettingsRec, MicOnsetSensitivity) == 1239);
static_assert(offsetof(TSettingsRec, MicPitchSensitivity) == 1240);
static_assert(offsetof(TSettingsRec, AutoInsertTime) == 1241);
static_assert(offsetof(TSettingsRec, ConcertPitch) == 1243);
static_assert(offsetof(TSettingsRec, Harmonics) == 1245);
static_assert(offsetof(TSettingsRec, MicLongFft) == 1249);
static_assert(offsetof(TSettingsRec, SoundCardDelay) == 1250);
static_assert(offsetof(TSettingsRec, AutoRepeat) == 1252);
static_assert(offsetof(TSettingsRec, AnswerTimeLimit) == 1254);
static_assert(offsetof(TSettingsRec, PassMark) == 1259);
static_assert(offsetof(TSettingsRec, ShownTips) == 1260);
static_assert(offsetof(TSettingsRec, IntroMusic) == 1264);
static_assert(offsetof(TSettingsRec, TutorMode) == 1266);
static_assert(offsetof(TSettingsRec, ExerciseMenuColumns) == 1268);
static_assert(offsetof(TSettingsRec, SetupFolder) == 1270);
static_assert(offsetof(TSettingsRec, TutorFolder) == 1526);
static_assert(sizeof(TDefaultExerciseOptions) == 18);

constexpr size_t kSettingsRecSize = sizeof(TSettingsRec);

// ---------------------------------------------------------------- globals
extern TSettingsRec Settings;         // the current user's settings
extern TSettingsRec SettingsDefaults; // the built-in record (window places refitted)
extern TDefaultExerciseOptions DefaultExerciseOptions;

// The built-in record as written in the program (no refitting).
TSettingsRec BuiltInSettings();

// ---------------------------------------------------------------- the display
// What the settings need to know of the screen: the work area (screen without panels) and its depth.
// The shell sets it from the primary screen at start-up; until then a 1280 x 1024 area at 32 bits.
struct DisplayInfo {
    int left = 0, top = 0, width = 1280, height = 1024;
    int bitsPerPixel = 32;
};
void SetDisplayInfo(const DisplayInfo& info);
DisplayInfo CurrentDisplayInfo();

// Fits window places 0..7 to the work area; menuColumns := 26 or 13 (see the window-place rules).
void DefaultFormRects(TFormRect (&rects)[8], uint8_t& menuColumns, const DisplayInfo& display);
void DefaultFormRects(TFormRect (&rects)[8], uint8_t& menuColumns);

// ---------------------------------------------------------------- languages
// Character set of a language name ("Russian" 204, "Chinese" 136, "Hebrew" 177, "Greek" 161, "Magyar",
// "Srpski", "Polski", "Czech" 238; others 1). Compared in lower case.
int32_t CharsetOfLanguage(const std::string& name);
// The language-file name for a primary language id of the original platform (7 "Deutsch", 22 "Portugue",
// 10 "Espa\xF1ol" in Windows-1252, ...; any other "English").
std::string SystemLanguageNameFor(int primaryLanguageId);
// The primary language id of the system locale.
int SystemPrimaryLanguageId();
// Overrides the system locale's language id (tests); -1 = ask the locale.
void SetSystemLanguageIdOverride(int id);
// SystemLanguageNameFor(the system's language).
void SystemLanguageName(std::string& name);
// The language name (Windows-1252 bytes, as stored) as a file-system name (UTF-8).
std::string LanguageFileBaseName(const std::string& language);

// ---------------------------------------------------------------- the file
// SharedPath + "Data/Setting.da5".
std::string SettingsFileName();

// Fills Settings for the user: their record; else a copy of user 1's; else the built-in settings
// (fitted to the screen, with the language found in LanguagePath), which are then appended to the
// file under the user's id. A damaged file gives a message; no record of another user is changed.
// True when a record was found or the defaults were written (or no file could be opened).
bool LoadSettings(uint16_t userId);
// Writes Settings as the user's record: in place of their record, else appended after the last whole
// record. True when the record was written.
bool SaveSettings(uint16_t userId);

// The tone ranges a range type names by its low 4 bits: 0 55..66, 1 50..73, 2 48..83 (lowest and
// highest MIDI note). False for other values, which name none.
struct TToneRangePreset {
    uint8_t Lower;
    uint8_t Upper;
};
bool ToneRangePreset(uint8_t rangeType, TToneRangePreset& range);

// Upper and lower tone of DefaultExerciseOptions by range type (ToneRangePreset); other values
// change nothing.
void SetDefaultToneRange(uint8_t rangeType);

// Cuts every string whose length byte exceeds its capacity to that capacity (a damaged length); the
// rest of the record stays as read. True when something was cut.
bool CutSettingsStrings(TSettingsRec& r);
// For record readers: true when the record's strings fit their capacity and the id is not 0.
bool SettingsRecordLooksValid(const TSettingsRec& rec);
// Brings indexes that other parts of the program look up tables with back into their ranges.
void ClampSettings(TSettingsRec& rec);

} // namespace kv
