/*
 * Runs real console programs through the runner and checks the returned text, the order of the
 * events and the fate of the started process. Most tests use a RecordedRun, whose handlers write
 * down pieces and errors; tests that must act during a run, by stopping it or starting another,
 * put their own handler in place first. The programs used, such as sh, printf, sleep and yes, have
 * to be on the system. Tests on processes have the program print its own id and then look that id
 * up.
 */
#include "kestrom/tool/Dos.h"
#include "testsupport/Application.h"
#include "testsupport/Waiting.h"


#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

using kestrom::DOS;
using testsupport::eventually;
using testsupport::processIsGone;

// A runner whose events are written down in order.
struct RecordedRun {
    DOS runner;
    QStringList chunks;
    std::vector<std::pair<int, QString>> errors;

    RecordedRun()
    {
        // The application object must exist before a run, because the runner dispatches events and
        // some tests post timers.
        testsupport::ensureCoreApplication();
        // Both handlers capture this, so a RecordedRun must stay where it was built and not be
        // copied or moved.
        runner.OnReceiveOutputs = [this](const QString& text) { chunks << text; };
        runner.OnReceiveError = [this](int number, const QString& text) { errors.emplace_back(number, text); };
    }
};

QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

TEST(Dos, SilentProgramRaisesTwoEmptyEvents)
{
    RecordedRun run;
    EXPECT_EQ(run.runner.ExecuteCommand("true"), QString());
    // The first empty event marks the end of the output, the second is the whole output, which
    // happens to be empty.
    EXPECT_EQ(run.chunks, (QStringList{"", ""}));
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.runner.Outputs(), QString());
}

TEST(Dos, ReadsSixHundredBytesIn256ByteChunks)
{
    RecordedRun run;
    const QString text = repeated('x', 600);
    EXPECT_EQ(run.runner.ExecuteCommand("printf " + text), text);
    // 600 bytes come as 256 + 256 + 88, followed by the end event and the whole text.
    EXPECT_EQ(run.chunks, (QStringList{text.left(256), text.mid(256, 256), text.mid(512), "", text}));
    EXPECT_EQ(run.runner.Outputs(), text);
    EXPECT_EQ(run.runner.CommandLine(), "printf " + text);
}

TEST(Dos, StopDuringTheFirstChunkEndsTheRunAndTheProgram)
{
    RecordedRun run;
    run.runner.OnReceiveOutputs = [&](const QString& text) {
        run.chunks << text;
        run.runner.setStoppIt(true);
    };
    // The program prints its process id padded to 300 bytes, then would sleep for long.
    const QString result = run.runner.ExecuteCommand("sh -c \"printf '%-300d' $$; exec sleep 1000\"");
    // One piece and the whole output: the stop skips the empty end event, and the remaining 44 of
    // the 300 bytes are not delivered.
    ASSERT_EQ(run.chunks.size(), 2);
    EXPECT_EQ(run.chunks[0].size(), 256);
    EXPECT_EQ(run.chunks[1], run.chunks[0]);
    EXPECT_EQ(result, run.chunks[0]);
    EXPECT_EQ(run.runner.Outputs(), run.chunks[0]);
    // The run clears the flag as it ends, so a stop does not carry over into the next run.
    EXPECT_FALSE(run.runner.StoppIt());
    // The id is padded on the right, so it lies whole within the first 256 bytes. The shell's exec
    // keeps the process id, so it names the sleeping program too.
    const pid_t pid = run.chunks[0].trimmed().toInt();
    ASSERT_GT(pid, 0);
    // The process may take a moment to disappear after being ended, hence the waiting instead of a
    // single look.
    EXPECT_TRUE(eventually([&] { return processIsGone(pid); }));
}

TEST(Dos, StopRequestedByAHandlerDuringEventDispatch)
{
    RecordedRun run;
    bool posted = false;
    run.runner.OnReceiveOutputs = [&](const QString& text) {
        run.chunks << text;
        // The handler is also called for the whole output at the end; the guard keeps that call
        // from posting a second stop, which could hit a later run.
        if (!posted) {
            posted = true;
            QTimer::singleShot(0, [&] { run.runner.setStoppIt(true); });
        }
    };
    EXPECT_EQ(run.runner.ExecuteCommand("sh -c \"echo first; exec sleep 1000\""), "first\n");
    EXPECT_EQ(run.chunks, (QStringList{"first\n", "first\n"}));
    EXPECT_FALSE(run.runner.StoppIt());
}

