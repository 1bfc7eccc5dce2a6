// Burn with an outside program through the window: a small script stands in for the burner and
// records the arguments of every start.
#include "DiscToolsFixture.h"

#include "kestrom/disctools/DiscToolHandlers.h"
#include "kestrom/isolist/IsoListHandlers.h"
#include "kestrom/window/GameList.h"
#include "testsupport/Waiting.h"

#include <QAction>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QtTest>

using common::MsgAnswer;
using common::MsgIcon;
using common::PromptKind;
using kestrom::disctest::DiscToolsFixture;

namespace {

// A burner that appends "count|argument|" for each start to its log.
QString writeBurner(const DiscToolsFixture& f)
{
    const QString script = f.app.file(QStringLiteral("burner"));
    // Each start logs the argument count first and then every argument with a bar after it, so one
    // path gives "1|/x/a.iso|". A path split at a blank would show up as a higher count. The log
    // is opened for appending, so later starts add lines and the number of lines is the number of
    // starts.
    const QByteArray text = "#!/bin/sh\n{ printf '%s|' \"$#\"; for a in \"$@\"; do printf '%s|' \"$a\"; done; "
                            "echo; } >>'" + QFile::encodeName(f.app.file(QStringLiteral("burns.log"))) + "'\n";
    if (!testsupport::writeFile(script, text))
        return QString();
    // Without the execute permission the script could not be started as a program; the "program
    // cannot start" case below relies on exactly that.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

QStringList burns(const DiscToolsFixture& f)
{
    // The script ends every start with a newline, so one entry is one start, and the empty piece
    // after the last newline is dropped.
    return QString::fromUtf8(f.app.read(QStringLiteral("burns.log"))).split('\n', Qt::SkipEmptyParts);
}

// The ISO list with these files (each made in the application folder), the ones of selected
// chosen.
void showImages(kestrom::Wbfs& w, const DiscToolsFixture& f, const QStringList& names,
                const QStringList& selected)
{
    for (const QString& name : names) {
        // The content does not matter, as the burner script only logs the path it is given.
        testsupport::writeFile(f.app.file(name), "disc");
        kestrom::IsoItem item;
        item.Id = QStringLiteral("RXXX01");
        item.Title = name;
        item.ScreenName = name;
        item.SizeText = QStringLiteral("0.01G");
        item.Path = f.app.file(name);
        item.ListName = name;
        w.state.IsoItems.push_back(item);
    }
    // The rows must exist before the loop below can select them.
    kestrom::rebuildIsoListRows(w);
    for (int r = 0; r < w.LstNew->count(); ++r) {
        // A row's position need not be its item's position in IsoItems, so the item is looked up
        // through IsoRowIndex and matched by file name.
        const auto index = static_cast<std::size_t>(w.state.IsoRowIndex[static_cast<std::size_t>(r)]);
        w.LstNew->item(r)->setSelected(selected.contains(QFileInfo(w.state.IsoItems[index].Path).fileName()));
    }
}

} // namespace

// Every test builds its own fixture, so the prompts, the application folder and burns.log start
// fresh and no burner choice carries over.
class BurnTest : public QObject {
    Q_OBJECT

private slots:
    // Four images are selected but two starts are expected: "b.ISO" and "d.ciso" do not end in a
    // lower-case ".iso" and are passed over.
    void startsTheChosenProgramOncePerSelectedIso()
    {
        DiscToolsFixture f;
        QVERIFY(f.valid());
        const QString burner = writeBurner(f);
        QVERIFY(!burner.isEmpty());
        // The answer has to be queued before the click, because the handler asks for the program
        // while it runs.
        f.prompts.answerOpenFile(burner);
        auto& w = f.openWindow();
        // A shell would split or change this name at its blank, quotes or $(x). It must reach the
        // burner unchanged as a single argument.
        const QString odd = QStringLiteral("it's a \"disc\" $(x).iso");
        showImages(w, f, {"a.iso", "b.ISO", odd, "d.ciso"}, {"a.iso", "b.ISO", odd, "d.ciso"});

        kestrom::MnuBurn_Click(w);

        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        const auto& dialog = f.prompts.asked().front();
        QCOMPARE(dialog.kind, PromptKind::OpenFile);
        QCOMPARE(dialog.title, QStringLiteral("Select Programm to Burn ISO"));
        QVERIFY(dialog.filter.endsWith(QStringLiteral("Programms|*")));
        // The burners are separate processes that may still be writing when the handler returns,
        // so the log is polled until both lines are there.
        QVERIFY(testsupport::eventually([&f] { return burns(f).size() == 2; }));
        QStringList expected{"1|" + f.app.file("a.iso") + "|", "1|" + f.app.file(odd) + "|"};
        QStringList got = burns(f);
        // The two burners can finish in either order, so both lists are sorted before they are
        // compared.
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
        QCOMPARE(w.state.BurnApplication, burner);
        QCOMPARE(w.MnuBurn->text(), QStringLiteral("Burn ISO with burner"));
        QVERIFY(w.MnuChangeBurnApp->isVisible());
        QCOMPARE(w.MnuChangeBurnApp->text(), QStringLiteral("Burn ISO with ..."));
        // Text1 shows the command of the last selected row, started or not.
        const auto lastRow = static_cast<std::size_t>(w.LstNew->count() - 1);
        const QString lastPath = w.state.IsoItems[static_cast<std::size_t>(w.state.IsoRowIndex[lastRow])].Path;
        QCOMPARE(w.Text1->toPlainText(), burner + " \"" + lastPath + "\"");

        // Once chosen, the program is used without asking; Change asks again.
        kestrom::MnuBurn_Click(w);
        QCOMPARE(f.prompts.asked().size(), std::size_t{1});
        // The log keeps the two lines of the first click, so two more starts make four.
        QVERIFY(testsupport::eventually([&f] { return burns(f).size() == 4; }));
        // An empty file name is a cancelled dialog. The old program is forgotten before the
        // question, so cancelling leaves no program at all and hides the change entry again.
        f.prompts.answerOpenFile(QString());
        kestrom::MnuChangeBurnApp_Click(w);
        QCOMPARE(f.prompts.asked().size(), std::size_t{2});
        QCOMPARE(w.state.BurnApplication, QString());
        QVERIFY(!w.MnuChangeBurnApp->isVisible());
    }

