/*
 * Builds a text report of a world's molecules, one block of lines per molecule: its number and
 * name, its residue and atom counts, a warning for each amino residue whose type is 20, and a
 * warning for each pair of neighbouring backbone atoms closer than 2 or farther than 5 apart.
 * verify_chain_report numbers the molecules from 1 and has report_molecule append to one shared
 * vector. Each block ends with an empty line, and the whole report ends with "Done.".
 */
#include "tools/verify_chain.h"

#include <cstdio>

#include "model/geometry.h"
#include "model/records.h"
#include "platform/c_numeric.h"

const float verify_min_ca_distance = 2.0f, verify_max_ca_distance = 5.0f;

namespace {

std::string name_of(const residuum* r) { return r && r->name ? r->name : ""; }

// "NAME[number]" of the residuum that holds a trace atom.
std::string residue_tag(const atom* a) {
    const residuum* r = a->residuum;
    // An atom without a residuum gives an empty name and number 0, as in "[0]".
    return name_of(r) + "[" + std::to_string(r ? r->number : 0) + "]";
}

// Up to 15 significant digits, as a double converts to text by default.
std::string general_number(double v) {
    c_numeric_scope numeric;
    char text[64];
    snprintf(text, sizeof text, "%.15g", v);
    return text;
}

void report_molecule(std::vector<std::string>& out, const molecule* m, int k) {
    out.push_back("Molecule " + std::to_string(k) + ":" + (m->name ? m->name : ""));
    int residues = 0, atoms = 0;
    for (const residuum* r = m->residua; r; r = r->next) {
        residues++;
        for (const atom* a = r->atoms; a; a = a->next) atoms++;
        if ((r->flag & RES_AMINO) && r->type == 20)
            out.push_back("Warning: Unknown residuum " + std::to_string(residues) + " : " + name_of(r) + "[" +
                          std::to_string(r->number) + "]");
    }
    out.push_back(" " + std::to_string(residues) + " residues");
    out.push_back(" " + std::to_string(atoms) + " atoms");
    // Each point is paired with the next, so the last point starts no pair. A pair with a missing
    // atom is skipped without a warning.
    for (const backbone_point* p = m->backbone; p && p->next; p = p->next) {
        const atom* a = p->atom;
        const atom* b = p->next->atom;
        if (!a || !b) continue;
        float d = point_distance(a->pos, b->pos);
        if (d < verify_min_ca_distance || d > verify_max_ca_distance)
            out.push_back("Warning: Suspicious CA-CA distance: " + residue_tag(a) + " - " + residue_tag(b) + " : " +
                          general_number(d));
    }
    out.push_back("");
}

}  // namespace

std::vector<std::string> verify_chain_report(const world* w) {
    std::vector<std::string> out;
    int k = 0;
    // A null world or one without molecules gives only "Done.".
    for (const molecule* m = w ? w->molecules : nullptr; m; m = m->next) report_molecule(out, m, ++k);
    out.push_back("Done.");
    return out;
}
