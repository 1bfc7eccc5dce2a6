#pragma once
// The main window alone, without the handlers of the subsystems, for the tests of the window's
// own controls, layout and busy state.
#include "kestrom/window/Wbfs.h"

#include <QString>
#include <QtTest>

#include <memory>

namespace kestrom::test {

// A window in the (empty) application folder, shown unless show is false; Shift counts as never
// held.
inline std::unique_ptr<Wbfs> bareWindow(const QString& applicationFolder, bool show = true)
{
    auto w = std::make_unique<Wbfs>(applicationFolder);
    w->setShiftQuery([] { return false; });
    if (show) {
        w->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(w.get())); }();
    }
    return w;
}

} // namespace kestrom::test
