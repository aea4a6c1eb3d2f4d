// The exercise screens the main window switches between: the pitch screens take their prompt from
// the language file.
#include "shell/main_window/exercise_screens.h"

#include "core/identifier_table.h"
#include "engine/navigation.h"
#include "exercises/akkord.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace kv;

// The screens are built under a local parent. For each pitch exercise, the language table entry is
// replaced with a marked text, and the screen's InfoText must follow at once.
TEST(ExerciseScreens, PitchPromptsComeFromTheLanguageFile)
{
    QWidget parent;
    {
        TExerciseScreens screens = CreateExerciseScreens(&parent);
        const struct {
            int Exercise;
            int Identifier;
        } prompts[] = {{1, 211}, {2, 411}, {7, 1411}, {8, 1611}, {9, 1811}, {10, 2011}};
        for (const auto& p : prompts) {
            SCOPED_TRACE(p.Exercise);
            const LangString text = "Listen " + std::to_string(p.Identifier);
            // Apply must report at least one place that took the new text.
            EXPECT_GE(LanguageIdentifierTable().Apply(LanguageGroupMain, p.Identifier, text), 1);
            auto* screen = dynamic_cast<TAkkord*>(screens.Forms[size_t(p.Exercise)]);
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->InfoText.toStdString(), text);
        }
        // Forms 1 to 12 are deleted inside the block, before the parent goes. The navigation
        // tables are then cleared so later tests start without these screens.
        for (int n = 1; n <= 12; ++n)
            delete screens.Forms[size_t(n)];
    }
    ClearNavigationTables();
}
