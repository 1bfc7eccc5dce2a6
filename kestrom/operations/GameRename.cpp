/*
 * Finds a game's header sector on a WBFS drive and swaps the title in it. Both reading and
 * renaming go through locateHeader, which reads sector 0, turns the game's list position into a
 * slot and then a sector number, and hands that sector back with its title zeroed once magic and
 * ID match. The rename lays the new title over that copy, writes it and compares a fresh read. The
 * caller's slotSectors is passed through by reference and updated on the way.
 */
#include "kestrom/operations/GameRename.h"

#include "common/TextCodec.h"
#include "kestrom/drives/ReadWriteRaw.h"
#include "wbfs/Geometry.h"
#include "wbfs/WiiDisc.h"

#include <cmath>
#include <limits>
#include <string>

namespace kestrom {
namespace {

// The rename writes one sector of block 0 only; where the partition ends is left unchecked.
constexpr std::uint64_t kAnyDeviceSize = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kRenameSectorShift = 9;  // the sectors ReadRaw and WriteRaw address

std::optional<QByteArray> readSector(const DeviceOpener& open, const QString& drive, qint64 sector)
{
    return ReadRaw(open, drive, sector, 0, kSectorSize);
}

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

RenameResult failure(RenameStatus status)
{
    RenameResult result;
    result.status = status;
    return result;
}

// True when sector holds the disc header copy of the game with this ID.
bool isGameHeader(const QByteArray& sector, const QString& gameId)
{
    // The size test must come first, since the magic and ID checks read straight from the buffer.
    if (sector.size() < kSectorSize || gameId.size() != 6) return false;
    const std::optional<QByteArray> id = common::toWindows1252(gameId);
    return id && !id->contains('\0') && wbfs::hasWiiMagic(bytesOf(sector)) &&
           wbfs::discId(bytesOf(sector)) == id->toStdString();
}

// The hd sector of the slot's disc info as the head's geometry places it, or the failure that
// stops the rename before anything is read beyond the head.
struct HeaderPlace {
    RenameStatus status = RenameStatus::Found;
    // Failures fill in the status alone, so -1 and 0 stay as the marks of no place found.
    qint64 sector = -1;
    int slotSectors = 0;
};

HeaderPlace placeOfHeader(const QByteArray& head, int listPosition)
{
    if (!wbfs::hasWbfsMagic(bytesOf(head))) return {RenameStatus::NotWbfs};
    // Tested before the shifts below, which turn byte offsets into sector numbers and hold only
    // for 512-byte sectors: byte offset 1048576 becomes sector 2048.
    if (static_cast<std::uint8_t>(head.at(8)) != kRenameSectorShift) return {RenameStatus::UnsupportedSectorSize};
    std::string why;
    const auto geometry = wbfs::geometryFromHeadSector(bytesOf(head), kAnyDeviceSize, &why);
    if (!geometry) return {RenameStatus::DamagedHead};
    const std::optional<int> slot = slotOfListPosition(head, listPosition);
    // The table scan runs to the end of the sector, but the geometry may define fewer slots; a
    // used mark beyond slotCount is refused.
    if (!slot || static_cast<std::uint32_t>(*slot) >= geometry->slotCount) return {RenameStatus::SlotNotFound};
    const auto offset = geometry->discInfoOffset(static_cast<std::uint32_t>(*slot));
    return {RenameStatus::Found, static_cast<qint64>(offset >> kRenameSectorShift),
            static_cast<int>(geometry->discInfoSize >> kRenameSectorShift)};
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
    if (slotSectors == 0 && driveListRows > 0) SlotSizeSearch(open, drive, slotSectors);

    const std::optional<QByteArray> head = readSector(open, drive, 0);
    if (!head) return {failure(RenameStatus::CannotOpen), {}};
    const HeaderPlace place = placeOfHeader(*head, game.ListPosition);
    if (place.status != RenameStatus::Found) return {failure(place.status), {}};

    // The quick search may be misled; the head's own geometry decides where the slot lies.
    slotSectors = place.slotSectors;
    const std::optional<QByteArray> sector = readSector(open, drive, place.sector);
    if (!sector) return {failure(RenameStatus::CannotRead), {}};
    if (!isGameHeader(*sector, game.Id.text())) return {failure(RenameStatus::HeaderMismatch), {}};

    // Here failure() merely builds a result with the status Found. The header check has ensured a
    // full sector, so the title offsets below are in range.
    LocatedHeader located{failure(RenameStatus::Found), *sector};
    QByteArray title;
    const int titleEnd = static_cast<int>(wbfs::kTitleOffset + wbfs::kTitleLength);
    for (int i = static_cast<int>(wbfs::kTitleOffset); i < titleEnd && located.sector.at(i) != '\0'; ++i) {
        title += located.sector.at(i);
        // Without this clearing, a shorter title would keep the old tail: "Ab" over "Long Name"
        // would read "Abng Name".
        located.sector[i] = '\0';
    }
    located.result.oldTitle = common::fromWindows1252(title);
    located.result.sector = place.sector;
    return located;
}

} // namespace

void SlotSizeSearch(const DeviceOpener& open, const QString& drive, int& slotSectors)
{
    slotSectors = 0;
    const std::optional<QByteArray> head = readSector(open, drive, 0);
    if (!head) return;
    // Starts at 2 because sector 1 is where slot 0 begins, and a header there says nothing about
    // the distance between slots.
    for (qint64 n = 2; n <= 500; ++n) {
        const std::optional<QByteArray> sector = readSector(open, drive, n);
        // slotSectors is still 0 here, as it is set only just before the loop is left.
        if (!sector) return;
        if (sector->at(0) == 'R' && wbfs::hasWiiMagic(bytesOf(*sector))) {
            slotSectors = static_cast<int>(n - 1);
            break;
        }
    }
    const int tableOffset = static_cast<int>(wbfs::kDiscTableOffset);
    for (int offset = tableOffset + 1; offset < kSectorSize; ++offset) {
        if (head->at(offset) == 1) {
            // The distance found spans as many slots as the table index says: a header in sector 9
            // gives 8, and a first used entry at index 2 makes that 4. If no header was found, 0
            // stays 0; if no later slot is used, the distance stays undivided.
            slotSectors = static_cast<int>(std::nearbyint(double(slotSectors) / double(offset - tableOffset)));
            break;
        }
    }
}

std::optional<int> slotOfListPosition(const QByteArray& head, int listPosition)
{
    if (listPosition < 1 || head.size() < kSectorSize) return std::nullopt;
    const int tableOffset = static_cast<int>(wbfs::kDiscTableOffset);
    int count = 0;
    for (int offset = tableOffset; offset < kSectorSize; ++offset) {
        // The count rises only on used entries: for a table starting 1, 0, 1, position 2 gives
        // slot 2.
        if (head.at(offset) == 1 && ++count == listPosition) return offset - tableOffset;
    }
    return std::nullopt;
}

RenameResult readGameTitle(const DeviceOpener& open, const QString& drive, const DriveGame& game,
                           int& slotSectors, int driveListRows)
{
    return locateHeader(open, drive, game, slotSectors, driveListRows).result;
}

RenameResult renameGameOnDrive(const DeviceOpener& open, const QString& drive, const DriveGame& game,
                               const QString& newTitle, int& slotSectors, int driveListRows)
{
    if (newTitle.isEmpty()) return failure(RenameStatus::Cancelled);
    if (newTitle.size() > kMaxGameTitle) return failure(RenameStatus::TooLong);
    const std::optional<QByteArray> bytes = common::toWindows1252(newTitle);
    if (!bytes) {
        RenameResult refused = failure(RenameStatus::NotEncodable);
        refused.refused = common::firstNonWindows1252(newTitle).value_or(QChar());
        return refused;
    }

    // Located afresh on each call, so the bytes patched are ones just read and checked, not those
    // from an earlier readGameTitle.
    LocatedHeader located = locateHeader(open, drive, game, slotSectors, driveListRows);
    if (located.result.status != RenameStatus::Found) return located.result;

    // Equal lengths are removed and inserted, so the sector keeps its size and the bytes after the
    // title do not shift.
    located.sector.replace(static_cast<qsizetype>(wbfs::kTitleOffset), bytes->size(), *bytes);
    RenameResult result = located.result;
    const std::optional<QByteArray> written =
        WriteRaw(open, drive, result.sector, 0, located.sector) ? readSector(open, drive, result.sector)
                                                                 : std::nullopt;
    // A failed write skips the read-back and also ends as WriteFailed. That status does not prove
    // the sector unchanged, as the write may have succeeded before the read-back failed or
    // differed.
    result.status = written && *written == located.sector ? RenameStatus::Renamed : RenameStatus::WriteFailed;
    return result;
}

} // namespace kestrom
