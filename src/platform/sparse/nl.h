// Sparse least-squares system builder: the nl* calls the unwrapper is written against.
//
// A context holds n variables, each with a value and a locked flag, and a list of rows. Between
// nlBegin(NL_ROW) and nlEnd(NL_ROW) nlCoefficient adds a coefficient to the row (a variable named twice in
// one row adds up). Every row equals zero; locked variables keep their values and move, with their
// coefficients, to the right-hand side. nlSolve minimises the sum of the squared rows over the free
// variables: it forms the normal equations A'A x = A'b in double precision and factors them by CHOLMOD's
// supernodal Cholesky decomposition (fill-reducing ordering by AMD). It returns NL_FALSE when the system has
// no unique solution (a matrix that is not positive definite, or whose condition estimate is at rounding
// level; a non-finite result): the variables then keep their values.
//
// The current context is per thread: the unwrap worker and the user-interface thread each build their own.
#pragma once
#include <cstdint>

typedef uint32_t NLenum;
typedef int32_t NLint;
typedef uint8_t NLboolean;
typedef double NLdouble;
typedef void* NLContext;

#define NL_FALSE 0
#define NL_TRUE 1

#define NL_SYSTEM 0x0
#define NL_MATRIX 0x1
#define NL_ROW 0x2

#define NL_NB_VARIABLES 0x101
#define NL_LEAST_SQUARES 0x102

// A new context, made current on this thread.
NLContext nlNewContext();
// Deletes a context (this thread's current one becomes none when it was current).
void nlDeleteContext(NLContext context);
void nlMakeCurrent(NLContext context);
NLContext nlGetCurrent();

// NL_NB_VARIABLES: the number of variables (set before nlBegin(NL_SYSTEM)); NL_LEAST_SQUARES: accepted, the
// system is always solved in the least-squares sense.
void nlSolverParameteri(NLenum name, NLint value);

void nlBegin(NLenum what);
void nlEnd(NLenum what);

void nlSetVariable(NLint index, NLdouble value);
NLdouble nlGetVariable(NLint index);
void nlLockVariable(NLint index);
void nlUnlockVariable(NLint index);
NLboolean nlVariableIsLocked(NLint index);

void nlCoefficient(NLint index, NLdouble value);

// NL_TRUE when the free variables now hold the least-squares solution.
NLboolean nlSolve();
