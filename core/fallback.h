// Installing a table of functions where a null entry means "the default":
// dst takes src, or fallback when src is null.
#pragma once

template <typename F>
void take_or(F& dst, F src, F fallback) {
    dst = src ? src : fallback;
}
