/*
 * Makes a uniquely named folder with mkdtemp, which fills in the X's of the pattern in place, and
 * deletes it on destruction.
 */
#include "testsupport/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testsupport {

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrom-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

TempFolder::~TempFolder()
{
    if (path_.empty())
        return;
    // The error_code overloads report filesystem failures here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

} // namespace testsupport
