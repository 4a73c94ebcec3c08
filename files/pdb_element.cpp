#include "files/pdb_element.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "model/elements.h"

namespace {

bool letter(char c) { return isalpha((unsigned char)c) != 0; }

// The two letters starting in column 13 of a HETATM name field, when they
// form a two-letter element symbol. Hydrogen names of four characters also
// start in column 13 ("HG21", "HO2'"), so a name beginning with H counts only
// when nothing follows the two letters (the mercury ion "HG").
int two_letter_element(const char* field4) {
    if (!letter(field4[0]) || !letter(field4[1])) return 0;
    if (toupper((unsigned char)field4[0]) == 'H' && (field4[2] != ' ' || field4[3] != ' ')) return 0;
    char symbol[3] = {field4[0], field4[1], 0};
    int z = element_by_symbol(symbol);
    return z && strlen(element_table[z].symbol) == 2 ? z : 0;
}

// The element named by columns 77-78 (right- or left-justified), or 0.
int column_element(const char* symbol_cols) {
    char symbol[3];
    int n = 0;
    for (int i = 0; i < 2; i++) {
        char c = symbol_cols[i];
        if (c == ' ') continue;
        if (!letter(c)) return 0;
        symbol[n++] = c;
    }
    symbol[n] = 0;
    return n ? element_by_symbol(symbol) : 0;
}

}  // namespace

int guess_element_pdb(const char* field4) {
    return element_by_first_letter(field4[0] != ' ' ? field4 : field4 + 1);
}

int element_by_symbol(const char* symbol) {
    for (int z = 1; z <= 112; z++)
        if (strcasecmp(element_table[z].symbol, symbol) == 0) return z;
    return 0;
}

int pdb_record_element(const char* field4, const char* symbol_cols, bool hetero) {
    int z = column_element(symbol_cols);
    if (!z && hetero) z = two_letter_element(field4);
    return z ? z : guess_element_pdb(field4);
}
