/*
 * Declares with C linkage the grid, layout and distributed linear-algebra entry points, so the run
 * calls the libraries directly without their own headers; the Cblacs routines take plain values,
 * the others take every argument through a pointer.
 */
#pragma once
// The BLACS, PBLAS and ScaLAPACK routines the distributed run calls (Fortran names, arguments by
// address; indices into distributed matrices from 1).

extern "C" {
void Cblacs_get(int icontxt, int what, int* val);
void Cblacs_gridinit(int* icontxt, const char* order, int nprow, int npcol);
void Cblacs_gridinfo(int icontxt, int* nprow, int* npcol, int* myrow, int* mycol);
int Cblacs_pnum(int icontxt, int prow, int pcol);
void Cblacs_gridexit(int icontxt);

// The number of rows or columns of an n-long dimension, dealt out in blocks of nb, that process
// iproc holds; example: n = 10, nb = 3 over 2 processes from source 0 gives process 0 blocks 0 and
// 2 (6) and process 1 blocks 1 and 3 (4).
int numroc_(const int* n, const int* nb, const int* iproc, const int* isrcproc, const int* nprocs);
// Fills the nine-integer array descriptor that every distributed routine takes; a nonzero info
// reports a bad argument.
void descinit_(int* desc, const int* m, const int* n, const int* mb, const int* nb,
               const int* irsrc, const int* icsrc, const int* ictxt, const int* lld, int* info);
void pdsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
             const double* a, const int* ia, const int* ja, const int* desca, const double* beta,
             double* c, const int* ic, const int* jc, const int* descc);
void pdtran_(const int* m, const int* n, const double* alpha, const double* a, const int* ia,
             const int* ja, const int* desca, const double* beta, double* c, const int* ic,
             const int* jc, const int* descc);
// Cholesky factor in place of the uplo triangle; a positive info means the matrix is not positive
// definite at that order.
void pdpotrf_(const char* uplo, const int* n, double* a, const int* ia, const int* ja,
              const int* desca, int* info);
void pdpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* ia,
              const int* ja, const int* desca, double* b, const int* ib, const int* jb,
              const int* descb, int* info);
void pdswap_(const int* n, double* x, const int* ix, const int* jx, const int* descx,
             const int* incx, double* y, const int* iy, const int* jy, const int* descy,
             const int* incy);
// Overwrites the factor left by pdpotrf_ with the inverse, in the uplo triangle only.
void pdpotri_(const char* uplo, const int* n, double* a, const int* ia, const int* ja,
              const int* desca, int* info);
}
