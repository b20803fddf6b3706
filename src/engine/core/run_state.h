// Run state: what the process keeps for one run (one World) and must not carry into
// the next. Each piece registers, beside its own definition, how it returns to its
// start; the World runs every registered reset when it begins and when it ends, so
// no list of them is kept anywhere else:
//
//   State& GetState() {
//     static State state;
//     [[maybe_unused]] static const bool reset = engine::OnRunReset([] { state = State{}; });
//     return state;
//   }
//
// A function-local piece registers on first use: a piece never used needs no reset.
// A piece reachable without its function (a public static member) registers at
// namespace scope in its .cpp, at start-up.
//
// Thread safety: OnRunReset may be called from any thread; ResetRunState only on the
// main thread, between runs.
#pragma once

#include <functional>

namespace engine {

// Registers `reset` to run at every ResetRunState. Returns true, so that a static
// may register in its initialiser.
bool OnRunReset(std::function<void()> reset);

// Runs every registered reset, oldest first; resets registered meanwhile run too.
void ResetRunState();

// A run without a World (a test or a benchmark of one part): every scene object is
// destroyed and then the run state is reset, when the scope begins and when it ends.
class RunStateScope {
 public:
  RunStateScope();
  ~RunStateScope();
  RunStateScope(const RunStateScope&) = delete;
  RunStateScope& operator=(const RunStateScope&) = delete;
};

}  // namespace engine
