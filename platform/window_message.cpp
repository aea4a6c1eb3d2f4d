/*
 * Carries numbered messages with two integer parameters and a time to QObjects as custom QEvents,
 * queued through Qt's event loop. It also keeps a process-wide table, guarded by a mutex, that
 * maps small nonzero handles to QObjects and back. A QPointer in the table turns null when its
 * object is destroyed, so a lookup never returns a destroyed window. Handles are given out in
 * rising order from 1, and 0 is skipped when the counter wraps.
 */
#include "platform/window_message.h"

#include <QCoreApplication>
#include <QPointer>
#include <mutex>
#include <unordered_map>

namespace kv {

TWindowMessage::TWindowMessage(uint32_t msg, intptr_t wParam, intptr_t lParam, int64_t timeMs)
    : QEvent(EventType())
    , Msg(msg)
    , WParam(wParam)
    , LParam(lParam)
    , Time(timeMs)
{ }

QEvent::Type TWindowMessage::EventType()
{
    // Registered once through a function-local static; every TWindowMessage uses this one type.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(QObject* window, uint32_t msg, intptr_t wParam, intptr_t lParam, int64_t timeMs)
{
    // Qt takes ownership of the posted event and deletes it after delivery.
    if (window)
        QCoreApplication::postEvent(window, new TWindowMessage(msg, wParam, lParam, timeMs));
}

namespace {
// windows maps a handle to its object and nulls itself when the object is destroyed; handles maps
// an object's address back to its handle. Both maps are used only under lock.
struct THandleTable {
    std::mutex lock;
    THandle next = 1;
    std::unordered_map<THandle, QPointer<QObject>> windows;
    std::unordered_map<QObject*, THandle> handles;
};
THandleTable& Table()
{
    static THandleTable table;
    return table;
}
} // namespace

THandle WindowHandle(QObject* window)
{
    if (!window)
        return 0;
    THandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.handles.find(window);
    if (found != t.handles.end()) {
        auto w = t.windows.find(found->second);
        // The handle is reused only while its QPointer still points at this object. A destroyed
        // object's QPointer is null, so the comparison fails.
        if (w != t.windows.end() && w->second == window)
            return found->second;
        // A destroyed window's address was reused: the new window gets a new handle.
        if (w != t.windows.end())
            t.windows.erase(w);
        t.handles.erase(found);
    }
    // Forget windows that are gone so the table stays small.
    for (auto it = t.windows.begin(); it != t.windows.end();) {
        if (it->second.isNull()) {
            for (auto h = t.handles.begin(); h != t.handles.end(); ++h)
                if (h->second == it->first) {
                    t.handles.erase(h);
                    break;
                }
            it = t.windows.erase(it);
        } else {
            ++it;
        }
    }
    THandle handle = t.next++;
    // 0 names nobody, so the counter skips it after wrapping.
    if (t.next == 0)
        t.next = 1;
    t.windows.emplace(handle, QPointer<QObject>(window));
    t.handles.emplace(window, handle);
    return handle;
}

QObject* HandleWindow(THandle handle)
{
    if (handle == 0)
        return nullptr;
    THandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto w = t.windows.find(handle);
    // data() gives null once the window has been destroyed.
    return w == t.windows.end() ? nullptr : w->second.data();
}

} // namespace kv
