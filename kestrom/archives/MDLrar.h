#pragma once
// The procedure the UnRAR library calls back while it works, routed to the CUnrar instance given
// as user data, and the small conversions it needs.
#include "unrar/unrar.h"

#include <QString>

#include <cstdint>

namespace kestrom {

int UnrarCallback(unsigned int msg, LPARAM UserData, LPARAM P1, LPARAM P2);

// A 64-bit size from its two unsigned 32-bit halves.
double size64(std::uint32_t high, std::uint32_t low);

// The text of a zero-terminated string of the library (UTF-8 here); empty for a null address.
QString textAt(const char* address);

// Copies text and a zero byte into a buffer of the library of size bytes (cut to fit).
void copyToBuffer(const QString& text, char* buffer, std::size_t size);

} // namespace kestrom
