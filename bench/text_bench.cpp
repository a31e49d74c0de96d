// The text tier with big inputs: normalization of decomposed letters and the
// conversion of UTF-8 and UTF-16 input into Text. The summary gives each
// conversion's time per MiB at 1 MiB and at 10 MiB of input and their ratio
// (about 1 when the time is linear in the input; memcpy's own ratio shows
// what the caches add), and each against memcpy of the same input, measured
// in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/run_times.h"
#include "text/convert.h"
#include "text/nfc.h"
#include "text/unicode.h"

namespace vlmax {
namespace {

constexpr std::int64_t MiB = std::int64_t{1} << 20;
constexpr std::int64_t Sizes[] = {MiB, 10 * MiB};

// Inputs of about `bytes` bytes of UTF-8, made of one repeated piece.
std::string Repeated(std::string_view piece, std::int64_t bytes) {
  std::string s;
  s.reserve(static_cast<std::size_t>(bytes) + piece.size());
  while (static_cast<std::int64_t>(s.size()) + static_cast<std::int64_t>(piece.size()) <= bytes)
    s.append(piece);
  return s;
}

const std::string& Input(const std::string& kind, std::int64_t bytes) {
  static std::map<std::pair<std::string, std::int64_t>, std::string> inputs;
  auto [it, added] = inputs.try_emplace({kind, bytes});
  if (added) {
    if (kind == "decomposed") it->second = Repeated("e\u0301", bytes);  // "é" as two characters
    if (kind == "ascii") it->second = Repeated("The quick brown fox.\r\n", bytes);
    if (kind == "latin") it->second = Repeated("Gr\u00FC\u00DFe \u00E0 K\u00F6ln, 5 \u20AC.\r\n", bytes);
    if (kind == "arrows")
      it->second = Repeated("a \u2192 b ", bytes);  // a character without a byte in every few
  }
  return it->second;
}

void BM_NormalizeNfc(benchmark::State& state) {
  const std::u16string input = Utf8ToUtf16(Input("decomposed", state.range(0)));
  for (auto _ : state) {
    std::u16string nfc = NormalizeNfc(input);
    benchmark::DoNotOptimize(nfc.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A box's text (UTF-16), refused at its first character without a byte.
void BM_BoxToText(benchmark::State& state) {
  const std::u16string input = Utf8ToUtf16(Input("decomposed", state.range(0)));
  for (auto _ : state) {
    auto text = UnicodeToText(input, OnUnmappable::Report);
    benchmark::DoNotOptimize(&text);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A stream (UTF-8) of each kind, as vlmax-cli reads it.
void StreamToText(benchmark::State& state, const std::string& kind, OnUnmappable mode) {
  const std::string& input = Input(kind, state.range(0));
  for (auto _ : state) {
    auto text = UnicodeToText(input, mode);
    benchmark::DoNotOptimize(&text);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
void BM_StreamToText_Decomposed(benchmark::State& state) {
  StreamToText(state, "decomposed", OnUnmappable::Report);
}
void BM_StreamToText_Ascii(benchmark::State& state) { StreamToText(state, "ascii", OnUnmappable::Report); }
void BM_StreamToText_Latin(benchmark::State& state) { StreamToText(state, "latin", OnUnmappable::Report); }
void BM_StreamToText_ArrowsDropped(benchmark::State& state) {
  StreamToText(state, "arrows", OnUnmappable::Drop);
}

void BM_Memcpy(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  std::vector<char> from(bytes, 'x'), to(bytes, 'y');
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A million decomposed letters, the size named in the program's speed goal.
void BM_MillionDecomposedLetters(benchmark::State& state) {
  const std::string input = Repeated("e\u0301", 3 * 1'000'000);
  for (auto _ : state) {
    auto text = UnicodeToText(input, OnUnmappable::Report);
    benchmark::DoNotOptimize(&text);
  }
}

void Sizes10(benchmark::internal::Benchmark* b) {
  for (auto size : Sizes) b->Arg(size);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_NormalizeNfc)->Apply(Sizes10);
BENCHMARK(BM_BoxToText)->Apply(Sizes10);
BENCHMARK(BM_StreamToText_Decomposed)->Apply(Sizes10);
BENCHMARK(BM_StreamToText_ArrowsDropped)->Apply(Sizes10);
BENCHMARK(BM_StreamToText_Ascii)->Apply(Sizes10);
BENCHMARK(BM_StreamToText_Latin)->Apply(Sizes10);
BENCHMARK(BM_Memcpy)->Apply(Sizes10);
BENCHMARK(BM_MillionDecomposedLetters)->Unit(benchmark::kMillisecond);

class SummaryReporter : public RunTimesReporter {
 public:
  void Summary() const {
    std::printf("\n%-28s %14s %14s %12s %12s\n", "", "ms/MiB @1MiB", "ms/MiB @10MiB", "10 vs 1", "x memcpy");
    for (const char* op :
         {"NormalizeNfc", "BoxToText", "StreamToText_Decomposed", "StreamToText_ArrowsDropped",
          "StreamToText_Ascii", "StreamToText_Latin", "Memcpy"}) {
      const double small = Time(std::string("BM_") + op, Sizes[0]) / 1.0;
      const double big = Time(std::string("BM_") + op, Sizes[1]) / 10.0;
      const double copy = Time("BM_Memcpy", Sizes[1]) / 10.0;
      if (small <= 0 || big <= 0) continue;
      std::printf("%-28s %14.3f %14.3f %12.2f %12.1f\n", op, small, big, big / small,
                  copy > 0 ? big / copy : 0.0);
    }
    if (const double million = TimeOf("BM_MillionDecomposedLetters/"); million > 0) {
      std::printf("\n1,000,000 decomposed letters (e + U+0301) to Text: %.1f ms\n", million);
    }
  }

 private:
  double Time(const std::string& name, std::int64_t size) const {
    return TimeOf(name + "/" + std::to_string(size));
  }
};

}  // namespace
}  // namespace vlmax

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vlmax::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
