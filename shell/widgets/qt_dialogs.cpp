/*
 * Shows the program's message and input requests through QMessageBox and QInputDialog over the
 * active window, turning the program's byte strings into QString on the way. Each text passes
 * through Decode, which uses the decoder given at construction or by SetDecoder and otherwise
 * falls back to TextToQString. Message maps the request's icon and button set to Qt's and maps the
 * pressed button back. Any other answer, such as closing the box, goes to EscapeAnswer for that
 * button set.
 */
#include "shell/widgets/qt_dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringDecoder>

namespace kv {

QString TextToQString(const std::string& text)
{
    // The stateless decoder reports invalid bytes through hasError. The whole text is then read as
    // Latin-1, where every byte is one character, so a text is never partly UTF-8 and partly
    // Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError())
        return s;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QtDialogs::QtDialogs(std::function<QString(const std::string&)> decode)
    : decode_(std::move(decode))
{ }

QString QtDialogs::Decode(const std::string& text) const { return decode_ ? decode_(text) : TextToQString(text); }

MsgResult QtDialogs::Message(const MessageRequest& r)
{
    QMessageBox box(QApplication::activeWindow());
    // An empty caption falls back to DialogsTitle before decoding.
    box.setWindowTitle(Decode(r.caption.empty() ? DialogsTitle() : r.caption));
    box.setText(Decode(r.text));
    switch (r.icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    QMessageBox::StandardButtons buttons;
    switch (r.buttons) {
    case MsgButtons::Ok:
        buttons = QMessageBox::Ok;
        break;
    case MsgButtons::OkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MsgButtons::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MsgButtons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case MsgButtons::RetryCancel:
        buttons = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    case MsgButtons::AbortRetryIgnore:
        buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        break;
    }
    box.setStandardButtons(buttons);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MsgResult::Ok;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    case QMessageBox::Retry:
        return MsgResult::Retry;
    case QMessageBox::Abort:
        return MsgResult::Abort;
    case QMessageBox::Ignore:
        return MsgResult::Ignore;
    default:
        return EscapeAnswer(r.buttons);
    }
}

std::optional<std::string> QtDialogs::Input(const std::string& caption, const std::string& prompt,
                                            const std::string& defaultText)
{
    bool ok = false;
    QString text = QInputDialog::getText(QApplication::activeWindow(), Decode(caption), Decode(prompt),
                                         QLineEdit::Normal, Decode(defaultText), &ok);
    // A cancelled dialog gives nullopt, which stays distinct from an accepted empty text.
    if (!ok)
        return std::nullopt;
    // toStdString always returns UTF-8, whichever decoder read the caption and prompt.
    return text.toStdString();
}

// Runs show and returns its result; without a function it returns 2. The name is not used.
int QtDialogs::Modal(const std::string&, const std::function<int()>& show) { return show ? show() : 2; }

} // namespace kv
