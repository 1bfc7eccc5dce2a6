#pragma once
// Shared by the tests of the add run: finding and selecting ISO rows by file name, and what the
// window and AddTime.txt show once a run has ended.
#include "kestrom/tool/OutputMode.h"
#include "kestrom/window/GameList.h"
#include "kestrom/window/Wbfs.h"
#include "common/ScriptedPrompts.h"
#include "testsupport/AppFolder.h"
#include "testsupport/window/TestWindow.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace kestrom::test {

inline int rowOfFile(const Wbfs& w, const QString& fileName)
{
    for (int r = 0; r < w.LstNew->count(); ++r) {
        const int k = w.state.IsoRowIndex[static_cast<std::size_t>(r)];
        if (QFileInfo(w.state.IsoItems[static_cast<std::size_t>(k)].Path).fileName() == fileName)
            return r;
    }
    return -1;
}

inline void selectFiles(Wbfs& w, const QStringList& names)
{
    w.LstNew->clearSelection();
    for (const QString& name : names) {
        const int r = rowOfFile(w, name);
        QVERIFY2(r >= 0, qPrintable(name));
        w.LstNew->item(r)->setSelected(true);
    }
}

// The busy state is left: the caption is back and the controls are usable again.
inline void verifyIdle(const Wbfs& w)
{
    QVERIFY(!w.state.ControlsDisabled);
    QCOMPARE(w.CmdAdd->text(), w.state.MessageTable[53]);
    QVERIFY(w.CmdSetIso->isEnabled() && w.LstNew->isEnabled() && w.Drives->isEnabled());
    QVERIFY(w.MnuSettings->menuAction()->isEnabled() && w.CmdFormat->isEnabled());
    QCOMPARE(w.state.OutputMode, kestrom::kOutputIdle);
}

inline void verifyAddTime(const testsupport::AppFolder& app)
{
    const QList<QByteArray> lines = app.read(QStringLiteral("AddTime.txt")).split('\n');
    QCOMPARE(lines.size(), 4);  // three lines, each ended by CR LF
    QCOMPARE(lines[0], QByteArray(" 0 \r"));
    QVERIFY(lines[1].endsWith('\r') && lines[1].size() > 1);
    QVERIFY(lines[2].endsWith('\r') && lines[2].size() > 1);
    QCOMPARE(lines[3], QByteArray());
}

// What every add run test starts from: a new application folder, scripted answers, and the
// window over them. The test classes call reset() from init() and verifyAnswered() from cleanup().
class AddRunFixture {
protected:
    void reset()
    {
        app_ = std::make_unique<testsupport::AppFolder>();
        QVERIFY(app_->isValid());
        prompts_ = common::ScriptedPrompts();
    }
    void verifyAnswered() { QCOMPARE(prompts_.failures(), QStringList{}); }
    std::unique_ptr<Wbfs> startWindow() { return startTestWindow(app_->path(), &prompts_); }

    std::unique_ptr<testsupport::AppFolder> app_;
    common::ScriptedPrompts prompts_;
};

} // namespace kestrom::test
