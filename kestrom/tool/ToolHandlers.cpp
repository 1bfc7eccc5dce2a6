// Placeholder: replaced by the handlers of this subsystem.
#include "kestrom/tool/ToolHandlers.h"
#include "kestrom/window/Wbfs.h"

namespace kestrom {

void connectToolHandlers(Wbfs&) {}
WbfsTool wbfsTool(const Wbfs& window) { return WbfsTool(window.applicationFolder()); }
QString runConsoleCommand(Wbfs&, const QString&, int) { return QString(); }

} // namespace kestrom
