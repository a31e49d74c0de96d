// EncodeMessage and DecodeMessage against memcpy of the same number of bytes:
// the encoder's output, the decoder's input, from 1 KiB to 1 GiB (about 10
// GB of memory at the largest). Each size's memcpy runs right beside its
// measured runs, and with --benchmark_repetitions=N the repetitions of all
// take turns in random order, so that a machine that gets busier or quieter
// meanwhile weighs on both alike. After the runs a summary gives each as a
// multiple of its memcpy (the medians, with repetitions).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "bench/run_times.h"
#include "cipher/cipher.h"

namespace vlmax {
namespace {

constexpr std::int64_t Sizes[] = {std::int64_t{1} << 10, std::int64_t{1} << 20, std::int64_t{64} << 20,
                                  std::int64_t{1} << 30};

Text RandomText(std::size_t length, unsigned seed) {
  std::mt19937_64 rng(seed);
  Text t(length, '\0');
  for (auto& c : t) c = static_cast<char>(rng());
  return t;
}

const Text& Key() {
  static const Text key = RandomText(23, 2);
  return key;
}

const Text& Plain(std::size_t length) {
  static std::map<std::size_t, Text> plains;
  auto [it, added] = plains.try_emplace(length);
  if (added) it->second = RandomText(length, 1);
  return it->second;
}

const Text& Code(std::size_t length) {
  static std::map<std::size_t, Text> codes;
  auto [it, added] = codes.try_emplace(length);
  if (added) it->second = EncodeMessage(Plain(length), Key());
  return it->second;
}

void Memcpy(benchmark::State& state, std::size_t bytes) {
  std::vector<char> from(bytes, 'x'), to(bytes, 'y');
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_Encode(benchmark::State& state) {
  const Text& plain = Plain(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Text code = EncodeMessage(plain, Key());
    benchmark::DoNotOptimize(code.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(CodeTextLength(plain.size())));
}

void BM_EncodeMemcpy(benchmark::State& state) {
  Memcpy(state, CodeTextLength(static_cast<std::size_t>(state.range(0))));
}

void BM_Decode(benchmark::State& state) {
  const Text& code = Code(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Result<Text, DecodeFailure> plain = DecodeMessage(code, Key());
    benchmark::DoNotOptimize(&plain);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(code.size()));
}

void BM_DecodeMemcpy(benchmark::State& state) {
  Memcpy(state, Code(static_cast<std::size_t>(state.range(0))).size());
}

// Each size's memcpy beside its measured run.
void RegisterAll() {
  for (auto size : Sizes) {
    for (auto [name, run] :
         {std::pair{"BM_Encode", &BM_Encode}, std::pair{"BM_EncodeMemcpy", &BM_EncodeMemcpy},
          std::pair{"BM_Decode", &BM_Decode}, std::pair{"BM_DecodeMemcpy", &BM_DecodeMemcpy}}) {
      benchmark::RegisterBenchmark(name, run)->Arg(size);
    }
  }
}

// Prints each cipher run, once all have run,
// as a multiple of the memcpy run of the same size.
class RatioReporter : public RunTimesReporter {
 public:
  void Summary() const {
    std::printf("\n%-8s %10s %14s\n", "", "size", "x memcpy");
    for (const char* op : {"Encode", "Decode"}) {
      for (auto size : Sizes) {
        const std::string args = std::to_string(size);
        const double cipher = TimeOf(std::string("BM_") + op + "/" + args);
        const double copy = TimeOf(std::string("BM_") + op + "Memcpy/" + args);
        if (cipher <= 0 || copy <= 0) continue;
        std::printf("%-8s %10s %14.2f\n", op, Human(size).c_str(), cipher / copy);
      }
    }
  }

 private:
  static std::string Human(std::int64_t size) {
    if (size >= (1 << 30)) return std::to_string(size >> 30) + " GiB";
    if (size >= (1 << 20)) return std::to_string(size >> 20) + " MiB";
    return std::to_string(size >> 10) + " KiB";
  }
};

}  // namespace
}  // namespace vlmax

int main(int argc, char** argv) {
  // The encoder and the decoder return their result in new memory. Keep
  // freed memory in the process, so that each run reuses the pages of the
  // one before, as memcpy reuses its buffers: otherwise every run of the big
  // sizes is dominated by the kernel mapping and clearing fresh pages, a
  // cost of new memory and not of the work measured.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  // Repetitions take turns unless told otherwise.
  std::vector<char*> args(argv, argv + argc);
  bool interleavingGiven = false;
  for (char* arg : args)
    interleavingGiven =
        interleavingGiven || std::string_view(arg).starts_with("--benchmark_enable_random_interleaving");
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!interleavingGiven) args.push_back(interleave);
  argc = static_cast<int>(args.size());
  argv = args.data();
  vlmax::RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vlmax::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
