#include "sequence/seq_io.h"

#include "model/memdebug.h"

bool read_text_line(FILE* f, std::string* line) {
    line->clear();
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n') line->push_back((char)c);
    if (c == EOF && line->empty()) return false;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

bool install_own_slots(sequence* s, std::vector<residuum*>* records) {
    i32 n = (i32)records->size();
    size_t size = n > 0 ? (size_t)n : 1;
    residuum** slots = (residuum**)memdebug_malloc(size * sizeof(residuum*));
    u8* owned = (u8*)memdebug_malloc(size);
    if (!slots || !owned) {
        memdebug_free(slots);
        memdebug_free(owned);
        for (residuum* r : *records) delete_residuum(r);
        records->clear();
        return false;
    }
    for (i32 k = 0; k < n; k++) {
        slots[k] = (*records)[k];
        owned[k] = 1;
    }
    seq_take_slots(s, slots, owned, n);
    records->clear();
    return true;
}
