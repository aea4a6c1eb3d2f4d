/*
 * Routes every message box, input box and modal dialog through one DialogsImpl, held in an atomic
 * pointer that InstallDialogs swaps. When an implementation is installed, its message answer is
 * checked against the box's buttons and replaced by the box's escape answer if it is not one of
 * them. When none is installed, the request is printed to stderr and gets the escape answer, no
 * text, or 2. ScriptedDialogs records each request before it takes the next queued answer, so
 * shown() still lists dialogs after the queue has run dry.
 */
#include "platform/dialogs.h"

#include <atomic>
#include <cstdio>

namespace kv {

namespace {
std::atomic<DialogsImpl*> g_impl{nullptr};
// A function-local static is built on first use, so the title exists even when it is read during
// another file's static initialisation.
std::string& Title()
{
    static std::string title = "Kvintaris";
    return title;
}

const char* ButtonsName(MsgButtons b)
{
    switch (b) {
    case MsgButtons::Ok:
        return "OK";
    case MsgButtons::OkCancel:
        return "OK/Cancel";
    case MsgButtons::YesNo:
        return "Yes/No";
    case MsgButtons::YesNoCancel:
        return "Yes/No/Cancel";
    case MsgButtons::RetryCancel:
        return "Retry/Cancel";
    case MsgButtons::AbortRetryIgnore:
        return "Abort/Retry/Ignore";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}
} // namespace

MsgResult EscapeAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return MsgResult::Ok;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
        return MsgResult::Cancel;
    case MsgButtons::YesNo:
        return MsgResult::No;
    case MsgButtons::AbortRetryIgnore:
        return MsgResult::Abort;
    }
    return MsgResult::Cancel;
}

bool IsAnswerOf(MsgButtons buttons, MsgResult r)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return r == MsgResult::Ok;
    case MsgButtons::OkCancel:
        return r == MsgResult::Ok || r == MsgResult::Cancel;
    case MsgButtons::YesNo:
        return r == MsgResult::Yes || r == MsgResult::No;
    case MsgButtons::YesNoCancel:
        return r == MsgResult::Yes || r == MsgResult::No || r == MsgResult::Cancel;
    case MsgButtons::RetryCancel:
        return r == MsgResult::Retry || r == MsgResult::Cancel;
    case MsgButtons::AbortRetryIgnore:
        return r == MsgResult::Abort || r == MsgResult::Retry || r == MsgResult::Ignore;
    }
    return false;
}

DialogsImpl* InstallDialogs(DialogsImpl* impl) { return g_impl.exchange(impl); }

DialogsImpl* InstalledDialogs() { return g_impl.load(); }

void SetDialogsTitle(const std::string& title) { Title() = title; }

const std::string& DialogsTitle() { return Title(); }

MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon)
{
    MessageRequest req{text, caption, buttons, icon};
    if (DialogsImpl* impl = g_impl.load()) {
        MsgResult r = impl->Message(req);
        // An implementation cannot hand back, say, Yes for an OK/Cancel box: the caller gets
        // Cancel instead.
        return IsAnswerOf(buttons, r) ? r : EscapeAnswer(buttons);
    }
    MsgResult r = EscapeAnswer(buttons);
    // An empty caption falls back to the title; a box with more than OK gets a note naming its
    // buttons, e.g. "  (Yes/No: no one to ask)".
    std::fprintf(stderr, "[%s] %s%s\n", caption.empty() ? Title().c_str() : caption.c_str(), text.c_str(),
                 buttons == MsgButtons::Ok ? ""
                                           : (std::string("  (") + ButtonsName(buttons) + ": no one to ask)").c_str());
    return r;
}

void ShowMessage(const std::string& text) { MessageBox(text, {}, MsgButtons::Ok, MsgIcon::None); }

std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                      const std::string& defaultText)
{
    if (DialogsImpl* impl = g_impl.load())
        return impl->Input(caption, prompt, defaultText);
    std::fprintf(stderr, "[%s] %s  (input box: no one to ask)\n", caption.c_str(), prompt.c_str());
    return std::nullopt;
}

std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText)
{
    auto r = InputQuery(caption, prompt, defaultText);
    // A cancelled or unanswered box yields defaultText unchanged.
    return r ? *r : defaultText;
}

int ExecModal(const std::string& name, const std::function<int()>& show)
{
    if (DialogsImpl* impl = g_impl.load())
        return impl->Modal(name, show);
    std::fprintf(stderr, "[%s] modal dialog %s: no one to show it\n", Title().c_str(), name.c_str());
    return 2;
}

// ---------------------------------------------------------------- ScriptedDialogs

MsgResult ScriptedDialogs::Message(const MessageRequest& request)
{
    ShownDialog s;
    s.kind = ShownDialog::Message;
    s.caption = request.caption;
    s.text = request.text;
    s.buttons = request.buttons;
    s.icon = request.icon;
    shown_.push_back(s);
    // Once the script is exhausted, every box closes as if Escape were pressed.
    if (answers_.empty())
        return EscapeAnswer(request.buttons);
    Answer a = answers_.front();
    answers_.pop_front();
    // A queued answer meant for another kind of box is consumed anyway, so the later answers keep
    // their order.
    if (!IsAnswerOf(request.buttons, a.result)) {
        ++mismatches_;
        return EscapeAnswer(request.buttons);
    }
    return a.result;
}

std::optional<std::string> ScriptedDialogs::Input(const std::string& caption, const std::string& prompt,
                                                  const std::string& defaultText)
{
    ShownDialog s;
    s.kind = ShownDialog::Input;
    s.caption = caption;
    s.text = prompt;
    s.defaultText = defaultText;
    shown_.push_back(s);
    if (answers_.empty())
        return std::nullopt;
    Answer a = answers_.front();
    answers_.pop_front();
    // Any queued entry is consumed; one queued by AnswerWith or AnswerModal carries no text and so
    // reads as a cancelled box.
    return a.text;
}

int ScriptedDialogs::Modal(const std::string& name, const std::function<int()>&)
{
    ShownDialog s;
    s.kind = ShownDialog::Modal;
    s.text = name;
    shown_.push_back(s);
    if (answers_.empty())
        return 2;
    Answer a = answers_.front();
    answers_.pop_front();
    // Entries queued by AnswerWith or AnswerInput carry the default 2. The show callback is never
    // called, so no window opens.
    return a.modalResult;
}

} // namespace kv
