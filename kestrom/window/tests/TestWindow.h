#pragma once
#include "common/Prompts.h"
#include "kestrom/window/Wbfs.h"

#include <QTimer>
#include <memory>

namespace kestrom {

// A main window for tests on the given application folder: questions go to prompts, the drive
// watch is stopped (tests fire it themselves) and Shift counts as never held.
inline std::unique_ptr<Wbfs> makeTestWindow(const QString& applicationFolder, common::Prompts* prompts)
{
    auto w = std::make_unique<Wbfs>(applicationFolder);
    w->Timer1->stop();
    w->setShiftQuery([] { return false; });
    w->setPrompts(prompts);
    return w;
}

} // namespace kestrom
