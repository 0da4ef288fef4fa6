/*
 * Issues vzeroupper on each call when the processor reports AVX, with the check made once.
 */
#include "numeric/vector_state.hpp"

namespace elutra::numeric {

void clear_upper_vector_state() noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool has_avx = __builtin_cpu_supports("avx");
    if (has_avx) __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

}  // namespace elutra::numeric
