#include "kestrom/core/StartupHandlers.h"

#include "kestrom/core/LanguageHandlers.h"
#include "kestrom/core/SettingsHandlers.h"
#include "kestrom/core/Startup.h"
#include "kestrom/drives/DriveHandlers.h"
#include "kestrom/window/HandlerSupport.h"
#include "platform/Paths.h"

namespace kestrom {

void Form_Load(Wbfs& w)
{
    AppState& s = w.state;
    const bool firstRun = message(w, 0).isEmpty();  // the first run since the program started
    if (firstRun) {
        applyBuiltInTexts(w);
        buildLanguageMenu(w);
    }
    ReadSettings(w);
    s.Passwords = QStringList{QString()};
    // A rerun (the drive watch found a drive) keeps the splitter where the user put it.
    if (firstRun) s.SplitterY = kBaseSplitterY;
    s.UnpackDir = QString::fromStdString(platform::tempPath());
    w.setWindowTitle(windowCaption());
    loadKnownPasswords(w);
    selectFirstWbfsDrive(w);
    w.resizeLayout();
}

void Form_Unload(Wbfs& w)
{
    // Something that is not a settings file in its place is left as it is, and the user is told
    // what it is.
    constexpr int kMsgSettingsNotSaved = 108;
    QString why;
    if (WriteSettings(w, &why) == common::WriteOutcome::NotAFile)
        showError(w, message(w, kMsgSettingsNotSaved) + kBreak + why, windowCaption(),
                  common::MsgIcon::Exclamation);
}

} // namespace kestrom
