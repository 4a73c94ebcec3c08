# The atoms of the first model as Biopython reads them, one line each:
# serial|name|residue|number|x|y|z|occupancy|temperature factor
import sys

from Bio.PDB import PDBParser

s = PDBParser(QUIET=True).get_structure("w", sys.argv[1])
for a in s[0].get_atoms():
    r = a.get_parent()
    x, y, z = a.coord
    print("|".join(str(v) for v in (a.serial_number, a.get_name(), r.resname, r.id[1], "%.3f" % x, "%.3f" % y,
                                    "%.3f" % z, "%.2f" % a.occupancy, "%.2f" % a.bfactor)))
