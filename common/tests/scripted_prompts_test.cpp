#include "common/DialogFilter.h"
#include "common/ScriptedPrompts.h"

#include <gtest/gtest.h>

using namespace common;

TEST(ScriptedPromptsTest, AnswersInOrderAndRecordsEveryQuestion)
{
    ScriptedPrompts p;
    // Each call queues one answer and returns the object, which allows the chain.
    p.answerMessage(MsgAnswer::Yes).answerInput("secret").answerFolder("/media/usb").answerOpenFile("/a.txt")
        .answerSaveFile("/b.txt");

    EXPECT_EQ(p.message("Format drive f:", "Format with WBFS", MsgButtons::YesNo, MsgIcon::Exclamation,
                        MsgAnswer::No),
              MsgAnswer::Yes);
    EXPECT_EQ(p.input("Please give me the Password for x.rar", "Unrar", "", true), "secret");
    EXPECT_EQ(p.browseForFolder("Select Directory"), "/media/usb");
    EXPECT_EQ(p.openFile("Open Titles.txt", "", "Text|*.txt", "txt"), "/a.txt");
    EXPECT_EQ(p.saveFile("Save Titles.txt", "/home", "Titles.txt", "Textfiles|*.txt", "txt", true), "/b.txt");
    EXPECT_TRUE(p.failures().isEmpty()) << p.failures().join('\n').toStdString();
    // Zero pending shows that every queued answer was used; a question that was never asked would
    // leave one behind.
    EXPECT_EQ(p.pending(), 0u);

    const auto& q = p.asked();
    // ASSERT, because the lines below index up to 4.
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q[0].kind, PromptKind::Message);
    EXPECT_EQ(q[0].title, "Format with WBFS");
    EXPECT_EQ(q[0].text, "Format drive f:");
    EXPECT_EQ(q[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(q[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(q[0].defaultAnswer, MsgAnswer::No);
    EXPECT_EQ(q[1].kind, PromptKind::Input);
    EXPECT_TRUE(q[1].hidden);
    EXPECT_EQ(q[2].title, "Select Directory");
    EXPECT_EQ(q[3].filter, "Text|*.txt");
    EXPECT_EQ(q[4].fileName, "Titles.txt");
    EXPECT_EQ(q[4].folder, "/home");
    EXPECT_TRUE(q[4].promptOverwrite);
}

TEST(ScriptedPromptsTest, UnexpectedQuestionsFailAndAnswerAsClosed)
{
    ScriptedPrompts p;
    // Nothing is queued, so the box answers as closed: Cancel here, No for YesNo and Ok for a lone
    // Ok, whatever the default.
    EXPECT_EQ(p.message("t", "T", MsgButtons::OkCancel, MsgIcon::None, MsgAnswer::Ok), MsgAnswer::Cancel);
    EXPECT_EQ(p.message("t", "T", MsgButtons::YesNo, MsgIcon::None, MsgAnswer::Yes), MsgAnswer::No);
    EXPECT_EQ(p.message("t", "T", MsgButtons::Ok, MsgIcon::None, MsgAnswer::Ok), MsgAnswer::Ok);
    // The initial text "init" is not returned, as closing the box discards it.
    EXPECT_EQ(p.input("p", "T", "init", false), "");
    EXPECT_EQ(p.failures().size(), 4);

    // An answer of the wrong kind is not used up by the wrong question.
    ScriptedPrompts q;
    q.answerInput("x");
    // The queued input answer stays in place, so the input question below still receives "x".
    EXPECT_EQ(q.browseForFolder("Select Directory"), "");
    EXPECT_EQ(q.failures().size(), 1);
    EXPECT_TRUE(q.failures()[0].contains("folder browser"));
    EXPECT_EQ(q.input("p", "T", "", false), "x");

    // A scripted button the box does not have.
    ScriptedPrompts r;
    r.answerMessage(MsgAnswer::Retry);
    // Retry is not a button of YesNoCancel, so it counts as a failure and the box answers Cancel;
    // the question is still recorded.
    EXPECT_EQ(r.message("t", "T", MsgButtons::YesNoCancel, MsgIcon::Question, MsgAnswer::Yes), MsgAnswer::Cancel);
    EXPECT_EQ(r.failures().size(), 1);
    EXPECT_EQ(r.asked().size(), 1u);
}

TEST(DialogFilterTest, PipeFiltersBecomeQtNameFilters)
{
    EXPECT_EQ(qtNameFilters("ISO|*.iso"), QStringList{"ISO (*.iso)"});
    // Names and patterns alternate between the bars, so four parts make two filters.
    EXPECT_EQ(qtNameFilters("Programms|*.exe|All|*.*"), (QStringList{"Programms (*.exe)", "All (*.*)"}));
    // Patterns separated by semicolons become separated by blanks, the form Qt expects.
    EXPECT_EQ(qtNameFilters("Images|*.iso;*.ciso"), QStringList{"Images (*.iso *.ciso)"});
    // A name without a pattern matches every file.
    EXPECT_EQ(qtNameFilters("Everything"), QStringList{"Everything (*)"});
    EXPECT_TRUE(qtNameFilters("").isEmpty());
    EXPECT_EQ(defaultSuffix("*.lng"), "lng");
    EXPECT_EQ(defaultSuffix(".iso"), "iso");
    EXPECT_EQ(defaultSuffix("txt"), "txt");
    // A wildcard names no single extension, so no suffix results; "*.lng" and ".iso" only lose
    // what stands before the extension.
    EXPECT_EQ(defaultSuffix("*.*"), "");
    EXPECT_EQ(defaultSuffix(""), "");
}
