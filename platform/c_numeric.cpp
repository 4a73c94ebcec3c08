/*
 * Puts the calling thread in one shared "C" locale, restoring its previous locale at destruction.
 */
#include "platform/c_numeric.h"

static locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

c_numeric_scope::c_numeric_scope() : previous_(uselocale(c_locale())) {}

c_numeric_scope::~c_numeric_scope() { uselocale(previous_); }
