# Single-step animal model y = 1 mu + Z u + e, var(u) = H s2u, var(e) = I s2e, solved from the
# files gmatrix writes (hinverse.txt, pedigree_map.txt) and the records (phenotypes.dat).
import numpy as np

row = {}  # original ID -> row of H-inverse (its number - 1)
for line in open("pedigree_map.txt").readlines()[1:]:
    name, number, genotyped = line.split()
    row[name] = int(number) - 1
n = len(row)
hinv = np.zeros((n, n))
for r, c, value in np.loadtxt("hinverse.txt", comments="!", ndmin=2):
    hinv[int(r) - 1, int(c) - 1] = hinv[int(c) - 1, int(r) - 1] = value
records = [line.split() for line in open("phenotypes.dat")]
y = np.array([float(value) for _, value in records])
z = np.zeros((len(y), n))
for k, (name, _) in enumerate(records):
    z[k, row[name]] = 1.0
x = np.ones((len(y), 1))
lam = 1.0  # s2e / s2u: a heritability of 0.5
lhs = np.block([[x.T @ x, x.T @ z], [z.T @ x, z.T @ z + lam * hinv]])
rhs = np.concatenate([x.T @ y, z.T @ y])
sol = np.linalg.solve(lhs, rhs)
print("mu", sol[0])
print("max residual", np.abs(lhs @ sol - rhs).max())
for name in ["CALF20", "ANIM000075", "F1"]:
    print(name, sol[1 + row[name]])
