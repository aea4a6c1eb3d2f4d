/* tonescan: microphone capture with pitch, onset and level detection.
 *
 * The library owns the default audio input (11,025 samples per second, mono, 16 bit). It works in
 * one of two capture modes at a time:
 *   pitch mode  (samplestart):  an analysis frame every hop of TONESCAN_PITCH_HOP samples, each holding
 *                                the latest TONESCAN_PITCH_FRAME samples (the long transform: the
 *                                latest twice as many), the first once a whole frame has been
 *                                captured; frames take turns in a rotation of four slots.
 *                                CM_PitchReady names the slot of the frame just completed; the client
 *                                then calls getmiditone with it. A slot is reused three hops after it
 *                                was posted: read later, it gives no tone.
 *   rhythm mode (rsamplestart): 128-sample buffers in a rotation of sixteen, analysed by the library
 *                                itself for onsets (CM_ClapDetected) and levels (CM_LevelMeter).
 *
 * Messages reach the client through the callback given to tonescan_init, with the context pointer
 * given there. Each message carries every value it reports. Messages of the capture modes arrive on
 * the library's capture thread (never on the real-time audio thread); the CM_LevelMeter of pitch mode
 * and errors of the client's own calls arrive on the calling thread, during the call. The callback
 * must not block for long; it should post the message on to where it is handled.
 *
 * Times. Every time the library reports is in milliseconds on a monotonic clock: CLOCK_MONOTONIC
 * less the origin given to tonescan_setclockorigin (default 0, the raw CLOCK_MONOTONIC reading).
 * A buffer's time is the capture time of its samples as the audio stream reports it, so buffers that
 * reach the library in a burst keep their true times.
 *
 * Test and benchmark input. tonescan_setsource(TONESCAN_SOURCE_FEED) before tonescan_init replaces
 * the audio device by a feed: tonescan_feed hands over samples with the capture time of the first
 * one, they travel the same path as samples from the device, and the messages they cause are
 * delivered before tonescan_feed returns.
 *
 * The exports carry the prefix tonescan_; C++ callers use the table kv::tonescan::Api below, which
 * presents them under their own names.
 */
#ifndef KV_TONESCAN_H
#define KV_TONESCAN_H

#include <stdint.h>

#if defined(TONESCAN_BUILDING)
#define TONESCAN_EXPORT __attribute__((visibility("default")))
#else
#define TONESCAN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The rhythm of pitch mode, in samples at 11,025 per second: a frame every hop (46 ms), each the
 * latest 2,048 samples (186 ms). */
#define TONESCAN_PITCH_FRAME 2048
#define TONESCAN_PITCH_HOP   512

/* Message numbers: the window messages CM_PitchReady, CM_ClapDetected and CM_LevelMeter.
 * TONESCAN_PITCH_READY:   wparam: slot 0..3 of the frame just completed; time_ms: the capture time of
 *                         the first of its latest TONESCAN_PITCH_FRAME samples.
 * TONESCAN_CLAP_DETECTED: wparam 1000: an onset, lparam its time in ms;
 *                         wparam 999 (test mode, once per half-buffer): lparam the level of that half.
 * TONESCAN_LEVEL_METER:   wparam 0: rhythm-mode level, 1: pitch-mode level; lparam the level 0..100.
 * TONESCAN_MSG_ERROR:     caption and text describe a problem of the audio input; wparam 1 for a
 *                         warning after which capture goes on, 0 for a failure. */
#define TONESCAN_PITCH_READY   0x501u
#define TONESCAN_CLAP_DETECTED 0x502u
#define TONESCAN_LEVEL_METER   0x503u
#define TONESCAN_MSG_ERROR     0x5FFu

/* Wave-input style results of samplecontinue, rsamplecontinue and feed. */
#define TONESCAN_NOERROR         0u
#define TONESCAN_ERR_NOTOPEN     5u  /* the input is not open */
#define TONESCAN_ERR_STILLQUEUED 33u /* the buffer is still queued */

/* Capture sources, chosen before tonescan_init. */
#define TONESCAN_SOURCE_DEVICE 0 /* the default audio input through PortAudio */
#define TONESCAN_SOURCE_FEED   1 /* samples handed over by tonescan_feed */

typedef struct tonescan_message {
    uint32_t message; /* one of the message numbers above */
    int32_t wparam;
    int64_t lparam;
    int64_t time_ms;     /* capture time of the buffer the message is about (0 for errors) */
    const char* caption; /* errors only (else ""); valid during the callback */
    const char* text;    /* errors only (else ""); valid during the callback */
} tonescan_message;

typedef void (*tonescan_callback)(void* context, const tonescan_message* message);

