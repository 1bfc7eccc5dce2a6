// rar_bench_archive ARCHIVE ENTRY SOURCE [4|5]: a stored RAR archive of one file, for the unrar
// benchmark (there is no RAR compressor on this system).
#include "testsupport/RarWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: rar_bench_archive ARCHIVE ENTRY SOURCE [4|5]\n");
        return 2;
    }
    const int format = argc > 4 ? std::atoi(argv[4]) : 4;
    return testsupport::writeStoredRarFromFile(argv[1], argv[2], argv[3], format) ? 0 : 1;
}
