#pragma once
// The note-entry and exercise-option commands of the main window: the note-entry toolbar and the
// Notes menu (note value, rest, dotted, triplet, tie, accidentals, added intervals), the clef, the
// staff and answer options, the tonic, the play style, the metronome, the tempo, the rhythm options,
// the evaluation of note lengths and the fretboard tuning; the Speed, Metronome and pitch-meter tool
// windows, the level meter and the MIDI lamp.
//
// Each handler changes a settings field or the note-entry state and passes the new state to the
// screen in front. Handlers that take a sender change the setting first; run without one (the
// exercise change does so) they only pass their item's current state to the screen. The handlers of
// the Exercise settings (clef to fretboard) live in exercise_option_commands.cpp.
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class QAction;
class QActionGroup;
class QDockWidget;
class QLabel;
class QMenu;
class QMenuBar;
class QSpinBox;
class QToolBar;
class QWidget;

namespace kv {

class TKvintarisMain;
class TAkkord;
struct TExerciseMenuState;
class TExerciseBaseClass;

class TNoteCommands : public QObject {
    Q_OBJECT
public:
    explicit TNoteCommands(TKvintarisMain& window);
    ~TNoteCommands() override;

    // ---- note entry
    std::array<QAction*, 7> NoteValueActions{}; // Rubber, whole .. 32th (Tags 0..6)
    QAction* Action_Note_RestToggle = nullptr;
    QAction* Action_Note_DotToggle = nullptr;
    QAction* Action_Note_TripletToggle = nullptr;
    QAction* Action_Note_Tied = nullptr;
    std::array<QAction*, 5> AccidentalActions{}; // Doubleflat -2, Flat -1, Natural 10, Sharp 1, Doublesharp 2
    QAction* Action_Note_MouseAccidentals = nullptr;
    QMenu* Menu_Notation = nullptr;
    QMenu* Menu_AddInterval = nullptr;
    std::array<QAction*, 17> AddIntervalItems{}; // a ninth above (Tag 8) down to a ninth below (Tag -8)
    QToolBar* Toolwin_Noteinput = nullptr;

    // ---- staff and answer options
    QAction* Menub_PlayToneOnClick = nullptr;
    QAction* Menub_ShowKeySignature = nullptr;
    QAction* Menub_Showkeyname = nullptr;
    QAction* Menub_ShowFirstTone = nullptr;
    QMenu* Menub_Autoanswer = nullptr;
    int AutoanswerTag = 0; // Menub_Autoanswer.Tag
    std::array<QAction*, 3> AutoanswerItems{};
    QMenu* Menub_Tonenaming = nullptr;
    std::array<QAction*, 3> TonenamingItems{};
    QMenu* Menub_NoteIdentification = nullptr;
    std::array<QAction*, 3> NoteIdentificationItems{};
    QMenu* Menu_Clef = nullptr;
    std::array<QAction*, 6> ClefActions{}; // Tags 1..6
    QAction* Menu_PlayTonic = nullptr;
    std::array<QAction*, 3> PlayStyleActions{}; // Harm (Tag 0), Up, Down (Tags set by the screens)

    // ---- metronome, tempo, rhythm options
    QAction* Action_MetronomeSound = nullptr;
    QAction* Action_MetronomeVisible = nullptr;
    QMenu* Menub_Speed = nullptr;
    QSpinBox* Menub_SpinEditSpeed = nullptr;
    QSpinBox* Toolb_SpinEditSpeed = nullptr;
    QAction* Menub_PlayRhythmwithmetronome = nullptr;
    QAction* Menub_ClapRhythmWithMetronome = nullptr;
    QAction* Menub_PlayLeadIn = nullptr;
    QAction* Menub_AutoShowRhythm = nullptr;
    QAction* Menub_EvaluateNoteLength = nullptr;

    // ---- fretboard
    QMenu* Menub_GuitarTunings = nullptr;
    std::array<QAction*, 13> GuitarTuningItems{};
    QAction* Menub_Guitar_Lefthanded = nullptr;
    QAction* Menub_Guitar_ShowDots = nullptr;

