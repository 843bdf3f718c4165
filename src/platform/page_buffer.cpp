#include "page_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace platform {
namespace {

constexpr std::size_t kLargePage = 2u << 20;

}  // namespace

PageBuffer::PageBuffer(std::size_t size) : m_size(size) {
    // Room to start on a large-page boundary; pages never touched cost nothing.
    m_mappedSize = size + kLargePage;
    m_mapping = ::mmap(nullptr, m_mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m_mapping == MAP_FAILED) throw std::bad_alloc();
    const auto start = (reinterpret_cast<std::uintptr_t>(m_mapping) + kLargePage - 1) & ~(kLargePage - 1);
    m_data = reinterpret_cast<char*>(start);
    // Both are hints: where the system says no, the pages come one by one as usual.
#ifdef MADV_HUGEPAGE
    ::madvise(m_data, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    ::madvise(m_data, size, MADV_POPULATE_WRITE);
#endif
}

PageBuffer::~PageBuffer() {
    ::munmap(m_mapping, m_mappedSize);
}

}  // namespace platform
