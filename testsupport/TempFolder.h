#pragma once
#include <string>

namespace testsupport {

// A fresh folder under the system temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Without a trailing "/"; empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace testsupport
