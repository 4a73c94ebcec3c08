// The nodes of the hierarchy tree: worlds, their molecules, residua and
// atoms, one level at a time, so that a tree view can make a node's children
// only when the node is opened.
#pragma once
#include <string>
#include <vector>

enum hierarchy_kind { NODE_WORLD = 1, NODE_MOLECULE = 2, NODE_RESIDUUM = 3, NODE_ATOM = 4 };

struct hierarchy_node {
    int kind;
    void* record;  // the world, molecule, residuum or atom
    std::string label;
    bool has_children;
};

// One node per world of the world list: "World 1", "World 2", ...
std::vector<hierarchy_node> hierarchy_roots();
// The children of a node: a world's molecules ("Molecule 1", ... in list
// order), a molecule's residua and a residuum's atoms (name, blank, number);
// an atom has none.
std::vector<hierarchy_node> hierarchy_children(int kind, void* record);
