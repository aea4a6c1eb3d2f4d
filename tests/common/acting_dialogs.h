#pragma once
// A dialogs double whose modal windows are answered by a function that may first act in them, as the
// user would (type, click, choose); message boxes are answered from the scripted queue.
#include "platform/dialogs.h"

#include <functional>
#include <string>
#include <vector>

namespace kv::test {

class ActingDialogs : public ScriptedDialogs {
public:
    ActingDialogs()
        : previous_(InstallDialogs(this))
    { }
    ~ActingDialogs() override { InstallDialogs(previous_); }
    ActingDialogs(const ActingDialogs&) = delete;
    ActingDialogs& operator=(const ActingDialogs&) = delete;

    // Gets the modal window's name and returns its modal result; none: Cancel (2).
    std::function<int(const std::string&)> act;
    int Modal(const std::string& name, const std::function<int()>&) override
    {
        names.push_back(name);
        return act ? act(name) : 2;
    }
    std::vector<std::string> names; // the modal windows opened, in order

private:
    DialogsImpl* previous_;
};

} // namespace kv::test