    void nothingSelectedOrNoProgramStartsNothing_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("program");  // answer of the program dialog
        QTest::addColumn<QString>("told");     // the error box's text, empty for none
        QTest::newRow("nothing selected") << false << QString() << QStringLiteral("No ISO selected");
        QTest::newRow("dialog cancelled") << true << QString() << QString();
        // The expected text is only the start of the message, since the program's path follows it.
        QTest::newRow("program cannot start")
            << true << QStringLiteral("notexecutable") << QStringLiteral("The burning program could not be started: ");
    }
    void nothingSelectedOrNoProgramStartsNothing()
    {
        QFETCH(bool, select);
        QFETCH(QString, program);
        QFETCH(QString, told);
        DiscToolsFixture f;
        QVERIFY(f.valid());
        if (!program.isEmpty()) {
            program = f.app.file(program);
            // The file is a valid script but is never given the execute permission, so the dialog
            // can return it and the start still fails.
            QVERIFY(testsupport::writeFile(program, "#!/bin/sh\necho burnt >>burns.log\n"));
        }
        // Answers are queued only for the prompts a case should bring. With nothing selected, the
        // program dialog must not appear, so it gets no answer.
        if (select)
            f.prompts.answerOpenFile(program);
        if (!told.isEmpty())
            f.prompts.answerMessage(MsgAnswer::Ok);
        auto& w = f.openWindow();
        showImages(w, f, {"a.iso", "b.iso"}, select ? QStringList{"a.iso", "b.iso"} : QStringList{});

        kestrom::MnuBurn_Click(w);

        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        // An answer left over would mean that an expected prompt never came.
        QCOMPARE(f.prompts.pending(), std::size_t{0});
        if (!told.isEmpty()) {
            const auto& box = f.prompts.asked().back();
            QVERIFY2(box.text.startsWith(told), qPrintable(box.text));
            QCOMPARE(box.title, QStringLiteral("Burn ISO"));
            QCOMPARE(box.icon, MsgIcon::Critical);
        }
        // Neither an empty selection nor a cancelled dialog sets a program, so the menu keeps its
        // first text and the change entry stays hidden.
        if (program.isEmpty()) {
            QCOMPARE(w.MnuBurn->text(), QStringLiteral("Burn ISO with ..."));
            QVERIFY(!w.MnuChangeBurnApp->isVisible());
        } else {
            // The first image could not be started, so the second was not tried.
            QCOMPARE(f.prompts.asked().size(), std::size_t{2});
        }
        QVERIFY(!QFile::exists(f.app.file(QStringLiteral("burns.log"))));
    }
};

QTEST_MAIN(BurnTest)
#include "burn_qtest.moc"
