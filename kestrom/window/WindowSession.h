#pragma once
#include "kestrom/window/Wbfs.h"

#include <QObject>

#include <map>

namespace kestrom {

// What one kind of handler remembers between the events of one window: made on first use and
// dropped when the window is destroyed, so a later window at the same address starts afresh.
template <class Session>
Session& windowSession(Wbfs& window)
{
    static std::map<const Wbfs*, Session> all;
    auto found = all.find(&window);
    if (found == all.end()) {
        found = all.emplace(&window, Session{}).first;
        QObject::connect(&window, &QObject::destroyed, [key = &window] { all.erase(key); });
    }
    return found->second;
}

} // namespace kestrom
