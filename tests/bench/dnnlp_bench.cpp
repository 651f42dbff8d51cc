// The dense solver's benchmark: for each size n, the cost of the working-set changes on the TQ
// factorisation, of building a working set of n/2 general rows, of one QP solve with n/2
// equality rows, and the wall time of a whole dnnlp run on a nonconvex QP with n/2 linear
// equality rows.  One table row per n.
//
//   dnnlp_bench --program P [--sizes 500,1000,2000] [--time-limit SECONDS]
//
// Columns (milliseconds unless said otherwise):
//   add row, add bound, delete  mean time of one change, from a working set of n/2 rows and
//                               all variables free, over a sequence of adds and deletes
//                               (delete: rows and bounds alike);
//   build     add_initial_working_set of n/2 dense random rows from the empty working set;
//   sp build  the same with rows of three or four entries, as the dnnlp problem's (their
//             zeros give the rotations of zero pivots);
//   qp s, qp its, qp exit       one solve_ls_qp (seconds, minor iterations, exit code) from a
//                               working set of n/2 dense equality rows, on a strictly convex
//                               QP in the box -10 <= x <= 10 whose unconstrained minimiser
//                               lies far outside it;
//   dnnlp s, majors, minors, exit   the dnnlp run: seconds, major iterations and the minor
//                               iterations of their QPs from its major log ("-" when absent),
//                               and its final flag (0 for "Result OK").
// Everything random comes from fixed seeds, so each size sees the same data on every run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "library/dense_qp/ls_qp.h"
#include "library/dense_qp/qp_shared_words.h"
#include "library/dense_qp/working_set.h"
#include "tests/bench/nl_writer.h"
#include "tests/corpus/solver_process.h"
#include "tests/dense_qp/dense_test_util.h"
#include "tests/dense_qp/qp_test_util.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zun::dense_test::Dense;
using zun::qp_test::SharedWords;
using zun::qp_test::WorkingSetState;

constexpr int kColumns = 2;    // gradient and residual columns kept with the factors
constexpr int kChanges = 100;  // changes of each kind timed per size (at most n/4)
constexpr double kBox = 10.0;  // -kBox <= x <= kBox
constexpr double kFeasibility = 1e-8;
constexpr double kLinearScale = 20.0 * kBox;  // |c_j| of the dnnlp problem up to this

struct Settings {
  std::string program;
  std::vector<int> sizes = {500, 1000, 2000};
  double time_limit = 600.0;
};

bool parse_settings(int argc, char** argv, Settings& s) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const std::string value = argv[i + 1];
    if (a == "--program") {
      s.program = value;
    } else if (a == "--time-limit") {
      s.time_limit = std::atof(value.c_str());
    } else if (a == "--sizes") {
      s.sizes.clear();
      std::stringstream in(value);
      for (std::string item; std::getline(in, item, ',');)
        s.sizes.push_back(std::atoi(item.c_str()));
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !s.program.empty() && !s.sizes.empty() &&
         *std::min_element(s.sizes.begin(), s.sizes.end()) >= 4;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A well-conditioned random upper triangle: diagonal in [1, 2], the rest small enough that
// R stays close to its diagonal whatever n.
Dense conditioned_upper(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double off = 0.3 / std::sqrt(static_cast<double>(n));
  Dense r(n, n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) r(i, j) = off * u(rng);
    r(j, j) = 1.0 + std::fabs(u(rng));
  }
  return r;
}

