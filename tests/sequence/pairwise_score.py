"""Best global score with free end gaps from Biopython's PairwiseAligner.

usage: pairwise_score.py MATRIX_FILE MATRIX_NAME GAP_OPEN GAP_EXTEND SEQ_A SEQ_B

The matrix is read from the program's matrix file (a "MATRIX" block with the
gap values line and 400 scores in the order GASCVTIPMDNLKEQRHFYW). A gap of k
residues scores GAP_OPEN + k * GAP_EXTEND, as in the program."""
import sys

from Bio.Align import PairwiseAligner, substitution_matrices

ORDER = "GASCVTIPMDNLKEQRHFYW"


def read_matrix(path, name):
    words, found = [], False
    for line in open(path):
        if line.startswith("MATRIX"):
            if found:
                break
            found = line[6:].strip() == name
            continue
        if found:
            words.extend(line.split())
    scores = [float(w) for w in words[2:402]]
    m = substitution_matrices.Array(ORDER, dims=2)
    for i, a in enumerate(ORDER):
        for j, b in enumerate(ORDER):
            m[a, b] = scores[i * 20 + j]
    return m


def main(path, name, gap_open, gap_extend, a, b):
    aligner = PairwiseAligner()
    aligner.mode = "global"
    aligner.substitution_matrix = read_matrix(path, name)
    aligner.open_gap_score = float(gap_open) + float(gap_extend)
    aligner.extend_gap_score = float(gap_extend)
    aligner.end_open_gap_score = 0
    aligner.end_extend_gap_score = 0
    print("%.6f" % aligner.score(a, b))


if __name__ == "__main__":
    main(*sys.argv[1:])
