# Distances between the C-alpha atoms of consecutive amino-acid residues of
# each chain, as Biopython reads them: "name number name number distance".
import sys

from Bio.PDB import PDBParser

s = PDBParser(QUIET=True).get_structure("c", sys.argv[1])
for chain in s[0]:
    res = [r for r in chain if r.id[0] == " " and "CA" in r]
    for a, b in zip(res, res[1:]):
        print(a.resname, a.id[1], b.resname, b.id[1], "%.5f" % (a["CA"] - b["CA"]))
