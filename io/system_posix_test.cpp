// What the programs ask of the system at start, asked of this process.
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <gtest/gtest.h>

#include "io/system.h"

namespace vlmax::io {
namespace {

// The limit stops a core file; a process that is not dumpable is not handed
// to a core_pattern that pipes the dump to a program either, which the limit
// does not stop, and no debugger of the same user can attach to it.
TEST(TurnOffCoreDumps, NoCoreFileAndTheProcessIsNotDumpable) {
#ifdef VLMAX_CORE_DUMPS_KEPT
  GTEST_SKIP() << "a build that keeps core dumps";
#else
#ifdef __linux__
  ASSERT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1) << "the test starts dumpable, as a program does";
#endif
  TurnOffCoreDumps();
  rlimit core{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  EXPECT_EQ(core.rlim_cur, 0u);
  EXPECT_EQ(core.rlim_max, 0u) << "a limit the process could raise again";
#ifdef __linux__
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
#endif
#endif
}

}  // namespace
}  // namespace vlmax::io
