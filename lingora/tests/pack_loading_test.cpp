// Loading packs that are not whole: a short one, one cut by a caret line, an overlong one, and
// files that are cut, garbage or missing.
#include "TestSupport.h"

#include "common/EnglishTexts.h"
#include "common/LanguagePack.h"
#include "lingora/PackEditing.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lingora;
using lingora::test::fullTranslation;
using lingora::test::readAll;

namespace {

// Loading packs that are not whole: each loads what it holds and leaves the rest as it was.
class LingoraPackLoading : public ::testing::Test {
protected:
    // The message texts after loading pack (written as name) into the English data.
    QStringList loaded(const common::LanguagePackData& pack, const QString& name)
    {
        QString error;
        EXPECT_TRUE(common::writeLanguagePack(dir.filePath(name), pack, &error)) << error.toStdString();
        return loadedFile(dir.filePath(name));
    }
    QStringList loadedFile(const QString& path)
    {
        EditorData data = english;
        QString error;
        EXPECT_TRUE(loadPack(data, path, &error)) << error.toStdString();
        EXPECT_EQ(data.ControlEntries.size(), english.ControlEntries.size());
        return messagesOf(data);
    }
    static QStringList messagesOf(const EditorData& data)
    {
        QStringList all;
        for (const MessageGroup& g : data.MessageGroups) all += g.Texts;
        return all;
    }

    QTemporaryDir dir;
    const EditorData english = test::builtData();
    const common::LanguagePackData full = fullTranslation(english);
};

} // namespace

TEST_F(LingoraPackLoading, AShortPackKeepsTheLaterTexts)
{
    common::LanguagePackData pack = full;
    pack.messages = pack.messages.mid(0, 40);
    const QStringList texts = loaded(pack, QStringLiteral("short.lng"));
    EXPECT_EQ(texts[39], QStringLiteral("Nachricht 39"));
    EXPECT_EQ(texts[40], QStringLiteral("Cover Download"));
    EXPECT_EQ(texts[102], QStringLiteral("DONE"));
    EXPECT_EQ(texts[0], QStringLiteral("Nachricht 0"));   // "Add" again at 2 and 4 keeps its own
}

TEST_F(LingoraPackLoading, ACaretLineEndsTheMessages)
{
    common::LanguagePackData pack = full;
    pack.messages[5] = QStringLiteral("^");
    const QStringList texts = loaded(pack, QStringLiteral("caret.lng"));
    EXPECT_EQ(texts[4], QStringLiteral("Nachricht 4"));
    EXPECT_EQ(texts[5], QStringLiteral("No space left on disc"));
}

TEST_F(LingoraPackLoading, TheSurplusOfAnOverlongPackIsNotRead)
{
    common::LanguagePackData pack = full;
    for (int i = 0; i < 20; ++i) pack.messages.append(QStringLiteral("extra"));
    const QStringList texts = loaded(pack, QStringLiteral("long.lng"));
    EXPECT_EQ(texts.size(), static_cast<qsizetype>(common::kMessageCount));
    EXPECT_FALSE(texts.contains(QStringLiteral("extra")));
}

TEST_F(LingoraPackLoading, CutGarbageAndMissingFilesChangeNothing)
{
    QString error;
    ASSERT_TRUE(common::writeLanguagePack(dir.filePath("whole.lng"), full, &error));
    const QByteArray whole = readAll(dir.filePath("whole.lng"));
    QByteArray junk;
    for (int i = 0; i < 3000; ++i) junk.append(static_cast<char>((i * 131 + 7) & 0xFF));
    for (const QByteArray& bytes : {whole.left(whole.size() / 5), junk, QByteArray("\r\n\r\n")}) {
        QFile f(dir.filePath("bad.lng"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_EQ(loadedFile(f.fileName()), messagesOf(english));
    }
    EditorData data = english;
    EXPECT_FALSE(loadPack(data, dir.filePath("missing.lng"), &error));
    EXPECT_FALSE(error.isEmpty());
}
