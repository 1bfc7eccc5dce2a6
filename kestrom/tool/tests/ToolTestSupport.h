#pragma once
#include "testsupport/Waiting.h"

#include <QCoreApplication>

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

using testsupport::eventually;
using testsupport::processIsGone;

} // namespace kestrom::test
