// unrar: the UnRAR console program over the UnRAR library interface.
//   unrar e|x|t|l [-kb] [-o+|-o-] [-p<password>|-p-] ARCHIVE
// e extracts into the current folder without the archive's folders, x with them, t tests, l lists.
// The password may also come in the environment variable UNRAR_PASSWORD, which is read and
// cleared at once, so that it never stands on a command line other users can read.
#include "unrar/unrar.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kPasswordVariable = "UNRAR_PASSWORD";

enum Exit { kOk = 0, kWarning = 1, kFatal = 2, kCrc = 3, kOpen = 6, kUsage = 7, kCreate = 9, kBadPassword = 11 };

struct Options {
    char command = 0;
    bool keepBroken = false;
    bool overwrite = true;
    bool noPassword = false;
    std::optional<std::string> password;
    std::string archive;
};

struct Session {
    const Options* options = nullptr;
    std::string current;
    bool asked = false;
};

void say(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Reads a line from standard input without echo; nullopt at its end.
std::optional<std::string> readHidden()
{
    termios saved {};
    const bool terminal = ::isatty(0) != 0 && ::tcgetattr(0, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(0, TCSANOW, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(0, TCSANOW, &saved);
        say("\n");
    }
    if (!got)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int callback(unsigned int message, LPARAM userData, LPARAM p1, LPARAM p2)
{
    auto* session = reinterpret_cast<Session*>(userData);
    switch (message) {
    case UCM_CHANGEVOLUME:
        if (p2 == RAR_VOL_ASK) {
            say("\nCannot find volume " + std::string(reinterpret_cast<char*>(p1)) + "\n");
            return -1;
        }
        say("\n\nExtracting from " + std::string(reinterpret_cast<char*>(p1)) + "\n\n");
        return 1;
    case UCM_NEEDPASSWORD: {
        if (session->options->noPassword || session->asked)
            return -1;
        session->asked = true;
        say("\nEnter password (will not be echoed) for " + session->current + ": ");
        const std::optional<std::string> line = readHidden();
        if (!line || line->empty() || static_cast<std::size_t>(p2) <= line->size())
            return -1;
        std::memcpy(reinterpret_cast<char*>(p1), line->c_str(), line->size() + 1);
        return 1;
    }
    default:
        return 1;
    }
}

// A password the archive itself knows to be wrong: asked for again, as at the first time, so that
// whoever runs this sees the request; the answer is not tried (run again with it).
void askAgain(Session& session)
{
    if (session.options->noPassword)
        return;
    say("\nEnter password (will not be echoed) for " + session.current + ": ");
    readHidden();
}

std::optional<Options> parse(int argc, char** argv)
{
    if (argc < 3 || std::strlen(argv[1]) != 1 || std::strchr("extl", argv[1][0]) == nullptr)
        return std::nullopt;
    Options options;
    options.command = argv[1][0];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-kb") options.keepBroken = true;
        else if (a == "-o+") options.overwrite = true;
        else if (a == "-o-") options.overwrite = false;
        else if (a == "-y") {}
        else if (a == "-p-") options.noPassword = true;
        else if (a.rfind("-p", 0) == 0 && a.size() > 2) options.password = a.substr(2);
        else if (a.rfind("-", 0) == 0 && a.size() > 1) return std::nullopt;
        else if (options.archive.empty()) options.archive = a;
        else return std::nullopt;
    }
    if (options.archive.empty())
        return std::nullopt;
    return options;
}

std::string baseName(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

int report(int code, const std::string& name, bool encrypted)
{
    switch (code) {
    case ERAR_BAD_DATA:
        say(encrypted ? "\nCRC failed in the encrypted file " + name + ". Corrupt file or wrong password.\n"
                      : "\n" + name + " - CRC failed\n");
        return kCrc;
    case ERAR_BAD_PASSWORD:
        say("\nThe specified password is incorrect.\n");
        return kBadPassword;
    case ERAR_MISSING_PASSWORD:
        say("\nNo password given for " + name + "\n");
        return kBadPassword;
    case ERAR_ECREATE:
        say("\nCannot create " + name + "\n");
        return kCreate;
    case ERAR_EOPEN:
        say("\nCannot open the next volume of " + name + "\n");
        return kOpen;
    case ERAR_BAD_ARCHIVE:
        say("\nThe volumes of " + name + " do not follow each other\n");
        return kFatal;
    case ERAR_UNKNOWN_FORMAT:
        say("\nUnknown method in " + name + "\n");
        return kFatal;
    case ERAR_EWRITE:
        say("\nWrite error in the file " + name + "\n");
        return kFatal;
    default:
        say("\nError " + std::to_string(code) + " in " + name + "\n");
        return kFatal;
    }
}

int run(const Options& options)
{
    Session session;
    session.options = &options;
    RAROpenArchiveDataEx open {};
    std::string archive = options.archive;
    open.ArcName = archive.data();
    open.OpenMode = options.command == 'l' ? RAR_OM_LIST : RAR_OM_EXTRACT;
    open.OpFlags = options.keepBroken ? ROADOF_KEEPBROKEN : 0;
    open.Callback = callback;
    open.UserData = reinterpret_cast<LPARAM>(&session);
    void* handle = RAROpenArchiveEx(&open);
    if (handle == nullptr) {
        say(open.OpenResult == ERAR_EOPEN ? "\nCannot open " + archive + "\n" : "\n" + archive + " is not RAR archive\n");
        return open.OpenResult == ERAR_EOPEN ? kOpen : kFatal;
    }
    if (options.password)
        RARSetPassword(handle, const_cast<char*>(options.password->c_str()));
    say(std::string("\n") + (options.command == 't' ? "Testing archive " : options.command == 'l' ? "Archive: "
                                                                                              : "Extracting from ")
        + archive + "\n\n");
    int exitCode = kOk;
    int files = 0;
    RARHeaderDataEx* header = new RARHeaderDataEx;
    while (true) {
        session.current = archive;
        const int r = RARReadHeaderEx(handle, header);
        if (r == ERAR_END_ARCHIVE)
            break;
        if (r != ERAR_SUCCESS) {
            exitCode = r == ERAR_BAD_DATA ? (say("\nThe archive header of " + archive + " is corrupt\n"), kFatal)
                                          : report(r, archive, true);
            if (r == ERAR_BAD_PASSWORD)
                askAgain(session);
            break;
        }
        const std::string name = header->FileName;
        session.current = name;
        const bool directory = (header->Flags & RHDF_DIRECTORY) != 0;
        if (options.command == 'l') {
            const unsigned long long size = (static_cast<unsigned long long>(header->UnpSizeHigh) << 32) | header->UnpSize;
            say(" " + std::to_string(size) + "  " + name + "\n");
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            ++files;
            continue;
        }
        int operation = options.command == 't' ? RAR_TEST : RAR_EXTRACT;
        std::string target = options.command == 'e' ? baseName(name) : std::string();
        if (directory && options.command == 'e')
            operation = RAR_SKIP;
        if (operation == RAR_EXTRACT && !options.overwrite && !target.empty() && ::access(target.c_str(), F_OK) == 0) {
            say("\nSkipping    " + name + " (exists)\n");
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            continue;
        }
        if (operation != RAR_SKIP)
            say((options.command == 't' ? "Testing     " : "Extracting  ") + (target.empty() ? name : target));
        const int p = RARProcessFile(handle, operation, nullptr, target.empty() ? nullptr : target.data());
        if (p != ERAR_SUCCESS) {
            exitCode = report(p, name, (header->Flags & RHDF_ENCRYPTED) != 0);
            if (p == ERAR_BAD_PASSWORD)
                askAgain(session);
            break;
        }
        if (operation != RAR_SKIP) {
            say("  OK \n");
            ++files;
        }
    }
    delete header;
    RARCloseArchive(handle);
    if (exitCode == kOk)
        say(files == 0 ? "No files to extract\n" : "All OK\n");
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Options> options = parse(argc, argv);
    if (const char* fromEnvironment = std::getenv(kPasswordVariable)) {
        if (options && !options->password && fromEnvironment[0] != '\0')
            options->password = std::string(fromEnvironment);
        ::unsetenv(kPasswordVariable);
    }
    if (!options) {
        say("\nUsage:     unrar <command> -<switch 1> -<switch N> <archive>\n\n"
            "<Commands>\n  e             Extract files without archived paths\n"
            "  l             List archive contents\n  t             Test archived files\n"
            "  x             Extract files with full path\n\n<Switches>\n"
            "  kb            Keep broken extracted files\n  o[+|-]        Set the overwrite mode\n"
            "  p[password]   Set password\n  p-            Do not query password\n"
            "The password may also be given in the environment variable UNRAR_PASSWORD.\n");
        return kUsage;
    }
    return run(*options);
}
