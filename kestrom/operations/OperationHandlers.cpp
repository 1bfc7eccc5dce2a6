// Placeholder: replaced by the handlers of this subsystem.
#include "kestrom/operations/OperationHandlers.h"
#include "kestrom/window/Wbfs.h"

namespace kestrom {

void connectOperationHandlers(Wbfs&) {}

} // namespace kestrom
