#pragma once
// Helpers shared by the sound tests: an application object for queued events, a window that
// records the messages it gets, and an output that records MIDI messages.
#include "platform/midi_devices.h"
#include "platform/window_message.h"

#include <QCoreApplication>
#include <mutex>
#include <vector>

namespace kv::test {

inline void EnsureApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "kv_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication* app = new QCoreApplication(argc, argv);
        (void)app;
    }
}

// Delivers the events posted to objects of this thread.
inline void Pump() { QCoreApplication::sendPostedEvents(); }

class TRecordingWindow : public QObject {
public:
    struct TMsg {
        uint32_t Msg;
        intptr_t WParam, LParam;
        int64_t Time;
    };
    std::vector<TMsg> Messages;
    bool event(QEvent* e) override
    {
        if (e->type() == TWindowMessage::EventType()) {
            auto* m = static_cast<TWindowMessage*>(e);
            Messages.push_back({m->Msg, m->WParam, m->LParam, m->Time});
            return true;
        }
        return QObject::event(e);
    }
};

class TRecordingOutput : public IMidiOutput {
public:
    void ShortMsg(uint32_t msg) override
    {
        std::lock_guard<std::mutex> guard(lock);
        Messages.push_back(msg);
    }
    std::vector<uint32_t> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(Messages, {});
    }
    std::mutex lock;
    std::vector<uint32_t> Messages;
};

} // namespace kv::test
