#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace wbfs {

// The tool's two output streams. Every line ends in CR LF; progress updates are separated by
// a lone CR. Writes go straight to the file descriptors, so the order of data and error lines
// survives a pipe that joins both.
class ToolOutput {
public:
    ToolOutput(int outFd = 1, int errFd = 2) : outFd_(outFd), errFd_(errFd) {}
    void line(const std::string& text);      // data line on standard output
    void errorLine(const std::string& text); // error line on standard error
    void raw(const std::string& text);       // text as it stands on standard output

private:
    int outFd_;
    int errFd_;
};

// Progress of a copy: "NN% ..." with the rate in MiB/s and the time left, at most two updates
// a second plus the final one, separated by CR and ended with CR LF by done().
class ProgressLine {
public:
    explicit ProgressLine(ToolOutput& out) : out_(out), start_(std::chrono::steady_clock::now()) {}
    void update(std::uint64_t done, std::uint64_t total);
    void done();

private:
    ToolOutput& out_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
    bool shown_ = false;
    int lastPercent_ = -1;
};

// Sizes as the tool prints them: GiB with two decimals and "G" ("465.76G"), and the
// five-character form of estimate ("4.37G", "10.5G").
std::string gibText(std::uint64_t bytes);
std::string fiveCharGibText(std::uint64_t bytes);

// A title from a disc header (Windows-1252 bytes) as UTF-8.
std::string titleToUtf8(const std::string& bytes);

} // namespace wbfs
