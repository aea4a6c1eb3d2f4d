// The working-time clock of the main tool bar: a label whose size stays the same while its text keeps
// its length, so that a new second repaints the clock and lays nothing out.
#pragma once

#include <QLabel>

namespace kv {

class TClockLabel : public QLabel {
public:
    explicit TClockLabel(QWidget* parent = nullptr);

    // Shows `text`, in a clock as wide as the widest time of as many characters.
    void SetTime(const QString& text);
    // The time shown ("" when none).
    QString Time() const { return text(); }
    void Clear() { SetTime(QString()); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitToText();
};

} // namespace kv
