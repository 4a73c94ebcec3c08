/*
 * Builds tree nodes from the record lists one level at a time. A node's has_children is true
 * exactly when its first child pointer is non-null, so the tree can show an expander without
 * walking the children.
 */
#include "tools/hierarchy_nodes.h"

#include "model/records.h"

namespace {

// A null name gives an empty name, so a label such as " 5".
std::string named(const char* name, int number) { return std::string(name ? name : "") + " " + std::to_string(number); }

void add_molecules(std::vector<hierarchy_node>& out, world* w) {
    int n = 0;
    for (molecule* m = w->molecules; m; m = m->next)
        out.push_back({NODE_MOLECULE, m, "Molecule " + std::to_string(++n), m->residua != nullptr});
}

void add_residua(std::vector<hierarchy_node>& out, molecule* m) {
    for (residuum* r = m->residua; r; r = r->next)
        out.push_back({NODE_RESIDUUM, r, named(r->name, r->number), r->atoms != nullptr});
}

void add_atoms(std::vector<hierarchy_node>& out, residuum* r) {
    for (atom* a = r->atoms; a; a = a->next) out.push_back({NODE_ATOM, a, named(a->name, a->number), false});
}

}  // namespace

std::vector<hierarchy_node> hierarchy_roots() {
    std::vector<hierarchy_node> out;
    int n = 0;
    for (world* w = world_list; w; w = w->next)
        out.push_back({NODE_WORLD, w, "World " + std::to_string(++n), w->molecules != nullptr});
    return out;
}

std::vector<hierarchy_node> hierarchy_children(int kind, void* record) {
    std::vector<hierarchy_node> out;
    // A null record gives no children; so does NODE_ATOM or any unknown kind, since no branch
    // matches.
    if (!record) return out;
    if (kind == NODE_WORLD) add_molecules(out, static_cast<world*>(record));
    if (kind == NODE_MOLECULE) add_residua(out, static_cast<molecule*>(record));
    if (kind == NODE_RESIDUUM) add_atoms(out, static_cast<residuum*>(record));
    return out;
}
