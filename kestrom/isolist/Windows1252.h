#pragma once
#include <QByteArray>
#include <QString>

namespace kestrom {

// Decodes 8-bit bytes from a disc header as Windows-1252. The five codes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the same code points, as Windows does.
QString decodeWindows1252(const QByteArray& bytes);

} // namespace kestrom
