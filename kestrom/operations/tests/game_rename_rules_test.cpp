// The title rename's rules without a window: which titles are taken, and how the slots of a
// drive are found and walked.
#include "GameRenameSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kestrom::DriveGame;
using kestrom::RenameStatus;
using namespace kestrom::test;

// The limit is 36 characters, and the text must fit Windows-1252, where the euro sign is byte 80.
// An empty title counts as a cancelled input.
TEST(GameRename, TitleRules)
{
    auto image = threeGames();
    ASSERT_TRUE(image);
    const QString thirtySix = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // The split literal keeps the letters "be" out of the hex escape before them.
    const struct { QString title; RenameStatus status; QByteArray bytes; } cases[] = {
        {thirtySix, RenameStatus::Renamed, thirtySix.toLatin1()},
        {thirtySix + QLatin1Char('X'), RenameStatus::TooLong, {}},
        {QString(), RenameStatus::Cancelled, {}},
        {QStringLiteral("Caf\u00e9 \u00dcber \u20ac"), RenameStatus::Renamed, QByteArray("Caf\xe9 \xdc" "ber \x80")},
        {QStringLiteral("\u65e5\u672c"), RenameStatus::NotEncodable, {}},
        {QStringLiteral("Snowman \u2603"), RenameStatus::NotEncodable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const QByteArray before = image->metadata();
        int slotSectors = 0;
        const auto result = kestrom::renameGameOnDrive(opener(image->path()), kDrive, gameAt(QStringLiteral("RKQB01"), 2), c.title,
                                                       slotSectors, 3);
        EXPECT_EQ(result.status, c.status);
        if (c.status == RenameStatus::Renamed) {
            // Sector 20 holds the header copy of slot 1, the second game. The cases share one
            // image, so each accepted title replaces the one before.
            EXPECT_EQ(titleField(image->sector(20)), paddedTitle(c.bytes));
        } else {
            EXPECT_EQ(image->metadata(), before);
        }
    }
    // The refused titles at the end of the table have left the last accepted one in place, and
    // reading decodes its bytes to the same text.
    int slotSectors = 0;
    EXPECT_EQ(kestrom::readGameTitle(opener(image->path()), kDrive, gameAt(QStringLiteral("RKQB01"), 2), slotSectors, 3).oldTitle,
              QStringLiteral("Caf\u00e9 \u00dcber \u20ac"));
}

// The quick search on a hand-made layout with 18-sector disc infos: headers at sectors 1, 19
// and 37 give a slot size of 18 from the header found in sector 19.
TEST(GameRename, SlotSizeSearchFindsTheFirstHeaderAfterSlotZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray disk(64 * 512, '\0');
    disk.replace(0, 4, "WBFS");
    // The bytes from offset 12 on are the slot table, one per slot; slots 0, 1 and 2 are marked
    // used.
    disk[12] = 1;
    disk[13] = 1;
    disk[14] = 1;
    for (int sector : {1, 19, 37}) {
        disk.replace(sector * 512, 6, "RHAND1");
        disk.replace(sector * 512 + 24, 4, QByteArray("\x5D\x1C\x9E\xA3", 4));
    }
    const QString path = dir.filePath(QStringLiteral("hand.img"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(disk);
    file.close();
    int slotSectors = 0;
    kestrom::SlotSizeSearch([&](QChar) { return kestrom::openFileDevice(path); }, QStringLiteral("x"), slotSectors);
    // The header in sector 19 is taken for slot 1, the first used slot after slot 0: (19 - 1) / 1
    // = 18.
    EXPECT_EQ(slotSectors, 18);

    // Only the second slot used: the header at 19 belongs to slot 1, 18 / 1.
    disk[12] = 0;
    disk[14] = 0;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(disk);
    file.close();
    kestrom::SlotSizeSearch([&](QChar) { return kestrom::openFileDevice(path); }, QStringLiteral("x"), slotSectors);
    EXPECT_EQ(slotSectors, 18);
}

TEST(GameRename, SlotWalk)
{
    QByteArray head(512, '\0');
    head.replace(0, 4, "WBFS");
    // Bytes 8 and 9 hold sizes as powers of two: 2^9 = 512-byte sectors and 2^21 = 2 MiB blocks.
    head[8] = 9;
    head[9] = 21;
    // Offsets 12, 15 and 511 mark slots 0, 3 and 499 as used; 499 is the last slot a 512-byte head
    // can hold.
    head[12] = 1;
    head[15] = 1;
    head[511] = 1;
    // List positions start at 1 and count only used slots, so position 2 skips the empty slots 1
    // and 2. Positions 0 and 4 have no slot.
    EXPECT_EQ(kestrom::slotOfListPosition(head, 1), 0);
    EXPECT_EQ(kestrom::slotOfListPosition(head, 2), 3);
    EXPECT_EQ(kestrom::slotOfListPosition(head, 3), 499);
    EXPECT_EQ(kestrom::slotOfListPosition(head, 4), std::nullopt);
    EXPECT_EQ(kestrom::slotOfListPosition(head, 0), std::nullopt);
}
