#pragma once
#include "kestrom/localisation/CaptionTarget.h"
#include "kestrom/localisation/MessageTable.h"

namespace kestrom {

// Puts the built-in English texts in place: the 74 captions in their fixed order (the status
// line among them, which is thereby cleared), then every entry of the message table.
// Safe to run any number of times.
void ApplyBuiltInTexts(CaptionTarget& target, MessageTable& messages);

} // namespace kestrom
