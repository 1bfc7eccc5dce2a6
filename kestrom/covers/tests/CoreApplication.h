#pragma once
#include <QCoreApplication>

namespace testsupport {

// The GoogleTest binary has no Qt application of its own; sockets and event loops need one.
inline void ensureCoreApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "kestrom_covers_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace testsupport
