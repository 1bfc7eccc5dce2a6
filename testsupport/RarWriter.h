#pragma once
// A small writer of RAR archives for the tests (stored entries only): RAR 1.5-4.x and RAR 5.0,
// single or multi-volume in both namings, encrypted as RAR 3.x (AES-128) or RAR 5.0 (AES-256)
// with or without encrypted headers. No RAR compressor exists on this system, so the tests make
// their archives with this.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RarEntry {
    std::string name;               // "/"-separated, written as stored
    std::vector<std::uint8_t> data;
    bool directory = false;
    bool link = false;              // a Unix symbolic link; data is its target
};

struct RarOptions {
    int format = 4;                 // 4: RAR 1.5-4.x blocks (AES of RAR 3.x); 5: RAR 5.0
    std::uint64_t volumeData = 0;   // bytes of entry data per volume; 0: one volume
    bool newNaming = true;          // name.part1.rar, name.part2.rar; else name.rar, name.r00
    std::string password;           // empty: not encrypted
    bool encryptHeaders = false;
    bool volumeNumbers = true;      // RAR4: the end block says which volume it ends
    unsigned kdfCount = 15;         // RAR5: log2 of the PBKDF2 iterations
};

// Writes the archive whose first volume is firstPath ("x.rar" or "x.part1.rar") and returns the
// paths of the volumes written, in order; empty when something could not be written.
std::vector<std::string> writeRar(const std::string& firstPath, const std::vector<RarEntry>& entries,
                                  const RarOptions& options = {});

// A stored single-volume archive of one file streamed from source (for large benchmark files).
bool writeStoredRarFromFile(const std::string& archivePath, const std::string& entryName,
                            const std::string& source, int format = 4);

} // namespace testsupport
