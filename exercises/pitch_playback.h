#pragma once
// Playback of the pitch exercises: the tonic (base tones, cadence or root chord), the metronome
// lead-in of melodic dictation, the question or the entered answer, and the cues that tell the
// screen how far the sequencer got (51 upper tonic shown, 52 tonic ended, 53 first tone, 54
// lead-in over, 55 end of playback). Builds the sequence; the screen starts it.
#include "core/midi_out.h"
#include "core/settings.h"
#include "exercises/pitch_question.h"
#include "platform/sequencer.h"

#include <vector>

namespace kv {

enum : int {
    PlayModeNewQuestion = 1, // tonic (when wanted), lead-in, question
    PlayModeRepeat = 2,      // lead-in, question
    PlayModeAnswer = 3,      // the entered answer
    PlayModeTonic = 4,       // the tonic alone
};

// Cue codes of the pitch screens.
enum : uint16_t {
    CueUpperTonic = 51,
    CueTonicEnd = 52,
    CueFirstTone = 53,
    CueLeadInEnd = 54,
    CuePlayEnd = 55,
    CueQuestionPlayed = 57,
};

struct TPitchPlayInput {
    int Mode = PlayModeNewQuestion;
    bool GuitarSound = false; // the answer instrument is the guitar alone
    bool ShowFirstToneOn = false;
    bool Answered = false; // interval singing plays all tones once answered
    // The entered answer (mode 3): tones, and for progressions the voices and chord boundaries.
    const std::vector<TQuestionTone>* AnswerTones = nullptr;
    int AnswerCount = 0;
    const std::vector<TQuestionTone>* AnswerVoices = nullptr;
    const std::vector<int>* AnswerBoundaries = nullptr; // AnswerCount + 1 entries
};

struct TPitchPlayResult {
    int TonicTime = 0;      // ticks before the question begins
    int TonicNote = 0;      // the tonic played (0 none)
    bool ToneShown = false; // base tones: the tonic is lit at once
    bool QuestionQueued = false;
};

// The tonic of the question: in the octave at or below the first question note (60 without tones);
// with the guitar sound and the guitar an octave lower, 12 less.
int PitchTonicNote(const TPitchQuestion& q, bool guitarSound, const TSettingsRec& settings);

// Appends the whole playback of mode to the sequencer through out (stopping out first), ending with
// cue 55; out.Play() is left to the caller.
TPitchPlayResult QueuePitchPlay(const TPitchQuestion& q, const TPitchPlayInput& in, TMidiOut& out,
                                ISequencer& sequencer, const TSettingsRec& settings);

} // namespace kv
