// A cheap sum of a piece of input, to find out whether it changed between
// the check and the writing: 64-bit words added up, and those sums added
// up once more, so that the order of the words counts too. Eight sums side
// by side, 64 bytes a step, with the CPU's vector unit where it has one: no
// sum waits for another. The sum of the same bytes depends on the path the
// CPU takes, so it is compared only with another made in the same run.
#pragma once

#include <cstdint>
#include <string_view>

namespace vlmax::cli {

std::uint64_t SumOf(std::string_view piece);

}  // namespace vlmax::cli
