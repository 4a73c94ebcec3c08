// Decimal text of numbers for the writers, character for character what
// printf writes in the "C" locale, but without printf's cost: a million-atom
// file holds tens of millions of numbers. Each function writes at `out`
// and returns the end of what it wrote (nothing is terminated); the caller
// leaves NUMBER_TEXT_MAX bytes of room.
#pragma once

enum { NUMBER_TEXT_MAX = 400 };

// As "%lld".
char* int_text(char* out, long long v);
// As "%.*f" with 0 to 9 decimals, and "%*.*f" right-justified in `width`
// columns. Values too large for the exact integer method, infinities and
// NaN go through snprintf, so the result is always printf's.
char* fixed_text(char* out, double v, int decimals);
char* fixed_text(char* out, double v, int width, int decimals);
