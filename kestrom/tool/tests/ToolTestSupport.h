#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <thread>

namespace kestrom::test {

// The application object the runner's event dispatching needs; made once per test binary.
inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "kestrom_tool_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A process that is gone or left only as a zombie of a new parent.
inline bool processIsGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Waits for a condition correct code reaches at once; the bound only keeps a broken build from
// hanging the test.
template <class Condition>
bool eventually(Condition condition)
{
    for (int k = 0; k < 3000; ++k) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

} // namespace kestrom::test
