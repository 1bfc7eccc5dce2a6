#pragma once

namespace kestrom {

class Wbfs;

// Connects Remove, Extract ISO, Extract CISO, Format, Rename, Fill Up, Not on PC, Not on USB
// and the file drops on both lists.
void connectOperationHandlers(Wbfs& window);

} // namespace kestrom
