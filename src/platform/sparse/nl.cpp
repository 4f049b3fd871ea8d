// The nl* least-squares builder: rows are gathered as sparse lists, the normal equations of the free
// variables are formed column by column, and CHOLMOD's supernodal Cholesky factors and solves them.
#include "platform/sparse/nl.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include <suitesparse/cholmod.h>

namespace {

struct Context {
  int32_t n = 0;
  std::vector<double> value;
  std::vector<uint8_t> locked;
  // Finished rows in compressed form; the open row is gathered in `rowIdx`/`rowVal`.
  std::vector<int32_t> start{0};
  std::vector<int32_t> col;
  std::vector<double> val;
  std::vector<int32_t> rowIdx;
  std::vector<double> rowVal;
  bool inSystem = false;
  bool inMatrix = false;
  bool inRow = false;
};

thread_local Context* current = nullptr;

bool InRange(const Context* c, NLint i) { return c && i >= 0 && i < c->n; }

// Appends the open row, merging coefficients of one variable.
void CloseRow(Context* c) {
  size_t first = c->col.size();
  for (size_t k = 0; k < c->rowIdx.size(); ++k) {
    int32_t v = c->rowIdx[k];
    size_t m = first;
    while (m < c->col.size() && c->col[m] != v) ++m;
    if (m < c->col.size()) c->val[m] += c->rowVal[k];
    else { c->col.push_back(v); c->val.push_back(c->rowVal[k]); }
  }
  c->start.push_back(int32_t(c->col.size()));
  c->rowIdx.clear();
  c->rowVal.clear();
}

// Below this estimate of the reciprocal condition of A'A (CHOLMOD's (min diag L / max diag L)^2) the
// factor is taken as singular: a free part of the system that no locked variable reaches leaves a pivot at
// rounding level, around 1e-16 and below, while well-posed systems of a million variables stay far above.
constexpr double kSingularRcond = 1e-13;

void QuietHandler(int, const char*, int, const char*) {}

// Factors the symmetric positive definite n x n matrix (lower triangle in compressed columns, rows sorted)
// by a supernodal Cholesky decomposition and solves for rhs; false when it is not positive definite.
bool SolveSymmetric(int32_t n, std::vector<double>& a, std::vector<int32_t>& rows, std::vector<int32_t>& colptr,
                    std::vector<double>& rhs, std::vector<double>& x) {
  cholmod_common c;
  cholmod_start(&c);
  c.error_handler = QuietHandler;
  c.print = 0;
  // AMD alone: the graph partitioner CHOLMOD would also try runs OpenMP teams that spin on a busy machine
  // and gain nothing on the mesh-like matrices solved here.
  c.nmethods = 1;
  c.method[0].ordering = CHOLMOD_AMD;
  // Simplicial LDL': the supernodal kernel's OpenMP teams spin-wait for cores that other work holds, which
  // costs seconds on a loaded machine; the simplicial factor runs on the calling thread alone.
  c.supernodal = CHOLMOD_SIMPLICIAL;
  bool ok = false;
  cholmod_sparse* A = cholmod_allocate_sparse(size_t(n), size_t(n), a.size(), 1, 1, -1, CHOLMOD_REAL, &c);
  cholmod_dense* B = cholmod_allocate_dense(size_t(n), 1, size_t(n), CHOLMOD_REAL, &c);
  cholmod_factor* L = nullptr;
  cholmod_dense* X = nullptr;
  if (A && B) {
    std::copy(colptr.begin(), colptr.end(), static_cast<int*>(A->p));
    std::copy(rows.begin(), rows.end(), static_cast<int*>(A->i));
    std::copy(a.begin(), a.end(), static_cast<double*>(A->x));
    std::copy(rhs.begin(), rhs.end(), static_cast<double*>(B->x));
    L = cholmod_analyze(A, &c);
    if (L && cholmod_factorize(A, L, &c) && c.status == CHOLMOD_OK && L->minor == size_t(n) &&
        cholmod_rcond(L, &c) >= kSingularRcond) {
      X = cholmod_solve(CHOLMOD_A, L, B, &c);
      if (X) {
        const double* xv = static_cast<const double*>(X->x);
        x.assign(xv, xv + n);
        ok = true;
      }
    }
  }
  cholmod_free_dense(&X, &c);
  cholmod_free_factor(&L, &c);
  cholmod_free_dense(&B, &c);
  cholmod_free_sparse(&A, &c);
  cholmod_finish(&c);
  if (ok)
    for (double v : x)
      if (!std::isfinite(v)) ok = false;
  return ok;
}

bool Solve(Context* c) {
  const int32_t rowsCount = int32_t(c->start.size()) - 1;
  std::vector<int32_t> freeIndex(size_t(c->n), -1);
  std::vector<int32_t> freeVar;
  for (int32_t i = 0; i < c->n; ++i)
    if (!c->locked[size_t(i)]) { freeIndex[size_t(i)] = int32_t(freeVar.size()); freeVar.push_back(i); }
  const int32_t n = int32_t(freeVar.size());
  if (n == 0) return true;

  // Right-hand side of every row from its locked variables; the free part as compressed columns of A.
  std::vector<double> b(size_t(rowsCount), 0.0);
  std::vector<int32_t> colCount(size_t(n) + 1, 0);
  for (int32_t r = 0; r < rowsCount; ++r)
    for (int32_t k = c->start[size_t(r)]; k < c->start[size_t(r) + 1]; ++k) {
      int32_t v = c->col[size_t(k)];
      if (c->locked[size_t(v)]) b[size_t(r)] -= c->val[size_t(k)] * c->value[size_t(v)];
      else ++colCount[size_t(freeIndex[size_t(v)]) + 1];
    }
  std::vector<int32_t> aColStart(size_t(n) + 1, 0);
  for (int32_t j = 0; j < n; ++j) aColStart[size_t(j) + 1] = aColStart[size_t(j)] + colCount[size_t(j) + 1];
  std::vector<int32_t> aRow(static_cast<size_t>(aColStart[size_t(n)]));
  std::vector<double> aVal(aRow.size());
  std::vector<int32_t> fill(aColStart.begin(), aColStart.end() - 1);
  for (int32_t r = 0; r < rowsCount; ++r)
    for (int32_t k = c->start[size_t(r)]; k < c->start[size_t(r) + 1]; ++k) {
      int32_t v = c->col[size_t(k)];
      if (c->locked[size_t(v)]) continue;
      int32_t j = freeIndex[size_t(v)];
      aRow[size_t(fill[size_t(j)])] = r;
      aVal[size_t(fill[size_t(j)]++)] = c->val[size_t(k)];
    }

  // Normal equations N = A'A, rhs = A'b, column by column with a dense accumulator.
  std::vector<int32_t> nColPtr(size_t(n) + 1, 0);
  std::vector<int32_t> nRow;
  std::vector<double> nVal;
  std::vector<double> rhs(size_t(n), 0.0);
  std::vector<double> acc(size_t(n), 0.0);
  std::vector<int32_t> mark(size_t(n), -1);
  std::vector<int32_t> touched;
  nRow.reserve(aRow.size() * 4);
  nVal.reserve(aRow.size() * 4);
  for (int32_t j = 0; j < n; ++j) {
    touched.clear();
    double sum = 0;
    for (int32_t p = aColStart[size_t(j)]; p < aColStart[size_t(j) + 1]; ++p) {
      int32_t r = aRow[size_t(p)];
      double arj = aVal[size_t(p)];
      sum += arj * b[size_t(r)];
      for (int32_t k = c->start[size_t(r)]; k < c->start[size_t(r) + 1]; ++k) {
        int32_t v = c->col[size_t(k)];
        if (c->locked[size_t(v)]) continue;
        int32_t i = freeIndex[size_t(v)];
        if (mark[size_t(i)] != j) { mark[size_t(i)] = j; acc[size_t(i)] = 0; touched.push_back(i); }
        acc[size_t(i)] += arj * c->val[size_t(k)];
      }
    }
    rhs[size_t(j)] = sum;
    if (touched.empty()) return false;  // a free variable in no row has no determined value
    // The lower triangle only, rows ascending: the factorisation reads the symmetric matrix from it.
    std::sort(touched.begin(), touched.end());
    for (int32_t i : touched)
      if (i >= j) { nRow.push_back(i); nVal.push_back(acc[size_t(i)]); }
    nColPtr[size_t(j) + 1] = int32_t(nRow.size());
  }

  std::vector<double> x;
  if (!SolveSymmetric(n, nVal, nRow, nColPtr, rhs, x)) return false;
  for (int32_t j = 0; j < n; ++j) c->value[size_t(freeVar[size_t(j)])] = x[size_t(j)];
  return true;
}

}  // namespace