// A working set of the dense solver with its factors: n variables, the rows of `a`, R of full
// rank, and the calls that change it as the QP solver does.
class WorkingSet {
 public:
  WorkingSet(const Dense& a, std::mt19937& rng)
      : n_(a.cols), a_(a), st_(a.cols, a.rows), r_(conditioned_upper(a.cols, rng)) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < n_; ++i) {
      st_.gq()[i] = st_.cq()[i] = u(rng);
      st_.res()[i] = st_.res0()[i] = u(rng);
    }
  }

  // Rows 1..count as equalities, added to the working set (no row in it yet); the seconds.
  double build(int count) {
    for (int k = 1; k <= count; ++k) {
      st_.istate[n_ + k - 1] = 3;
      st_.kactiv[k - 1] = k;
    }
    int inform = 0, nartif = 0, nrejtd = 0;
    const Clock::time_point start = Clock::now();
    zun::add_initial_working_set(st_.unitq, 0, inform, 1, count, st_.nactiv, nartif, st_.nz,
                                 st_.nfree, n_, nrejtd, kColumns, kColumns, n_, a_.ld(),
                                 st_.lay.ldq, r_.ld(), st_.lay.ldt, st_.istate.data(),
                                 st_.kactiv.data(), st_.kx.data(), zun::kInitialDependencyLimit,
                                 a_.v.data(), r_.data(), st_.t(), st_.res(), st_.gq(), st_.q(),
                                 st_.scratch(), 0, words_.iw.data(), words_.rw.data());
    return seconds_since(start);
  }

  // Adds row k (k >= 1) or the bound on the variable at free place -k (k <= -1); the seconds.
  double add(int k) {
    const bool row = k > 0;
    const int ifix = row ? 0 : -k;
    const int jadd = row ? n_ + k : st_.kx[ifix - 1];
    int inform = 0;
    const Clock::time_point start = Clock::now();
    zun::add_to_working_set(st_.unitq, inform, ifix, row ? k : 0, jadd, st_.nactiv, st_.nz,
                            st_.nfree, n_, kColumns, kColumns, n_, a_.ld(), st_.lay.ldq, r_.ld(),
                            st_.lay.ldt, st_.kx.data(), zun::kInitialDependencyLimit, a_.v.data(),
                            r_.data(), st_.t(), st_.res(), st_.gq(), st_.q(), st_.scratch(), 0,
                            words_.iw.data(), words_.rw.data());
    const double seconds = seconds_since(start);
    if (row && inform != 0) return seconds;  // dependent: nothing changed
    st_.istate[jadd - 1] = 1;
    --st_.nz;
    if (row)
      st_.kactiv[st_.nactiv++] = k;
    else
      --st_.nfree;
    st_.nzr = std::min(st_.nzr, st_.nz);
    return seconds;
  }

  // Deletes the row at place kdel of the working set (kdel >= 1) or the bound of the fixed
  // variable at place -kdel of the variable order; the seconds.
  double remove(int kdel) {
    const bool row = kdel > 0;
    const int jdel = row ? n_ + st_.kactiv[kdel - 1] : st_.kx[-kdel - 1];
    st_.istate[jdel - 1] = 0;
    const Clock::time_point start = Clock::now();
    zun::delete_from_working_set(st_.unitq, n_, st_.nactiv, st_.nfree, kColumns, kColumns, st_.nz,
                                 st_.nzr, a_.ld(), st_.lay.ldq, r_.ld(), st_.lay.ldt, n_, jdel,
                                 row ? kdel : 0, st_.kactiv.data(), st_.kx.data(), a_.v.data(),
                                 st_.res(), r_.data(), st_.t(), st_.gq(), st_.q(),
                                 words_.rw.data());
    return seconds_since(start);
  }

  const WorkingSetState& state() const { return st_; }

 private:
  int n_;
  Dense a_;
  WorkingSetState st_;
  Dense r_;
  SharedWords words_;
};

struct KernelTimes {
  double add_row = 0.0, add_bound = 0.0, remove = 0.0;  // seconds per change
  double build = 0.0, sparse_build = 0.0;               // seconds
};

// m rows of three or four entries of magnitude 1 to 2 at random columns, as the dnnlp
// problem's rows are.
Dense sparse_rows(int m, int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> column(1, n);
  Dense a(m, n);
  for (int k = 1; k <= m; ++k) {
    for (int e = 0; e < 3 + k % 2; ++e) {
      const int j = column(rng);
      a(k, j) = (u(rng) < 0.0 ? -1.0 : 1.0) * (1.0 + std::fabs(u(rng)));
    }
  }
  return a;
}

// The changes from a working set of n/2 rows, with as many more rows as changes waiting
// outside it: rows added then rows deleted at random places, then bounds fixed and released
// the same way.  Each kind keeps n/4 or more directions free.
KernelTimes time_changes(int n) {
  std::mt19937 rng(20240 + n);
  const int half = n / 2;
  const int changes = std::min(kChanges, n / 4);
  WorkingSet ws(zun::dense_test::random_matrix(half + changes, n, rng), rng);
  KernelTimes t;
  t.build = ws.build(half);
  const auto place = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  for (int k = 1; k <= changes; ++k) t.add_row += ws.add(half + k);
  for (int k = 0; k < changes; ++k) t.remove += ws.remove(place(1, ws.state().nactiv));
  for (int k = 0; k < changes; ++k) t.add_bound += ws.add(-place(1, ws.state().nfree));
  for (int k = 0; k < changes; ++k) t.remove += ws.remove(-place(ws.state().nfree + 1, n));
  t.add_row /= changes;
  t.add_bound /= changes;
  t.remove /= 2 * changes;
  WorkingSet sparse(sparse_rows(half, n, rng), rng);
  t.sparse_build = sparse.build(half);
  return t;
}

struct QpOutcome {
  double seconds = 0.0;
  int iterations = 0;
  int inform = -1;
};

