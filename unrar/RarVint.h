#pragma once
// Reading the fields of a RAR 5.0 header: base-128 numbers, 32-bit words and byte runs, with a
// flag that turns on once a read goes past the end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unrar/RarText.h"

namespace unrar {

// A little-endian base-128 number of RAR 5.0.
struct VintReader {
    const std::uint8_t* p;
    std::size_t size;
    std::size_t pos = 0;
    bool failed = false;

    std::uint64_t vint()
    {
        std::uint64_t value = 0;
        for (unsigned shift = 0; shift < 70; shift += 7) {
            if (pos >= size) { failed = true; return 0; }
            const std::uint8_t b = p[pos++];
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return value;
        }
        failed = true;
        return 0;
    }
    std::uint32_t u32()
    {
        if (pos + 4 > size) { failed = true; return 0; }
        const std::uint32_t v = get32(p + pos);
        pos += 4;
        return v;
    }
    bool bytes(std::uint8_t* out, std::size_t n)
    {
        if (pos + n > size) { failed = true; return false; }
        std::memcpy(out, p + pos, n);
        pos += n;
        return true;
    }
};

} // namespace unrar
