/*
 * Checks that a default-built TQuestionTone starts with zero note and duration and shownAccidental
 * 255.
 */
#include "core/question_tone.h"
#include <gtest/gtest.h>

TEST(QuestionTone, DefaultsMatchAFreshTone)
{
    kv::TQuestionTone t;
    EXPECT_EQ(t.note, 0);
    EXPECT_EQ(t.shownAccidental, 255);
    EXPECT_EQ(t.duration, 0);
}
