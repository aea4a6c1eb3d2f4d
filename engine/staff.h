#pragma once
// The staff frame of every staff display (tBasicStaff) and the answer staff of the pitch exercises
// (TSheet): clefs, key signature, notes and chords with ledger lines and accidentals, the mouse
// position turned into a spelled note, and the layout of the notes across the width.
//
// The screens give the frame its widgets (a paint box, four border boxes, optionally a scroll area
// and a vertical scroll bar) and call the drawing operations from the paint box's paint handler;
// TStaffPaintBox is a thin widget whose paint and mouse events call handlers.
#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPointer>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/question_tone.h"
#include "engine/music_glyphs.h"

class QPainter;
class QScrollArea;
class QScrollBar;

namespace kv {

// The lowest and highest note a click on the staff can give (recomputed by TSheet::UpdateScrollBar),
// and the accidental chosen on the notation toolbar: -2..2 semitones, or 10 and above for none at all.
extern int StaffLowNote;   // initially 36
extern int StaffHighNote;  // initially 95
extern int NoteAccidental; // initially 0

// The shown accidental byte of a tone (written by the staff). Flats keep their accidental code; a
// sharp gets its own value, since its code -1 would read as the byte 255 ("none shown").
inline constexpr uint8_t kShownNatural = 0;
inline constexpr uint8_t kShownFlat = 1;
inline constexpr uint8_t kShownDoubleFlat = 2;
inline constexpr uint8_t kShownSharp = 3;
inline constexpr uint8_t kShownDoubleSharp = 4;
inline constexpr uint8_t kShownNone = 255;
uint8_t EncodeShownAccidental(int accidentalCode);
int ShownAccidentalCode(uint8_t shown); // back to 0, 1, 2, -1, -2 (0 for none)

// The step size written between neighbouring scale notes: 1 "½", 2 "1", 3 "1½", 4 "2", else "".
QString StepSizeText(int semitones);

// A widget that paints and takes the mouse through handlers (the staff's paint box).
class TStaffPaintBox : public QWidget {
public:
    explicit TStaffPaintBox(QWidget* parent = nullptr);
    std::function<void(QPainter&)> OnPaint;
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
};

// Pictures of the frame: paper, border tiles (32 x 11) and side tiles (16 x 32).
const QImage& StaffPaperPicture();
const QImage& StaffBorderTile(int index); // 0..7, 32 x 11
const QImage& StaffSideTile(int index);   // 0..9, 16 x 32 (6..9: the four corner pieces)

class tBasicStaff : public QObject {
public:
    tBasicStaff() = default;
    ~tBasicStaff() override = default;
    tBasicStaff(const tBasicStaff&) = delete;
    tBasicStaff& operator=(const tBasicStaff&) = delete;

    QPointer<QWidget> PaintBox;
    QPointer<QWidget> TopBorder, LeftBorder, RightBorder, BottomBorder;
    QPointer<QScrollArea> ScrollBox; // null when the paint box sits directly in the form
    int32_t FrameTop = 0;
    int32_t FrameHeight = 0;
    int32_t FrameWidth = 0;
    uint8_t FrameVisible = 1;

    // Lays out the borders and the paint box from FrameTop, FrameHeight and FrameWidth.
    virtual void ArrangeFrame();
    // The four border boxes paint themselves through this frame.
    void HookPaintHandlers();
    // Tiles the paper picture over the canvas (size) and puts the four corner pieces.
    void PaintBackground(QPainter& canvas, QSize size) const;
    // Shows or hides the borders and the scroll box (or paint box), then repaints.
    void SetVisible(bool visible);

