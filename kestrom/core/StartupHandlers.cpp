#include "kestrom/core/StartupHandlers.h"

#include "kestrom/core/LanguageHandlers.h"
#include "kestrom/core/SettingsHandlers.h"
#include "kestrom/core/Startup.h"
#include "kestrom/drives/DriveHandlers.h"
#include "kestrom/window/Wbfs.h"
#include "platform/Paths.h"

namespace kestrom {

void Form_Load(Wbfs& w)
{
    AppState& s = w.state;
    if (s.MessageTable[0].isEmpty()) {  // the first run since the program started
        applyBuiltInTexts(w);
        buildLanguageMenu(w);
    }
    ReadSettings(w);
    s.Passwords = QStringList{QString()};
    s.SplitterY = kDesignSplitterY;
    s.UnpackDir = QString::fromStdString(platform::tempPath());
    w.setWindowTitle(windowCaption());
    loadKnownPasswords(w);
    selectFirstWbfsDrive(w);
    w.resizeLayout();
}

void Form_Unload(Wbfs& w)
{
    WriteSettings(w);
}

} // namespace kestrom
