// Damaged, truncated, oversized and random ".kvr" files: never a crash, never a write, and a
// record that is accepted is always inside the ranges the screens index with.
#include "core/conversion.h"
#include "core/exercise_setup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace kv;

namespace {

QByteArray Tag(const char* text)
{
    QByteArray t(16, '\0');
    t[0] = static_cast<char>(std::strlen(text));
    std::memcpy(t.data() + 1, text, std::strlen(text));
    return t;
}

QByteArray Random(std::mt19937& rng, int size)
{
    QByteArray b(size, '\0');
    for (auto& c : b)
        c = static_cast<char>(rng() & 0xFF);
    return b;
}

// Checks one candidate file: a failed read leaves the record alone, an accepted one is in range.
void CheckParse(const QByteArray& bytes, const char* what)
{
    TExerciseSetupRec r = DefaultExerciseSetup();
    r.RhythmReading.Bars = 11;
    const TExerciseSetupRec before = r;
    const SetupReadResult res = ParseExerciseSetupFile(bytes, r);
    if (res != SetupReadResult::Ok) {
        EXPECT_FALSE(ExerciseSetupChanged(before, r)) << what;
        return;
    }
    EXPECT_TRUE(LengthPrefixedIs(r.Tag, 15, SetupTagV5)) << what;
    TExerciseSetupRec clamped = r;
    ClampExerciseSetup(clamped);
    EXPECT_FALSE(ExerciseSetupChanged(clamped, r)) << what;
}

QList<QByteArray> ValidFiles()
{
    TExerciseSetupRec s = DefaultExerciseSetup();
    s.ChordIdentification.Items[50] = 1;
    QByteArray v2(385, '\0');
    std::memcpy(v2.data(), Tag("Kvintaris 2.0").constData(), 16);
    v2[16 + 3] = 1;
    v2[266 + 12] = 90;
    return {ExerciseSetupFileBytes(s, false), ExerciseSetupFileBytes(s, true), v2};
}

} // namespace

TEST(ExerciseSetupRobustness, TruncatedAndOversizedFiles)
{
    for (const QByteArray& valid : ValidFiles()) {
        for (int n = 0; n <= valid.size(); ++n)
            CheckParse(valid.left(n), "truncated");
        for (int extra : {1, 2, 3, 100, 70000})
            CheckParse(valid + QByteArray(extra, '\xFF'), "oversized");
    }
}

TEST(ExerciseSetupRobustness, SeededRandomCorpus)
{
    std::mt19937 rng(20261214);
    const QList<QByteArray> valid = ValidFiles();
    const char* tags[] = {"Kvintaris 2.0", "Kvintaris 4.0", "Kvintaris 5.0"};
    const int sizes[] = {385, 386, 388, 670, 1579};
    for (int i = 0; i < 3000; ++i) {
        QByteArray b;
        switch (i % 4) {
        case 0: // noise behind a known tag, at a size some form accepts
            b = Tag(tags[rng() % 3]) + Random(rng, sizes[rng() % 5] - 16);
            break;
        case 1: { // a valid file with bytes flipped
            b = valid[static_cast<qsizetype>(rng() % valid.size())];
            const int flips = 1 + static_cast<int>(rng() % 40);
            for (int k = 0; k < flips; ++k)
                b[16 + static_cast<qsizetype>(rng() % (b.size() - 16))] = static_cast<char>(rng() & 0xFF);
            break;
        }
        case 2: // pure noise of any length
            b = Random(rng, static_cast<int>(rng() % 2000));
            break;
        default: // every byte of a known form at its largest
            b = Tag(tags[rng() % 3]) + QByteArray(sizes[rng() % 5] - 16, '\xFF');
            break;
        }
        CheckParse(b, "random");
    }
}

TEST(ExerciseSetupRobustness, ReadingFilesWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 rng(7);
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        const QString name = dir.filePath(QString("f%1.kvr").arg(i));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Tag(i % 2 ? "Kvintaris 4.0" : "Kvintaris 5.0") + Random(rng, static_cast<int>(rng() % 1800)));
        names << name;
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    for (const QString& n : names) {
        TExerciseSetupRec r;
        ReadExerciseSetupFile(n, r, true);
        ReadExerciseSetupFile(n + ".missing", r, true);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), before);
}
