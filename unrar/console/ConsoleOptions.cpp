#include "unrar/console/ConsoleOptions.h"

#include "unrar/unrar.h"

#include <cstring>

namespace unrar_console {
namespace {

constexpr Command kCommands[] = {
    {'e', "Extract files without archived paths", RAR_OM_EXTRACT, RAR_EXTRACT, true, "Extracting from ", "Extracting  "},
    {'l', "List archive contents", RAR_OM_LIST, RAR_SKIP, false, "Archive: ", ""},
    {'t', "Test archived files", RAR_OM_EXTRACT, RAR_TEST, false, "Testing archive ", "Testing     "},
    {'x', "Extract files with full path", RAR_OM_EXTRACT, RAR_EXTRACT, false, "Extracting from ", "Extracting  "},
};

// The switches. A switch that takes a value has it in the rest of its argument ("-psecret").
struct Switch {
    const char* text;
    bool takesValue;
    const char* shown;          // its column of the usage text; nullptr: not listed
    const char* meaning;
    void (*apply)(Options& options, const std::string& value);
};

constexpr Switch kSwitches[] = {
    {"-kb", false, "kb", "Keep broken extracted files", [](Options& o, const std::string&) { o.keepBroken = true; }},
    {"-o+", false, "o[+|-]", "Set the overwrite mode", [](Options& o, const std::string&) { o.overwrite = true; }},
    {"-o-", false, nullptr, nullptr, [](Options& o, const std::string&) { o.overwrite = false; }},
    {"-p", true, "p[password]", "Set password", [](Options& o, const std::string& v) { o.password = v; }},
    {"-p-", false, "p-", "Do not query password", [](Options& o, const std::string&) { o.noPassword = true; }},
    {"-y", false, nullptr, nullptr, [](Options&, const std::string&) {}},
};

// The switch an argument gives: one written as it stands first, then one that takes a value.
const Switch* findSwitch(const std::string& argument)
{
    for (const Switch& s : kSwitches)
        if (!s.takesValue && argument == s.text)
            return &s;
    for (const Switch& s : kSwitches)
        if (s.takesValue && argument.size() > std::strlen(s.text) && argument.rfind(s.text, 0) == 0)
            return &s;
    return nullptr;
}

const Command* findCommand(const char* argument)
{
    for (const Command& c : kCommands)
        if (argument[0] == c.letter && argument[1] == '\0')
            return &c;
    return nullptr;
}

} // namespace

std::optional<Options> parse(int argc, char** argv)
{
    if (argc < 3)
        return std::nullopt;
    Options options;
    options.command = findCommand(argv[1]);
    if (options.command == nullptr)
        return std::nullopt;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (const Switch* s = findSwitch(a))
            s->apply(options, a.substr(s->takesValue ? std::strlen(s->text) : a.size()));
        else if (a.rfind("-", 0) == 0 && a.size() > 1)
            return std::nullopt;
        else if (options.archive.empty())
            options.archive = a;
        else
            return std::nullopt;
    }
    if (options.archive.empty())
        return std::nullopt;
    return options;
}

namespace {

std::string usageLine(const std::string& shown, const char* meaning)
{
    return "  " + shown + std::string(14 - shown.size(), ' ') + meaning + "\n";
}

} // namespace

std::string usage()
{
    std::string text = "\nUsage:     unrar <command> -<switch 1> -<switch N> <archive>\n\n<Commands>\n";
    for (const Command& c : kCommands)
        text += usageLine(std::string(1, c.letter), c.meaning);
    text += "\n<Switches>\n";
    for (const Switch& s : kSwitches)
        if (s.shown != nullptr)
            text += usageLine(s.shown, s.meaning);
    return text + "The password may also be given in the environment variable " + kPasswordVariable + ".\n";
}

} // namespace unrar_console
