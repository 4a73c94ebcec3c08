/*
 * Computes the custom colour strip's colours by linear interpolation between neighbouring stops,
 * one 8-bit channel at a time, and maps a column back to the stop it stands for.
 */
#include "tools/gradient.h"

#include <algorithm>

#include "model/records.h"

namespace {

// Takes the byte at `shift` as 0..1.
f32 channel(uint32_t color, int shift) { return (f32)((color >> shift) & 0xFF) / 255.0f; }

// Truncates, so 0.999 gives 254.
uint32_t byte_of(f32 value) { return (uint32_t)(255.0f * value); }

}  // namespace

uint32_t gradient_column_color(const uint32_t stops[CUSTOM_STOP_COUNT], int x, int width) {
    // Width 90 gives seg 10; x 25 then has i 2, j 3 and t 0.5, halfway between stops 2 and 3.
    int seg = std::max(width / 9, 1);
    int i = std::clamp(x / seg, 0, CUSTOM_STOP_COUNT - 1);
    int j = std::min(i + 1, CUSTOM_STOP_COUNT - 1);
    f32 t = std::clamp((f32)(x - i * seg) / (f32)seg, 0.0f, 1.0f);
    uint32_t packed = 0;
    for (int shift : {0, 8, 16}) {
        f32 c = (1.0f - t) * channel(stops[i], shift) + t * channel(stops[j], shift);
        packed += byte_of(c) << shift;
    }
    return packed;
}

int gradient_stop_at(int x, int width) {
    if (width <= 0) return 0;
    // The product is taken in long long so that x * 10 cannot overflow an int; width 100 and x 37
    // give stop 3.
    return std::clamp((int)((long long)x * 10 / width), 0, CUSTOM_STOP_COUNT - 1);
}
