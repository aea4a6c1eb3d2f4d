// Voicing runs on the GUI thread for every question: SpellChordVoices and BuildChordInversions over
// every built-in chord in all 15 keys (signatures -7..7). Reported per chord.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/definitions.h"
#include "core/tone_naming.h"

namespace {

using namespace kv;

// Collects the indices of the default table's chord slots that hold at least one tone, in
// ascending order, so that empty slots are never spelled or inverted.
std::vector<int> BuiltInChordTypes()
{
    std::vector<int> types;
    const TDefinitionsTable& t = DefaultDefinitions();
    for (int i = 0; i < kMaxItems; ++i)
        if (t.Chords.counts[i] > 0)
            types.push_back(i);
    return types;
}

// Each iteration spells every built-in chord once in each of the 15 key signatures, and `chords`
// counts those spellings across all iterations.
void SpellAllChordsInAllKeys(benchmark::State& state)
{
    const TDefinitionsTable& table = DefaultDefinitions();
    const std::vector<int> types = BuiltInChordTypes();
    TQuestionTone item;
    int counters[2];
    TQuestionTone out[16];
    int64_t chords = 0;
    for (auto _ : state) {
        for (int key = -7; key <= 7; ++key) {
            TSpellOptions o;
            o.key = key;
            o.voiceLeading = 1;
            o.referencePitch = 67;
            o.addBass = true;
            for (int type : types) {
                // The chord's root is the key's major tonic placed above 60, so the chord's
                // position moves with the key.
                item.note = static_cast<int8_t>(60 + MajorTonicPitch(key));
                item.chordIndex = static_cast<uint8_t>(type);
                item.keyStep = 0;
                benchmark::DoNotOptimize(SpellChordVoices({&item, 1}, counters, out, o, table));
                ++chords;
            }
        }
    }
    // kIsRate divides the count by the run's time, and kInvert turns that rate into the time taken
    // per chord.
    state.counters["per_chord_ns"] = benchmark::Counter(static_cast<double>(chords),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SpellAllChordsInAllKeys)->Unit(benchmark::kMicrosecond);

void InvertAllChordsInAllKeys(benchmark::State& state)
{
    const TDefinitionsTable& table = DefaultDefinitions();
    const std::vector<int> types = BuiltInChordTypes();
    std::vector<TChordRecord> chords;
    chords.reserve(128);
    int64_t done = 0;
    for (auto _ : state) {
        for (int key = -7; key <= 7; ++key) {
            const int root = MajorTonicPitch(key);
            for (int type : types) {
                for (uint8_t mode : {1, 2}) {
                    // The vector is reset to one fresh record before every call, so each call
                    // starts from the same input whatever the previous call left in it.
                    chords.assign(1, TChordRecord{});
                    TChordRecord& r = chords[0];
                    r.count = table.Chords.counts[type];
                    for (int k = 0; k < r.count; ++k) {
                        r.tones[k] = table.Chords.entries[type].tones[k];
                        // This moves the table's chord from 60 to the key's root: a tone of 64
                        // with a root of 2 becomes 6.
                        r.tones[k].pitch = static_cast<int8_t>(r.tones[k].pitch - 60 + root);
                    }
                    BuildChordInversions(chords, mode);
                    benchmark::DoNotOptimize(chords.data());
                }
                // This counts once per chord and key, after both modes have run, so per_chord_ns
                // covers the two calls together.
                ++done;
            }
        }
    }
    state.counters["per_chord_ns"] = benchmark::Counter(static_cast<double>(done),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(InvertAllChordsInAllKeys)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