TEST(Dos, StopWhileTheProgramIsSilent)
{
    RecordedRun run;
    // Dispatched while the runner waits for the first output.
    QTimer::singleShot(0, [&] { run.runner.setStoppIt(true); });
    EXPECT_EQ(run.runner.ExecuteCommand("sleep 1000"), QString());
    // No piece was read and the stop skips the end event, so only the whole, empty output is
    // reported.
    EXPECT_EQ(run.chunks, (QStringList{""}));
    EXPECT_FALSE(run.runner.StoppIt());
}

TEST(Dos, FailuresToStartGiveTheirTexts)
{
    {
        RecordedRun run;
        EXPECT_EQ(run.runner.ExecuteCommand("no-such-program-kestrom list"), QString());
        ASSERT_EQ(run.errors.size(), 1u);
        EXPECT_EQ(run.errors[0], (std::pair<int, QString>{1, "File Or Command Not Found!"}));
        // Outputs joins description and number into one text, while the return value stays empty,
        // so a caller cannot tell a failed start from a silent program by the return value alone.
        EXPECT_EQ(run.runner.Outputs(), "File Or Command Not Found! ERROR # - 1");
        EXPECT_TRUE(run.chunks.isEmpty());
    }
    {
        RecordedRun run;
        EXPECT_EQ(run.runner.ExecuteCommand(QString()), QString());
        ASSERT_EQ(run.errors.size(), 1u);
        EXPECT_EQ(run.errors[0], (std::pair<int, QString>{0, "Command Line empty"}));
        EXPECT_EQ(run.runner.Outputs(), "Command Line empty ERROR # - 0");
    }
    {
        RecordedRun run;
        EXPECT_EQ(run.runner.ExecuteCommand("   "), QString());
        ASSERT_EQ(run.errors.size(), 1u);
        // Blanks are not an empty command line, so this counts as a program not found (1) and not
        // as error 0.
        EXPECT_EQ(run.errors[0].first, 1);
    }
}

TEST(Dos, EmptyArgumentRunsTheCommandLineAgain)
{
    RecordedRun run;
    EXPECT_EQ(run.runner.ExecuteCommand("echo again"), "again\n");
    run.chunks.clear();
    // An empty argument falls back on the line the previous call stored; setCommandLine below
    // replaces that line without running it.
    EXPECT_EQ(run.runner.ExecuteCommand(), "again\n");
    EXPECT_EQ(run.runner.CommandLine(), "echo again");
    EXPECT_EQ(run.chunks, (QStringList{"again\n", "", "again\n"}));

    run.runner.setCommandLine("echo set");
    EXPECT_EQ(run.runner.ExecuteCommand(QString()), "set\n");
}

TEST(Dos, JoinsErrorOutputAndPassesShellCharactersVerbatim)
{
    RecordedRun run;
    // Both streams share one pipe, so the texts arrive in the order they were written.
    EXPECT_EQ(run.runner.ExecuteCommand("sh -c \"echo out; echo err >&2\""), "out\nerr\n");
    // printf repeats its format for each argument, so the eight bracketed lines show eight
    // separate arguments. Only the double quotes are used up, in grouping "x y"; a shell would
    // have run id, created the file and expanded the star.
    EXPECT_EQ(run.runner.ExecuteCommand("printf [%s]\\n a;b $(id) `id` \"x y\" | && >/tmp/kestrom-never *"),
              "[a;b]\n[$(id)]\n[`id`]\n[x y]\n[|]\n[&&]\n[>/tmp/kestrom-never]\n[*]\n");
}

