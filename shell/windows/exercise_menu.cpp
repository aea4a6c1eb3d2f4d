/*
 * Builds the start page's menu: a plate holding a panel of five training-mode radio buttons, a
 * list of twelve exercise buttons, a Begin button and an information board. At first the board
 * scrolls an introduction upward, one pixel per 100 ms tick, until line StopLine reaches the top.
 * While the mouse is over a widget carrying a "Tag" property, the board shows that exercise's or
 * mode's picture, title and wrapped description instead. Text is wrapped by WrapInfoText and
 * BuildInfoLines, measured in the board's own font through Measure. The scrolled lines are drawn
 * once into a cached strip, laid over a cached underlay of the plate and the board.
 * RefreshTrainingModes reads the tutor headers and the current user's record to decide which modes
 * are offered, the chosen mode decides which exercises are enabled, and Begin (or a double-click)
 * hands the chosen exercise to the main window.
 */
#include "shell/windows/exercise_menu.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/exercise_numbers.h"
#include "core/exercise_setup.h"
#include "core/identifier_table.h"
#include "core/language_loader.h"
#include "core/settings.h"
#include "core/small_routines.h"
#include "core/text_table.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "engine/form_helpers.h"
#include "engine/shell_hooks.h"
#include "platform/wave_player.h"
#include "shell/widgets/command_icons.h"
#include "shell/main_window/main_window.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "shell/tutor/tutor_pictures.h"
#include "shell/windows/help_viewer.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHideEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace kv {

// ------------------------------------------------------------------ the board's text

void WrapInfoText(const QString& text, QStringList& lines, bool addBlankFirst,
                  const std::function<int(const QString&)>& measure, int limit)
{
    // The optional blank first line leaves one empty row above the text; WrapHoverText asks for it
    // so the description starts one row below its title.
    if (addBlankFirst)
        lines << QString();
    // line collects the words of the row being built; start is the index where the next word
    // begins.
    QString line;
    int start = 0;
    const int n = int(text.size());
    // Greedy wrapping: each pass takes one word, from start up to the next blank.
    while (start < n) {
        // The first character of a word is taken even when it is a blank.
        int end = start + 1;
        while (end < n && text[end] != QLatin1Char(' '))
            ++end;
        const QString word = text.mid(start, end - start);
        // The candidate is measured with a joining blank even while line is empty. When it is
        // wider than limit (the board passes 297 - 40 = 257), the row so far is flushed and the
        // word begins the next one. A single word wider than limit is never broken; it stands
        // alone on its own row.
        if (measure(line + QLatin1Char(' ') + word) > limit) {
            // Only an empty row is held back here, which happens when the very first word is
            // already too wide.
            if (!line.isEmpty())
                lines << line;
            line = word;
        } else {
            line = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        }
        // Skips the blank that ended the word. With two blanks in a row, the second becomes the
        // first character of the next word: "a  b" gives the words "a" and " b".
        start = end + 1;
    }
    // Flushes the last, partly filled row.
    if (!line.isEmpty())
        lines << line;
}

// Turns eleven paragraphs into display lines. Paragraph 0 becomes one unwrapped line. Each
// non-empty paragraph from 1 to 10 is preceded by a blank line and split at "<br>", and each piece
// is wrapped on its own. The new lines are appended to lines.
void BuildInfoLines(std::array<std::string, 11>& paragraphs, QStringList& lines, int& stopLine,
                    const std::function<int(const QString&)>& measure, int limit)
{
    lines << LanguageToDisplay(paragraphs[0]);
    for (int k = 1; k <= 10; ++k) {
        if (paragraphs[size_t(k)].empty())
            continue;
        // stopLine is set to the index of the blank line before paragraph 8, and only when
        // paragraph 8 has text; otherwise the caller's value stays. Example: with 12 lines already
        // built, stopLine becomes 12.
        if (k == 8)
            stopLine = int(lines.size());
        lines << QString();
        // Empty pieces, as between two adjacent "<br>", add no line.
        const QStringList pieces = LanguageToDisplay(paragraphs[size_t(k)]).split(QStringLiteral("<br>"));
        for (const QString& piece : pieces)
            if (!piece.isEmpty())
                WrapInfoText(piece, lines, false, measure, limit);
        // Paragraphs 1 to 10 are consumed (cleared in the caller's array); paragraph 0 is kept.
        paragraphs[size_t(k)].clear();
    }
}

// ------------------------------------------------------------------ pictures

namespace {

// Sets up `p` for the board's text (smoothed, in the board's ink); the board's font in its regular and
// its bold weight, whole: the text is drawn in the font it was measured and wrapped in, not in one
// made up with the size and style of the widget or picture it is drawn on.
std::pair<QFont, QFont> PrepareBoardText(QPainter& p, const QFont& font)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(32, 36, 48));
    QFont regular = font;
    regular.setBold(false);
    regular.setResolveMask(QFont::AllPropertiesResolved);
    QFont bold = regular;
    bold.setBold(true);
    return {regular, bold};
}

// The font the board and the label under it are laid out for: the program's default font (the
// system's, at most 10 points), whole.
QFont BoardDesignFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Fonts set in pixels report a point size of -1, so this cap applies only to point-sized
    // fonts.
    if (f.pointSizeF() > 10)
        f.setPointSize(10);
    f.setResolveMask(QFont::AllPropertiesResolved);
    return f;
}

// Sizes in logical pixels of the plate behind the whole menu and of the information board; every
// drawing and layout offset below is measured against them.
constexpr int kPlateW = 674, kPlateH = 476;
constexpr int kBoardW = 297, kBoardH = 177;
const QColor kPlateTop(252, 250, 244), kPlateBottom(238, 232, 218), kPlateEdge(196, 184, 158);
const QColor kHeading(72, 96, 140), kHeadingLight(104, 130, 176);

// A transparent pixmap of w by h logical pixels at the given ratio. Example: 101 by 51 at ratio
// 1.5 gives 151 by 76 physical pixels (both products truncated).
QPixmap Canvas(int w, int h, qreal dpr)
{
    QPixmap pm(QSize(int(w * dpr), int(h * dpr)));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

// A rounded band (radius 5) shaded from the lighter heading colour at the top to the darker one at
// the bottom.
void HeadingBand(QPainter& p, const QRectF& r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kHeadingLight);
    g.setColorAt(1, kHeading);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, 5, 5);
}

// The 0.5 offsets put the one-pixel edge on pixel centres, so it is drawn crisp under
// antialiasing.
void DrawPlate(QPainter& p)
{
    QLinearGradient g(0, 0, 0, kPlateH);
    g.setColorAt(0, kPlateTop);
    g.setColorAt(1, kPlateBottom);
    p.setPen(QPen(kPlateEdge, 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, kPlateW - 1, kPlateH - 1), 14, 14);
    // A thin rule between the two halves.
    p.setPen(QPen(QColor(214, 204, 182), 1));
    p.drawLine(QPointF(365.5, 60), QPointF(365.5, 420));
}

