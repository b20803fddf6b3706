// The smoke run of the benchmarks: with CONCH_BENCH_SMOKE set (CI sets it, with
// BENCHMARK_MIN_TIME=0 for the cases timed adaptively), every case runs once on a
// tiny input, so that a benchmark that stopped working shows; its figures mean
// nothing then.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace bench {

// True in a smoke run.
inline bool Smoke() {
  static const bool on = std::getenv("CONCH_BENCH_SMOKE") != nullptr;
  return on;
}

// `full`, or `tiny` in a smoke run.
template <class T>
T Sized(T full, T tiny) {
  return Smoke() ? tiny : full;
}

// For ->Apply: the case runs N iterations; one in a smoke run.
template <int N>
void Iterations(benchmark::internal::Benchmark* b) {
  b->Iterations(Smoke() ? 1 : N);
}

// For ->Apply: the case runs for at least S seconds; one iteration in a smoke run.
template <int S>
void MinSeconds(benchmark::internal::Benchmark* b) {
  if (Smoke())
    b->Iterations(1);
  else
    b->MinTime(S);
}

// For ->Apply: the case runs with each argument; with the first only in a smoke run.
template <int First, int... More>
void Args(benchmark::internal::Benchmark* b) {
  b->Arg(First);
  if (!Smoke()) (b->Arg(More), ...);
}

}  // namespace bench
