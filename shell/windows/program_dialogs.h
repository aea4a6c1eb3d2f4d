#pragma once
// The dialogs that are made on first use (the program settings, the report, the tips window, the
// microphone wizard and the like) belong to the running program: the program object holds one
// ProgramDialogs, and every such dialog is kept there, one per class. They go when the program goes,
// the last made first, before the main window and the texts they use; a new program starts without
// them. A dialog that has a parent window and goes with it first is simply no longer found.
#include <QObject>
#include <QPointer>

#include <memory>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace kv {

class ProgramDialogs {
public:
    ProgramDialogs();  // becomes the owner of the dialogs made from now on
    ~ProgramDialogs(); // frees its dialogs, the last made first; the owner before it comes back
    ProgramDialogs(const ProgramDialogs&) = delete;
    ProgramDialogs& operator=(const ProgramDialogs&) = delete;

    // Frees every dialog now (the program's exit steps), the last made first.
    void FreeAll();

    // The owner of the running program; null when none runs.
    static ProgramDialogs* Current();

    template <class T> T* Find() const { return static_cast<T*>(Get(typeid(T))); }
    // Takes the dialog over (replacing one of its class) and returns it.
    template <class T> T& Keep(T* dialog);
    template <class T> void Free() { Drop(typeid(T)); }

private:
    struct Held {
        explicit Held(std::type_index t)
            : type(t)
        { }
        virtual ~Held() = default;
        virtual void* Get() const = 0;
        std::type_index type;
    };
    // A window may go with its parent first: then it is no longer there to free.
    template <class T> struct HeldObject : Held {
        HeldObject(T* d)
            : Held(typeid(T))
            , dialog(d)
        { }
        ~HeldObject() override { delete dialog.data(); }
        void* Get() const override { return dialog.data(); }
        QPointer<T> dialog;
    };
    template <class T> struct HeldValue : Held {
        HeldValue(T* d)
            : Held(typeid(T))
            , dialog(d)
        { }
        void* Get() const override { return dialog.get(); }
        std::unique_ptr<T> dialog;
    };

    void* Get(std::type_index type) const;
    void Add(std::unique_ptr<Held> held);
    void Drop(std::type_index type);

    std::vector<std::unique_ptr<Held>> held_;
};

template <class T> T& ProgramDialogs::Keep(T* dialog)
{
    if constexpr (std::is_base_of_v<QObject, T>)
        Add(std::make_unique<HeldObject<T>>(dialog));
    else
        Add(std::make_unique<HeldValue<T>>(dialog));
    return *dialog;
}

// The running program's dialog of class T; null before its first use and when no program runs.
template <class T> T* FindDialog()
{
    ProgramDialogs* owner = ProgramDialogs::Current();
    return owner ? owner->Find<T>() : nullptr;
}

// Hands a dialog just made to the running program; throws std::logic_error (and frees the dialog)
// when no program runs.
[[noreturn]] void NoDialogOwner(const void* dialog, void (*free)(const void*));
template <class T> T& KeepDialog(T* dialog)
{
    ProgramDialogs* owner = ProgramDialogs::Current();
    if (!owner)
        NoDialogOwner(dialog, [](const void* d) { delete static_cast<const T*>(d); });
    return owner->Keep(dialog);
}

// Frees the running program's dialog of class T, when there is one.
template <class T> void FreeDialog()
{
    if (ProgramDialogs* owner = ProgramDialogs::Current())
        owner->Free<T>();
}

} // namespace kv
