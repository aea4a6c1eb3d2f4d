/*
 * Tests the dialog layer. ScopedScriptedDialogs installs a scripted answerer for its lifetime; it
 * hands queued answers to message, input and modal boxes in order and records every box shown.
 * Without answers each box gets its escape answer, and with nothing installed messages go to
 * stderr. Scopes nest, and each restores the one before it on exit.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Dialogs, ScriptedAnswersAreReturnedInOrderAndEverythingIsRecorded)
{
    ScopedScriptedDialogs dialogs;
    // Answers are queued per kind and taken in the order the boxes open.
    dialogs.AnswerWith(MsgResult::Retry);
    dialogs.AnswerInput(std::string("Ann Smith"));
    dialogs.AnswerModal(1);
    EXPECT_EQ(MessageBox("file in use", "Error", MsgButtons::RetryCancel, MsgIcon::Warning), MsgResult::Retry);
    EXPECT_EQ(InputBox("", "Your name:", ""), "Ann Smith");
    bool opened = false;
    EXPECT_EQ(ExecModal("settings",
                        [&] {
                            opened = true;
                            return 1;
                        }),
              1);
    EXPECT_FALSE(opened); // a scripted modal dialog is never opened
    ShowMessage("done");

    // There are four records: the message, the input, the modal and the final ShowMessage. A
    // pending count of 0 shows every queued answer was used.
    ASSERT_EQ(dialogs.shown().size(), 4u);
    EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Message);
    EXPECT_EQ(dialogs.shown()[0].caption, "Error");
    EXPECT_EQ(dialogs.shown()[0].buttons, MsgButtons::RetryCancel);
    EXPECT_EQ(dialogs.shown()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(dialogs.shown()[1].kind, ShownDialog::Input);
    EXPECT_EQ(dialogs.shown()[1].text, "Your name:");
    EXPECT_EQ(dialogs.shown()[2].text, "settings");
    EXPECT_EQ(dialogs.shown()[3].text, "done");
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST(Dialogs, WithoutAnswersEachBoxGetsItsEscapeAnswer)
{
    ScopedScriptedDialogs dialogs;
    // A box gets Cancel where it has one, otherwise No, otherwise Ok. Input queries give nothing,
    // and input boxes give their default.
    EXPECT_EQ(MessageBox("q", "c", MsgButtons::RetryCancel), MsgResult::Cancel);
    EXPECT_EQ(MessageBox("q", "c", MsgButtons::YesNoCancel), MsgResult::Cancel);
    EXPECT_EQ(MessageBox("q", "c", MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(MessageBox("q", "c", MsgButtons::Ok), MsgResult::Ok);
    EXPECT_EQ(InputQuery("c", "p", "d"), std::nullopt);
    EXPECT_EQ(InputBox("c", "p", "default"), "default");
    // An unanswered modal returns 2 without being opened.
    EXPECT_EQ(ExecModal("x", [] { return 1; }), 2);
}

TEST(Dialogs, AnAnswerThatIsNotAButtonOfTheBoxIsAMismatch)
{
    ScopedScriptedDialogs dialogs;
    dialogs.AnswerWith(MsgResult::Yes);
    // Yes is not a button of a Retry/Cancel box, so the box falls back to Cancel and counts a
    // mismatch.
    EXPECT_EQ(MessageBox("q", "c", MsgButtons::RetryCancel), MsgResult::Cancel);
    EXPECT_EQ(dialogs.mismatches(), 1);
}

TEST(Dialogs, WithNothingInstalledMessagesGoToStderr)
{
    // This confirms that no earlier test left a scripted answerer installed.
    ASSERT_EQ(InstalledDialogs(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("Disk full", "Error", MsgButtons::RetryCancel), MsgResult::Cancel);
    ShowMessage("hello");
    EXPECT_EQ(InputQuery("c", "Name?"), std::nullopt);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Disk full"), std::string::npos);
    EXPECT_NE(err.find("[Kvintaris] hello"), std::string::npos);
    EXPECT_NE(err.find("Name?"), std::string::npos);
}

TEST(Dialogs, ScopesNestAndRestore)
{
    {
        ScopedScriptedDialogs outer;
        {
            ScopedScriptedDialogs inner;
            ShowMessage("inner");
            EXPECT_EQ(inner.shown().size(), 1u);
        }
        ShowMessage("outer");
        EXPECT_EQ(outer.shown().size(), 1u);
        // After inner closes, messages reach outer again and outer is the installed answerer.
        EXPECT_EQ(InstalledDialogs(), &outer);
    }
    EXPECT_EQ(InstalledDialogs(), nullptr);
}

} // namespace
} // namespace kv
