// The nl* least-squares builder on SuperLU: rows are gathered as sparse lists, the normal equations of the
// free variables are formed column by column, and SuperLU's expert driver factors and solves them.
#include "platform/sparse/nl.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

extern "C" {
#include <superlu/slu_ddefs.h>
}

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

// Factors and solves the n x n matrix given in compressed columns; false when it is singular.
bool SolveSymmetric(int32_t n, std::vector<double>& a, std::vector<int32_t>& rows, std::vector<int32_t>& colptr,
                    std::vector<double>& rhs, std::vector<double>& x) {
  superlu_options_t options;
  set_default_options(&options);
  options.ColPerm = MMD_AT_PLUS_A;
  options.SymmetricMode = YES;
  options.DiagPivotThresh = 0.001;
  options.ConditionNumber = YES;
  options.Equil = YES;
  options.PrintStat = NO;

  SuperMatrix A, L, U, B, X;
  dCreate_CompCol_Matrix(&A, n, n, int(a.size()), a.data(), rows.data(), colptr.data(), SLU_NC, SLU_D, SLU_GE);
  x.assign(size_t(n), 0.0);
  dCreate_Dense_Matrix(&B, n, 1, rhs.data(), n, SLU_DN, SLU_D, SLU_GE);
  dCreate_Dense_Matrix(&X, n, 1, x.data(), n, SLU_DN, SLU_D, SLU_GE);
  const size_t un = static_cast<size_t>(n);
  std::vector<int> permC(un), permR(un), etree(un);
  std::vector<double> R(un), C(un);
  char equed[1] = {'N'};
  double rpg = 0, rcond = 0, ferr = 0, berr = 0;
  GlobalLU_t glu;
  mem_usage_t mem;
  SuperLUStat_t stat;
  StatInit(&stat);
  int info = 0;
  dgssvx(&options, &A, permC.data(), permR.data(), etree.data(), equed, R.data(), C.data(), &L, &U, nullptr, 0, &B,
         &X, &rpg, &rcond, &ferr, &berr, &glu, &mem, &stat, &info);
  bool ok = info == 0;  // info n + 1: the factor exists but its condition is below machine precision
  if (info == 0 || info == n + 1) {
    Destroy_SuperNode_Matrix(&L);
    Destroy_CompCol_Matrix(&U);
  } else if (info > 0 && info <= n) {
    // A zero pivot: the partial factors are freed as the driver left them.
    Destroy_SuperNode_Matrix(&L);
    Destroy_CompCol_Matrix(&U);
  }
  StatFree(&stat);
  Destroy_SuperMatrix_Store(&A);
  Destroy_SuperMatrix_Store(&B);
  Destroy_SuperMatrix_Store(&X);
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
    for (int32_t i : touched) { nRow.push_back(i); nVal.push_back(acc[size_t(i)]); }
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
