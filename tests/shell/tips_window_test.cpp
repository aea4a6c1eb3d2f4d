#include "shell/windows/tips_window.h"

#include "core/settings.h"
#include "core/text_table.h"
#include "platform/dialogs.h"
#include "common/test_pictures.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Scripted answers; while the tips window is "showing", an action can play the user's part
// (tick the box, ask for another tip) before the scripted result is returned.
class TipDialogs : public ScopedScriptedDialogs {
public:
    std::function<void()> whileShowing;
    int Modal(const std::string& name, const std::function<int()>& show) override
    {
        if (whileShowing)
            whileShowing();
        return ScopedScriptedDialogs::Modal(name, show);
    }
};

class TipsWindowTest : public ::testing::Test {
public:
    void SetUp() override
    {
        savedTips = Settings.ShownTips;
        Settings.ShownTips = 0x00FFFFFF;
        for (int i = 0; i <= 11; ++i)
            TipTexts[i] = "Tip " + std::to_string(i) + "<p>Read <b>this</b>.";
        LangText5116 = "Yes";
        LangText5117 = "No";
        LangText95 = "Close";
        LangText5309 = "Do not show this tip again";
    }
    void TearDown() override
    {
        Settings.ShownTips = savedTips;
        for (auto& t : TipTexts)
            t.clear();
        SetTipLinkOpener({});
    }
    static void Tick() { TipformInstance()->CheckBox_HideTip->setChecked(true); }

    uint32_t savedTips = 0;
    TipDialogs dialogs;
};

TEST_F(TipsWindowTest, TipsThatCannotShowReturnTheDefaultWithoutAWindow)
{
    Settings.ShownTips &= ~(1u << 3);
    TipTexts[5].clear();
    for (bool def : {false, true}) {
        EXPECT_EQ(ShowTip(3, true, def), def);   // bit cleared: a deletion question goes ahead unasked
        EXPECT_EQ(ShowTip(5, false, def), def);  // no text
        EXPECT_EQ(ShowTip(12, false, def), def); // no such tip
        EXPECT_EQ(ShowTip(255, true, def), def);
    }
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(TipsWindowTest, QuestionsReturnTheAnswerAndTheBoxHidesThemForGood)
{
    dialogs.AnswerModal(1); // OK
    EXPECT_TRUE(ShowTip(3, true, false));
    TTipform* form = TipformInstance();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->Button_Ok->isHidden());
    EXPECT_TRUE(form->Button_Ok->isDefault());
    EXPECT_EQ(form->Button_Ok->text(), "Yes");
    EXPECT_EQ(form->Button_Cancel->text(), "No");
    EXPECT_FALSE(form->CheckBox_HideTip->isHidden());
    EXPECT_EQ(form->CheckBox_HideTip->text(), "Do not show this tip again");
    EXPECT_EQ(form->JvLinkLabel1->text(), "Tip 3<br><br>Read <b>this</b>.");
    test::KeepPicture(form->grab().toImage(), "tip_question.png");

    // Ticked and answered No: the answer comes back and the tip is not asked again.
    dialogs.whileShowing = Tick;
    dialogs.AnswerModal(2);
    EXPECT_FALSE(ShowTip(3, true, true));
    EXPECT_EQ(Settings.ShownTips & (1u << 3), 0u);
    EXPECT_EQ(Settings.ShownTips | (1u << 3), 0x00FFFFFFu | TipBitsSettled);
    dialogs.whileShowing = nullptr;
    EXPECT_TRUE(ShowTip(3, true, true));
    EXPECT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].text, "TTipform");
}

TEST_F(TipsWindowTest, PlainTipsReturnWhetherTheBoxStayedUnticked)
{
    EXPECT_TRUE(ShowTip(6, false, false));
    TTipform* form = TipformInstance();
    EXPECT_TRUE(form->Button_Ok->isHidden());
    EXPECT_TRUE(form->Button_Cancel->isDefault());
    EXPECT_EQ(form->Button_Cancel->text(), "Close");
    EXPECT_EQ(form->CheckBox_HideTip->isChecked(), false);

    // Closed with the box ticked: False, so a tip button hides itself.
    dialogs.whileShowing = Tick;
    dialogs.AnswerModal(1);
    EXPECT_FALSE(ShowTip(6, false, true));
    EXPECT_EQ(Settings.ShownTips & (1u << 6), 0u);
}

