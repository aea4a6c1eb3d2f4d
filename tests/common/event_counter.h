// Counts the events of one type that reach the objects it is installed on as an event filter.
#pragma once

#include <QEvent>
#include <QObject>

namespace kv::test {

struct EventCounter : QObject {
    explicit EventCounter(QEvent::Type counted)
        : type(counted)
    { }
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == type;
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

} // namespace kv::test
