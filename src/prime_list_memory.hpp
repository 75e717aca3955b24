#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Makes room in prime_list for count more entries at once, so that it grows without being copied
// while up to hundreds of millions of primes are appended. The room is only address space until
// an entry is written there, and it is marked for large pages, which make first writes cheaper.
void reserve_prime_list(std::vector<std::uint32_t>& prime_list, std::size_t count);