// The board's face: white shading to a faint blue-grey, with a pale highlight rule 4.5 pixels
// below its top edge.
void DrawBoard(QPainter& p)
{
    QLinearGradient g(0, 0, 0, kBoardH);
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(247, 248, 252));
    p.setPen(QPen(QColor(180, 188, 204), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, kBoardW - 1, kBoardH - 1), 8, 8);
    p.setPen(QPen(QColor(226, 232, 244), 1));
    p.drawLine(QPointF(12, 4.5), QPointF(kBoardW - 12, 4.5));
}

// A fade from 70 alpha black to clear, left to right when right is true, top to bottom otherwise.
// Its first 14 pixels along the plate (the plate's corner radius) are left out.
void DrawShadow(QPainter& p, int w, int h, bool right)
{
    QLinearGradient g(0, 0, right ? w : 0, right ? 0 : h);
    g.setColorAt(0, QColor(0, 0, 0, 70));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(right ? QRectF(0, 14, w, h - 14) : QRectF(14, 0, w - 14, h));
}

// A 101-wide rounded tile with the exercise's icon centred in it. The icon is a square of side h -
// 12, placed 6 pixels down. Example: h = 51 gives a side of 39 at x = (101 - 39) / 2 = 31.
void DrawExercisePicture(QPainter& p, int exercise, int h)
{
    const QRectF tile(0.5, 0.5, 100, h - 1);
    QLinearGradient g(tile.topLeft(), tile.bottomLeft());
    g.setColorAt(0, QColor(246, 248, 252));
    g.setColorAt(1, QColor(226, 232, 244));
    p.setPen(QPen(QColor(190, 198, 214), 1));
    p.setBrush(g);
    p.drawRoundedRect(tile, 7, 7);
    const int s = h - 12;
    ExerciseIcon(exercise).paint(&p, QRect((101 - s) / 2, 6, s, s));
}

} // namespace

// Picture by index. 0 to 11 are exercise tiles for exercises index + 1 (index 6 is 55 high, the
// rest 51), 12 is the plate, 13 the board, 14 a heading band, 15 the right shadow and 16 the
// bottom shadow. Any other index gives a null pixmap.
QPixmap MenuPicture(int index, qreal dpr)
{
    QPixmap pm;
    if (index >= 0 && index <= 11) {
        const int h = index == 6 ? 55 : 51;
        pm = Canvas(101, h, dpr);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        DrawExercisePicture(p, index + 1, h);
        return pm;
    }
    switch (index) {
    case 12: {
        pm = Canvas(kPlateW, kPlateH, dpr);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        DrawPlate(p);
        break;
    }
    case 13: {
        pm = Canvas(kBoardW, kBoardH, dpr);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        DrawBoard(p);
        break;
    }
    case 14: {
        pm = Canvas(151, 16, dpr);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The band's rectangle reaches past the canvas on the left, top and bottom, so only part
        // of its rounded outline falls inside the 151 by 16 picture.
        HeadingBand(p, QRectF(-8, -3, 159, 22));
        break;
    }
    case 15: {
        pm = Canvas(11, 490, dpr);
        QPainter p(&pm);
        DrawShadow(p, 11, 490, true);
        break;
    }
    case 16: {
        pm = Canvas(674, 14, dpr);
        QPainter p(&pm);
        DrawShadow(p, 674, 14, false);
        break;
    }
    default:
        break;
    }
    return pm;
}

// ------------------------------------------------------------------ the form

namespace {

// A paint box drawing one picture, or a board drawn by its owner.
class PictureBox : public QWidget {
public:
    // paint is called on every paint event. Mouse tracking lets MouseMove reach the dialog's event
    // filter without a button held, which drives the board's hover.
    PictureBox(QWidget* parent, std::function<void(QPainter&)> paint)
        : QWidget(parent)
        , paint_(std::move(paint))
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paint_(p);
    }

private:
    std::function<void(QPainter&)> paint_;
};

// Pictures are cached for the life of the program, keyed by index and the ratio times 100
// truncated (1.25 gives 125). Entries are never removed.
QPixmap CachedPicture(int index, qreal dpr)
{
    static std::map<std::pair<int, int>, QPixmap> cache;
    const auto key = std::make_pair(index, int(dpr * 100));
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, MenuPicture(index, dpr)).first;
    return it->second;
}

QString Text(const LangString& s) { return LanguageToDisplay(s); }