TEST(Dos, DecodesUtf8SplitAcrossChunksAndToleratesBadBytes)
{
    RecordedRun run;
    // 255 letters and a two-byte character: the read of 256 bytes cuts the character in two.
    const QString letters = repeated('a', 255);
    EXPECT_EQ(run.runner.ExecuteCommand("printf " + letters + "\\303\\244end"), letters + QString::fromUtf8("\xc3\xa4") + "end");
    // The first read holds 256 bytes but gives 255 characters: the lead byte 0xC3 is held back
    // until 0xA4 arrives with the next piece.
    EXPECT_EQ(run.chunks.value(0), letters);
    // Bytes that are not UTF-8 read as the old 8-bit code page.
    EXPECT_EQ(run.runner.ExecuteCommand("printf \\351t\\351"), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
}

TEST(Dos, ProgramClosingItsOutputEndsTheRunButKeepsRunning)
{
    RecordedRun run;
    const QString result = run.runner.ExecuteCommand("sh -c \"echo $$; exec >&- 2>&-; exec sleep 1000\"");
    const pid_t pid = result.trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Closing the output counts as a normal end, so the empty end event is present, unlike after a
    // stop.
    EXPECT_EQ(run.chunks, (QStringList{result, "", result}));
    // The runner leaves such a program alone, so the test has to end it itself or it would sleep
    // on.
    EXPECT_FALSE(processIsGone(pid));
    ::kill(pid, SIGKILL);
}

TEST(Dos, FloodOfOneLongLineArrivesWhole)
{
    RecordedRun run;
    std::vector<qsizetype> sizes;
    run.runner.OnReceiveOutputs = [&](const QString& text) { sizes.push_back(text.size()); };
    const QString result = run.runner.ExecuteCommand("sh -c \"head -c 10485760 /dev/zero | tr '\\0' x\"");
    EXPECT_EQ(result.size(), 10485760);
    EXPECT_EQ(result.count(QLatin1Char('x')), 10485760);
    // 10485760 / 256 = 40960 pieces at the least, since a read may return fewer bytes, plus the
    // end event and the whole output.
    ASSERT_GE(sizes.size(), 10485760u / 256 + 2);
    EXPECT_EQ(sizes.back(), 10485760);
    EXPECT_EQ(sizes[sizes.size() - 2], 0);
    // The last entry is left out because it is the whole output and far above the limit for a
    // piece.
    for (std::size_t k = 0; k + 1 < sizes.size(); ++k)
        ASSERT_LE(sizes[k], 256) << k;
}

TEST(Dos, StopEndsAProgramThatNeverStopsWriting)
{
    RecordedRun run;
    qsizetype seen = 0;
    run.runner.OnReceiveOutputs = [&](const QString& text) {
        seen += text.size();
        if (seen >= 100000)
            run.runner.setStoppIt(true);
    };
    const QString result = run.runner.ExecuteCommand("yes kestrom");
    // The stop takes effect after the piece that reaches the mark, so the result may run past
    // 100000 characters; at 256 a piece that takes at least 391 pieces.
    EXPECT_GE(result.size(), 100000);
    EXPECT_TRUE(result.startsWith("kestrom\nkestrom\n"));
}

TEST(Dos, NestedRunCompletesBeforeTheOuterReadsOn)
{
    RecordedRun run;
    QString inner;
    QString outputsDuringOuter;
    bool nested = false;
    run.runner.OnReceiveOutputs = [&](const QString& text) {
        // The inner run reports through this same handler, so without the guard it would start
        // runs without end.
        if (!nested && !text.isEmpty()) {
            nested = true;
            outputsDuringOuter = run.runner.Outputs();
            inner = run.runner.ExecuteCommand("echo inner");
            // Once the inner run has ended, Outputs gives its text until the outer run goes on.
            EXPECT_EQ(run.runner.Outputs(), "inner\n");
        }
    };
    const QString outer = run.runner.ExecuteCommand("sh -c \"echo one; sleep 0.1; echo two\"");
    EXPECT_EQ(inner, "inner\n");
    // The outer run keeps its own text apart from the inner one, so "inner" does not show up
    // between its lines.
    EXPECT_EQ(outer, "one\ntwo\n");
    EXPECT_EQ(run.runner.Outputs(), outer);
    EXPECT_TRUE(outputsDuringOuter.startsWith("one\n"));
}

} // namespace