// One QP: min 0.5 ||R x||^2 + c'x on -10 <= x <= 10 with n/2 dense equality rows through a
// point of the box, c = -R'R x_t for a target x_t well outside the box, so that the solve
// fixes many bounds one at a time.  Starts from x = 0 and the rows' working set, as the SQP
// subproblems do.
QpOutcome time_qp(int n) {
  std::mt19937 rng(7000 + n);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int half = n / 2;
  const Dense a = zun::dense_test::random_matrix(half, n, rng);
  WorkingSetState st(n, half);
  Dense r = conditioned_upper(n, rng);
  std::vector<double> bl(n + half, -kBox), bu(n + half, kBox), inside(n), target(n), rx(n, 0.0);
  for (double& v : inside) v = 0.5 * kBox * u(rng);
  for (double& v : target) v = 3.0 * kBox * u(rng);
  for (int k = 1; k <= half; ++k) {
    double ax = 0.0;
    for (int j = 1; j <= n; ++j) ax += a(k, j) * inside[j - 1];
    bl[n + k - 1] = bu[n + k - 1] = ax;
  }
  // c = -R'(R x_t), held in the basis (Q is the identity at the start).
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= n; ++j) rx[i - 1] += r(i, j) * target[j - 1];
  }
  for (int j = 1; j <= n; ++j) {
    double g = 0.0;
    for (int i = 1; i <= j; ++i) g -= r(i, j) * rx[i - 1];
    st.gq()[j - 1] = st.cq()[j - 1] = g;
  }
  for (int k = 1; k <= half; ++k) {
    st.istate[n + k - 1] = 3;
    st.kactiv[k - 1] = k;
  }
  SharedWords words;
  words.integer(zun::qp_words::kMinorLimit) = 50 * n;
  words.integer(zun::qp_words::kGeneralMinorLimit) = 50 * n;
  int inform = 0, nartif = 0, nrejtd = 0;
  zun::add_initial_working_set(st.unitq, 0, inform, 1, half, st.nactiv, nartif, st.nz, st.nfree, n,
                               nrejtd, kColumns, kColumns, n, a.ld(), st.lay.ldq, r.ld(),
                               st.lay.ldt, st.istate.data(), st.kactiv.data(), st.kx.data(),
                               zun::kInitialDependencyLimit, a.v.data(), r.data(), st.t(), st.res(),
                               st.gq(), st.q(), st.scratch(), 0, words.iw.data(), words.rw.data());
  std::vector<double> featol(n + half, kFeasibility), clamda(n + half), ax(half), x(n, 0.0);
  double ctx = 0.0, obj = 0.0, suminf = 0.0, xnorm = 0.0;
  int numinf = 0;
  const char names[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  QpOutcome out;
  const Clock::time_point start = Clock::now();
  zun::solve_ls_qp("QP", zun::kFalse, names, zun::kTrue, st.unitq, out.inform, out.iterations, 0,
                   half, n + half, st.nactiv, st.nfree, n, st.nz, st.nzr, n, a.ld(), r.ld(),
                   st.istate.data(), st.kactiv.data(), st.kx.data(), ctx, obj, 0.0, suminf, numinf,
                   xnorm, bl.data(), bu.data(), a.v.data(), clamda.data(), ax.data(), featol.data(),
                   r.data(), x.data(), st.w.data(), words.iw.data(), words.rw.data(), 2, 8);
  out.seconds = seconds_since(start);
  return out;
}