// The radio buttons' strip: seven glyphs 17 wide on 23 pixels of height, centred on the caption.
QImage MenuRadioGlyphs()
{
    const QImage glyphs = RadioGlyphStrip(17);
    const qreal dpr = glyphs.devicePixelRatio();
    // The strip keeps the glyph strip's width and ratio; its height is 23 logical pixels, with the
    // glyphs placed 6 pixels down.
    QImage strip(glyphs.width(), int(23 * dpr), QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    strip.setDevicePixelRatio(dpr);
    QPainter p(&strip);
    p.drawImage(QPointF(0, 6), glyphs);
    return strip;
}

// Finds a main-window action by object name among main's children. It returns null when there is
// no main window or no such child, and callers trigger only a non-null action.
QAction* MainAction(TKvintarisMain* main, const char* name)
{
    return main ? main->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

TMenuDialog::TMenuDialog(TKvintarisMain* main, QWidget* parent)
    : QWidget(parent)
    , main_(main)
{
    setObjectName(QStringLiteral("TMenuDialog"));
    setMouseTracking(true);
    setAutoFillBackground(false);
    // The introduction's first line starts two thirds of the way down the board (177 * 2 / 3 = 118
    // pixels) and climbs from there.
    ScrollOffset = kBoardH * 2 / 3;

    // The plate, its shadows and the board are drawn where they are shown rather than kept as
    // pictures: they are a few gradients, and held as pixmaps they cost a megabyte and a half.
    PaintBox4 = new PictureBox(this, [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        DrawPlate(p);
        // The heading bands the two labels stand on, as wide as their captions need.
        for (QLabel* l : {Label_TrainingMode, Label_ExerciseArea}) {
            // Label geometry is in the dialog's coordinates, and subtracting the plate's position
            // puts it in the plate's. The labels are created further down in the constructor; this
            // lambda reads them only when painting.
            const QRect r = l->geometry().translated(-PaintBox4->pos());
            // The band is at least 160 wide, or the caption's width plus 28. It starts 12 pixels
            // left of the label and 3 above, and is 6 taller. Example: a caption 150 wide gives a
            // band 178 wide.
            const int w = std::max(160, QFontMetrics(l->font()).horizontalAdvance(l->text()) + 28);
            HeadingBand(p, QRectF(r.x() - 12, r.y() - 3, w, r.height() + 6));
        }
    });
    PaintBox4->setObjectName(QStringLiteral("PaintBox4"));
    PaintBox4->resize(kPlateW, kPlateH);
    // Tag 0: moving over the bare plate calls Hover(0), which returns the board to its
    // introduction.
    PaintBox4->setProperty("Tag", 0);
    PaintBox4->installEventFilter(this);
    // The shadows carry no Tag and no filter, so passing over them leaves the board as it is.
    PaintBox_RigthShaddow = new PictureBox(this, [](QPainter& p) { DrawShadow(p, 11, 490, true); });
    PaintBox_RigthShaddow->resize(11, 490);
    PaintBox_BottomShaddow = new PictureBox(this, [](QPainter& p) { DrawShadow(p, 674, 14, false); });
    PaintBox_BottomShaddow->resize(674, 14);

    QFont headingFont = font();
    headingFont.setPointSize(14);
    Label_TrainingMode = new QLabel(QStringLiteral("Training mode"), this);
    Label_TrainingMode->setObjectName(QStringLiteral("Label_TrainingMode"));
    Label_ExerciseArea = new QLabel(QStringLiteral("Exercises"), this);
    Label_ExerciseArea->setObjectName(QStringLiteral("Label_ExerciseArea"));
    for (QLabel* l : {Label_TrainingMode, Label_ExerciseArea}) {
        l->setFont(headingFont);
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        // Mouse events pass through the headings to the widget beneath them.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The training modes.
    Panel_TrainingMode = new QWidget(this);
    Panel_TrainingMode->setObjectName(QStringLiteral("Panel_TrainingMode"));
    Panel_TrainingMode->resize(278, 138);
    Panel_TrainingMode->setAutoFillBackground(true);
    Panel_TrainingMode->setStyleSheet(QStringLiteral("#Panel_TrainingMode { background: white; border-radius: 6px; }"));
    Panel_TrainingMode->setAttribute(Qt::WA_StyledBackground);
    // All five radio buttons take their glyph strip, margin and colours from this one shared host.
    QBCbRbHost1 = new TQBCbRbHost(this);
    QBCbRbHost1->SetNumGlyphs(7);
    QBCbRbHost1->SetGlyph(MenuRadioGlyphs());
    QBCbRbHost1->SetMargin(5);
    QBCbRbHost1->SetTransparentColor(0xFF00FF);
    QBCbRbHost1->FontActive.SetColor(0x000000);
    QBCbRbHost1->FontInactive.SetColor(0x000000);
    const char* names[5] = {"RadioButton_StandardTutor", "RadioButton_JazzTutor", "RadioButton_OtherTutor",
                            "RadioButton_CustomExSetup", "RadioButton_LoadExSetup"};
    const char* captions[5] = {"Standard course", "Jazz course", "Other course", "Customized", "My exercise setup"};
    for (int i = 0; i < 5; ++i) {
        auto* rb = new TQBRadioButton(Panel_TrainingMode);
        rb->setObjectName(QString::fromLatin1(names[i]));
        rb->SetHost(QBCbRbHost1);
        rb->SetColor(0xFFFFFF);
        rb->SetCaption(QString::fromLatin1(captions[i]));
        // Rows are 27 apart and 28 high. The third and fifth are 240 wide, leaving room at x 244
        // for the open buttons placed on those rows.
        rb->setGeometry(2, 2 + 27 * i, (i == 2 || i == 4) ? 240 : 273, 28);
        // Tags 100 to 104 pick the board's hover content and, in the click handler, the training
        // mode.
        rb->setProperty("Tag", 100 + i);
        rb->setMouseTracking(true);
        rb->installEventFilter(this);
        // One handler serves all five buttons and tells them apart by their Tag.
        rb->OnClick = [this](TQBOwnerDrawnControl* c) { RadioButton_StandardTutorClick(c); };
        // The index in TrainingModeButtons equals the TrainingMode value (0 standard, 1 jazz, 2
        // other tutor, 3 customized, 4 own setup).
        TrainingModeButtons[size_t(i)] = rb;
    }
    RadioButton_StandardTutor = TrainingModeButtons[0];
    RadioButton_JazzTutor = TrainingModeButtons[1];
    RadioButton_OtherTutor = TrainingModeButtons[2];
    RadioButton_CustomExSetup = TrainingModeButtons[3];
    RadioButton_LoadExSetup = TrainingModeButtons[4];
    auto speedButton = [this](const char* name, int y, const char* tip) {
        auto* b = new QToolButton(Panel_TrainingMode);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setGeometry(244, y, 27, 26);
        // The program's own open picture (as on the toolbar): a theme's icon would bring in the icon
        // theme and the image plugins before the first paint.
        b->setIcon(CommandIconFor(CommandIcon::Open));
        b->setToolTip(QString::fromLatin1(tip));
        return b;
    };
    // 2 + 27 * 2 + 1 = 57 puts this button one pixel below the top of the third row; SpeedButton2
    // sits at 111 on the fifth.
    SpeedButton1 = speedButton("SpeedButton1", 2 + 27 * 2 + 1, "Open another course");
    SpeedButton2 = speedButton("SpeedButton2", 2 + 27 * 4 + 1, "Load an exercise setup");
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        if (QAction* a = MainAction(main_, "Action_Tutor_Open"))
            a->trigger();
    });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        if (QAction* a = MainAction(main_, "Action_LoadExSetup"))
            a->trigger();
    });

    // The exercise buttons.
    Panel_ExerciseArea = new QWidget(this);
    Panel_ExerciseArea->setObjectName(QStringLiteral("Panel_ExerciseArea"));
    Panel_ExerciseArea->resize(216, 357);
    Panel_ExerciseArea->setAttribute(Qt::WA_StyledBackground);
    Panel_ExerciseArea->setStyleSheet(QStringLiteral(
        "#Panel_ExerciseArea { background: white; border-radius: 6px; }"
        "QToolButton { text-align: left; border: 1px solid transparent; border-radius: 4px; padding-left: 2px; }"
        "QToolButton:hover { background: #e8eef8; border-color: #b8c6de; }"
        "QToolButton:checked { background: #cddcf4; border-color: #7d98c8; font-weight: bold; }"
        "QToolButton:focus { border: 1px dotted #284a8c; }"
        "QToolButton:disabled { color: #a0a0a0; }"));
    // Twelve rows, 29 apart. ExerciseMenuOrder decides which exercise number each row shows.
    // Buttons are stored under that number, so ExerciseButtons is indexed 1 to 12, and the loops
    // over it skip null entries.
    for (int row = 0; row < 12; ++row) {
        const int n = NumberOf(ExerciseMenuOrder[size_t(row)]);
        auto* b = new QToolButton(Panel_ExerciseArea);
        b->setObjectName(QStringLiteral("SpeedButton_Exercise%1").arg(n));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIcon(ExerciseIcon(n));
        b->setIconSize(QSize(22, 22));
        b->setGeometry(3, 3 + row * 29, 209, 28);
        // The Tag is the exercise number; hovering shows MenuPicture(number - 1) with that
        // exercise's description.
        b->setProperty("Tag", n);
        b->setMouseTracking(true);
        b->installEventFilter(this);
        connect(b, &QToolButton::clicked, this, [this, b](bool down) {
            // One button down at most; a click on the chosen exercise keeps it chosen, so Begin stays
            // ready (raising it would leave the student with nothing to begin).
            if (!down)
                b->setChecked(true);
            for (QToolButton* other : ExerciseButtons)
                if (other && other != b)
                    other->setChecked(false);
            // Begin is enabled only while an enabled exercise is checked.
            Speed1Click();
        });
        // A tool button does not take focus from a click by default, so the pressed one is given
        // it and shows the :focus border.
        connect(b, &QToolButton::pressed, this, [this] {
            if (QWidget* w = qobject_cast<QWidget*>(sender()))
                w->setFocus();
        });
        ExerciseButtons[size_t(n)] = b;
    }

    // The board.
    PaintBox_InfoBoard = new PictureBox(this, [this](QPainter& p) { PaintBoard(p); });
    PaintBox_InfoBoard->setObjectName(QStringLiteral("PaintBox_InfoBoard"));
    PaintBox_InfoBoard->resize(kBoardW, kBoardH);
    PaintBox_InfoBoard->setAttribute(Qt::WA_OpaquePaintEvent, true); // it draws the plate under its corners
    // Tag 0 on the board too: hovering over it brings the introduction back.
    PaintBox_InfoBoard->setProperty("Tag", 0);
    PaintBox_InfoBoard->installEventFilter(this);
    // The board and the label under it are laid out for the program's default font: they keep its
    // size and style whatever the program font is, and take only its name (SetInfoBoardFont).
    boardFont_ = BoardDesignFont();
    Label_WhatExerciseToChoose = new QLabel(QStringLiteral("Which exercise do you want to practice?"), this);
    Label_WhatExerciseToChoose->setObjectName(QStringLiteral("Label_WhatExerciseToChoose"));
    {
        QFont f = boardFont_;
        f.setUnderline(true);
        Label_WhatExerciseToChoose->setFont(f);
    }
    Label_WhatExerciseToChoose->setStyleSheet(QStringLiteral("color: #284a8c; background: transparent;"));
    Label_WhatExerciseToChoose->setCursor(Qt::PointingHandCursor);
    Label_WhatExerciseToChoose->installEventFilter(this); // a click opens the help on choosing
    // The label stays hidden until the introduction has reached StopLine with nothing hovered.
    // Timer_PageScrollerTimer, Hover and RewrapInfoBoard keep it in step.
    Label_WhatExerciseToChoose->hide();
    Button_Begin = new QPushButton(QStringLiteral("Begin"), this);
    Button_Begin->setObjectName(QStringLiteral("Button_Begin"));
    Button_Begin->resize(85, 25);
    Button_Begin->setDefault(true);
    Button_Begin->setAutoDefault(true);
    // Begin stays disabled until Speed1Click finds an enabled, checked exercise.
    Button_Begin->setEnabled(false);
    connect(Button_Begin, &QPushButton::clicked, this, &TMenuDialog::Button_BeginClick);

    Timer_PageScroller = new QTimer(this);
    // Each tick moves the introduction up one pixel.
    Timer_PageScroller->setInterval(100);
    connect(Timer_PageScroller, &QTimer::timeout, this, &TMenuDialog::Timer_PageScrollerTimer);

    RegisterLanguageTargets();
    FormResize();
}

