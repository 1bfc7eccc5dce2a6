#include "kestrom/tool/OutputMonitor.h"

#include "kestrom/tool/Dos.h"
#include "testsupport/Application.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kestrom;

struct RecordingView : MonitorView {
    QStringList progress;
    QString toolOutput;
    int rows = 0;
    void setProgressLine(const QString& text) override { progress << text; }
    void appendToolOutput(const QString& text) override { toolOutput += text; }
    int selectedIsoRows() const override { return rows; }
};

// The window state the monitor sees, with the texts it uses.
struct MonitorFixture {
    kestrom::OutputMode OutputMode = kOutputIdle;
    int BatchPosition = 0;
    QString CurrentGameName;
    bool PasswordOk = true;
    MessageTable Messages{};
    RecordingView view;
    DOS runner;
    OutputMonitor monitor{MonitorState{OutputMode, BatchPosition, CurrentGameName, PasswordOk, Messages}, view, runner};

    MonitorFixture()
    {
        application();
        Messages[57] = "Extracting";
        Messages[61] = "Adding";
        runner.OnReceiveOutputs = [this](const QString& text) { monitor.OnReceiveOutputs(text); };
    }

    static void application() { testsupport::ensureCoreApplication(); }
};

TEST(OutputMonitor, EachChunkModeEndsShowingTheWholeOutput)
{
    MonitorFixture f;
    f.OutputMode = kOutputEachChunk;
    EXPECT_EQ(f.runner.ExecuteCommand("printf 10%%\\r20%%\\r"), "10%\r20%\r");
    EXPECT_EQ(f.view.progress, (QStringList{"10%\r20%\r", "", "10%\r20%\r"}));
    EXPECT_TRUE(f.view.toolOutput.isEmpty());
}

TEST(OutputMonitor, AddingLineWithAndWithoutPosition)
{
    MonitorFixture f;
    f.OutputMode = kOutputAdding;
    f.BatchPosition = 3;
    f.view.rows = 7;
    f.CurrentGameName = "Wii Sports";
    f.monitor.OnReceiveOutputs("42%");
    f.BatchPosition = 0;
    f.monitor.OnReceiveOutputs("42%");
    EXPECT_EQ(f.view.progress, (QStringList{"Adding3/7  Wii Sports  42%", "AddingWii Sports  42%"}));
}

TEST(OutputMonitor, UnpackingLineAndToolOutputGetEveryChunk)
{
    MonitorFixture f;
    f.OutputMode = kOutputUnpacking;
    f.BatchPosition = 2;
    f.view.rows = 5;
    f.CurrentGameName = "Mario Kart";
    const QString text = QString(300, QLatin1Char('u'));
    EXPECT_EQ(f.runner.ExecuteCommand("printf " + text), text);
    // Each chunk, the empty end chunk, then the whole output once more.
    EXPECT_EQ(f.view.toolOutput, text + text);
    ASSERT_FALSE(f.view.progress.isEmpty());
    EXPECT_EQ(f.view.progress.back(), "Extracting2/5 Mario Kart");
    EXPECT_TRUE(f.PasswordOk);
}

TEST(OutputMonitor, LastLineModeShowsTheLastCompleteLine)
{
    struct Case {
        QString chunk;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"10 MB\r11 MB\r12", "11 MB"},
        {"12 MB\r", "12 MB"},
        {"no line end", ""},
        {"", ""},
        {"\r", ""},
        {"a\rb\rc\r", "c"},
        // A progress line cut between two chunks: each chunk shows what it completes.
        {"45%\r4", "45%"},
        {"6%\r47", "6%"},
    };
    MonitorFixture f;
    f.OutputMode = kOutputLastLine;
    for (const Case& c : cases) {
        f.view.progress.clear();
        f.monitor.OnReceiveOutputs(c.chunk);
        EXPECT_EQ(f.view.progress, QStringList{c.shown}) << c.chunk.toStdString();
    }
}

TEST(OutputMonitor, PasswordPromptStopsOnlyWhileProbingOrUnpacking)
{
    for (int mode = 0; mode <= 6; ++mode) {
        MonitorFixture f;
        f.OutputMode = static_cast<kestrom::OutputMode>(mode);  // 6: no mode at all
        f.monitor.OnReceiveOutputs("Enter password (will not be echoed) for test.rar: ");
        const bool watched = mode == kOutputProbe || mode == kOutputUnpacking;
        EXPECT_EQ(f.runner.StoppIt(), watched) << "mode " << mode;
        EXPECT_EQ(f.PasswordOk, !watched) << "mode " << mode;
        if (mode == kOutputProbe || mode == kOutputIdle || mode == 6) {
            EXPECT_TRUE(f.view.progress.isEmpty()) << "mode " << mode;
        }
    }
}

TEST(OutputMonitor, PasswordPromptEndsTheRunOfAWaitingProgram)
{
    MonitorFixture f;
    f.OutputMode = kOutputProbe;
    // Like an archive tool that asks for a password and waits for an answer that never comes.
    const QString output = f.runner.ExecuteCommand(
        "sh -c \"printf 'Extracting from test.rar\\n'; printf 'Enter password (will not be echoed) for x.iso: '; exec sleep 1000\"");
    EXPECT_TRUE(output.contains("Enter password"));
    EXPECT_FALSE(f.PasswordOk);
    EXPECT_FALSE(f.runner.StoppIt());
    EXPECT_TRUE(f.view.progress.isEmpty());
}

TEST(OutputMonitor, HugeOutputIsCutForTheStatusLine)
{
    MonitorFixture f;
    f.OutputMode = kOutputEachChunk;
    const QString output = f.runner.ExecuteCommand("sh -c \"head -c 2000000 /dev/zero | tr '\\0' y\"");
    EXPECT_EQ(output.size(), 2000000);
    ASSERT_FALSE(f.view.progress.isEmpty());
    EXPECT_EQ(f.view.progress.back(), output.left(kProgressLineLimit));
}

} // namespace
