# Reads a PDB file with Biopython and prints what the chain tests compare:
# the atoms of each residue, the distances between consecutive C-alpha
# atoms, the C-alpha pseudo-angles, every distance inside a residue, and
# the phi/psi angles Biopython can measure (none without N and C atoms).
import math
import sys

from Bio.PDB import PDBParser, PPBuilder
from Bio.PDB.vectors import calc_angle

s = PDBParser(QUIET=True).get_structure("c", sys.argv[1])
res = [r for r in s[0].get_residues() if "CA" in r]
for r in res:
    print("RES", r.id[1], r.resname, " ".join(a.get_name() for a in r))
for a, b in zip(res, res[1:]):
    print("CACA", a.id[1], b.id[1], "%.4f" % (a["CA"] - b["CA"]))
for a, b, c in zip(res, res[1:], res[2:]):
    angle = calc_angle(a["CA"].get_vector(), b["CA"].get_vector(), c["CA"].get_vector())
    print("CAANGLE", b.id[1], "%.3f" % math.degrees(angle))
for r in res:
    atoms = list(r)
    for i in range(len(atoms)):
        for j in range(i + 1, len(atoms)):
            print("DIST", r.id[1], atoms[i].get_name(), atoms[j].get_name(), "%.4f" % (atoms[i] - atoms[j]))
measured = 0
for pp in PPBuilder().build_peptides(s[0]):
    measured += sum(1 for phi, psi in pp.get_phi_psi_list() if phi is not None or psi is not None)
print("PHIPSI", measured)
