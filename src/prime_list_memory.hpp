#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The memory of prime_list, which grows to hundreds of millions of entries: reserved in one piece
// where it can be, and made ready ahead of the appends by whichever thread would otherwise wait.

// Makes room in prime_list for wanted more entries at once, so that it grows without being copied
// while up to hundreds of millions of primes are appended. The room is only address space until
// an entry is written there, and it is marked for large pages, which make first writes cheaper.
// wanted is a hint: where the address space is limited, less is reserved, down to needed; when
// even needed more entries cannot be had, std::bad_alloc is thrown.
void reserve_prime_list(std::vector<std::uint32_t>& prime_list, std::size_t wanted, std::size_t needed = 0);

// The reserved room of a prime list, seen from the threads that make it ready for the appends to
// come: the kernel's work of providing fresh memory then happens on whichever thread is idle.
struct prime_list_room {
    std::uintptr_t begin;  // address of entry 0
    std::size_t capacity;  // entries reserved; the storage stays put until the list outgrows them
    // Entries whose memory is provided, or being provided by one of the threads.
    std::atomic<std::size_t> claimed;

    explicit prime_list_room(const std::vector<std::uint32_t>& prime_list);
};

// Has the memory of the next large page of the room provided, if it lies below entry count and
// inside the capacity, and tells whether there was one. Threads may share a room: each page goes
// to one of them. The list moves elsewhere only once its size passes the capacity, so the caller
// must provide memory ahead of the appends, not behind them.
bool prepare_room_piece(prime_list_room& room, std::size_t count);
