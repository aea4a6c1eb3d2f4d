/*
 * Keeps each running program's first-use dialogs, one per class, under a stack of owners. Making a
 * ProgramDialogs pushes it onto a static list, so Current() returns it. Destroying it frees its
 * dialogs, newest first, and removes it from the list, so the owner before it is current again.
 * Dialogs are found by std::type_index, and Add first drops any held dialog of the same class.
 */
#include "shell/windows/program_dialogs.h"

#include <algorithm>
#include <stdexcept>

namespace kv {

namespace {
// The owners alive, the newest last: the newest owns what is made now.
std::vector<ProgramDialogs*>& Owners()
{
    static std::vector<ProgramDialogs*> owners;
    return owners;
}
} // namespace

ProgramDialogs::ProgramDialogs() { Owners().push_back(this); }

ProgramDialogs::~ProgramDialogs()
{
    FreeAll();
    std::vector<ProgramDialogs*>& owners = Owners();
    owners.erase(std::remove(owners.begin(), owners.end(), this), owners.end());
}

ProgramDialogs* ProgramDialogs::Current()
{
    const std::vector<ProgramDialogs*>& owners = Owners();
    return owners.empty() ? nullptr : owners.back();
}

void ProgramDialogs::FreeAll()
{
    // One at a time: a dialog that goes may still ask for another.
    while (!held_.empty()) {
        std::unique_ptr<Held> last = std::move(held_.back());
        held_.pop_back();
        last.reset();
    }
}

void* ProgramDialogs::Get(std::type_index type) const
{
    for (const std::unique_ptr<Held>& h : held_)
        if (h->type == type)
            return h->Get();
    return nullptr;
}

void ProgramDialogs::Add(std::unique_ptr<Held> held)
{
    Drop(held->type);
    held_.push_back(std::move(held));
}

void ProgramDialogs::Drop(std::type_index type)
{
    auto it = std::find_if(held_.begin(), held_.end(),
                           [type](const std::unique_ptr<Held>& h) { return h->type == type; });
    if (it == held_.end())
        return;
    // The entry leaves held_ before it is destroyed, so a dialog destructor that keeps or frees
    // another dialog works on a vector that no longer lists it.
    std::unique_ptr<Held> gone = std::move(*it);
    held_.erase(it);
    gone.reset();
}

void NoDialogOwner(const void* dialog, void (*free)(const void*))
{
    // The dialog is freed before the throw, so the caller of KeepDialog does not leak it.
    free(dialog);
    throw std::logic_error("a dialog was made while no program runs");
}

} // namespace kv
