/*
 * Hands out record views into the one buffer that holds all lists, and after a file read either
 * keeps that buffer or rebuilds it.
 */
#include "cmd_lists.h"

#include <stdexcept>

namespace macros {

using namespace cmdconfig;

CmdLists::CmdLists() : m_buffer(kFileSize) {}

CmdConfigRecord CmdLists::list(int n) const {
    // A number outside 1..100 throws rather than handing out a view past the buffer.
    if (n < 1 || n > kLists) throw std::out_of_range("no macro list " + std::to_string(n));
    return CmdConfigRecord(m_buffer.bytes().subspan(std::size_t(n - 1) * kRecordSize).first<kRecordSize>());
}

bool CmdLists::acceptRead(std::size_t size) {
    // Only the first size bytes are checked, so a short read fails the test and every list is
    // rebuilt.
    if (isUsableCmdConfig(bytes().substr(0, size))) return true;
    rebuild();
    return false;
}

void CmdLists::rebuild() {
    for (int n = 1; n <= kLists; ++n) list(n).makeFresh(n);
}

}  // namespace macros
