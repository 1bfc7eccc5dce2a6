#include "kestrom/operations/GameRename.h"

#include "common/TextCodec.h"
#include "kestrom/drives/ReadWriteRaw.h"

#include <cmath>

namespace kestrom {
namespace {

constexpr int kHeadSectorShift = 9;          // 512-byte hd sectors
constexpr int kTitleOffset = 32;
constexpr int kTitleEnd = 95;                // last byte of the 64-byte title field
constexpr int kDiscTableOffset = 12;
constexpr int kWiiSectorShift = 15;          // 32 KiB Wii disc sectors
constexpr qint64 kWiiSectorsPerDisc = 286864;  // dual layer
constexpr qint64 kHeaderCopySize = 256;

std::optional<QByteArray> readSector(const DeviceOpener& open, const QString& drive, qint64 sector)
{
    return ReadRaw(open, drive, sector, 0, kSectorSize);
}

quint8 byteAt(const QByteArray& bytes, int offset)
{
    return static_cast<quint8>(bytes.at(offset));
}

RenameResult failure(RenameStatus status, const QString& message)
{
    RenameResult result;
    result.status = status;
    result.message = message;
    return result;
}

// The game's header sector, checked as the header comment describes; the sector's bytes with
// the old title cleared, and the old title.
struct LocatedHeader {
    RenameResult result;
    QByteArray sector;
};

LocatedHeader locateHeader(const DeviceOpener& open, const QString& drive, const DriveGame& game,
                           int& slotSectors, int driveListRows)
{
    LocatedHeader located;
    if (slotSectors == 0 && driveListRows > 0) SlotSizeSearch(open, drive, slotSectors);

    const std::optional<QByteArray> head = readSector(open, drive, 0);
    if (!head) {
        located.result = failure(RenameStatus::CannotOpen,
                                 QStringLiteral("The drive could not be opened. Nothing was changed."));
        return located;
    }
    if (!head->startsWith("WBFS")) {
        located.result = failure(RenameStatus::NotWbfs,
                                 QStringLiteral("The drive has no WBFS head. Nothing was changed."));
        return located;
    }
    if (byteAt(*head, 8) != kHeadSectorShift) {
        located.result = failure(RenameStatus::UnsupportedSectorSize,
                                 QStringLiteral("This WBFS drive does not use 512-byte sectors; games on it "
                                                "cannot be renamed here. Nothing was changed."));
        return located;
    }
    const int headSlotSectors = slotSectorsFromHead(*head);
    if (headSlotSectors == 0) {
        located.result = failure(RenameStatus::NotWbfs,
                                 QStringLiteral("The WBFS head of the drive is damaged. Nothing was changed."));
        return located;
    }
    const std::optional<int> slot = slotOfListPosition(*head, game.ListPosition);
    if (!slot) {
        located.result = failure(RenameStatus::SlotNotFound,
                                 QStringLiteral("The game was not found on the drive; refresh the drive list "
                                                "and try again. Nothing was changed."));
        return located;
    }

    // The quick search may be misled; the head's own geometry decides where the slot lies.
    if (slotSectors != headSlotSectors) slotSectors = headSlotSectors;
    const qint64 sectorNumber = 1 + qint64(*slot) * headSlotSectors;
    const std::optional<QByteArray> sector = readSector(open, drive, sectorNumber);
    if (!sector) {
        located.result = failure(RenameStatus::CannotOpen,
                                 QStringLiteral("The drive could not be read. Nothing was changed."));
        return located;
    }
    if (!isGameHeader(*sector, game.Id.text())) {
        located.result = failure(RenameStatus::HeaderMismatch,
                                 QStringLiteral("The disc header of %1 was not found where the drive says it "
                                                "is; the drive list may be out of date. Nothing was changed.")
                                     .arg(game.Id.text()));
        return located;
    }

    located.sector = *sector;
    QByteArray title;
    for (int i = kTitleOffset; i <= kTitleEnd && located.sector.at(i) != '\0'; ++i) {
        title += located.sector.at(i);
        located.sector[i] = '\0';
    }
    located.result.status = RenameStatus::Found;
    located.result.oldTitle = common::fromWindows1252(title);
    located.result.sector = sectorNumber;
    return located;
}

DeviceOpener pathOpener(const QString& devicePath)
{
    return [devicePath](QChar) { return openFileDevice(devicePath); };
}

} // namespace

void SlotSizeSearch(const DeviceOpener& open, const QString& drive, int& slotSectors)
{
    slotSectors = 0;
    const std::optional<QByteArray> head = readSector(open, drive, 0);
    if (!head) return;
    for (qint64 n = 2; n <= 500; ++n) {
        const std::optional<QByteArray> sector = readSector(open, drive, n);
        if (!sector) return;
        if (byteAt(*sector, 0) == 0x52 && byteAt(*sector, 24) == 0x5D && byteAt(*sector, 25) == 0x1C
            && byteAt(*sector, 26) == 0x9E && byteAt(*sector, 27) == 0xA3) {
            slotSectors = static_cast<int>(n - 1);
            break;
        }
    }
    for (int offset = kDiscTableOffset + 1; offset < kSectorSize; ++offset) {
        if (byteAt(*head, offset) == 1) {
            slotSectors = static_cast<int>(std::nearbyint(double(slotSectors) / double(offset - kDiscTableOffset)));
            break;
        }
    }
}

std::optional<int> slotOfListPosition(const QByteArray& head, int listPosition)
{
    if (listPosition < 1 || head.size() < kSectorSize) return std::nullopt;
    int count = 0;
    for (int offset = kDiscTableOffset; offset < kSectorSize; ++offset) {
        if (byteAt(head, offset) == 1 && ++count == listPosition) return offset - kDiscTableOffset;
    }
    return std::nullopt;
}

int slotSectorsFromHead(const QByteArray& head)
{
    if (head.size() < kSectorSize || !head.startsWith("WBFS")) return 0;
    const int hdShift = byteAt(head, 8);
    const int blockShift = byteAt(head, 9);
    if (hdShift != kHeadSectorShift || blockShift < kWiiSectorShift || blockShift > 30) return 0;
    const qint64 blocksPerDisc = kWiiSectorsPerDisc >> (blockShift - kWiiSectorShift);
    const qint64 bytes = kHeaderCopySize + blocksPerDisc * 2;
    return static_cast<int>((bytes + kSectorSize - 1) / kSectorSize);
}

bool isGameHeader(const QByteArray& sector, const QString& gameId)
{
    if (sector.size() < kSectorSize || gameId.size() != 6) return false;
    const std::optional<QByteArray> id = common::toWindows1252(gameId);
    if (!id || id->contains('\0')) return false;
    return byteAt(sector, 24) == 0x5D && byteAt(sector, 25) == 0x1C && byteAt(sector, 26) == 0x9E
           && byteAt(sector, 27) == 0xA3 && sector.left(6) == *id;
}

RenameResult readGameTitle(const DeviceOpener& open, const QString& drive, const DriveGame& game,
                           int& slotSectors, int driveListRows)
{
    return locateHeader(open, drive, game, slotSectors, driveListRows).result;
}

RenameResult renameGameOnDrive(const DeviceOpener& open, const QString& drive, const DriveGame& game,
                               const QString& newTitle, int& slotSectors, int driveListRows)
{
    if (newTitle.isEmpty()) return failure(RenameStatus::Cancelled, QString());
    if (newTitle.size() > kMaxGameTitle)
        return failure(RenameStatus::TooLong, QStringLiteral("New Name is to long\r\nMax 36 Char´s"));
    const std::optional<QByteArray> bytes = common::toWindows1252(newTitle);
    if (!bytes) {
        const QChar bad = common::firstNonWindows1252(newTitle).value_or(QChar());
        return failure(RenameStatus::NotEncodable,
                       QStringLiteral("The character \"%1\" cannot be stored in a game title. "
                                      "Nothing was changed.").arg(bad));
    }

    LocatedHeader located = locateHeader(open, drive, game, slotSectors, driveListRows);
    if (located.result.status != RenameStatus::Found) return located.result;

    located.sector.replace(kTitleOffset, static_cast<qsizetype>(bytes->size()), *bytes);
    RenameResult result = located.result;
    const std::optional<QByteArray> written =
        WriteRaw(open, drive, result.sector, 0, located.sector) ? readSector(open, drive, result.sector)
                                                                 : std::nullopt;
    if (!written || *written != located.sector) {
        result.status = RenameStatus::WriteFailed;
        result.message = QStringLiteral("The new title could not be written to the drive.");
        return result;
    }
    result.status = RenameStatus::Renamed;
    return result;
}

RenameResult renameGameOnDrive(const QString& devicePath, const DriveGame& game,
                               const QString& newTitle, int& slotSectors, int driveListRows)
{
    return renameGameOnDrive(pathOpener(devicePath), QStringLiteral("x"), game, newTitle, slotSectors,
                             driveListRows);
}

RenameResult readGameTitle(const QString& devicePath, const DriveGame& game, int& slotSectors,
                           int driveListRows)
{
    return readGameTitle(pathOpener(devicePath), QStringLiteral("x"), game, slotSectors, driveListRows);
}

} // namespace kestrom
