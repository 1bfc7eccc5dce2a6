// Placeholder: replaced by the handlers of this subsystem.
#include "kestrom/operations/AddHandlers.h"
#include "kestrom/window/Wbfs.h"

namespace kestrom {

void connectAddHandlers(Wbfs&) {}
QString AddIsoToDrive(Wbfs&, const QString&) { return QString(); }
void updateSelectionTotal(Wbfs&) {}

} // namespace kestrom
