#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "cmd_config_record.h"
#include "platform/page_buffer.h"

namespace macros {

// The 100 lists in memory, held as the file holds them: one block of 100 records back to
// back, so that the file is read straight into it and written straight from it.
class CmdLists {
public:
    // 100 records of zeros, as before anything is read.
    CmdLists();

    // List n, 1..100; the view stays valid as long as the lists do.
    CmdConfigRecord list(int n) const;

    // Where a file is read into, and how much of it came: the lists are kept when the
    // bytes hold 100 valid records; otherwise every list is made anew and false comes back.
    std::span<char> readBuffer() const { return m_buffer.bytes(); }
    bool acceptRead(std::size_t size);

    // Every list anew: "List 1" to "List 100", all macros empty.
    void rebuild();

    // The file image of all 100 lists.
    std::string_view bytes() const { return m_buffer.view(); }

private:
    platform::PageBuffer m_buffer;
};

}  // namespace macros
