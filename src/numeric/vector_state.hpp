#pragma once
// A guard against a slow state of the processor's vector unit after Qt has run.

namespace elutra::numeric {

// Qt's start-up and drawing code can leave the upper halves of the AVX registers in use. Until
// they are cleared, every plain SSE instruction of the numerical code pays a transition penalty;
// FID fits were measured three to four times slower in that state. Call this before heavy
// numerical work that may follow Qt activity. Does nothing on processors without AVX.
void clear_upper_vector_state() noexcept;

}  // namespace elutra::numeric
