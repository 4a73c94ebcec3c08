/*
 * Converts between typed text and sequences. set_sequence_from_text keeps only the twenty
 * amino-acid letters of the text and numbers each residue by its 1-based position in the text. It
 * builds the residues in a scratch sequence and moves that sequence's slot arrays into the target.
 * create_sequence and edit_sequence rely on it, and sequence_text turns a sequence back into
 * letters.
 */
#include "sequence/seq_text.h"

#include <cctype>
#include <vector>

#include "model/residues.h"
#include "sequence/seq_rows.h"

namespace {

// The type of an amino-acid letter, or -1 for any character that is not one
// of the twenty.
i32 letter_type(char c) {
    i32 t = aa_index_of((char)toupper((unsigned char)c));
    return t >= 0 && t < 20 ? t : -1;
}

}  // namespace

bool set_sequence_from_text(sequence* s, const char* name, const char* text) {
    // The target is emptied and renamed before anything can fail, so a false return leaves it
    // renamed and without slots.
    seq_clear_slots(s);
    seq_set_name(s, name);
    std::vector<std::pair<u8, i32>> residues;
    for (i32 i = 0; text[i]; i++) {
        i32 t = letter_type(text[i]);
        // The number is the character's position, not a count: "A B" gives residues numbered 1 and
        // 3.
        if (t >= 0) residues.push_back({(u8)t, i + 1});
    }
    sequence* fresh = new_sequence(nullptr, (i32)residues.size());
    if (!fresh) return false;
    for (size_t k = 0; k < residues.size(); k++) {
        residuum* r = seq_new_residue(residues[k].first, residues[k].second);
        if (!r) {
            delete_sequence(fresh);
            return false;
        }
        seq_put_own(fresh, (i32)k, r);
    }
    seq_take_slots(s, fresh->residua, fresh->owned, fresh->length);
    // The arrays now belong to s, so fresh is emptied before delete_sequence and is not handed
    // them.
    fresh->residua = nullptr;
    fresh->owned = nullptr;
    fresh->length = 0;
    delete_sequence(fresh);
    return true;
}

sequence* create_sequence(const char* name, const char* text) {
    // Text with no amino-acid letters still creates an empty sequence and appends it to the list.
    if (!text || !*text) return nullptr;
    sequence* s = new_sequence(name, 0);
    if (!s) return nullptr;
    if (!set_sequence_from_text(s, name, text)) {
        delete_sequence(s);
        return nullptr;
    }
    seq_append(s);
    return s;
}

void edit_sequence(sequence* s, const char* name, const char* text) {
    if (text && *text) {
        set_sequence_from_text(s, name, text);
        return;
    }
    // Null or empty text leaves the sequence in the list with no slots and no name.
    seq_clear_slots(s);
    seq_set_name(s, nullptr);
}

std::string sequence_text(const sequence* s) {
    std::string text;
    text.reserve(s->length);
    // Gaps and empty slots give "-", and residue numbers are not carried into the text.
    for (i32 k = 0; k < s->length; k++) text += seq_slot_letter(s->residua[k]);
    return text;
}
