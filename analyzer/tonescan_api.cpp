// The exported operations of libtonescan.so: one analyzer for one client.
#include "analyzer.h"
#include "portaudio_source.h"

#include <atomic>
#include <ctime>
#include <exception>
#include <memory>

using kv::tonescan::Analyzer;

namespace {

// The single analyzer that every exported call forwards to. Without it, calls do nothing or return
// 0 or TONESCAN_ERR_NOTOPEN.
std::unique_ptr<Analyzer> instance;
// Kept here as well as in the analyzer, so that a later tonescan_init passes the same origin to
// the new instance.
std::atomic<int64_t> clockOrigin{0};
// Read only when an analyzer is made, so tonescan_setsource takes effect at the next
// tonescan_init.
int32_t sourceKind = TONESCAN_SOURCE_DEVICE;

// Monotonic time minus the origin: with an origin of 5000000000 and a clock of 5000000250 ns, it
// returns 250.
int64_t LibraryClockNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec - clockOrigin.load();
}

} // namespace

extern "C" {

uint8_t tonescan_init(tonescan_callback callback, void* context)
{
    try {
        // A repeated initialisation first releases what the previous one holds.
        instance.reset();
        std::unique_ptr<kv::tonescan::CaptureSource> source;
        // The source kind is chosen once per analyzer.
        if (sourceKind == TONESCAN_SOURCE_FEED)
            source = std::make_unique<kv::tonescan::FeedSource>();
        else
            source = std::make_unique<kv::tonescan::PortAudioSource>();
        instance = std::make_unique<Analyzer>(callback, context, std::move(source), LibraryClockNs);
        // Passed on here because tonescan_setclockorigin may have run before any analyzer existed.
        instance->SetClockOrigin(clockOrigin.load());
        // Returns 1 only when Init succeeds; an exception during construction or Init also gives
        // 0.
        return instance->Init() ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void tonescan_close(void) { instance.reset(); }

void tonescan_setparameters(int32_t onset_threshold, uint8_t long_fft, double peak_threshold)
{
    // A long_fft of any non-zero value means true.
    if (instance)
        instance->SetParameters(onset_threshold, long_fft != 0, peak_threshold);
}

void tonescan_set4harmonics(double w1, double w2, double w3, double w4)
{
    if (instance)
        instance->Set4Harmonics(w1, w2, w3, w4);
}

void tonescan_samplestart(void)
{
    if (instance)
        instance->SampleStart();
}

void tonescan_rsamplestart(void)
{
    if (instance)
        instance->RSampleStart();
}

// Without an analyzer, the continue calls return TONESCAN_ERR_NOTOPEN instead of the analyzer's
// result.
uint32_t tonescan_samplecontinue(void) { return instance ? instance->SampleContinue() : TONESCAN_ERR_NOTOPEN; }

uint32_t tonescan_rsamplecontinue(int32_t start)
{
    return instance ? instance->RSampleContinue(start) : TONESCAN_ERR_NOTOPEN;
}

void tonescan_samplestop(void)
{
    if (instance)
        instance->SampleStop();
}

uint8_t tonescan_getmiditone(uint8_t buffer_index, int32_t* cents, double* freq)
{
    return instance ? instance->GetMidiTone(buffer_index, cents, freq) : 0;
}

void tonescan_getpowerspec(double* dest)
{
    if (instance)
        instance->GetPowerSpec(dest);
}

int32_t tonescan_getcomparedata(int32_t* cents, int32_t* peak_bin, double* freq)
{
    return instance ? instance->GetCompareData(cents, peak_bin, freq) : 0;
}

void tonescan_settestmode(uint8_t on, double frequency)
{
    if (instance)
        instance->SetTestMode(on != 0, frequency);
}

void tonescan_setconcertpitch(double hz)
{
    if (instance)
        instance->SetConcertPitch(hz);
}

void tonescan_setclockorigin(int64_t monotonic_origin_ns)
{
    // Stored first so that an analyzer made later picks it up; a live analyzer is updated at once.
    clockOrigin.store(monotonic_origin_ns);
    if (instance)
        instance->SetClockOrigin(monotonic_origin_ns);
}

void tonescan_setsource(int32_t source)
{
    // Any value other than TONESCAN_SOURCE_FEED selects the device.
    sourceKind = source == TONESCAN_SOURCE_FEED ? TONESCAN_SOURCE_FEED : TONESCAN_SOURCE_DEVICE;
}

uint32_t tonescan_feed(const int16_t* samples, int32_t count, int64_t capture_time_ns)
{
    return instance ? instance->Feed(samples, count, capture_time_ns) : TONESCAN_ERR_NOTOPEN;
}

} // extern "C"
