/*
 * Builds the default answer permissions, narrows them for one exercise with its E and B masks, and
 * clamps the two selector bytes read from a file.
 */
#include "core/answer_permissions.h"
#include "core/exercise_numbers.h"

namespace kv {

TAnswerPermissions DefaultAnswerPermissions()
{
    TAnswerPermissions p;
    // All bits are set, so every option is left to the user.
    p.UserChoice = 0xFFFFFFFFu;
    p.Forced = 0xFFFFFFFFu;
    p.ToneNaming = 3;
    p.NoteIdentification = 3;
    p.ReplayLimit = 0;
    p.AutoNewDelay = 4;
    p.AutoRepeatDelay = 10;
    p.AnswerTimeLimit = 0;
    p.AutoAnswer = 0;
    p.Reserved = 0;
    return p;
}

void ApplyExerciseMasks(int Exercise, TAnswerPermissions& P)
{
    if (!IsExerciseNumber(Exercise))
        return;
    const uint32_t e = ExerciseMaskE[Exercise];
    const uint32_t b = ExerciseMaskB[Exercise];
    // For exercise 4 (e = 0x80000F, b = 0x1000), the devices and AutoAnswer leave both masks, and
    // AutoRepeat becomes forced on.
    P.UserChoice = P.UserChoice & ~(e | b);
    P.Forced = (P.Forced | b) & ~e;
}

void ClampAnswerPermissions(TAnswerPermissions& P)
{
    // Both bytes pick one of four entries (3 = the user's own setting).
    if (P.ToneNaming > 3)
        P.ToneNaming = 3;
    if (P.NoteIdentification > 3)
        P.NoteIdentification = 3;
}

} // namespace kv
