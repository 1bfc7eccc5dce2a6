#pragma once
#include <QByteArray>

namespace testsupport {

// A PNG picture of exactly size bytes (padding after its end marker, which readers ignore);
// seed makes pictures of one size differ. size must be at least a few hundred bytes.
QByteArray pngOfSize(int size, int seed = 0);
// A PNG of a few kilobytes drawn from seed.
QByteArray somePng(int seed = 0);

} // namespace testsupport