// Drops every language callback registered with this dialog as its owner.
TMenuDialog::~TMenuDialog() { LanguageIdentifierTable().RemoveOwner(this); }

// Each target gets a callback keyed by group and identifier. Empty texts are ignored for the
// captions, so their built-in English stays. A new caption repaints the plate because the heading
// bands' widths follow the captions.
void TMenuDialog::RegisterLanguageTargets()
{
    TIdentifierTable& table = LanguageIdentifierTable();
    auto label = [&](int id, QWidget* w, const char* property) {
        table.Add(
            LanguageGroupMain, id, "TMenuDialog." + w->objectName().toStdString(),
            [this, w, property](const LangString& text) {
                if (text.empty())
                    return;
                w->setProperty(property, LanguageToDisplay(text));
                if (PaintBox4)
                    PaintBox4->update();
            },
            this);
    };
    label(5252, Label_TrainingMode, "text");
    label(5254, Label_ExerciseArea, "text");
    label(5256, Button_Begin, "text");
    label(5268, Label_WhatExerciseToChoose, "text");
    table.Add(
        LanguageGroupMain, 5264, "TMenuDialog.RadioButton_CustomExSetup",
        [this](const LangString& text) {
            if (!text.empty())
                RadioButton_CustomExSetup->SetCaption(LanguageToDisplay(text));
        },
        this);
    table.Add(
        LanguageGroupMain, 5277, "TMenuDialog.ExerciseButtons.Hint",
        [this](const LangString& text) {
            if (!text.empty())
                noLessonsHint_ = LanguageToDisplay(text);
        },
        this);
    // The exercises' descriptions shown on the board.
    for (int n = 1; n <= 12; ++n)
        table.Add(
            LanguageGroupMain, 5220 + n, "ExerciseDescription",
            [this, n](const LangString& text) {
                if (main_ && main_->ExerciseForms()[size_t(n)])
                    main_->ExerciseForms()[size_t(n)]->ExerciseDescription = LanguageToDisplay(text);
            },
            this);
}

// Widths are taken in the regular weight of the board font, so wrapping does not change with the
// font's bold setting.
int TMenuDialog::Measure(const QString& text) const
{
    QFont regular = boardFont_;
    regular.setBold(false);
    regular.setResolveMask(QFont::AllPropertiesResolved);
    return QFontMetrics(regular).horizontalAdvance(text);
}

// Copies the eleven texts, wraps them to 257 pixels (the board's width less a 20-pixel margin on
// each side, matching the x of 20 at which lines are drawn), and appends the result to InfoLines
// with StopLine. Texts 1 to 10 are then cleared at their source; text 0 stays.
void TMenuDialog::BuildInfoBoard()
{
    std::array<std::string, 11> paragraphs;
    for (int k = 0; k <= 10; ++k)
        paragraphs[size_t(k)] = InfoBoardTexts[k];
    paragraphs_ = paragraphs; // kept to wrap the introduction again in another font
    BuildInfoLines(
        paragraphs, InfoLines, StopLine, [this](const QString& s) { return Measure(s); }, kBoardW - 40);
    for (int k = 1; k <= 10; ++k)
        InfoBoardTexts[k].clear();
    PaintBox_InfoBoard->update();
}

