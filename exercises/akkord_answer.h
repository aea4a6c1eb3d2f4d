#pragma once
// Answer entry and marking of the pitch exercises, as plain logic: the entered answer with its undo
// stack, the comparison of answer and question, identifying the item an answer forms, and the
// score and texts of a marked question.
//
// Chord progressions hold one answer tone per chord: its root (note 0 = no chord yet) and its chord
// type (chordIndex, 255 none); they are marked per chord on roots and types.
#include "exercises/pitch_question.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

struct TUndoRecord {
    TQuestionTone Tone;
    uint8_t Removed = 0; // 1 the tone was removed, 0 inserted
    int32_t Position = 0;
    uint8_t Chain = 0; // the record begins a group that undo takes back as a whole
};
constexpr int MaxUndoDepth = 24;

// Note identification of the answer (set by the main window per exercise).
enum : int { NoteModeAbsolute = 0, NoteModeAnyOctave = 1, NoteModeRelative = 2 };

class TPitchAnswer {
public:
    TPitchAnswer(uint8_t kind, uint8_t capacity, uint8_t maxSameNote);

    uint8_t Kind;
    uint8_t Capacity;
    uint8_t MaxSameNote;
    std::vector<TQuestionTone> Tones; // twice the capacity; the first Count are the answer
    int Count = 0;
    std::vector<TUndoRecord> UndoStack;
    // The given first tone (display): 0 shown beside the answer, 1 replaced by the student's,
    // 2 standing in the answer as a reference only; HasFirstTone: a first tone is given.
    uint8_t FirstToneState = 0;
    bool HasFirstTone = false;
    TQuestionTone FirstTone;

    void Clear();
    int SameNoteCount(int note) const;
    // undoMode 0 no record, 1 begin a group, 2 continue it; position -1 automatic. False when refused.
    bool Insert(TQuestionTone tone, int undoMode, int position = -1);
    bool Remove(const TQuestionTone& tone, int undoMode, int position = -1);
    // Takes back the last group; false when there is nothing to undo.
    bool Undo();
    int UndoDepth() const { return int(UndoStack.size()); }
    // Clears the answer as one undo group, then gives tone as the first tone in state (0 a right
    // tone, 2 a reference the student's first tone replaces).
    void GiveFirstTone(const TQuestionTone& tone, uint8_t state);
    // Takes a given first tone out of the answer (state 0 or 2; 2 becomes 1).
    void TakeFirstTone();

private:
    void InsertToneAt(const TQuestionTone& tone, int position, int undoMode);
    void RemoveToneAt(int position, int undoMode);
    void Record(const TQuestionTone& tone, bool removed, int position, int undoMode);
};

// Right tones of an answer (see the marking rules: one tone against several counts at most 1).
int CountCorrectTones(const TPitchQuestion& q, const TQuestionTone* answer, int count, int noteMode);
// The lowest item (selected or not) with a voicing of the answer's size and the same distances
// between neighbouring tones; 0 with fewer than two tones or in progressions.
int IdentifyItem(const TPitchQuestion& q, const TQuestionTone* answer, int count);
// Which of the answer's tones is the root of a chord item: in the item's voicing with the answer's
// distances between neighbouring tones, the first tone an octave or unison above the root (0 when
// no voicing has them: the lowest tone).
int ChordRootIndex(const TPitchItem& item, const TQuestionTone* answer, int count);

struct TMarkResult {
    bool Correct = false;
    int Score = 0; // 0..100
    int Item = 0;  // the item answered (0 none)
    int Correct1 = 0, Correct2 = 0;
    int LabelText = 0;             // language text of the verdict: 230, 234, 235, 236, 238, 1810
    std::vector<int> LabelNumbers; // numbers the text is formatted with (222, 238, 1810)
    int LabelText2 = 0;            // progressions: the verdict on the chord types (223, 224), after a blank
    std::vector<int> LabelNumbers2;
    bool AccidentalsDiffer = false; // add text 237
};

// Marks the question: answeredItem > 0 for an answer button, else the entered tones. Interval
// singing gets its starting tone put into a one-tone answer here. Updates the item's ItemResult.
// withRhythm: melodic dictation with rhythm (note values count too); firstToneShown: the first
// tone was given.
TMarkResult MarkPitchAnswer(TPitchQuestion& q, TPitchAnswer& a, int answeredItem, int noteMode, bool withRhythm,
                            bool firstToneShown, bool staffInput);

} // namespace kv
