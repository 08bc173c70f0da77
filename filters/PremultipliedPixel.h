#ifndef DAUBRICK_PREMULTIPLIEDPIXEL_H
#define DAUBRICK_PREMULTIPLIEDPIXEL_H

#include <emmintrin.h>

// Blur kernels work on one pixel per four-lane vector, lanes (b, g, r, a),
// with the colour premultiplied by alpha so that transparent pixels lend no
// colour to their neighbours.

// 1/255 in single precision.
inline constexpr float kInv255 = 0.003921568859368563f;

inline __m128 alphaOnlyLane()
{
    return _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
}

// 0xAARRGGBB to (B/255 a, G/255 a, R/255 a, a) with a = A/255.
inline __m128 loadPremultiplied(unsigned int pixel)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(int(pixel));
    v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
    const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(kInv255));
    const __m128 a = _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 alphaLane = alphaOnlyLane();
    const __m128 scale = _mm_or_ps(_mm_andnot_ps(alphaLane, a), _mm_and_ps(alphaLane, _mm_set1_ps(1.0f)));
    return _mm_mul_ps(f, scale);
}

// Back to 0xAARRGGBB: colour divided by alpha (0 where alpha is not above
// 0), every channel clamped to 0..255 and rounded to nearest, ties to even.
inline unsigned int storePremultiplied(__m128 v)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 alphaLane = alphaOnlyLane();
    const __m128 a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 positive = _mm_cmpgt_ps(a, zero);
    const __m128 inverse = _mm_div_ps(one, a);
    const __m128 scale = _mm_or_ps(_mm_andnot_ps(alphaLane, inverse), _mm_and_ps(alphaLane, one));
    __m128 out = _mm_mul_ps(_mm_mul_ps(v, scale), _mm_set1_ps(255.0f));
    out = _mm_and_ps(out, _mm_or_ps(positive, alphaLane));
    // max returns its second operand for NaN, so NaN becomes 0 here.
    out = _mm_min_ps(_mm_max_ps(out, zero), _mm_set1_ps(255.0f));
    __m128i i = _mm_cvtps_epi32(out);
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return unsigned(_mm_cvtsi128_si32(i));
}

#endif