    // ---- tool windows and displays
    QToolBar* ToolWin_Speed = nullptr;
    QToolBar* ToolWin_Metronome = nullptr;
    QToolBar* ToolWin_Pitchtuner = nullptr;
    QWidget* PaintBox_Metronome = nullptr; // Tag: beat bits 16-23, beats per bar 8-15, phase 0-7
    QWidget* PaintBox_PitchMeter = nullptr;
    QWidget* LMDProgressFill1 = nullptr; // the answer-input toolbar's level meter (0..80)
    QWidget* Shape_MidiInLED = nullptr;
    bool MidiLampLit = false;

    // Takes over the commands, menus and toolbars of the window's command table, serves them, and
    // makes the tool windows and displays.
    void Create();
    // Puts the MIDI lamp and the level meter on the answer-input toolbar and the tool windows in
    // their rows.
    void Install(QToolBar* answerInputBar);

    // ---- handlers of note entry
    void UpdateNotationActions();
    void ClearAccidentalActions();
    void NoteValueExecute(int tag);
    void RestToggleExecute();
    void TiedExecute();
    void AccidentalExecute(QAction* action);
    void MouseAccidentalsExecute();
    void AddIntervalClick(int tag);
    // ---- handlers of the Exercise settings (exercise_option_commands.cpp)
    void ClefExecute(int tag);
    // The play-style actions follow the current screen (check mark, Tags, tutor rule).
    void ShowPlayStyle();
    // The four staff options: with sender the setting toggles first.
    void PlayToneOnClickClick(bool sender);
    void ShowKeySignatureClick(bool sender);
    void ShowkeynameClick(bool sender);
    void ShowFirstToneClick(bool sender);
    void AutoanswerClick(QAction* sender);
    void TonenamingClick(QAction* sender);
    void Identification1Click(QAction* sender);
    void PlayTonicClick();
    void PlaystyleExecute(QAction* sender);
    void MetroClick(bool sender);
    void MetronomeVisibleClick(bool sender);
    void TempoChange(int value);
    void RhythmOptionClick(QAction* sender);
    void EvaluateNoteLengthClick(bool sender);
    void GuitarTuningClick(int tag);
    void LefthandedClick();
    void ShowDotsClick();

    // The exercise change brings the items and the new screen into line.
    void ExerciseChanged();
    // The items that belong to some exercises only are shown and enabled for this one.
    void ShowItemsOfExercise(int exercise);
    // The tone-naming and note-identification menus as the answer permissions leave them to the user.
    void ShowNamingAndIdentification(const TExerciseMenuState& state);
    // The tempo field shows value (the change handler runs).
    void ShowTempo(int value);

    // ---- displays
    void DrawPitchMeter(int cents, int note);
    void ShowLevel(int level);
    void FlashMidiLamp();
    // The MIDI lamp (and the separator before it) shows while MIDI answers or remote control is on.
    void ShowMidiLamp(bool visible);
    bool MidiLampShown() const;
    void MetronomeBeat(uint32_t wParam);
    int PitchMeterCents = 0;
    int PitchMeterNote = 0;
    int Level = 0;
    uint32_t MetronomeTag = 0;

private:
    TKvintarisMain& w_;
    TAkkord* PitchScreen() const;
    bool tempoChanging_ = false;
    QAction* midiLampSeparator_ = nullptr;
    QAction* midiLampItem_ = nullptr;
    void RegisterLanguageTargets();
    void MetronomeWindowVisibility();
};

// The allowed note values of the note-entry toolbar: none while tie entry is on; else the screen's
// tool set less the thirty-second when dotted (mode 1), less the whole and thirty-second in triplets.
uint8_t AllowedNoteValues(uint8_t notationOptions, uint8_t notationMode, bool tied);
// The note value the toolbar falls back to: the largest allowed value not above value (value itself
// when the set is empty or value is 0 or allowed).
uint8_t FitNoteValue(uint8_t value, uint8_t allowed);
// The staff's clef kind after a clef action (Tags 1 double .. 6 text only).
uint8_t ClefKindAfter(int tag, uint8_t clefKind);

} // namespace kv
