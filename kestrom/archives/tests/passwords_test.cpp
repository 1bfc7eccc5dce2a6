// The known passwords: Passwords.txt, the list in the store, the trial loop; and the probe's
// copy of an archive's first bytes.
#include "kestrom/archives/ArchivePasswords.h"
#include "kestrom/archives/ArchiveProbe.h"

#include "testsupport/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace kestrom;

TEST(Passwords, LinesOfPasswordsTxt)
{
    struct Case {
        QByteArray file;
        QStringList passwords;
    };
    const Case cases[] = {
        {"secret\r\n\r\n", {QStringLiteral("secret"), QString()}},
        {" spaced out \r\nlast", {QStringLiteral(" spaced out "), QStringLiteral("last")}},
        {"unix\nline\n", {QStringLiteral("unix"), QStringLiteral("line")}},
        {"Gr\xfc\xdf" "e\r\n", {QStringLiteral("Grüße")}},          // Windows-1252
        {"Gr\xc3\xbc\xc3\x9f" "e\r\n", {QStringLiteral("Grüße")}},  // UTF-8
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passwordsFromFile(c.file), c.passwords) << c.file.toStdString();
}

TEST(Passwords, StoredListKeepsEveryEntryInOrder)
{
    const QStringList list{QString(), QStringLiteral("a \"b\" \\ c"), QStringLiteral("\n"), QStringLiteral("Grüße")};
    EXPECT_EQ(decodePasswordList(encodePasswordList(list)), list);
    EXPECT_FALSE(decodePasswordList(QStringLiteral("not a list")).has_value());
    EXPECT_FALSE(decodePasswordList(QStringLiteral("[1,2]")).has_value());
}

// The trial loop against an archive whose password is known or typed: the attempts in order, the
// questions asked and the password remembered.
TEST(Passwords, TrialLoop)
{
    struct Case {
        const char* label;
        QString archivePassword;   // empty: the archive needs none
        QStringList known;
        bool askAllowed;
        QStringList answers;       // the user's answers in order
        QStringList attempts;
        int questions;
        QStringList remembered;
    };
    const QStringList known{QString(), QStringLiteral("one"), QString(), QStringLiteral("two"), QStringLiteral("three")};
    const Case cases[] = {
        {"no password needed", QString(), known, true, {}, {QString()}, 0, {}},
        {"third known", QStringLiteral("three"), known, true, {},
         {QString(), QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}, 0, {}},
        {"asking not allowed", QStringLiteral("x"), known, false, {},
         {QString(), QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}, 0, {}},
        {"typed after a wrong one", QStringLiteral("x"), {QString()}, true, {QStringLiteral("y"), QStringLiteral("x")},
         {QString(), QStringLiteral("y"), QStringLiteral("x")}, 2, {QStringLiteral("x")}},
        {"user gives up", QStringLiteral("x"), {QString()}, true, {QString()}, {QString()}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bool ok = false;
        QStringList attempts;
        QStringList answers = c.answers;
        int questions = 0;
        QStringList remembered;
        const PasswordTrial trial{
            ok,
            [&](const QString& password) {
                attempts << password;
                if (password != c.archivePassword)
                    ok = false;
            },
            [] {},
            [&] { return c.askAllowed; },
            [&] {
                ++questions;
                return answers.isEmpty() ? QString() : answers.takeFirst();
            },
            [&](const QString& password) { remembered << password; },
        };
        runPasswordTrial(c.known, trial);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(remembered, c.remembered);
    }
}

TEST(ArchiveProbe, CopyOfTheFirstBytesAlwaysHasItsLength)
{
    QTemporaryDir dir;
    const QByteArray short300k(300000, 'a');
    const QByteArray long600k(600000, 'b');
    ASSERT_TRUE(testsupport::writeFile(dir.filePath(QStringLiteral("short.rar")), short300k));
    ASSERT_TRUE(testsupport::writeFile(dir.filePath(QStringLiteral("long.rar")), long600k));
    ASSERT_TRUE(writeProbeCopy(dir.filePath(QStringLiteral("short.rar")), dir.filePath(QStringLiteral("t1"))));
    ASSERT_TRUE(writeProbeCopy(dir.filePath(QStringLiteral("long.rar")), dir.filePath(QStringLiteral("t2"))));
    const QByteArray t1 = testsupport::readFile(dir.filePath(QStringLiteral("t1")));
    EXPECT_EQ(t1.size(), kProbeCopyBytes);
    EXPECT_EQ(t1.left(300000), short300k);
    EXPECT_EQ(t1.mid(300000), QByteArray(200001, '\0'));
    EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("t2"))), long600k.left(kProbeCopyBytes));
    EXPECT_FALSE(writeProbeCopy(dir.filePath(QStringLiteral("none.rar")), dir.filePath(QStringLiteral("t3"))));
}

// Work folders are private and fresh each time; removing one never follows a link out of it.
TEST(ArchiveProbe, WorkFoldersArePrivate)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(testsupport::writeFile(elsewhere.filePath(QStringLiteral("keep.iso")), "keep"));
    const QString a = makeWorkFolder(dir.path());
    const QString b = makeWorkFolder(dir.path() + QLatin1Char('/'));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.endsWith(QLatin1Char('/')));
    EXPECT_EQ(QFileInfo(a).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions{});
    ASSERT_TRUE(QFile::link(elsewhere.path(), a + QStringLiteral("link")));
    ASSERT_TRUE(testsupport::writeFile(a + QStringLiteral("b.iso"), "x"));
    EXPECT_EQ(firstIsoIn(a), QStringLiteral("b.iso"));
    removeWorkFolder(a);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("keep.iso"))));
    EXPECT_TRUE(makeWorkFolder(dir.path() + QStringLiteral("/missing/deeper")).isEmpty());
}
