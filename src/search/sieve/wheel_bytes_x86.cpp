// and_wheel_bytes for x86-64 processors that deposit bits in one instruction (BMI2's pdep).

#include "wheel_bytes_loops.hpp"

#if PREMIERS_BMI2_VARIANTS
#include <immintrin.h>

#include <cstring>

namespace {

// Deposits a chunk's 32 bits in their 60 places at once. Not always inlined: the function that
// inlines it must have the instruction too.
struct wheel_bytes_deposited {
    __attribute__((target(PREMIERS_BMI2_TARGET))) static std::uint64_t chunk(const std::uint8_t* bytes)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, bytes, sizeof bits);
        return _pdep_u64(bits, wheel_places_of_chunk) | left_out_places_of_chunk;
    }
};

} // namespace

__attribute__((target(PREMIERS_BMI2_TARGET))) void and_wheel_bytes_bmi2(std::uint64_t* bits, candidate_range block,
                                                                        const std::uint8_t* bytes)
{
    and_wheel_bytes_loop<wheel_bytes_deposited>(bits, block, bytes);
}
#endif