void TMenuDialog::SetInfoBoardFont(const QFont& font)
{
    // The headings take the font whole, at 14 points.
    QFont heading = font;
    heading.setPointSize(14);
    heading.setResolveMask(QFont::AllPropertiesResolved);
    Label_TrainingMode->setFont(heading);
    Label_ExerciseArea->setFont(Label_TrainingMode->font());
    // The label under the board and the board take the font's name; their size and style stay.
    QFont label = Label_WhatExerciseToChoose->font();
    label.setFamily(font.family());
    label.setResolveMask(QFont::AllPropertiesResolved);
    Label_WhatExerciseToChoose->setFont(label);
    // Compared before the family is replaced, so the board is rewrapped only when the name really
    // changes.
    const bool renamed = boardFont_.family() != font.family();
    boardFont_.setFamily(font.family());
    // Before StartInfoBoard has run, LineHeight is left to it; afterwards the new font's height
    // takes effect at once.
    if (scrollTimerTag_ > 0)
        LineHeight = QFontMetrics(boardFont_).height();
    // The board's texts are wrapped again in the new font at once, not only at the next start.
    if (renamed)
        RewrapInfoBoard();
    FormResize(); // the exercise list in the new font
    PaintBox4->update();
}

void TMenuDialog::RewrapInfoBoard()
{
    if (InfoLines.isEmpty())
        return; // not built yet: it is wrapped in this font when it is
    // Remembers whether the board had already stopped before the line count changes.
    const bool stopped = TopLine >= StopLine;
    std::array<std::string, 11> paragraphs = paragraphs_;
    // An empty paragraph 0 yields an empty first line, which is then replaced by the line as it
    // stood. The copy is consumed by BuildInfoLines, while paragraphs_ stays whole for the next
    // rewrap.
    paragraphs[0].clear();
    QStringList lines;
    int stop = 0;
    BuildInfoLines(
        paragraphs, lines, stop, [this](const QString& s) { return Measure(s); }, kBoardW - 40);
    lines[0] = InfoLines[0]; // the first line as it stands (with the student's name in front)
    InfoLines = lines;
    StopLine = stop;
    if (scrollTimerTag_ > 0)
        SettleStopLine();
    // A board that had stopped stays stopped where its text now stops; a scrolling one goes on.
    if (stopped && StopLine >= 0)
        TopLine = StopLine;
    else
        TopLine = std::min(TopLine, std::max(StopLine, 0));
    // A hovered description is wrapped again in the new font too.
    if (HoverTag >= 1)
        WrapHoverText();
    Label_WhatExerciseToChoose->setVisible(TopLine >= StopLine && HoverTag == 0);
    PaintBox_InfoBoard->update();
}

// When StopLine is 0 or lies past the last line, the board stops at the last non-empty line
// instead, or -1 if every line is empty. Example: 30 lines with the last two empty gives 27.
void TMenuDialog::SettleStopLine()
{
    if (StopLine == 0 || StopLine > int(InfoLines.size()) - 1) {
        StopLine = -1;
        for (int i = int(InfoLines.size()) - 1; i >= 0; --i)
            if (!InfoLines[i].isEmpty()) {
                StopLine = i;
                break;
            }
    }
}

// scrollTimerTag_ marks the board as started; Hover and SelectTrainingMode resume scrolling only
// after this. The intro sound plays only when the setting is on and the file is found.
void TMenuDialog::StartInfoBoard()
{
    LineHeight = QFontMetrics(boardFont_).height();
    scrollTimerTag_ = 1;
    Timer_PageScroller->start();
    SettleStopLine();
    if (Settings.IntroMusic) {
        const std::string file = FindFileCaseInsensitive(MediaPath + "intro.wav");
        if (!file.empty())
            PlaySound(file);
    }
}

void TMenuDialog::StopIntroSound() { StopSound(); }

bool TMenuDialog::Scrolling() const { return Timer_PageScroller->isActive(); }

void TMenuDialog::Timer_PageScrollerTimer()
{
    --ScrollOffset;
    if (ScrollOffset <= -LineHeight) {
        ScrollOffset = 0;
        ++TopLine;
        if (TopLine >= StopLine)
            Timer_PageScroller->stop();
    }
    PaintBox_InfoBoard->update();
    Label_WhatExerciseToChoose->setVisible(TopLine >= StopLine && HoverTag == 0);
}

// The board as a pixmap at the widget's ratio, drawn by the same PaintBoard; PaintBoard reads the
// ratio from the pixmap's painter.
QPixmap TMenuDialog::RenderBoard() const
{
    const qreal dpr = devicePixelRatioF();
    QPixmap board(QSize(int(kBoardW * dpr), int(kBoardH * dpr)));
    board.setDevicePixelRatio(dpr);
    board.fill(Qt::transparent);
    QPainter p(&board);
    PaintBoard(p);
    return board;
}

// The strip and its key fields are rebuilt whenever the lines, font, line height or ratio differ
// from the cached ones.
const QPixmap& TMenuDialog::IntroductionStrip(qreal dpr) const
{
    // The introduction's lines, drawn once, LineHeight apart: a step of the scrolling then copies the
    // part of it that shows instead of laying out and drawing every line again.
    if (strip_.isNull() || stripLines_ != InfoLines || stripFont_ != boardFont_ || stripLineHeight_ != LineHeight
        || stripDpr_ != dpr) {
        stripLines_ = InfoLines;
        stripFont_ = boardFont_;
        stripLineHeight_ = LineHeight;
        stripDpr_ = dpr;
        // One spare line of height below the last line, and at least one pixel, so the pixmap is
        // never empty.
        const int height = std::max(1, (int(InfoLines.size()) + 1) * LineHeight);
        strip_ = QPixmap(QSize(int(kBoardW * dpr), int(height * dpr)));
        strip_.setDevicePixelRatio(dpr);
        strip_.fill(Qt::transparent);
        QPainter p(&strip_);
        const auto [regular, bold] = PrepareBoardText(p, boardFont_);
        const QFontMetrics fm(regular);
        for (int i = 0; i < int(InfoLines.size()); ++i) {
            if (InfoLines[i].isEmpty())
                continue;
            // The first two lines are drawn in bold.
            p.setFont(i <= 1 ? bold : regular);
            // fm.ascent() turns the row's top into the baseline drawText expects.
            p.drawText(20, i * LineHeight + fm.ascent(), InfoLines[i]);
        }
    }
    return strip_;
}

const QPixmap& TMenuDialog::BoardUnderlay(qreal dpr) const
{
    // The board's picture over the plate as it shows around the board's rounded corners, drawn once:
    // with it the board paints every one of its pixels, and a step of the scrolling repaints the board
    // alone (not the plate and the page behind it), laying one opaque picture and the lines over it.
    const QPoint at = PaintBox_InfoBoard->pos() - PaintBox4->pos();
    if (underlay_.isNull() || underlayAt_ != at || underlayDpr_ != dpr) {
        underlayAt_ = at;
        underlayDpr_ = dpr;
        underlay_ = QPixmap(QSize(int(kBoardW * dpr), int(kBoardH * dpr)));
        underlay_.setDevicePixelRatio(dpr);
        // Filled with the window colour first, so the picture is opaque even where neither plate
        // nor board covers it.
        underlay_.fill(palette().color(QPalette::Window)); // opaque: laid without blending
        QPainter p(&underlay_);
        p.setRenderHint(QPainter::Antialiasing);
        // Shifting by the board's offset within the plate draws the part of the plate that lies
        // under the board.
        p.translate(-at.x(), -at.y());
        DrawPlate(p);
        p.resetTransform();
        p.drawPixmap(0, 0, CachedPicture(13, dpr));
    }
    return underlay_;
}

