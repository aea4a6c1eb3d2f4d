#pragma once
// The rhythm screens in the running program, worked as a student works them: the fixture that
// enters a screen with a setup of its own and moves the clock and the sequencer on together, and
// clapping a heard rhythm on the clap pad.
#include "common/running_program.h"
#include "engine/rhythm_test_support.h"

#include "core/exercise_setup.h"
#include "core/settings.h"
#include "engine/clap_pad.h"
#include "engine/rhythm.h"
#include "exercises/rhythm_imitation.h"
#include "platform/clock.h"
#include "shell/main_window/main_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace kv {

class RhythmScreens : public test::RunningProgram {
protected:
    // Starts the program in the user's own exercises and enters the screen with the setup given.
    TKvintarisMain* Enter(KvintarisProgram& program, int exercise, TRhythmExerciseSetup* block = nullptr,
                          const TRhythmExerciseSetup& setup = {})
    {
        EXPECT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        Settings.ShownTips = 0;
        Settings.TutorMode = 0;
        main->ExerciseActions()[size_t(exercise)]->trigger();
        EXPECT_EQ(main->CurrentExercise(), exercise);
        if (block) {
            *block = setup;
            main->SetTutorQuestionCount(uint16_t(1u << (exercise - 1)), 0); // the screen takes it
            // The tempo typed into the toolbar's box.
            auto* tempo = main->findChild<QSpinBox*>("Toolb_SpinEditSpeed");
            EXPECT_TRUE(tempo);
            if (tempo)
                tempo->setValue(90);
            // The program's one sequencer is the test's: what the screens queue themselves goes there too.
            sequencer.SeqSetTempo(90);
            if (auto* clap = dynamic_cast<TRhythmImitation*>(main->CurrentScreen()))
                clap->SetPlaybackTarget(nullptr, &sequencer);
        }
        return main;
    }
    static TRhythmExerciseSetup Block(const test::TBlockSpec& shape) { return test::MakeBlock(shape); }
    // Time passes: the clock and the sequencer move on together, and what the sequencer sent (its
    // cues) reaches the screens.
    void Wait(int ms)
    {
        for (int t = 0; t < ms; t += 5) {
            clock.Advance(5);
            sequencer.AdvanceTo(sequencer.NowNs() + 5'000'000);
            QCoreApplication::sendPostedEvents();
        }
    }

public:
    void WaitFor(int ms) { Wait(ms); }

protected:
    static QString Info(TExerciseBaseClass* screen) { return screen->InfoLabel->text(); }
    static QString Display(const std::string& text) { return QString::fromStdString(text); }

    VirtualClock clock;
};

// The rhythm is heard, then clapped on the space key of the clap pad: every note that sounds (all)
// or only the first. Rests and tied notes are not clapped.
inline void ClapTheRhythm(RhythmScreens& t, tClapExercise& screen, bool all)
{
    auto clap = [&] {
        QTest::keyPress(screen.ClapControl, Qt::Key_Space);
        QTest::keyRelease(screen.ClapControl, Qt::Key_Space);
    };
    const tClapRhythm& r = *screen.Rhythm;
    auto sounds = [&](int i) { return !r.Notes[size_t(i)].Rest && !r.Notes[size_t(i)].Tied; };
    int last = 1;
    while (last < r.LastIndex(0) && !sounds(last))
        ++last;
    clap(); // the first clap of a free answer starts the timing, on the first note that sounds
    for (int i = last + 1; all && i <= r.LastIndex(0); ++i)
        if (sounds(i)) {
            t.WaitFor(r.Notes[size_t(i)].StartMs - r.Notes[size_t(last)].StartMs);
            clap();
            last = i;
        }
}

} // namespace kv
