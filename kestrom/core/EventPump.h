#pragma once

namespace kestrom {

// Dispatches every pending window event. Long operations call this between their steps so the
// window keeps painting and nested handlers (a Stop button) can run; it is the one place where
// re-entry happens.
void pumpEvents();

// A pause of about the given number of milliseconds during which events keep being dispatched.
void SafeSleep(int milliseconds);

} // namespace kestrom