void TMenuDialog::PaintBoard(QPainter& p) const
{
    // A pixmap painter (as in RenderBoard) supplies its own ratio; otherwise the widget's is used.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    p.drawPixmap(0, 0, BoardUnderlay(dpr));
    if (HoverTag < 1) {
        // Lines show only while scrolling or once stopped. A board paused before StopLine shows
        // only its empty face.
        if (TopLine < int(InfoLines.size()) && (Timer_PageScroller->isActive() || TopLine >= StopLine)) {
            // Line TopLine stands at y = ScrollOffset, the lines after it below, as far as the board
            // reaches.
            const QPixmap& strip = IntroductionStrip(dpr);
            const int stripHeight = int(InfoLines.size() + 1) * LineHeight;
            // Example: TopLine 0, LineHeight 16 and ScrollOffset 118 give from = -118, so the copy
            // lands 118 pixels down, taking rows 0 to 58 of the strip. With TopLine 3 and
            // ScrollOffset -5, from = 53 and to = 0.
            int from = TopLine * LineHeight - ScrollOffset;
            int to = 0;
            if (from < 0) {
                to = -from;
                from = 0;
            }
            const int height = std::min(kBoardH - to, stripHeight - from);
            if (height > 0)
                p.drawPixmap(QRectF(0, to, kBoardW, height), strip, QRectF(0, from * dpr, kBoardW * dpr, height * dpr));
        }
        return;
    }
    const auto [regular, bold] = PrepareBoardText(p, boardFont_);
    const QFontMetrics fm(regular);
    p.setFont(bold);
    QString title;
    if (HoverTag >= 1 && HoverTag <= 12) {
        // Exercise 7's picture is 55 high, the others 51, matching MenuPicture.
        const QRect r = HoverTag == 7 ? QRect(20, 6, 101, 55) : QRect(20, 10, 101, 51);
        p.drawPixmap(r, CachedPicture(HoverTag - 1, dpr));
        title = Text(ExerciseNames[HoverTag]);
        // Without a language name, the title comes from the main window's action, with its &
        // mnemonic markers removed.
        if (title.isEmpty() && main_ && main_->ExerciseActions()[size_t(HoverTag)])
            title = main_->ExerciseActions()[size_t(HoverTag)]->text().remove(QLatin1Char('&'));
    } else if (HoverTag >= 100 && HoverTag <= 104) {
        // Tags 103 and 104 (customized and own setup) show exercise icon 0; the three tutors show
        // the tutor's head.
        if (HoverTag >= 103)
            ExerciseIcon(0).paint(&p, QRect(20, 24, 24, 24));
        else
            DrawTutorHead(p, QRect(20, 12, 53, 50), TutorHeadKind::Plain);
        title = TrainingModeButtons[size_t(HoverTag - 100)]->Caption();
    }
    // The title's baseline is placed for a row starting at 68. The description rows follow from
    // 84, LineHeight apart, and the blank first hover line pushes the text one row lower.
    p.drawText(20, 68 + fm.ascent(), title);
    p.setFont(regular);
    int y = 84;
    for (const QString& line : HoverLines) {
        p.drawText(20, y + fm.ascent(), line);
        y += LineHeight;
    }
}

// A repeated tag changes nothing. A tag of 1 or more pauses the scrolling and wraps the
// description. Tag 0 resumes scrolling only once the board has started and has not yet reached
// StopLine.
void TMenuDialog::Hover(int tag)
{
    if (tag == HoverTag)
        return;
    HoverTag = tag;
    if (tag >= 1) {
        Timer_PageScroller->stop();
        WrapHoverText();
    } else if (TopLine < StopLine && scrollTimerTag_ > 0) {
        Timer_PageScroller->start();
    }
    Label_WhatExerciseToChoose->setVisible(TopLine >= StopLine && HoverTag == 0);
    PaintBox_InfoBoard->update();
}

// Tags up to 12 take the exercise's description, 100 to 102 one shared tutor text, 103 and 104
// texts of their own.
void TMenuDialog::WrapHoverText()
{
    const int tag = HoverTag;
    HoverLines.clear();
    QString text;
    if (tag <= 12) {
        if (main_ && main_->ExerciseForms()[size_t(tag)])
            text = main_->ExerciseForms()[size_t(tag)]->ExerciseDescription;
    } else if (tag <= 102) {
        text = Text(LangText5270);
    } else if (tag == 103) {
        text = Text(LangText5274);
    } else {
        text = Text(LangText5275);
    }
    WrapInfoText(
        text, HoverLines, true, [this](const QString& s) { return Measure(s); }, kBoardW - 40);
}