TEST_F(TipsWindowTest, NothingElseShowsWhileTheWindowIsShowing)
{
    bool inner = false;
    int shownBefore = -1;
    dialogs.whileShowing = [&] {
        EXPECT_TRUE(TipformShowing());
        shownBefore = int(dialogs.shown().size());
        inner = ShowTip(10, false, true); // a timer's tip during another tip
        ShowTipMessage("ignored");
    };
    ShowTip(0, false, false);
    EXPECT_TRUE(inner);
    EXPECT_EQ(int(dialogs.shown().size()), shownBefore + 1);
    EXPECT_FALSE(TipformShowing());
}

TEST_F(TipsWindowTest, MessagesShowOnlyTheTextAndAClose)
{
    ShowTipMessage("A tutor<br>with <link>www.example.org</link> and <link>Mail@example.org</link>");
    TTipform* form = TipformInstance();
    EXPECT_TRUE(form->Button_Ok->isHidden());
    EXPECT_TRUE(form->CheckBox_HideTip->isHidden());
    EXPECT_TRUE(form->PaintBox_HintLamp->isHidden());
    EXPECT_EQ(form->Button_Cancel->text(), "Close");
    EXPECT_EQ(dialogs.shown().size(), 1u);
    // The height follows the text: label top + label height + 12 + the bottom panel.
    EXPECT_EQ(form->height(), 13 + form->JvLinkLabel1->height() + 12 + 66);

    std::vector<QUrl> opened;
    SetTipLinkOpener([&](const QUrl& u) { opened.push_back(u); });
    form->LinkClick("www.example.org");
    form->LinkClick("Mail@example.org");
    form->LinkClick("/usr/bin/xterm"); // not a web or mail address: nothing opens
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), "http://www.example.org");
    EXPECT_EQ(opened[1].scheme(), "mailto");
    EXPECT_EQ(opened[1].path(), "Mail@example.org");
}

// A set of tip bits from before the welcome had a number of its own keeps what it says: the welcome
// hidden or not (bit 0 then, bit 11 now), and tip 0, never shown then, still to be shown. A settled set,
// also one that clears bit 0 or bit 11 later, stays as it is.
TEST(TipBits, ASetFromBeforeTheWelcomeHadItsNumberKeepsItsMeaning)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x00FFFFFF, 0x00FFFFFF | TipBitsSettled},                  // the default, and after a reset
        {0x00FFFFFE, 0x00FFF7FF | TipBitsSettled},                  // the welcome was hidden
        {0x00FFFFFE & ~(1u << 3), 0x00FFF7F7 | TipBitsSettled},     // and the deletion question too
        {0, 1u | TipBitsSettled},                                   // everything hidden
        {0x00FFFFFE | TipBitsSettled, 0x00FFFFFE | TipBitsSettled}, // tip 0 hidden since
        {0x00FFF7FF | TipBitsSettled, 0x00FFF7FF | TipBitsSettled}, // the welcome hidden since
    };
    for (const auto& [stored, settled] : cases) {
        uint32_t bits = stored;
        SettleTipBits(bits);
        EXPECT_EQ(bits, settled) << std::hex << stored;
        SettleTipBits(bits);
        EXPECT_EQ(bits, settled) << "settled once";
    }
}

TEST(TipMarkup, BecomesRichTextWithNumberedLinks)
{
    std::vector<QString> links;
    QString html = TipMarkupToHtml("a < b & <B>c</b><link>https://x.org/?q=1&r=2</link>", &links, 0, -1);
    EXPECT_EQ(html,
              "a &lt; b &amp; <b>c</b><a href=\"0\" style=\"color:#0000ff; text-decoration:underline\">"
              "https://x.org/?q=1&amp;r=2</a>");
    EXPECT_EQ(links, (std::vector<QString>{"https://x.org/?q=1&r=2"}));
    // A clicked link turns red, the one under the mouse purple.
    EXPECT_TRUE(TipMarkupToHtml("<link>a</link><link>b</link>", nullptr, 1, 1).contains("color:#ff0000"));
    EXPECT_TRUE(TipMarkupToHtml("<link>a</link><link>b</link>", nullptr, 1, 1).contains("color:#800080"));
}

TEST(TipLinks, OnlyWebAndMailAddressesOpen)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://kvintaris.example/help", "https://kvintaris.example/help"},
        {"www.example.org", "http://www.example.org"},
        {"teacher@school.example", "mailto:teacher@school.example"},
        {"a@b.example?attach=/etc/passwd", "mailto:a@b.example%3Fattach=/etc/passwd"},
        {"file:///etc/passwd", ""},
        {"/usr/bin/xterm", ""},
        {"javascript:alert(1)", ""},
        {"notes.txt", ""},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(TipLinkTarget(text).toString(QUrl::FullyEncoded), want) << text;
}

} // namespace
} // namespace kv
