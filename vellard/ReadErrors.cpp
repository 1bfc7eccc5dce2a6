#include "vellard/ReadErrors.h"

#include <cerrno>
#include <cstring>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

namespace vellard {

namespace {

constexpr unsigned char kSenseKeyMediumError = 0x03;
constexpr unsigned char kAscUnrecoveredRead = 0x11;
constexpr unsigned int kSgTimeoutMs = 60000;

// Reads the chunk again as a SCSI READ(10) and tells whether the drive answers with a medium
// error. False when the device takes no SCSI commands.
bool scsiReportsMediumError(int fd, std::uint64_t offset, std::size_t length, void* buffer)
{
    int version = 0;
    if (ioctl(fd, SG_GET_VERSION_NUM, &version) != 0 || version < 30000)
        return false;
    int blockSize = 0;
    if (ioctl(fd, BLKSSZGET, &blockSize) != 0 || blockSize <= 0)
        blockSize = 2048;
    const auto block = static_cast<std::uint64_t>(blockSize);
    const std::uint64_t lba = offset / block;
    const std::uint64_t count = length / block;
    if (count == 0 || count > 0xFFFF || lba > 0xFFFFFFFFu)
        return false;

    unsigned char cdb[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        cdb[2 + i] = static_cast<unsigned char>(lba >> (8 * (3 - i)));
    cdb[7] = static_cast<unsigned char>(count >> 8);
    cdb[8] = static_cast<unsigned char>(count);
    unsigned char sense[64] = {};
    sg_io_hdr_t io;
    std::memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.dxferp = buffer;
    io.dxfer_len = static_cast<unsigned int>(count * block);
    io.sbp = sense;
    io.mx_sb_len = sizeof sense;
    io.timeout = kSgTimeoutMs;
    if (ioctl(fd, SG_IO, &io) != 0)
        return false;
    return io.sb_len_wr > 0 && senseIsUnrecoveredRead(sense, io.sb_len_wr);
}

} // namespace

bool senseIsUnrecoveredRead(const unsigned char* sense, std::size_t length)
{
    if (length < 3)
        return false;
    const unsigned char format = sense[0] & 0x7F;
    unsigned char key = 0;
    unsigned char asc = 0;
    if (format == 0x70 || format == 0x71) {
        if (length < 13)
            return false;
        key = sense[2] & 0x0F;
        asc = sense[12];
    } else if (format == 0x72 || format == 0x73) {
        key = sense[1] & 0x0F;
        asc = sense[2];
    } else {
        return false;
    }
    return key == kSenseKeyMediumError && asc == kAscUnrecoveredRead;
}

ReadError classifyReadError(int fd, int error, std::uint64_t offset, std::size_t length,
                            void* buffer)
{
    if (error == ENODATA)
        return ReadError::Medium;
    if (error == EIO && scsiReportsMediumError(fd, offset, length, buffer))
        return ReadError::Medium;
    return ReadError::Other;
}

} // namespace vellard
