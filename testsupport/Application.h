#pragma once

namespace testsupport {

// Makes the Qt application object once per test program, for GoogleTest programs (which have
// none of their own) whose code uses sockets, timers or event loops.
void ensureCoreApplication();

} // namespace testsupport
