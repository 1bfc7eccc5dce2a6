#include "wbfs/tests/FolderTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace wbfs::test::folders {
namespace {

void writeNew(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

} // namespace

std::string makeWitDisc(const TempFolder& dir, const std::string& id, const std::string& title)
{
    const std::string src = dir.path("src-" + id);
    fs::create_directories(src + "/sys");
    fs::create_directories(src + "/files");
    std::vector<unsigned char> boot(0x440, 0);
    std::copy(id.begin(), id.end(), boot.begin());
    const unsigned char magic[4] = {0x5D, 0x1C, 0x9E, 0xA3};
    std::copy(magic, magic + 4, boot.begin() + 0x18);
    std::copy(title.begin(), title.end(), boot.begin() + 0x20);
    writeNew(src + "/sys/boot.bin", boot);
    writeNew(src + "/sys/bi2.bin", std::vector<unsigned char>(0x2000, 0));
    std::vector<unsigned char> loader(0x120, 0);
    const std::string date = "2008/01/01";
    std::copy(date.begin(), date.end(), loader.begin());
    loader[0x16] = 0x01; // 0x100 bytes of code
    writeNew(src + "/sys/apploader.img", loader);
    writeNew(src + "/sys/main.dol", std::vector<unsigned char>(0x200, 0));
    makeDisc(src + "/files/data.bin", "DATA00", "", 3 * MiB, {{0, 3 * MiB}}, 5);
    const std::string iso = dir.path(id + ".iso");
    const RunResult r = runProgram({"wit", "-q", "COPY", src, iso});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return iso;
}

std::string pieceOf(const std::string& first, int index)
{
    return first.substr(0, first.size() - 1) + std::to_string(index);
}

std::string games(const RunResult& list) { return list.output.substr(0, list.output.find("------------\r\n")); }

} // namespace wbfs::test::folders
