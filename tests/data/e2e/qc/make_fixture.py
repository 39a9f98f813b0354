#!/usr/bin/env python3
"""Writes the quality-control fixture: 61 genotyped animals x 300 markers (data type 2, missing
code 9) over a three-generation pedigree, with planted faults:

  A050       genotyped at 30 % of the markers (a low-call-rate animal);
  SNP150     every genotyped animal heterozygous (out of Hardy-Weinberg equilibrium);
  A045       its sire in the pedigree is A029, not the animal that gave its genotypes (A013);
  A061       A020 again under another ID (new ID 61, not in the pedigree), genotyped at 60 % of
             the markers, with 2 genotypes changed (a duplicate with a low call rate).

Run from this folder; the files are committed, so the script is needed only to change them."""
import random

rng = random.Random(20261214)
NM = 300
freqs = [rng.uniform(0.1, 0.9) for _ in range(NM)]
haps = {}     # animal -> (hap1, hap2), lists of 0/1 alleles
ped = {}      # animal -> (sire, dam) as new IDs, 0 unknown


def founder():
    return ([int(rng.random() < p) for p in freqs], [int(rng.random() < p) for p in freqs])


def gamete(a):
    h1, h2 = haps[a]
    return [h1[j] if rng.random() < 0.5 else h2[j] for j in range(NM)]


for a in range(1, 13):  # founders: sires 1-6, dams 7-12
    haps[a] = founder()
    ped[a] = (0, 0)
for a in range(13, 37):  # generation 1: odd IDs male, even female
    s, d = rng.randint(1, 6), rng.randint(7, 12)
    haps[a] = (gamete(s), gamete(d))
    ped[a] = (s, d)
males = [a for a in range(13, 37) if a % 2 == 1]
females = [a for a in range(13, 37) if a % 2 == 0]
for a in range(37, 61):
    s, d = rng.choice(males), rng.choice(females)
    if a == 45:
        s, d = 13, 16
    haps[a] = (gamete(s), gamete(d))
    ped[a] = (s, d)

# The swapped sire: A045 descends from A013, the pedigree names A029 (another sire's son).
assert ped[29][0] != ped[13][0]
ped[45] = (29, ped[45][1])

geno = {a: [haps[a][0][j] + haps[a][1][j] for j in range(NM)] for a in haps}
for a in geno:
    for j in range(NM):
        if rng.random() < 0.01:
            geno[a][j] = 9
for a in geno:
    geno[a][149] = 9 if geno[a][149] == 9 else 1
low = geno[50]
for j in rng.sample(range(NM), int(NM * 0.7)):
    low[j] = 9
dup = list(geno[20])
for j in rng.sample(range(NM), int(NM * 0.4)):
    dup[j] = 9
changed = [j for j in range(NM) if dup[j] != 9][:2]
for j in changed:
    dup[j] = (dup[j] + 1) % 3
geno[61] = dup

with open("marker.dat", "w") as f:
    for a in sorted(geno):
        f.write("A%03d %s\n" % (a, " ".join(str(g) for g in geno[a])))
with open("id.dat", "w") as f:
    for a in sorted(geno):
        f.write("A%03d %d 1\n" % (a, a))
with open("map.dat", "w") as f:
    for j in range(NM):
        f.write("SNP%03d 1 1.0\n" % (j + 1))
with open("pedigree.dat", "w") as f:
    for a in sorted(ped):
        f.write("%d %d %d\n" % (a, ped[a][0], ped[a][1]))
