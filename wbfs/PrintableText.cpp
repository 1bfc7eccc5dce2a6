#include "wbfs/PrintableText.h"

namespace wbfs {

std::string printableId(const std::string& id)
{
    std::string out = id;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return out;
}

} // namespace wbfs
