/*
 * Declares the OpenBLAS thread controls and the BLAS and LAPACK routines linalg calls. Every
 * argument is passed by address, scalars and one-letter flags included, and matrices are
 * column-major with an explicit leading dimension.
 */
#pragma once
// The BLAS and LAPACK routines the program calls (Fortran calling convention, 32-bit integers as
// OpenBLAS is built on Debian).

extern "C" {
int openblas_get_num_threads(void);
// BlasWorkspace lowers the thread count through this when fewer work buffers fit than there are
// threads.
void openblas_set_num_threads(int num_threads);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
void dsymv_(const char* uplo, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info);
// The factor overwrites the triangle named by uplo, and dpotri and dpotrs then read it from there.
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info);
// b holds the right-hand sides on entry and the solutions on return.
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda,
             double* b, const int* ldb, int* info);
}
