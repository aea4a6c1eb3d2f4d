#pragma once
// The one way the program shows message boxes, questions, input boxes and modal dialogs.
//
// The shell installs the Qt implementation at start-up. Tests install ScopedScriptedDialogs, which
// records what would have been shown and returns scripted answers, so no test waits on a window.
// With nothing installed, messages go to stderr and every question gets its "escape" answer
// (Cancel, or No where there is no Cancel, or OK).
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgIcon { None, Information, Warning, Error, Question };
// The values of the original dialog results (IDOK 1 .. IDNO 7).
enum class MsgResult { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageRequest {
    std::string text;
    std::string caption; // empty: the program's title
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

// The answer a box gives when it is closed without a choice (Escape): Cancel, else No, else OK.
MsgResult EscapeAnswer(MsgButtons buttons);
// True when result is one of the buttons of the box.
bool IsAnswerOf(MsgButtons buttons, MsgResult result);

// What the real implementation (in the shell) or a test double provides.
class DialogsImpl {
public:
    virtual ~DialogsImpl() = default;
    virtual MsgResult Message(const MessageRequest& request) = 0;
    // The entered text, or nothing when the box was cancelled.
    virtual std::optional<std::string>
    Input(const std::string& caption, const std::string& prompt, const std::string& defaultText) = 0;
    // Runs a modal dialog: show() opens it and returns its modal result. The real implementation calls
    // show(); a test double returns its scripted result without opening anything.
    virtual int Modal(const std::string& name, const std::function<int()>& show) = 0;
};

// Installs impl (not owned; nullptr = none) and returns the one installed before.
DialogsImpl* InstallDialogs(DialogsImpl* impl);
DialogsImpl* InstalledDialogs();

// The program's title, the caption of boxes that have none. "Kvintaris" until changed.
void SetDialogsTitle(const std::string& title);
const std::string& DialogsTitle();

// ---------------------------------------------------------------- what callers use
MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                     MsgIcon icon = MsgIcon::None);
// An information box with OK and the program's title.
void ShowMessage(const std::string& text);
// The entered text, or nothing when cancelled (InputQuery).
std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                      const std::string& defaultText = {});
// The entered text, or defaultText when cancelled (InputBox).
std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText);
// A modal dialog by name (see DialogsImpl::Modal). 2 (cancel) when nothing is installed.
int ExecModal(const std::string& name, const std::function<int()>& show);

// ---------------------------------------------------------------- test double
struct ShownDialog {
    enum Kind { Message, Input, Modal } kind = Message;
    std::string caption;
    std::string text; // message text, input prompt, or the modal dialog's name
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    std::string defaultText; // input boxes
};

// Records every dialog and answers from a queue. Answers are taken in order whatever the kind of
// dialog; when the queue is empty a box gets its escape answer, an input box is cancelled and a
// modal dialog returns 2 (cancel). An answer that is not a button of the box also gives the
// escape answer (and is recorded as a mismatch).
class ScriptedDialogs : public DialogsImpl {
public:
    struct Answer {
        MsgResult result = MsgResult::None; // for message boxes
        std::optional<std::string> text;    // for input boxes (nullopt = cancelled)
        int modalResult = 2;                // for modal dialogs
    };

    void AnswerWith(MsgResult r) { answers_.push_back(Answer{r, std::nullopt, 2}); }
    void AnswerInput(std::optional<std::string> text)
    {
        answers_.push_back(Answer{MsgResult::None, std::move(text), 2});
    }
    void AnswerModal(int modalResult) { answers_.push_back(Answer{MsgResult::None, std::nullopt, modalResult}); }

    const std::vector<ShownDialog>& shown() const { return shown_; }
    size_t pending() const { return answers_.size(); }
    int mismatches() const { return mismatches_; }
    void clear()
    {
        shown_.clear();
        answers_.clear();
        mismatches_ = 0;
    }

    MsgResult Message(const MessageRequest& request) override;
    std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                     const std::string& defaultText) override;
    int Modal(const std::string& name, const std::function<int()>& show) override;

private:
    std::deque<Answer> answers_;
    std::vector<ShownDialog> shown_;
    int mismatches_ = 0;
};

// Installs a ScriptedDialogs for the life of the object and restores the previous implementation.
class ScopedScriptedDialogs : public ScriptedDialogs {
public:
    ScopedScriptedDialogs()
        : previous_(InstallDialogs(this))
    { }
    ~ScopedScriptedDialogs() override { InstallDialogs(previous_); }
    ScopedScriptedDialogs(const ScopedScriptedDialogs&) = delete;
    ScopedScriptedDialogs& operator=(const ScopedScriptedDialogs&) = delete;

private:
    DialogsImpl* previous_;
};

} // namespace kv