bool TMenuDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Enter as well as MouseMove, so the board changes as soon as the pointer enters a tagged
    // widget. Widgets without a Tag are passed over.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        const QVariant tag = watched->property("Tag");
        if (tag.isValid())
            Hover(tag.toInt());
    }
    // The question under the board is a link to the help on choosing an exercise.
    if (watched == Label_WhatExerciseToChoose && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        HelpContext(ExerciseHelpContext(NumberOf(TExercise::Overview))); // the page on choosing
        // The release is consumed, so the label does nothing else with it.
        return true;
    }
    // A double-click on an exercise begins it (its first click has chosen it).
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* button = qobject_cast<QToolButton*>(watched);
        // Only enabled buttons of the exercise list qualify; other double-clicks go on to
        // QWidget::eventFilter.
        if (button && button->isEnabled() && button->parentWidget() == Panel_ExerciseArea) {
            button->setChecked(true);
            for (QToolButton* other : ExerciseButtons)
                if (other && other != button)
                    other->setChecked(false);
            Speed1Click();
            if (Button_Begin->isEnabled())
                Button_BeginClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMenuDialog::changeEvent(QEvent* event)
{
    // Losing activation pauses the board.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        FormDeactivate();
    QWidget::changeEvent(event);
}

void TMenuDialog::hideEvent(QHideEvent* event)
{
    // Behind an exercise the board is not seen: it pauses, and goes on when the start page is
    // chosen again.
    FormDeactivate();
    QWidget::hideEvent(event);
}

// Acts only while scrolling. A TopLine past the last line is reset to 0. Scrolling resumes through
// Hover(0) or SelectTrainingMode.
void TMenuDialog::FormDeactivate()
{
    // The board pauses while the program is in the background.
    if (!Timer_PageScroller->isActive())
        return;
    Timer_PageScroller->stop();
    if (TopLine > int(InfoLines.size()) - 1)
        TopLine = 0;
}

void TMenuDialog::RefreshTrainingModes()
{
    // Every header counts as unread until it is read again below.
    for (bool& read : TutorHeaderRead)
        read = false;
    TUserRec* user = CurrentUser ? &CurrentUser->Rec : nullptr;
    const int kind = user ? user->Tutor.Kind : 0;
    const std::string otherFile = user ? udata::Get(user->Tutor.CustomFile) : std::string();
    // Without a main window, every right is granted.
    const bool mayOpenOthers = main_ ? main_->AccessRights().MayOpenOtherTutors : true;
    const bool maySaveSetups = main_ ? main_->AccessRights().MaySaveExerciseSetups : true;
    // The tutor counts as active when tutor mode is on and the kind is not negative. For kind 2,
    // the student's other tutor file must also be found after path expansion.
    const bool tutorActive = Settings.TutorMode && kind >= 0
        && (kind != 2 || !FindFileCaseInsensitive(ExpandCommonPath(otherFile)).empty());
    // The standard and the jazz tutor.
    for (int k = 0; k <= 1; ++k) {
        TQBRadioButton* rb = TrainingModeButtons[size_t(k)];
        std::string file;
        // A tutor is offered when the student may open other tutors or it is their own, and its
        // file is found and its header read. Its caption is the header's title, or a fallback
        // language text.
        const bool enabled = (mayOpenOthers || kind == k) && FindTutorFile(file, k == 1)
            && ReadTutorHeader(file, TutorHeaders[size_t(k)]);
        rb->setEnabled(enabled);
        TutorHeaderRead[size_t(k)] = enabled;
        TrainingModeTitles[size_t(k)] = enabled ? LanguageToDisplay(TutorHeaders[size_t(k)].Title)
                                                : Text(k == 0 ? LangText5260 : LangText5261);
        rb->SetCaption(TrainingModeTitles[size_t(k)]);
    }
    // The student's other tutor.
    const bool otherVisible = !otherFile.empty() && ReadTutorHeader(otherFile, TutorHeaders[2]);
    TutorHeaderRead[2] = otherVisible;
    RadioButton_OtherTutor->setVisible(otherVisible);
    SpeedButton1->setVisible(otherVisible);
    if (otherVisible) {
        const QString caption = QString(Text(LangText5262))
                                    .replace(QStringLiteral("%s"),
                                             QLatin1Char('"') + LanguageToDisplay(TutorHeaders[2].Title));
        // The stored title closes the quote. The button shows the caption without it, fitted to
        // the button's width less 20.
        TrainingModeTitles[2] = caption + QLatin1Char('"');
        RadioButton_OtherTutor->SetCaption(
            FitTextToWidth(caption, fontMetrics(), RadioButton_OtherTutor->width() - 20, true));
        RadioButton_OtherTutor->setEnabled(mayOpenOthers || kind == 2);
    }
    // The student's own exercise setup.
    const std::string setupFile = user ? udata::Get(user->CustomSetupFile) : std::string();
    // Backslashes become slashes so QFileInfo takes the last path part: "setups\my.set" gives
    // "my.set".
    const QString setupName
        = QFileInfo(QString::fromStdString(setupFile).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    const QString caption = QString(Text(LangText5265)).replace(QStringLiteral("%s"), QLatin1Char('"') + setupName);
    RadioButton_LoadExSetup->SetCaption(
        FitTextToWidth(caption, fontMetrics(), RadioButton_LoadExSetup->width() - 20, true));
    const bool setupExists = !setupFile.empty()
        && !FindFileCaseInsensitive(ExpandSetupPath(QString::fromStdString(setupFile)).toStdString()).empty();
    // With saving allowed, the load option is hidden for an autosave setup. Without it,
    // customizing is off and the load option always shows, enabled only when the file exists.
    if (maySaveSetups) {
        RadioButton_LoadExSetup->setVisible(!IsAutosaveSetup(QString::fromStdString(setupFile)));
        RadioButton_LoadExSetup->setEnabled(setupExists);
        RadioButton_CustomExSetup->setEnabled(true);
    } else {
        RadioButton_CustomExSetup->setEnabled(false);
        RadioButton_LoadExSetup->setVisible(true);
        RadioButton_LoadExSetup->setEnabled(setupExists);
    }
    // isVisibleTo the panel, not isVisible, so the test holds while the dialog itself is hidden.
    SpeedButton2->setVisible(RadioButton_LoadExSetup->isVisibleTo(Panel_TrainingMode)
                             && RadioButton_LoadExSetup->isEnabled());
    // The training mode.
    if (tutorActive) {
        if (RadioButton_StandardTutor->isEnabled() && kind == 0)
            TrainingMode = 0;
        else if (RadioButton_JazzTutor->isEnabled() && kind == 1)
            TrainingMode = 1;
        else if (RadioButton_OtherTutor->isEnabled() && RadioButton_OtherTutor->isVisibleTo(Panel_TrainingMode)
                 && kind == 2)
            TrainingMode = 2;
        else if (RadioButton_CustomExSetup->isEnabled())
            TrainingMode = 3;
        else
            TrainingMode = 4;
    } else {
        TrainingMode = RadioButton_LoadExSetup->isVisibleTo(Panel_TrainingMode) && RadioButton_LoadExSetup->isEnabled()
                && user && user->OwnSetup == 1
            ? 4
            : 3;
    }
    // Captions come from the main window's actions without &, and the last exercise practised is
    // checked again.
    for (int n = 1; n <= 12; ++n) {
        if (main_ && main_->ExerciseActions()[size_t(n)])
            ExerciseButtons[size_t(n)]->setText(main_->ExerciseActions()[size_t(n)]->text().remove(QLatin1Char('&')));
        ExerciseButtons[size_t(n)]->setChecked(n == Settings.LastExercise);
    }
    FormResize(); // the exercise list as wide as its captions need
    Speed1Click();
}

// The stored title, or the button's caption when none is stored; an out-of-range mode gives an
// empty string.
QString TMenuDialog::TrainingModeTitle(int mode) const
{
    if (mode >= 0 && mode < int(TrainingModeTitles.size()) && !TrainingModeTitles[size_t(mode)].isEmpty())
        return TrainingModeTitles[size_t(mode)];
    const TQBRadioButton* button = mode >= 0 && mode < int(TrainingModeButtons.size())
        ? TrainingModeButtons[size_t(mode)]
        : nullptr;
    return button ? button->Caption() : QString();
}

void TMenuDialog::SelectTrainingMode()
{
    // Resumes an introduction that has started and not yet stopped.
    if (scrollTimerTag_ > 0 && TopLine < StopLine)
        Timer_PageScroller->start();
    // The mode is clamped into 0 to 4 (7 gives 4), then its button is checked and the click
    // handler runs as if it had been clicked.
    TQBRadioButton* rb = TrainingModeButtons[size_t(std::clamp(TrainingMode, 0, 4))];
    rb->SetChecked(true);
    rb->setFocus();
    RadioButton_StandardTutorClick(rb);
}

void TMenuDialog::RadioButton_StandardTutorClick(TQBOwnerDrawnControl* sender)
{
    if (!sender)
        return;
    const int tag = sender->property("Tag").toInt();
    TUserRec* user = CurrentUser ? &CurrentUser->Rec : nullptr;
    // A tutor whose header was not read falls through to the setup branch. There tutor mode is
    // turned off, and OwnSetup becomes 1 only for tag 104.
    if (tag >= 100 && tag <= 102 && TutorHeaderRead[size_t(tag - 100)]) {
        if (user)
            user->Tutor.Kind = tag - 100;
        Settings.TutorMode = 1;
        UpdateExerciseButtons(tag - 100);
    } else {
        if (user)
            user->OwnSetup = tag == 104 ? 1 : 0;
        Settings.TutorMode = 0;
        UpdateExerciseButtons(-1);
    }
    if (TrainingModeChosen)
        TrainingModeChosen();
}

// Kind -1 enables all twelve buttons. For a tutor, exercise n is enabled when its Words entry
// exceeds the one before it, both read as signed 16-bit; equal entries disable it. A disabled
// button gets the hint as its tooltip and loses its check, and the main window's matching action
// is disabled too.
void TMenuDialog::UpdateExerciseButtons(int kind)
{
    const QString hint = noLessonsHint_;
    for (int n = 1; n <= 12; ++n) {
        bool enabled = true;
        if (kind >= 0 && kind <= 2)
            enabled = int16_t(TutorHeaders[size_t(kind)].Words[n]) - int16_t(TutorHeaders[size_t(kind)].Words[n - 1])
                > 0;
        QToolButton* b = ExerciseButtons[size_t(n)];
        b->setEnabled(enabled);
        b->setToolTip(enabled ? QString() : hint);
        if (!enabled && b->isChecked())
            b->setChecked(false);
        if (main_ && main_->ExerciseActions()[size_t(n)])
            main_->ExerciseActions()[size_t(n)]->setEnabled(enabled);
    }
    Speed1Click();
}

// The lowest-numbered button that is both checked and enabled; 0 when there is none.
int TMenuDialog::ChosenExercise() const
{
    for (int n = 1; n <= 12; ++n)
        if (ExerciseButtons[size_t(n)]->isChecked() && ExerciseButtons[size_t(n)]->isEnabled())
            return n;
    return 0;
}

void TMenuDialog::Speed1Click() { Button_Begin->setEnabled(ChosenExercise() > 0); }

void TMenuDialog::Button_BeginClick()
{
    const int n = ChosenExercise();
    if (n == 0 || !main_)
        return;
    // The main window checks the lesson first, then starts the chosen exercise through its own
    // action.
    main_->RequestLessonCheck();
    main_->Speed1Click(main_->ExerciseActions()[size_t(n)]);
}

void TMenuDialog::FormResize()
{
    // The plate is centred; in a dialog smaller than the plate, L and U go negative. Example: 800
    // by 600 gives L = 63, U = 62, X = 52, Y = 47.
    const int L = (width() - kPlateW) / 2;
    const int U = (height() - kPlateH) / 2;
    PaintBox4->move(L, U);
    PaintBox_RigthShaddow->move(L + kPlateW, U);
    PaintBox_BottomShaddow->move(L, U + kPlateH);
    const int X = L - 11, Y = U - 15;
    Panel_TrainingMode->move(X + 56, Y + 74);
    Label_TrainingMode->move(X + 58, Y + 42);
    Label_TrainingMode->adjustSize();
    // The exercise list: 216 pixels wide, or as wide as its captions need (the chosen one's in bold)
    // in a larger font; it then grows to the right as far as the plate's margin and on to the left as
    // far as the rule between the two halves.
    constexpr int kListLeft = 405, kListRightMost = kPlateW - 16, kListLeftMost = 366 + 16;
    // Where even the widest list leaves a caption too little room, the list's font comes down as far
    // as it must (half a point at a time), so that no exercise's name is cut.
    auto neededWidth = [this] {
        int width = 209;
        for (int n = 1; n <= 12; ++n) {
            QToolButton* b = ExerciseButtons[size_t(n)];
            QFont bold = b->font();
            bold.setBold(true);
            const int boldExtra = QFontMetrics(bold).horizontalAdvance(b->text())
                - QFontMetrics(b->font()).horizontalAdvance(b->text());
            width = std::max(width, b->sizeHint().width() + std::max(0, boldExtra));
        }
        return width;
    };
    {
        QFont listFont = font();
        listFont.setResolveMask(QFont::AllPropertiesResolved);
        auto useFont = [this](const QFont& f) {
            for (QToolButton* b : ExerciseButtons)
                if (b && b->font() != f)
                    b->setFont(f);
        };
        useFont(listFont);
        // The font steps down half a point at a time, to no less than 6, while the list would need
        // more than 276.
        while (listFont.pointSizeF() > 6 && neededWidth() + 7 > kListRightMost - kListLeftMost) {
            listFont.setPointSizeF(std::max(6.0, listFont.pointSizeF() - 0.5));
            useFont(listFont);
        }
    }
    const int buttonWidth = neededWidth();
    // Example: a needed width of 209 gives a 216-wide list at 405; 260 gives 267 at min(405, 658 -
    // 267) = 391.
    const int listWidth = std::min(buttonWidth + 7, kListRightMost - kListLeftMost);
    const int listLeft = std::min(kListLeft, kListRightMost - listWidth);
    Panel_ExerciseArea->setGeometry(L + listLeft, Y + 69, listWidth, 357);
    for (QToolButton* b : ExerciseButtons)
        if (b)
            b->resize(listWidth - 7, b->height());
    Label_ExerciseArea->move(X + 420, Y + 42);
    Label_ExerciseArea->adjustSize();
    PaintBox_InfoBoard->move(X + 45, Y + 265);
    Label_WhatExerciseToChoose->move(X + 65, Y + 418);
    // The label stands on the board: in a font too wide for it at its size, the size comes down as
    // far as it must (its text is never cut, nor does it run past the board).
    {
        QFont f = Label_WhatExerciseToChoose->font();
        f.setPointSizeF(boardFont_.pointSizeF());
        // 297 - 20 - 8 = 269 pixels. Each layout starts again from the board font's size, so the
        // label can grow back when a font allows it.
        const int room = kBoardW - (65 - 45) - 8;
        const QString text = Label_WhatExerciseToChoose->text();
        while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(text) > room)
            f.setPointSizeF(std::max(6.0, f.pointSizeF() - 0.5));
        if (f != Label_WhatExerciseToChoose->font())
            Label_WhatExerciseToChoose->setFont(f);
    }
    Label_WhatExerciseToChoose->adjustSize();
    Button_Begin->move(X + 558, Y + 458);
}

void TMenuDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TMenuDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The shell's background tile is used when there is one; otherwise a blue-grey vertical
    // gradient fills the page.
    const QPixmap tile = Shell().BackgroundTile();
    if (!tile.isNull()) {
        p.drawTiledPixmap(rect(), tile);
        return;
    }
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(220, 228, 240));
    g.setColorAt(1, QColor(188, 202, 224));
    p.fillRect(rect(), g);
}

} // namespace kv
