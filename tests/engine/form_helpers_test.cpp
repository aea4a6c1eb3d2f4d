/*
 * Checks two form helpers. FitTextToWidth returns text that fits unchanged; otherwise it cuts the
 * text to the longest prefix that, with "..." and an optional closing quote added, stays narrower
 * than the limit. NormalizeButtonHeights resizes only the buttons on a form whose Tag is zero or
 * unset.
 */
#include "engine/form_helpers.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(FitTextToWidth, FitsShortensOrGivesDotsAlone)
{
    QFontMetrics fm(QFont("Sans", 10));
    const QString text = "Chord identification";
    const int full = fm.horizontalAdvance(text);
    EXPECT_EQ(FitTextToWidth(text, fm, full + 1, false), text); // fits
    // With the quote flag set, the added quote counts toward the width, so a limit just above text
    // plus quote keeps the whole text and appends the quote.
    EXPECT_EQ(FitTextToWidth(text, fm, fm.horizontalAdvance(text + "\"") + 1, true), text + "\"");

    QString cut = FitTextToWidth(text, fm, full / 2, false);
    EXPECT_TRUE(cut.endsWith("..."));
    EXPECT_LT(fm.horizontalAdvance(cut), full / 2);
    EXPECT_TRUE(text.startsWith(cut.chopped(3)));
    // One more character would not have fitted.
    QString longer = text.left(cut.size() - 3 + 1) + "...";
    EXPECT_GE(fm.horizontalAdvance(longer), full / 2);

    QString quoted = FitTextToWidth(text, fm, full / 2, true);
    EXPECT_TRUE(quoted.endsWith("...\""));

    // A one-pixel limit leaves room for no character, so only the dots (and the quote) remain,
    // even though they are wider than the limit.
    EXPECT_EQ(FitTextToWidth(text, fm, 1, false), "...");
    EXPECT_EQ(FitTextToWidth(text, fm, 1, true), "...\"");
    // Exactly as wide as the limit does not fit (the limit is exclusive).
    EXPECT_NE(FitTextToWidth(text, fm, full, false), text);
}

TEST(NormalizeButtonHeights, OnlyButtonsWithTagZero)
{
    QWidget form;
    auto* a = new QPushButton("OK", &form);
    a->setGeometry(10, 100, 75, 30);
    auto* b = new QPushButton("Skip", &form);
    b->setGeometry(90, 100, 75, 30);
    // Button a has no Tag and is treated like c, whose Tag is 0; only b, with Tag 1, is left
    // alone.
    b->setProperty("Tag", 1);
    auto* c = new QPushButton("Cancel", &form);
    c->setGeometry(170, 100, 75, 30);
    c->setProperty("Tag", 0);
    NormalizeButtonHeights(&form);
    // The left edge and width stay the same, the height goes from 30 to 23, and the top moves down
    // by one pixel.
    EXPECT_EQ(a->geometry(), QRect(10, 101, 75, 23));
    EXPECT_EQ(b->geometry(), QRect(90, 100, 75, 30));
    EXPECT_EQ(c->geometry(), QRect(170, 101, 75, 23));
    // A null form must be accepted and do nothing.
    NormalizeButtonHeights(nullptr);
}

} // namespace
} // namespace kv
