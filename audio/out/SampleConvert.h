// Float samples to signed 16-bit, for a device that plays 16-bit samples: converted here, on the
// output thread, the sound server has nothing left to convert for our stream each cycle.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tembrik::audio::out {

// Scales by 32768, rounds to nearest (ties to even) and saturates: -1.0 gives -32768, 1.0 and
// above 32767. NaN gives 32767 (never a value outside the range).
inline void floatToS16(const float* in, std::int16_t* out, std::size_t samples) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // The clamp comes first: cvtps2dq turns values out of int32's range (and NaN) into INT32_MIN.
    // min_ps returns its second operand when the first is NaN.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 scale = _mm_set1_ps(32768.0f);
    for (; i + 8 <= samples; i += 8) {
        __m128 a = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(in + i), one), minusOne);
        __m128 b = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(in + i + 4), one), minusOne);
        const __m128i lo = _mm_cvtps_epi32(_mm_mul_ps(a, scale)); // rounds as MXCSR says: to nearest
        const __m128i hi = _mm_cvtps_epi32(_mm_mul_ps(b, scale));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(lo, hi)); // saturates
    }
#endif
    for (; i < samples; ++i) {
        const float v = std::isnan(in[i]) ? 1.0f : std::clamp(in[i], -1.0f, 1.0f);
        out[i] = static_cast<std::int16_t>(std::clamp(std::nearbyint(v * 32768.0f), -32768.0f, 32767.0f));
    }
}

} // namespace tembrik::audio::out
