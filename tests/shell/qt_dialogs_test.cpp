/*
 * Tests the Qt message and input boxes by answering each one from a zero-delay timer, which runs
 * inside the box's own modal event loop. One test walks the four button sets, clicking one button
 * in each and checking the result it maps to, the program title used when no caption is given, and
 * how text that is not valid UTF-8 is shown. The other test checks that rejecting a box gives its
 * escape answer and that input is returned as UTF-8 or as nullopt when cancelled.
 */
#include "shell/widgets/qt_dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Answers the modal box Qt opens from a timer inside its own event loop; a second timer rejects
// whatever is still open, so the test can never hang on a window.
void AnswerNextBox(std::function<void(QWidget*)> answer)
{
    // The blocking call made right after this is what runs the event loop, so when the timer fires
    // the active modal widget is that call's box.
    QTimer::singleShot(0, [answer] {
        if (QWidget* w = QApplication::activeModalWidget())
            answer(w);
    });
    // After three seconds any dialog still open is rejected, so a missed answer fails the test
    // instead of blocking it.
    QTimer::singleShot(3000, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
}

TEST(QtDialogs, ButtonsMapToTheirResults)
{
    QtDialogs dialogs;
    const std::pair<MsgButtons, QMessageBox::StandardButton> cases[] = {
        {MsgButtons::RetryCancel, QMessageBox::Retry},
        {MsgButtons::YesNoCancel, QMessageBox::No},
        {MsgButtons::YesNo, QMessageBox::Yes},
        {MsgButtons::Ok, QMessageBox::Ok},
    };
    const MsgResult want[] = {MsgResult::Retry, MsgResult::No, MsgResult::Yes, MsgResult::Ok};
    for (size_t i = 0; i < std::size(cases); ++i) {
        QString seenText, seenTitle;
        AnswerNextBox([&, i](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            seenText = box->text();
            seenTitle = box->windowTitle();
            // Clicks this case's standard button; want[i] is the result expected for it.
            box->button(cases[i].second)->click();
        });
        MsgResult r = dialogs.Message(MessageRequest{"Espa\xF1ol \xC3\xA9", "", cases[i].first, MsgIcon::Warning});
        EXPECT_EQ(r, want[i]);
        EXPECT_EQ(seenTitle, "Kvintaris"); // no caption: the program's title
        // Not valid UTF-8 as a whole: read as Latin-1.
        EXPECT_EQ(seenText, QString::fromLatin1("Espa\xF1ol \xC3\xA9"));
    }
}

TEST(QtDialogs, ClosingABoxGivesItsEscapeAnswerAndInputCanBeCancelled)
{
    QtDialogs dialogs;
    AnswerNextBox([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // Rejecting a Yes/No/Cancel box yields Cancel.
    EXPECT_EQ(dialogs.Message(MessageRequest{"q", "c", MsgButtons::YesNoCancel, MsgIcon::Question}), MsgResult::Cancel);

    AnswerNextBox([](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->setTextValue(QString::fromUtf8("J\xC3\xB8rgen"));
        d->accept();
    });
    EXPECT_EQ(dialogs.Input("", "Name:", ""), std::optional<std::string>("J\xC3\xB8rgen"));
    AnswerNextBox([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(dialogs.Input("", "Name:", "x"), std::nullopt);
    EXPECT_EQ(TextToQString("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"));
}

} // namespace
} // namespace kv