// The dnnlp problem: min 0.5 x'Hx + c'x on -10 <= x <= 10 with n/2 rows of three or four
// variables each equal to their value at a point of the box.  H has a negative diagonal entry
// on every fourth variable and couples each variable with the next and with one a third of the
// way round, so the QP is nonconvex; c is large against H, so that at a local minimiser most
// variables that the rows leave free sit on a bound.  From x = 0 the first QPs fix hundreds of
// bounds one minor iteration each, and a few more majors settle the rest.
nlgen::NlProblem dnnlp_problem(int n) {
  std::mt19937 rng(31 + n);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, n - 1);
  nlgen::NlProblem p;
  p.name = "dense_nonconvex_qp";
  p.x0.assign(n, 0.0);
  p.lower.assign(n, -kBox);
  p.upper.assign(n, kBox);
  std::vector<std::string> terms;
  for (int j = 0; j < n; ++j) {
    const double diagonal = j % 4 == 3 ? -0.5 - 0.5 * std::fabs(u(rng)) : 1.0 + std::fabs(u(rng));
    terms.push_back(nlgen::mul(nlgen::num(0.5 * diagonal), nlgen::power(nlgen::var(j), 2.0)));
    for (int other : {(j + 1) % n, (j + 1 + n / 3) % n}) {
      terms.push_back(
          nlgen::mul(nlgen::num(0.3 * u(rng)), nlgen::mul(nlgen::var(j), nlgen::var(other))));
    }
    p.objective.terms.push_back({j, kLinearScale * u(rng)});
  }
  p.objective.nonlinear = nlgen::sum(terms);
  p.nonlinear_in_objective = n;
  std::vector<double> inside(n);
  for (double& v : inside) v = 0.5 * kBox * u(rng);
  for (int i = 0; i < n / 2; ++i) {
    nlgen::NlFunction row;
    const int size = 3 + i % 2;
    while (static_cast<int>(row.terms.size()) < size) {
      const int j = pick(rng);
      const bool seen = std::any_of(row.terms.begin(), row.terms.end(),
                                    [j](const nlgen::LinearTerm& t) { return t.var == j; });
      const double sign = u(rng) < 0.0 ? -1.0 : 1.0;
      if (!seen) row.terms.push_back({j, sign * (1.0 + std::fabs(u(rng)))});
    }
    for (const nlgen::LinearTerm& t : row.terms) row.lower += t.coef * inside[t.var];
    row.upper = row.lower;
    p.rows.push_back(row);
  }
  return p;
}

struct RunFigures {
  corpus::SolverOutcome outcome;
  long majors = -1, minors = -1;
  int flag = 0;
  bool have_flag = false;
  bool sanitizer_report = false;
};

RunFigures run_dnnlp(const Settings& s, const fs::path& dir, int n) {
  const std::string stub = "dense_qp" + std::to_string(n);
  {
    std::ofstream out(dir / (stub + ".nl"));
    nlgen::write_nl(dnnlp_problem(n), out);
  }
  const corpus::SolverJob job{
      s.program, {stub, "-AMPL"}, dir.string(), (dir / (stub + ".out")).string()};
  RunFigures f;
  f.outcome = corpus::run_solver_jobs({job}, 1, s.time_limit, "").front();
  const std::string text = corpus::read_text(job.output);
  corpus::major_log_counts(text, f.majors, f.minors);
  f.have_flag = corpus::final_flag(text, f.flag);
  f.sanitizer_report = corpus::has_sanitizer_report(text);
  fs::remove(dir / (stub + ".nl"));
  fs::remove(dir / (stub + ".sol"));
  return f;
}

std::string count_text(long value) { return value >= 0 ? std::to_string(value) : "-"; }

// The final flag, or what stopped the run: a time limit, a signal, a sanitizer report or a
// failing exit status.
std::string exit_text(const RunFigures& f) {
  if (f.outcome.timed_out) return "time limit";
  if (f.outcome.signal != 0) return "signal " + std::to_string(f.outcome.signal);
  if (f.sanitizer_report) return "sanitizer report";
  if (f.outcome.exit_code != 0) return "status " + std::to_string(f.outcome.exit_code);
  return f.have_flag ? std::to_string(f.flag) : "none";
}

void print_heading() {
  std::printf("%6s %8s %9s %8s %9s %9s %8s %7s %7s %9s %6s %7s  %s\n", "n", "add row", "add bound",
              "delete", "build", "sp build", "qp s", "qp its", "qp exit", "dnnlp s", "majors",
              "minors", "exit");
  std::printf("%6s %8s %9s %8s %9s %9s\n", "", "ms", "ms", "ms", "ms", "ms");
}

void print_row(int n, const KernelTimes& k, const QpOutcome& q, const RunFigures& f) {
  std::printf("%6d %8.3f %9.3f %8.3f %9.1f %9.1f %8.3f %7d %7d %9.3f %6s %7s  %s\n", n,
              1e3 * k.add_row, 1e3 * k.add_bound, 1e3 * k.remove, 1e3 * k.build,
              1e3 * k.sparse_build, q.seconds, q.iterations, q.inform, f.outcome.seconds,
              count_text(f.majors).c_str(), count_text(f.minors).c_str(), exit_text(f).c_str());
  std::fflush(stdout);
}

int run(const Settings& s) {
  std::string pattern = (fs::temp_directory_path() / "dnnlp_bench_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  print_heading();
  for (int n : s.sizes) {
    const KernelTimes k = time_changes(n);
    const QpOutcome q = time_qp(n);
    print_row(n, k, q, run_dnnlp(s, dir, n));
  }
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  if (!parse_settings(argc, argv, s)) {
    std::fprintf(stderr,
                 "usage: dnnlp_bench --program P [--sizes N,N,...] [--time-limit S]\n"
                 "  (each size at least 4)\n");
    return 2;
  }
  return run(s);
}
