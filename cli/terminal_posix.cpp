#include "cli/terminal.h"

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/typed_line.h"
#include "io/system.h"

namespace vlmax::cli {
namespace {

// What the handlers need: the terminal, its settings as the user had them
// and while the key is typed, and the prompt to show again after a stop.
volatile std::sig_atomic_t g_terminal = -1;
termios g_saved{};
termios g_quiet{};
std::string_view g_prompt;

// Every signal whose default action ends the program and that a program may
// catch.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPOLL
  signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
#endif
  return signals;
}

void Say(int fd, std::string_view text) {
  [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
}

extern "C" void RestoreTerminalAndEnd(int sig) {
  const int terminal = g_terminal;
  if (terminal >= 0) {
    tcsetattr(terminal, TCSANOW, &g_saved);
    Say(terminal, "\n");
  }
  // Ends the program once the handler returns, as the signal would have.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Echo off again after a stop, but only in the foreground: in the background
// the program stops at its next read of the terminal, and comes here again
// when it is brought back. Counted, so that the prompt is shown once.
volatile std::sig_atomic_t g_quietAgain = 0;
// The prompt has been shown once: only then is it shown again after a stop.
// A program started in the background stops before it shows the prompt
// (at its first change of the terminal's settings), and shows it itself
// once it is brought to the foreground.
volatile std::sig_atomic_t g_prompted = 0;

void QuietAgainInForeground() {
  const int terminal = g_terminal;
  if (terminal >= 0 && tcgetpgrp(terminal) == getpgrp()) {
    tcsetattr(terminal, TCSANOW, &g_quiet);
    if (g_prompted != 0) Say(terminal, g_prompt);
    g_quietAgain = g_quietAgain + 1;
  }
}

extern "C" void QuietAgain(int) {
  const int error = errno;
  QuietAgainInForeground();
  errno = error;
}

extern "C" void RestoreTerminalAndStop(int) {
  const int error = errno;
  const int terminal = g_terminal;
  if (terminal >= 0) {
    tcsetattr(terminal, TCSANOW, &g_saved);
    Say(terminal, "\n");
  }
  struct sigaction stop {};
  struct sigaction self {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &self);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  const std::sig_atomic_t before = g_quietAgain;
  raise(SIGTSTP);
  // Stops here until SIGCONT, whose handler runs first. A process group
  // that no shell looks after is not stopped at all.
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &self, nullptr);
  if (g_quietAgain == before) QuietAgainInForeground();
  errno = error;
}

// Handlers in place while the key is typed; the dispositions from before come
// back at the end. A signal that the program ignores stays ignored.
class TerminalGuard {
 public:
  TerminalGuard(int fd, const termios& saved, const termios& quiet, std::string_view prompt) {
    g_saved = saved;
    g_quiet = quiet;
    g_prompt = prompt;
    g_prompted = 0;
    g_terminal = fd;
    for (int sig : EndingSignals()) Catch(sig, RestoreTerminalAndEnd, true);
    Catch(SIGTSTP, RestoreTerminalAndStop, true);
    Catch(SIGCONT, QuietAgain, false);
  }
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
  ~TerminalGuard() {
    tcsetattr(g_terminal, TCSANOW, &g_saved);
    g_terminal = -1;
    for (const auto& [sig, before] : replaced_) sigaction(sig, &before, nullptr);
  }

 private:
  void Catch(int sig, void (*handler)(int), bool onlyIfDefault) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) != 0) return;
    if (onlyIfDefault && before.sa_handler != SIG_DFL) return;
    struct sigaction caught {};
    caught.sa_handler = handler;
    sigemptyset(&caught.sa_mask);
    if (sigaction(sig, &caught, nullptr) == 0) replaced_.push_back({sig, before});
  }

  std::vector<std::pair<int, struct sigaction>> replaced_;
};

bool Is(const termios& settings, unsigned char c, int index) {
  return settings.c_cc[index] != _POSIX_VDISABLE && c == settings.c_cc[index];
}

// What a key means on the terminal, by its settings from before the key was
// typed.
LineKey MeaningOf(const termios& settings, unsigned char c) {
  if (c == '\n' || c == '\r' || Is(settings, c, VEOF)) return LineKey::End;
  if (Is(settings, c, VERASE) || c == 0x7F || c == '\b') return LineKey::EraseCharacter;
  if (Is(settings, c, VKILL)) return LineKey::EraseLine;
  if (Is(settings, c, VWERASE)) return LineKey::EraseWord;
  if ((settings.c_lflag & IEXTEN) != 0 && Is(settings, c, VLNEXT)) return LineKey::Literal;
  return LineKey::Character;
}

Failed<TerminalFailure> Failure(TextId what, int error) {
  return Fail(TerminalFailure{false, what, io::SystemReason(error)});
}

}  // namespace

Result<std::string, TerminalFailure> ReadLineFromTerminal(std::string_view prompt, std::size_t limit) {
  const int fd = io::RetryOnInterrupt([] { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return Failure(TextId::CliOpenTty, errno);
  const io::Descriptor terminal(fd);
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return Failure(TextId::CliUseTerminal, errno);

  // Echo goes off before the prompt appears, so that nothing typed in answer
  // to it is shown; what was typed before it is dropped.
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  TypedLine line(limit);
  {
    const TerminalGuard guard(fd, saved, quiet, prompt);
    if (io::RetryOnInterrupt([&] { return tcsetattr(fd, TCSAFLUSH, &quiet); }) != 0) {
      return Failure(TextId::CliUseTerminal, errno);
    }
    // A stop (Ctrl-Z) that comes while the prompt is written waits until the
    // prompt counts as shown: taken in between, it would come back to a
    // terminal without a prompt, or show it twice.
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    const ssize_t written = io::RetryOnInterrupt([&] { return write(fd, prompt.data(), prompt.size()); });
    const int writeError = errno;
    if (written >= 0) g_prompted = 1;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (written < 0) return Failure(TextId::CliWriteTerminal, writeError);
    for (;;) {
      unsigned char c = 0;
      const ssize_t got = io::RetryOnInterrupt([&] { return read(fd, &c, 1); });
      if (got < 0) return Failure(TextId::CliReadTerminal, errno);
      if (got == 0) break;  // the terminal hung up
      const LineKey key = line.Take(MeaningOf(saved, c));
      if (key == LineKey::End) break;
      if (key == LineKey::Character) line.Add(std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
  }
  // The line break that ended the key was not echoed.
  [[maybe_unused]] const ssize_t written = write(fd, "\n", 1);
  return std::move(line).Finish();
}

}  // namespace vlmax::cli
