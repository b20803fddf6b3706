// Registering every binding throws no C++ exception: a debugger set to stop at throws
// reaches the first frame undisturbed, and registration costs no unwinding. The
// process's __cxa_throw is interposed to count the throws it makes.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

#include "app/world.h"
#include "script/state.h"

namespace {
int gThrows = 0;
}  // namespace

namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  using Throw = void (*)(void*, std::type_info*, void (*)(void*));
  static const Throw next = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
  ++gThrows;
  next(object, type, destroy);
  __builtin_unreachable();
}
}  // namespace __cxxabiv1

namespace {

// Guards against registration that checks by throwing and catching (286 throws per
// state once) coming back.
TEST(RegistrationThrows, RegisteringEveryBindingThrowsNothing) {
  script::ScriptState state;
  const int before = gThrows;
  app::World::RegisterBindings(state.L());
  EXPECT_EQ(gThrows - before, 0);
  try {  // the count sees a throw
    throw std::runtime_error("counted");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(gThrows - before, 1);
}

}  // namespace
