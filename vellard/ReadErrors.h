#pragma once
#include <cstddef>
#include <cstdint>

namespace vellard {

// A failed read of the disc is either a medium error (the drive could not read the sectors,
// as a CRC failure reports it; worth reading again) or any other error (the copy ends).
enum class ReadError { Medium, Other };

// Classifies the errno of a failed read of length bytes at offset. The block layer returns
// ENODATA for a medium error and EIO for most others; where the device takes SCSI commands,
// the chunk is read once more through SG_IO and sense key 3 (medium error) with additional
// sense code 0x11 (unrecovered read error) marks a medium error as well. buffer (length bytes)
// receives what that read returns.
ReadError classifyReadError(int fd, int error, std::uint64_t offset, std::size_t length,
                            void* buffer);

// Sense data of a SCSI command (fixed or descriptor format) says medium error / unrecovered
// read error.
bool senseIsUnrecoveredRead(const unsigned char* sense, std::size_t length);

} // namespace vellard
