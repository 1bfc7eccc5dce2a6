#pragma once
#include <QString>
#include <array>

namespace kestrom {

// The 103 texts of message boxes, dialog titles and status words; entry N is "message N".
// Read at the moment a text is shown, so a change of language applies to the next message.
using MessageTable = std::array<QString, 103>;

} // namespace kestrom
