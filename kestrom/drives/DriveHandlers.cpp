// Placeholder: replaced by the handlers of this subsystem.
#include "kestrom/drives/DriveHandlers.h"
#include "kestrom/window/Wbfs.h"

namespace kestrom {

void connectDriveHandlers(Wbfs&) {}
void fillDriveSelector(Wbfs&) {}
void selectFirstWbfsDrive(Wbfs&) {}
void RefreshDriveList(Wbfs&, const QString&) {}
void SortHd(Wbfs&) {}

} // namespace kestrom