    // Border painting (also reached through HookPaintHandlers).
    void PaintTopBorder(QPainter& canvas, int width) const;
    void PaintBottomBorder(QPainter& canvas, int width) const;
    void PaintLeftBorder(QPainter& canvas, int height) const;
    void PaintRightBorder(QPainter& canvas, int height) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A spelled note: Note is the sounding MIDI note, Accidental its written accidental (1 flat, 2 double
// flat, -1 sharp, -2 double sharp).
struct TStaffNote {
    int Note = 0;
    int Accidental = 0;
    bool operator==(const TStaffNote&) const = default;
};

// One thing to draw on the staff, placed: TSheet::LayOutNotes and LayOutStaff work the items out,
// PaintStaffItems draws them in the order given (later items over earlier ones).
struct TStaffItem {
    enum class TKind : uint8_t {
        StaffLine,     // Line: a staff line, or the line joining a grand staff at the left
        Brace,         // Rect: the bar left of a grand staff
        Clef,          // Symbol at Place
        KeyAccidental, // Symbol at Place
        KeyName,       // Text centred in Rect
        BarLine,       // Rect
        LedgerLine,    // Line
        Stem,          // Line, smooth
        Beam,          // Polygon, smooth
        NoteHead,      // Symbol at Place
        Flag,          // Symbol at Place (Flipped for a stem pointing down)
        Accidental,    // Symbol at Place
    };
    TKind Kind = TKind::StaffLine;
    QColor Colour;
    int Tone = -1; // index of the tone the item belongs to, -1 for the staff's own items
    QLineF Line;
    QRect Rect;
    QPolygonF Polygon;
    TMusicSymbol Symbol = TMusicSymbol::WholeNote;
    QPointF Place;    // where the symbol's anchor goes
    double Space = 0; // the staff space the symbol is drawn for (its size)
    bool Flipped = false;
    QString Text;
    int FontPixels = 0;
    bool Bold = false;
};

// Draws the items in their order.
void PaintStaffItems(QPainter& canvas, const std::vector<TStaffItem>& items);
// The box a symbol item (clef, head, flag, accidental) covers when drawn; empty for other items.
QRect StaffSymbolBounds(const TStaffItem& item);

class TSheet : public tBasicStaff {
public:
    TSheet();

    QPointer<QScrollBar> ScrollBar; // vertical, over the paint box's right edge (set by the screen)
    uint8_t ShowKey = 0;
    uint8_t ChordMode = 0;
    uint8_t ShowKeyName = 0;
    int32_t Key = 0;        // -6..6, sharps positive
    uint8_t ClefKind = 1;   // 0, 1, 2 grand staff (2: notes on the bass staff); 3 treble; 4 bass; 5 C clef
    uint8_t ActiveClef = 1; // 1 treble, 2 bass (grand staff), else ClefKind
    uint8_t FixedClef = 0;
    int32_t SystemHeight = 166;
    int32_t OctaveShift = 0;
    uint8_t Minor = 0;
    int32_t InsertX = 0;
    int32_t MouseX = 0;
    int32_t MouseAccidental = 0;
    int32_t FirstNoteX = 0;
    int32_t NoteSpacing = 46;
    int32_t InsertIndex = -1;
    int32_t TopBase = 45;
    int32_t Top = 45;
    int32_t LineSpacing = 10;
    int32_t StaffGap = 43;
    uint8_t CompactLayout = 0;

    bool HighColor = true; // the display shows more than 256 colours (paper behind tone columns)
    QImage MarkerPicture;  // drawn under a tone column with Marker (the main window's picture)

    void ArrangeFrame() override;

    // Staves, clefs, key signature and key name of staff row `row`; returns the x where notes may begin.
    int DrawStaff(QPainter& canvas, int x, int row = 0);
    // The staff and the first Count tones (x, y, row and shown accidental are written to them);
    // Reserve keeps room for three more note places. Drawn off screen, then copied to canvas.
    void DrawNotes(QPainter& canvas, TQuestionTone* Tones, int Count, bool Reserve);
    // The same into an image of the paint box's size.
    QImage RenderNotes(TQuestionTone* Tones, int Count, bool Reserve);
    // The layout of RenderNotes for a paint box `width` pixels wide, from the current Top: the staves
    // of every row, bar lines, ledger lines, stems, beams, heads, flags and accidentals as items. Writes
    // x, y, row and shown accidental to the first Count tones, and NoteSpacing and FirstNoteX.
    std::vector<TStaffItem> LayOutNotes(TQuestionTone* Tones, int Count, bool Reserve, int width);
    // The staff lines, clefs, key signature and key name of row `row` starting at x, for a paint box
    // `width` pixels wide, appended to items; returns the x where notes may begin.
    int LayOutStaff(std::vector<TStaffItem>& items, int x, int row, int width) const;
    // One tone in a column from x - 17 to x + 29 with its name between the staves.
    void DrawToneColumn(QPainter& canvas, const TQuestionTone& Tone, int x, bool Marker, int KeyFifths = 0,
                        uint8_t Relative = 0);
    // The y of every ledger line of a note head at y on the staff of row `row` (bass: the lower staff
    // of a grand staff).
    std::vector<int> LedgerLines(int y, int row, bool bass) const;
    void DrawLedgerLines(QPainter& canvas, int x, const std::vector<int>& lines, bool reference) const;

    TStaffNote NoteAtY(int y);
    TStaffNote SpellNote(int Note, int Mask) const;
    int NoteSpelling(int Note, int Forced) const;
    TStaffNote MouseDownAt(int x, int y, bool FindInsert, int Count, const TQuestionTone* Tones);
    // Tone gets the note under the mouse; true when it changed.
    bool MouseMoveAt(int x, int y, TStaffNote& Tone);
    bool InKeyArea(int x, int y) const;
    void CheckCompactLayout(const TQuestionTone* Tones, int Count, int Second);
    void UpdateScrollBar(int High, int Low, bool Progression);
    // The step sizes stand midway between the notes, clear of their heads and accidentals.
    void DrawStepSizes(QPainter& canvas, const TQuestionTone* Tones, int First, int Count);
    // What the last RenderNotes drew for each tone (its index): the boxes of heads and accidentals.
    std::vector<std::pair<int, QRect>> ToneSymbolRects;
    // The boxes of the step sizes of the last DrawStepSizes.
    std::vector<QRect> StepSizeRects;

    // ---- geometry shared by drawing and hit-testing (pure arithmetic)
    bool GrandStaff() const { return ClefKind <= 2; }
    // y of a note head: the tone's natural note p (note + accidental), its row and staff.
    int NoteY(int naturalNote, int row, bool bassStaff) const;
    // Whether a tone goes to the bass staff of the grand staff.
    bool OnBassStaff(const TQuestionTone& tone) const;
    // y of the top line of the staff: the treble or single staff, or the grand staff's bass staff.
    int StaffTopY(int row, bool bassStaff) const;
    // Key signature: the letter steps the key alters, in order, and the y of accidental i (its centre).
    static std::vector<int> KeyAlteredSteps(int key);
    int KeyAccidentalY(int index, bool bassStaff, int row = 0) const;
    static int KeyAccidentalX(int index) { return 51 + 8 * index; }
    // The staff's paint box width (after UpdateScrollBar), height.
    int PaintWidth() const;
    int PaintHeight() const;
    // The scroll bar is in use (not hidden; the form itself may not be shown yet).
    bool ScrollBarShown() const;

private:
    int FullPaintWidth = 0;
    bool scrollHooked_ = false;
    int AfterKeyX() const;
    void LayOutOneNote(std::vector<TStaffItem>& items, int index, const TQuestionTone& tone, QColor colour, bool stemUp,
                       bool withStem, bool flag) const;
};

} // namespace kv
