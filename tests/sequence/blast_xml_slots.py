"""Prints, for every high-scoring pair of a BLAST XML report (-outfmt 5) in
report order, the hit's first word and the pair laid onto the query: one
letter per query position, '-' where the pair has no residue, residues of the
subject opposite gaps of the query left out.

usage: blast_xml_slots.py REPORT.xml"""
import sys

from Bio.Blast import NCBIXML


def slots(hsp, query_length):
    letters = ["-"] * (hsp.query_start - 1)
    for q, s in zip(hsp.query, hsp.sbjct):
        if q != "-":
            letters.append(s)
    letters += ["-"] * (query_length - len(letters))
    return "".join(letters[:query_length])


def main(path):
    with open(path) as f:
        for record in NCBIXML.parse(f):
            for alignment in record.alignments:
                name = alignment.hit_def.split()[0][:29]
                for hsp in alignment.hsps:
                    print(name, slots(hsp, record.query_length))


if __name__ == "__main__":
    main(sys.argv[1])
