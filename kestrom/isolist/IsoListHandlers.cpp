// Placeholder: replaced by the handlers of this subsystem.
#include "kestrom/isolist/IsoListHandlers.h"
#include "kestrom/window/Wbfs.h"

namespace kestrom {

void connectIsoListHandlers(Wbfs&) {}
void estimateNewItems(Wbfs&) {}
void rebuildIsoListRows(Wbfs&) {}

} // namespace kestrom
