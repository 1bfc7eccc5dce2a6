// Writes the seed archives of the rar_archive target with the tests' RAR writer: one input per
// archive, in the target's layout (an options byte, then the volumes separated by "KVOL").
//   rar_seeds OUTPUT-FOLDER WORK-FOLDER
#include "testsupport/RarWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testsupport::RarEntry;
using testsupport::RarOptions;

std::vector<std::uint8_t> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the bytes without the closing null, so "x" gives one byte.
std::vector<std::uint8_t> text(const char* t) { return {t, t + std::char_traits<char>::length(t)}; }

// The options byte has to agree with how rar builds the archive, since the target names the
// volumes and sets the password by it alone. False means that no volume was made or the stream
// failed.
bool seed(const std::string& out, const std::string& work, const std::string& name, unsigned char options,
          const std::vector<RarEntry>& entries, const RarOptions& rar)
{
    const std::string first = work + "/" + name + ((options & 2) != 0 ? ".rar" : ".part1.rar");
    const std::vector<std::string> volumes = testsupport::writeRar(first, entries, rar);
    if (volumes.empty()) return false;
    // A stream creates no folders, so the output folder must exist beforehand.
    std::ofstream file(out + "/" + name, std::ios::binary | std::ios::trunc);
    file.put(static_cast<char>(options));
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        // The marker only stands between volumes: three volumes take two markers, and the last one
        // ends with the input.
        if (i > 0) file.write("KVOL", 4);
        const std::vector<std::uint8_t> b = bytesOf(volumes[i]);
        file.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: rar_seeds OUTPUT-FOLDER WORK-FOLDER\n");
        return 2;
    }
    const std::string out = argv[1], work = argv[2];
    const std::vector<RarEntry> small{RarEntry{"disc/game.iso", text("RFZP01 a game of the seeds")},
                                      RarEntry{"disc", {}, true}, RarEntry{"readme.txt", text("read me")}};
    const std::vector<RarEntry> split{RarEntry{"game.iso", text("RFZP01 a game split over three volumes of the seeds")}};
    RarOptions r4, r5;
    // Set before the copies below, so that v5, e5 and h5 inherit it.
    r5.format = 5;
    RarOptions v4 = r4, v5 = r5;
    // The 51 bytes of split make volumes of 20, 20 and 11, within the target's limit of 4.
    v4.volumeData = v5.volumeData = 20;
    v5.newNaming = false;
    RarOptions e4 = r4, e5 = r5, h4 = r4, h5 = r5;
    // Must equal the target's own password. Options 1 sets it before reading; the
    // encrypted-headers seeds pass 0, leaving it to the callback.
    e4.password = e5.password = h4.password = h5.password = "fuzz";
    h4.encryptHeaders = h5.encryptHeaders = true;
    e5.kdfCount = h5.kdfCount = 0;
    // In the last seed, "../up.iso" unpacked into out/ without a check would land beside the
    // volumes, where the target traps on its name.
    bool ok = seed(out, work, "rar4-stored", 0, small, r4) && seed(out, work, "rar5-stored", 0, small, r5) &&
              seed(out, work, "rar4-volumes", 0, split, v4) && seed(out, work, "rar5-old-naming", 2, split, v5) &&
              seed(out, work, "rar4-encrypted", 1, small, e4) && seed(out, work, "rar5-encrypted", 1, small, e5) &&
              seed(out, work, "rar4-encrypted-headers", 0, split, h4) &&
              seed(out, work, "rar5-encrypted-headers", 0, split, h5) &&
              seed(out, work, "rar5-link-and-climb", 0,
                   {RarEntry{"../up.iso", text("x")}, RarEntry{"link", text("/etc"), false, true}}, r5);
    // The first failure ends the chain: earlier seeds stay on disk, later ones are not attempted.
    if (!ok) std::fprintf(stderr, "rar_seeds: an archive could not be written\n");
    return ok ? 0 : 1;
}
