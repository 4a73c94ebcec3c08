// The command interpreter: a command word with an optional argument drives
// the model, then the redraw and the window refreshes the word needs.
#pragma once

// -1 for a null word, 0 for a word it does not know (and for "pdb", which
// runs nevertheless), 1 otherwise.
int exec_command(const char* word, const char* arg);

// Argument keyword tables; -1 for a null or unknown word.
int parse_atom_style(const char* word);
int parse_backbone_style(const char* word);
int parse_color_scheme(const char* word);
int parse_material(const char* word);
