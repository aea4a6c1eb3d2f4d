#pragma once
// The high-score list of the loaded tutor (THighscore) and the user's properties (TUserProperties).
#include <QDialog>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kv {

class tHighScoreListObject;

// One row of the list: rank, score and name; Own marks the logged-in user's row.
struct THighScoreRow {
    int Rank = 0;
    uint32_t Score = 0;
    std::string Name;
    bool Own = false;
};
// The rows of an exercise index (0 all exercises, 1..12 one exercise): best first, users without a
// score left out, ranks 1, 2, 3, ... with no shared ranks.
std::vector<THighScoreRow> HighScoreRows(const std::vector<const tHighScoreListObject*>& entries, int index,
                                         uint16_t ownUserId);

class THighscore : public QDialog {
    Q_OBJECT
public:
    explicit THighscore(QWidget* parent = nullptr);
    QLabel* Label_TutorTitle = nullptr;
    QLabel* Label2 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QComboBox* ComboBox_ExerciseSelect = nullptr;
    QPushButton* Button_Close = nullptr;
    QPushButton* Button_Help = nullptr;
    // Reads the high scores of the logged-in user's tutor; false when there is no file.
    bool Load();
    void ComboBox_ExerciseSelectChange();
};

// Shows the high scores of the logged-in user's current tutor (the dialog is made on first use).
bool ShowHighScores(QWidget* parent);
THighscore* HighScoreDialog();

class TUserProperties : public QDialog {
    Q_OBJECT
public:
    explicit TUserProperties(QWidget* parent = nullptr);
    QLineEdit* Edit_Fullname = nullptr; // at most 31 characters
    QLineEdit* Edit_Email = nullptr;    // at most 127 characters
    QLabel* Label_Fullname = nullptr;
    QLabel* Label_Email = nullptr;
    QPushButton* Button_Ok = nullptr;
    QPushButton* Button_Cancel = nullptr;
};

// Edits the user's full name and e-mail address (length-prefixed fields of 31 and 127 bytes); they
// change only on OK. True when OK was chosen.
bool ShowUserProperties(uint8_t (&fullName)[32], uint8_t (&email)[128], QWidget* parent);
TUserProperties* UserPropertiesDialog();

} // namespace kv
