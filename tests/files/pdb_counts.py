"""Independent counts of a PDB file for the reader's tests, by Biopython.

Prints one line per file named on the command line: the path, then for the
first model without waters the atoms, the residues, the chains and the sums
of the x, y and z coordinates, then the number of models. Exits with status
2 when Biopython is not installed.
"""
import gzip
import sys
import warnings

try:
    from Bio.PDB import PDBParser
except ImportError:
    sys.exit(2)


def counts(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as handle, warnings.catch_warnings():
        warnings.simplefilter("ignore")
        structure = PDBParser(QUIET=True).get_structure("s", handle)
    models = list(structure)
    atoms = residues = chains = 0
    sums = [0.0, 0.0, 0.0]
    for chain in models[0]:
        kept = [r for r in chain if r.get_resname() not in ("HOH", "WAT")]
        chains += 1 if kept else 0
        for residue in kept:
            residues += 1
            for atom in residue:
                atoms += 1
                for i in range(3):
                    sums[i] += float(atom.coord[i])
    print(path, atoms, residues, chains, "%.3f %.3f %.3f" % tuple(sums), len(models))


for name in sys.argv[1:]:
    counts(name)
