#pragma once
#include "kestrom/covers/CoverHover.h"
#include "kestrom/network/Download.h"
#include "kestrom/window/Wbfs.h"

#include <QAction>
#include <QWidget>

#include <functional>
#include <memory>

namespace kestrom {

// What the cover handlers keep per window between events; the window holds it.
struct CoverSession {
    CoverHover hover;
    bool running = false;                 // a cover run is in progress
    bool closing = false;                 // the window unloads: a run in progress ends quietly
    std::shared_ptr<DownloadStop> stop = std::make_shared<DownloadStop>();
    QAction* stopEntry = nullptr;         // "Stop Download" under Covers, shown while a run lasts
    DownloadLimits limits;
    std::function<QWidget*()> widgetUnderPointer;  // empty: the real pointer's widget
};

// The download half of connectCoverHandlers.
void connectCoverDownloadHandlers(Wbfs& window);

inline CoverSession& coverSession(Wbfs& window)
{
    if (!window.coverSession)
        window.coverSession = std::make_unique<CoverSession>();
    return *window.coverSession;
}

} // namespace kestrom
