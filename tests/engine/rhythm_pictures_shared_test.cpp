// The rhythm objects made at start-up (the rhythm screens and the option forms) take their note and
// time-signature pictures from one source: each picture is drawn once, and the objects share it.
#include "engine/rhythm.h"
#include "engine/rhythm_glyphs.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(RhythmPicturesShared, ObjectsMadeOneAfterAnotherShareThePicturesDrawnForTheFirst)
{
    TScopedRhythmGlyphSource installed;
    tBasicRhythm first;
    tClapRhythm second;
    tNotationRhythm third;
    for (int v = 0; v < 6; ++v) {
        ASSERT_FALSE(first.NoteValueGlyphs[size_t(v)].isNull()) << v;
        EXPECT_EQ(second.NoteValueGlyphs[size_t(v)].cacheKey(), first.NoteValueGlyphs[size_t(v)].cacheKey()) << v;
        EXPECT_EQ(third.NoteValueGlyphs[size_t(v)].cacheKey(), first.NoteValueGlyphs[size_t(v)].cacheKey()) << v;
    }
    for (int t = 1; t <= TimeSignatureCount; ++t) {
        ASSERT_FALSE(first.TimeSignatureGlyphs[size_t(t)].isNull()) << t;
        EXPECT_EQ(second.TimeSignatureGlyphs[size_t(t)].cacheKey(), first.TimeSignatureGlyphs[size_t(t)].cacheKey())
            << t;
    }
    // The pictures are those drawn on their own.
    EXPECT_EQ(first.NoteValueGlyphs[3], RhythmNotePicture(4));
    EXPECT_EQ(first.TimeSignatureGlyphs[6], RhythmTimeSignaturePicture(6));
}

} // namespace
} // namespace kv
