#include "io/system.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <system_error>

namespace vlmax::io {

void TurnOffCoreDumps() {
#ifndef VLMAX_CORE_DUMPS
  // The limit alone does not stop a core_pattern that pipes the dump to a
  // program such as systemd-coredump; a process that is not dumpable is
  // never dumped, and cannot be attached to by a debugger of the same user
  // either.
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
#ifdef __linux__
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
#endif
}

bool CutShort(int fd, long long offset, std::uint64_t expected, std::uint64_t got) {
  struct stat status {};
  if (got >= expected || fstat(fd, &status) != 0) return false;
  return status.st_size < offset || static_cast<std::uint64_t>(status.st_size - offset) < expected;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

std::string SystemReason(int error) { return std::generic_category().message(error); }

}  // namespace vlmax::io
