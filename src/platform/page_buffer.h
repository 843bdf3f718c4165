#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace platform {

// A zero-filled block of memory for a whole file image of several megabytes. Its pages are
// asked for in one go, large where the system allows, instead of one page fault per 4 KB
// at first touch: on a virtual machine each fault can cost tens of microseconds, which for
// a 10 MB image adds up to a delay the user sees at start-up.
class PageBuffer {
public:
    explicit PageBuffer(std::size_t size);
    ~PageBuffer();
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    // The bytes are the buffer's, not part of its constness, as with a span.
    char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::span<char> bytes() const { return {m_data, m_size}; }
    std::string_view view() const { return {m_data, m_size}; }

private:
    void* m_mapping = nullptr;
    std::size_t m_mappedSize = 0;
    char* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace platform
