// Access keys of menus: each caption of one menu gets a key of its own.
#include "shell/access_keys.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kv {
namespace {

TEST(AccessKeys, EveryCaptionOfAMenuGetsAKeyOfItsOwn)
{
    struct Case {
        QStringList in;
        QStringList out;
    };
    const Case cases[] = {
        // Initials of words first, in order.
        {{"File", "Exercises", "Exercise settings", "Answer input", "Control"},
         {"&File", "&Exercises", "Exercise &settings", "&Answer input", "&Control"}},
        // A key the text already has is kept; a clash loses its key and takes a free one.
        {{"&Exercises", "&Exercise settings", "E&xit"}, {"&Exercises", "Exercise &settings", "E&xit"}},
        {{"Open", "Open again", "Oo"}, {"&Open", "Open &again", "Oo"}},
        // "&&" is a literal ampersand; an item without a free letter keeps no key.
        {{"Rock && roll", "R", "r"}, {"&Rock && roll", "R", "r"}},
        // Digits serve as keys; empty captions stay empty.
        {{"1 bar", "", "1"}, {"&1 bar", "", "1"}},
        // Keys are compared without case.
        {{"&help", "Help"}, {"&help", "H&elp"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithDistinctAccessKeys(c.in), c.out) << c.in.join(" | ").toStdString();
}

TEST(AccessKeys, AKeyIsReadWithoutCaseAndNotFromADoubledAmpersand)
{
    EXPECT_EQ(AccessKeyOf("&File"), QChar('f'));
    EXPECT_EQ(AccessKeyOf("Save &As..."), QChar('a'));
    EXPECT_TRUE(AccessKeyOf("Rock && roll").isNull());
    EXPECT_TRUE(AccessKeyOf("Plain").isNull());
    EXPECT_TRUE(AccessKeyOf("Trailing &").isNull());
}

TEST(AccessKeys, AMenuBarItsMenusAndTextsChangedLaterAllGetKeys)
{
    QMenuBar bar;
    QMenu* exercises = bar.addMenu("&Exercises");
    QMenu* settings = bar.addMenu("&Exercise settings");
    exercises->addAction("Chord identification");
    exercises->addAction("Chord inversions");
    exercises->addSeparator();
    QMenu* sub = settings->addMenu("Replay limit");
    QAction* once = sub->addAction("Once");
    QAction* twice = sub->addAction("Once more");
    AssignAccessKeys(&bar);
    EXPECT_EQ(exercises->title(), "&Exercises");
    EXPECT_EQ(settings->title(), "Exercise &settings");
    EXPECT_EQ(exercises->actions()[0]->text(), "&Chord identification");
    EXPECT_EQ(exercises->actions()[1]->text(), "Chord &inversions");
    EXPECT_EQ(once->text(), "&Once");
    EXPECT_EQ(twice->text(), "Once &more");
    // A text set later gets its key when the menu opens.
    twice->setText("2 times");
    emit sub->aboutToShow();
    EXPECT_EQ(twice->text(), "&2 times");
    EXPECT_EQ(once->text(), "&Once");
}

}  // namespace
}  // namespace kv
