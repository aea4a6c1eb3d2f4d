// Single-producer single-consumer ring of sample blocks between the audio thread and the capture
// thread. Fixed storage: pushing and popping never allocate or lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace kv::tonescan {

struct SampleBlock {
    static constexpr int MaxSamples = 256;
    int64_t timeNs = 0; // capture time of samples[0] on the library's clock
    uint32_t epoch = 0; // capture period the samples belong to
    int32_t count = 0;
    std::array<int16_t, MaxSamples> samples{};
};

class SampleRing {
public:
    static constexpr uint32_t Capacity = 512; // a power of two

    // Producer side. False when the ring is full (the block is dropped).
    bool Push(const int16_t* samples, int32_t count, int64_t timeNs, uint32_t epoch)
    {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        const uint32_t tail = tail_.load(std::memory_order_acquire);
        if (head - tail >= Capacity) {
            overflows_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        SampleBlock& block = blocks_[head % Capacity];
        block.timeNs = timeNs;
        block.epoch = epoch;
        block.count = count;
        for (int32_t i = 0; i < count; ++i)
            block.samples[i] = samples[i];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer side: the oldest block, or null when empty; Pop() releases it.
    const SampleBlock* Front() const
    {
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (head_.load(std::memory_order_acquire) == tail)
            return nullptr;
        return &blocks_[tail % Capacity];
    }
    void Pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    uint32_t Overflows() const { return overflows_.load(std::memory_order_relaxed); }

private:
    std::array<SampleBlock, Capacity> blocks_{};
    std::atomic<uint32_t> head_{0};
    std::atomic<uint32_t> tail_{0};
    std::atomic<uint32_t> overflows_{0};
};

} // namespace kv::tonescan
