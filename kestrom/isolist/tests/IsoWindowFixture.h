#pragma once
// What the ISO collection's window tests share: a drive with one game, a folder of awkward and
// damaged images, and lookups of items and rows.
#include "common/ScriptedPrompts.h"
#include "kestrom/core/StartupHandlers.h"
#include "kestrom/window/GameList.h"
#include "kestrom/window/Wbfs.h"
#include "testsupport/AppFolder.h"
#include "testsupport/WiiDisc.h"
#include "testsupport/window/TestWindow.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace isotest {

// One test's application folder and scripted questions; the test classes renew both in init()
// and require in cleanup() that no question was unexpected.
struct WindowTestBase {
    std::unique_ptr<testsupport::AppFolder> app;
    common::ScriptedPrompts prompts;

    // False when the new folder cannot be made.
    bool renew()
    {
        app = std::make_unique<testsupport::AppFolder>();
        prompts = common::ScriptedPrompts();
        return app->isValid();
    }

    std::unique_ptr<kestrom::Wbfs> startWindow()
    {
        auto w = kestrom::makeTestWindow(app->path(), &prompts);
        kestrom::Form_Load(*w);
        return w;
    }
};

// The item a row of LstNew shows.
inline const kestrom::IsoItem& itemOfRow(const kestrom::Wbfs& w, int row)
{
    return w.state.IsoItems[static_cast<std::size_t>(w.state.IsoRowIndex[static_cast<std::size_t>(row)])];
}

// The row showing the item with the ID, -1 when none does.
inline int rowOfId(const kestrom::Wbfs& w, const QString& id)
{
    for (int r = 0; r < w.LstNew->count(); ++r)
        if (itemOfRow(w, r).Id.text() == id)
            return r;
    return -1;
}

inline const kestrom::IsoItem* itemNamed(const kestrom::Wbfs& w, const QString& fileName)
{
    for (std::size_t k = 1; k < w.state.IsoItems.size(); ++k)
        if (QFileInfo(w.state.IsoItems[k].Path).fileName() == fileName)
            return &w.state.IsoItems[k];
    return nullptr;
}

// How often a word stands in a text (the tool output in Text1).
inline int countOf(const QString& text, const QString& word)
{
    return static_cast<int>(text.count(word));
}

// The real tool and a drive x holding the game KTON01, selected at start-up. Empty text on
// success, else what went wrong.
inline QString attachDrive(const testsupport::AppFolder& app)
{
    if (!app.copyRealTool())
        return QStringLiteral("no wbfs_win to copy");
    QString error = app.makeWbfsImage(QStringLiteral("games.img"), 512);
    const QString onDrive = app.file(QStringLiteral("KTON01.iso"));
    if (error.isEmpty() && !testsupport::writeDisc(onDrive, QStringLiteral("KTON01"), "On Drive Game"))
        error = QStringLiteral("cannot write ") + onDrive;
    if (error.isEmpty())
        error = app.addToImage(QStringLiteral("games.img"), onDrive);
    if (error.isEmpty() && (!QFile::remove(onDrive) || !app.attach(QLatin1Char('x'), QStringLiteral("games.img"))))
        error = QStringLiteral("cannot attach games.img");
    return error;
}

// The folder isos/ (returned with its trailing "/", empty when it could not be made): eleven
// files a scan lists, images with awkward names (one in sub/), a short image, two compressed
// images (one short), two archives, beside an archive's second volumes and a link loop.
inline QString makeIsoFolder(const testsupport::AppFolder& app)
{
    using testsupport::writeCiso;
    using testsupport::writeDisc;
    const QString dir = app.folder(QStringLiteral("isos"));
    const QString sub = app.folder(QStringLiteral("isos/sub"));
    bool ok = writeDisc(dir + QStringLiteral("Alpha Game.iso"), QStringLiteral("KTAL01"), "Alpha Game", 20)
              && writeDisc(dir + QStringLiteral("b'q;$(touch pwned) \"x\".iso"), QStringLiteral("KTBQ01"), "Quote Game")
              && writeDisc(dir + QStringLiteral("Ünïcödé spiel.iso"), QStringLiteral("KTUN01"), "Spiel \xE4")
              && writeDisc(dir + QStringLiteral("ondrive.iso"), QStringLiteral("KTON01"), "On Drive Game")
              && writeDisc(dir + QStringLiteral("a_very_long_file_name_thirty.iso"), QStringLiteral("KTLN01"),
                           "A Title Of More Than Thirty-One Characters")
              && writeDisc(dir + QStringLiteral("e.part2.rar"), QStringLiteral("KTP201"), "Second Volume")
              && writeDisc(sub + QStringLiteral("deep.iso"), QStringLiteral("KTDP01"), "Deep Game")
              && writeCiso(dir + QStringLiteral("game.ciso"), QStringLiteral("KTCI01"), "Ciso Game", 4096)
              && writeCiso(dir + QStringLiteral("tiny.ciso"), QStringLiteral("KTTC01"), "Tiny", 20);
    QFile shortImage(dir + QStringLiteral("short.iso"));
    ok = ok && shortImage.open(QIODevice::WriteOnly) && shortImage.write(QByteArray(100, 'x')) == 100;
    shortImage.close();
    for (const char* name : {"c.rar", "a.part01.rar", "a.part02.rar"}) {
        QFile archive(dir + QLatin1String(name));
        ok = ok && archive.open(QIODevice::WriteOnly) && archive.write(QByteArray("Rar!\x1a\x07", 6)) == 6;
    }
    ok = ok && QFile::link(dir, sub + QStringLiteral("loop"));
    return ok ? dir : QString();
}

} // namespace isotest
