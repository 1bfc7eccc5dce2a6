// A pack translated and saved by Lingora, dropped into Kestrom's Lng folder, changes exactly the
// captions and messages it names once the user picks it from Kestrom's Language menu.
#include "common/ScriptedPrompts.h"
#include "kestrom/core/LanguageHandlers.h"
#include "kestrom/core/StartupHandlers.h"
#include "kestrom/window/Wbfs.h"
#include "lingora/DataFile.h"
#include "lingora/PackEditing.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The group and line of DefaultMessageLines element `message` (message N of the table).
bool setMessageText(lingora::EditorData& data, int message, const QString& text)
{
    int flat = 0;
    for (auto& group : data.MessageGroups) {
        for (int line = 0; line < group.DefaultLines.size(); ++line, ++flat) {
            if (flat == message) {
                group.Texts[line] = text;
                return true;
            }
        }
    }
    return false;
}

lingora::ControlEntry* entry(lingora::EditorData& data, const QString& name, const QString& index)
{
    for (auto& e : data.ControlEntries)
        if (e.Name == name && e.Index == index)
            return &e;
    return nullptr;
}

} // namespace

class LingoraPackTest : public QObject {
    Q_OBJECT
private slots:
    void packSavedByLingoraTranslatesKestrom()
    {
        QString error;
        auto data = lingora::readDataFile(QStringLiteral(KESTROM_APP_DIR "/LngPakDat.dat"), &error);
        QVERIFY2(data.has_value(), qPrintable(error));

        QVERIFY(entry(*data, "CmdAdd", "") != nullptr);
        entry(*data, "CmdAdd", "")->Caption = QString::fromUtf8("Hinzufügen");
        QVERIFY(entry(*data, "OpSort", "2") != nullptr);
        entry(*data, "OpSort", "2")->Caption = "Spielname";
        QVERIFY(entry(*data, "MnuCovers", "") != nullptr);
        entry(*data, "MnuCovers", "")->Caption = "Hüllen";
        QVERIFY(setMessageText(*data, 59, "Laufwerk hat kein WBFS-Format"));

        QTemporaryDir app;
        QVERIFY(QDir(app.path()).mkpath("Lng"));
        QVERIFY2(lingora::savePack(*data, "Erika", app.filePath("Lng/Deutsch.lng"), &error),
                 qPrintable(error));

        common::ScriptedPrompts prompts;
        prompts.answerMessage(common::MsgAnswer::Ok);  // the creator box
        kestrom::Wbfs window(app.path() + "/");
        window.setPrompts(&prompts);
        kestrom::Form_Load(window);

        QCOMPARE(window.MnuLang.size(), std::size_t{2});
        QCOMPARE(window.MnuLang[1]->text(), QString("Deutsch"));
        kestrom::MnuLang_Click(window, 1);

        QVERIFY(prompts.failures().isEmpty());
        QCOMPARE(prompts.asked().size(), std::size_t{1});
        QCOMPARE(prompts.asked()[0].text, QString("Erika"));
        QCOMPARE(window.state.LanguageFile, QString("Deutsch.lng"));

        QCOMPARE(window.CmdAdd->text(), QString::fromUtf8("Hinzufügen"));
        QCOMPARE(window.OpSort[2]->text(), QString("Spielname"));
        QCOMPARE(window.OpSort[1]->text(), QString("Size"));  // untranslated: the English stays
        QCOMPARE(window.MnuCovers->title(), QString::fromUtf8("Hüllen"));
        QCOMPARE(window.state.MessageTable[59], QString("Laufwerk hat kein WBFS-Format"));
        QCOMPARE(window.state.MessageTable[31], QString("You should rescan the ISO directory"));

        kestrom::MnuLngDef_Click(window);
        QCOMPARE(window.CmdAdd->text(), QString("Add"));
        QCOMPARE(window.state.MessageTable[59], QString("Drive has no WBFS Format"));
        QVERIFY(window.state.LanguageFile.isEmpty());
    }
};

QTEST_MAIN(LingoraPackTest)
#include "lingora_pack_qtest.moc"
