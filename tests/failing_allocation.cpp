// Preloaded into premiers by the tests: the Nth allocation through operator new fails, N taken
// from PREMIERS_FAILING_ALLOCATION. When that allocation is reached, the file named by
// PREMIERS_FAILING_ALLOCATION_SEEN is created, so that the test knows the run went that far.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {

// Initialised at compile time, so it is ready for allocations made by constructors that run before
// main.
std::atomic<unsigned long> allocations{0};

unsigned long failing_allocation()
{
    // Read once, at the first allocation, then kept. An unset variable gives 0, which matches no
    // allocation since they are numbered from 1.
    static const unsigned long chosen = [] {
        const char* const text = std::getenv("PREMIERS_FAILING_ALLOCATION");
        return text ? std::strtoul(text, nullptr, 10) : 0UL;
    }();
    return chosen;
}

void* allocate(std::size_t size, std::size_t alignment)
{
    // fetch_add returns the count before this call, hence the + 1. With N = 3 the third call fails
    // and the fourth succeeds again; being atomic, it never gives two threads the same number.
    if (allocations.fetch_add(1) + 1 == failing_allocation()) {
        if (const char* const seen = std::getenv("PREMIERS_FAILING_ALLOCATION_SEEN")) {
            ::close(::open(seen, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        }
        return nullptr;
    }
    // malloc(0) may return null, which would pass for a failed allocation.
    if (size == 0) {
        size = 1;
    }
    // malloc already suits ordinary alignments. Stricter ones need posix_memalign, whose memory
    // free also takes, so every operator delete below can call free.
    if (alignment <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    void* memory = nullptr;
    return ::posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

// Turns a null into the exception the ordinary forms of new must throw; the nothrow forms call
// allocate directly and return the null.
void* allocate_or_throw(std::size_t size, std::size_t alignment)
{
    void* const memory = allocate(size, alignment);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate_or_throw(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size)
{
    return allocate_or_throw(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, alignof(std::max_align_t));
}

// The sizes and alignments passed to the other forms are ignored, as free needs only the pointer
// and accepts null.
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