/* The fourteen operations. Booleans are one byte (0 or 1). */
TONESCAN_EXPORT uint8_t tonescan_init(tonescan_callback callback, void* context);
TONESCAN_EXPORT void tonescan_close(void);
TONESCAN_EXPORT void tonescan_setparameters(int32_t onset_threshold, uint8_t long_fft, double peak_threshold);
TONESCAN_EXPORT void tonescan_set4harmonics(double w1, double w2, double w3, double w4);
TONESCAN_EXPORT void tonescan_samplestart(void);
TONESCAN_EXPORT void tonescan_rsamplestart(void);
TONESCAN_EXPORT uint32_t tonescan_samplecontinue(void);
TONESCAN_EXPORT uint32_t tonescan_rsamplecontinue(int32_t start);
TONESCAN_EXPORT void tonescan_samplestop(void);
TONESCAN_EXPORT uint8_t tonescan_getmiditone(uint8_t buffer_index, int32_t* cents, double* freq);
TONESCAN_EXPORT void tonescan_getpowerspec(double* dest); /* 4,097 doubles */
TONESCAN_EXPORT int32_t tonescan_getcomparedata(int32_t* cents, int32_t* peak_bin, double* freq);
TONESCAN_EXPORT void tonescan_settestmode(uint8_t on, double frequency);
TONESCAN_EXPORT void tonescan_setconcertpitch(double hz);

/* Clock and input source (see above). */
TONESCAN_EXPORT void tonescan_setclockorigin(int64_t monotonic_origin_ns);
TONESCAN_EXPORT void tonescan_setsource(int32_t source);
/* Hands count samples to the feed source; capture_time_ns is the time of the first sample on the
 * library's clock in nanoseconds. Returns 0 on success, TONESCAN_ERR_NOTOPEN when the feed source
 * is not open. */
TONESCAN_EXPORT uint32_t tonescan_feed(const int16_t* samples, int32_t count, int64_t capture_time_ns);

#ifdef __cplusplus
} /* extern "C" */

namespace kv::tonescan {

inline constexpr uint32_t CM_PitchReady = TONESCAN_PITCH_READY;
inline constexpr uint32_t CM_ClapDetected = TONESCAN_CLAP_DETECTED;
inline constexpr uint32_t CM_LevelMeter = TONESCAN_LEVEL_METER;

/* The library's operations under their own names, filled from the loaded library (dlsym of
 * SymbolNames in order) or from the linked one (Linked()). */
struct Api {
    uint8_t (*init)(tonescan_callback callback, void* context);
    void (*close)();
    void (*setparameters)(int32_t onset_threshold, uint8_t long_fft, double peak_threshold);
    void (*set4harmonics)(double w1, double w2, double w3, double w4);
    void (*samplestart)();
    void (*rsamplestart)();
    uint32_t (*samplecontinue)();
    uint32_t (*rsamplecontinue)(int32_t start);
    void (*samplestop)();
    uint8_t (*getmiditone)(uint8_t buffer_index, int32_t* cents, double* freq);
    void (*getpowerspec)(double* dest);
    int32_t (*getcomparedata)(int32_t* cents, int32_t* peak_bin, double* freq);
    void (*settestmode)(uint8_t on, double frequency);
    void (*setconcertpitch)(double hz);
    void (*setclockorigin)(int64_t monotonic_origin_ns);
    void (*setsource)(int32_t source);
    uint32_t (*feed)(const int16_t* samples, int32_t count, int64_t capture_time_ns);
};

/* Exported names in the order of the members of Api. */
inline constexpr const char* SymbolNames[] = {
    "tonescan_init",        "tonescan_close",           "tonescan_setparameters",  "tonescan_set4harmonics",
    "tonescan_samplestart", "tonescan_rsamplestart",    "tonescan_samplecontinue", "tonescan_rsamplecontinue",
    "tonescan_samplestop",  "tonescan_getmiditone",     "tonescan_getpowerspec",   "tonescan_getcomparedata",
    "tonescan_settestmode", "tonescan_setconcertpitch", "tonescan_setclockorigin", "tonescan_setsource",
    "tonescan_feed"};
inline constexpr int SymbolCount = sizeof(SymbolNames) / sizeof(SymbolNames[0]);
static_assert(sizeof(Api) == SymbolCount * sizeof(void (*)()), "one function pointer per export");

/* The file name the program loads. */
inline constexpr const char* LibraryFileName = "libtonescan.so.5";

/* For programs linked with the library (tests, benchmarks). */
inline const Api& Linked()
{
    static const Api api{
        tonescan_init,        tonescan_close,           tonescan_setparameters,  tonescan_set4harmonics,
        tonescan_samplestart, tonescan_rsamplestart,    tonescan_samplecontinue, tonescan_rsamplecontinue,
        tonescan_samplestop,  tonescan_getmiditone,     tonescan_getpowerspec,   tonescan_getcomparedata,
        tonescan_settestmode, tonescan_setconcertpitch, tonescan_setclockorigin, tonescan_setsource,
        tonescan_feed};
    return api;
}

} // namespace kv::tonescan
#endif

#endif
