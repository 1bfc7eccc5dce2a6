#pragma once
#include <string>

namespace testsupport {

// A fresh folder under the system temporary folder, removed with everything in it (its own
// permissions restored first, for tests that take them away).
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Without a trailing "/"; empty when the folder could not be made.
    const std::string& path() const { return path_; }
    // The path of name inside the folder; empty when the folder could not be made, so that
    // nothing is ever written beside it.
    std::string path(const std::string& name) const { return path_.empty() ? std::string() : path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace testsupport
