#pragma once
// The Qt implementation of the dialogs wrapper: QMessageBox and QInputDialog, parented to the active
// window. Installed by the program at start-up.
#include "platform/dialogs.h"

#include <QString>

#include <functional>

namespace kv {

class QtDialogs : public DialogsImpl {
public:
    // decode turns the byte texts of the program into QString; the default reads UTF-8 and falls back
    // to Latin-1 for bytes that are not UTF-8.
    explicit QtDialogs(std::function<QString(const std::string&)> decode = {});

    MsgResult Message(const MessageRequest& request) override;
    std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                     const std::string& defaultText) override;
    int Modal(const std::string& name, const std::function<int()>& show) override;

    QString Decode(const std::string& text) const;
    // The language loader sets the decoder of the language's code page once it is known.
    void SetDecoder(std::function<QString(const std::string&)> decode) { decode_ = std::move(decode); }

private:
    std::function<QString(const std::string&)> decode_;
};

// Bytes as QString: UTF-8 when they are valid UTF-8, else Latin-1.
QString TextToQString(const std::string& text);

} // namespace kv
