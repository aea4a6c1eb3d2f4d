// Messages collected while the library holds its state lock, delivered to the client afterwards.
#pragma once

#include "include/tonescan.h"

#include <array>
#include <cstdint>

namespace kv::tonescan {

struct Message {
    uint32_t message = 0;
    int32_t wparam = 0;
    int64_t lparam = 0;
    int64_t timeMs = 0;
};

// A fixed-size list (no allocation); what does not fit is dropped and counted.
class Outbox {
public:
    static constexpr int Capacity = 64;

    void Post(uint32_t message, int32_t wparam, int64_t lparam, int64_t timeMs)
    {
        if (count_ < Capacity)
            items_[count_++] = Message{message, wparam, lparam, timeMs};
        else
            ++dropped_;
    }
    int Count() const { return count_; }
    const Message& operator[](int i) const { return items_[i]; }
    void Clear() { count_ = 0; }
    int Dropped() const { return dropped_; }

private:
    std::array<Message, Capacity> items_{};
    int count_ = 0;
    int dropped_ = 0;
};

} // namespace kv::tonescan