NLContext nlNewContext() {
  Context* c = new (std::nothrow) Context;
  current = c;
  return c;
}

void nlDeleteContext(NLContext context) {
  Context* c = static_cast<Context*>(context);
  if (c == current) current = nullptr;
  delete c;
}

void nlMakeCurrent(NLContext context) { current = static_cast<Context*>(context); }

NLContext nlGetCurrent() { return current; }

void nlSolverParameteri(NLenum name, NLint value) {
  Context* c = current;
  if (!c || c->inSystem) return;
  if (name == NL_NB_VARIABLES && value >= 0) {
    c->n = value;
    c->value.assign(size_t(value), 0.0);
    c->locked.assign(size_t(value), 0);
  }
}

void nlBegin(NLenum what) {
  Context* c = current;
  if (!c) return;
  if (what == NL_SYSTEM) {
    c->inSystem = true;
  } else if (what == NL_MATRIX) {
    c->inMatrix = true;
    c->start.assign(1, 0);
    c->col.clear();
    c->val.clear();
  } else if (what == NL_ROW && c->inMatrix) {
    c->inRow = true;
    c->rowIdx.clear();
    c->rowVal.clear();
  }
}

void nlEnd(NLenum what) {
  Context* c = current;
  if (!c) return;
  if (what == NL_ROW && c->inRow) {
    CloseRow(c);
    c->inRow = false;
  } else if (what == NL_MATRIX) {
    c->inMatrix = false;
  } else if (what == NL_SYSTEM) {
    c->inSystem = false;
  }
}

void nlSetVariable(NLint index, NLdouble value) {
  if (InRange(current, index)) current->value[size_t(index)] = value;
}

NLdouble nlGetVariable(NLint index) { return InRange(current, index) ? current->value[size_t(index)] : 0.0; }

void nlLockVariable(NLint index) {
  if (InRange(current, index)) current->locked[size_t(index)] = 1;
}

void nlUnlockVariable(NLint index) {
  if (InRange(current, index)) current->locked[size_t(index)] = 0;
}

NLboolean nlVariableIsLocked(NLint index) {
  return InRange(current, index) && current->locked[size_t(index)] ? NL_TRUE : NL_FALSE;
}

void nlCoefficient(NLint index, NLdouble value) {
  Context* c = current;
  if (!c || !c->inRow || !InRange(c, index)) return;
  c->rowIdx.push_back(index);
  c->rowVal.push_back(value);
}

NLboolean nlSolve() {
  Context* c = current;
  if (!c) return NL_FALSE;
  try {
    return Solve(c) ? NL_TRUE : NL_FALSE;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "nlSolve: out of memory\n");
    return NL_FALSE;
  }
}
