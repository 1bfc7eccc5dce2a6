#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

inline constexpr qint64 kMiB = 1024 * 1024;

// The first 4 KiB of a Wii disc: ID at 0, the Wii magic at 0x18, the title at 0x20 (at most
// 64 bytes, Windows-1252).
QByteArray discHeader(const QString& id, const QByteArray& title);

// A synthetic disc image: the header, then dataMiB of random bytes (seeded by the ID) from 1 MiB
// on, so that the game takes that much more room on a drive.
bool writeDisc(const QString& path, const QString& id, const QByteArray& title, int dataMiB = 0);

// A CISO file: the 32 KiB header ("CISO", block size 2 MiB, block 0 stored), then blockBytes of
// block 0, which starts with the disc header; so the file's size can be chosen.
bool writeCiso(const QString& path, const QString& id, const QByteArray& title, qint64 blockBytes);

// A synthetic Wii disc for tests that hold it as bytes: the header of discHeader, and random
// data (seeded by seed) at each (offset, length) of fill outside the header's first 0x60
// bytes; the rest zeros. Returns the bytes written.
std::vector<unsigned char> makeDisc(const std::string& path, const std::string& id, const std::string& title,
                                    std::uint64_t size,
                                    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& fill,
                                    unsigned seed = 1);

// A sparse image file of the given size formatted by the built tool; false when the format failed.
bool makeWbfsImage(const std::string& path, std::uint64_t size);

} // namespace testsupport
