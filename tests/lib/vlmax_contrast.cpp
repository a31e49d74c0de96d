// vlmax-contrast measures the text and the background in a picture of text,
// with the contrast rule of the desktop core (desktop/core/text_contrast.h),
// so that the tests that look at the screen judge colours as the program
// picks them.
//
// Usage: convert PICTURE -alpha off -depth 8 -format %c histogram:info:- | vlmax-contrast
// Reads ImageMagick's histogram (a line a colour: "COUNT: (R,G,B) ..." or
// "COUNT: (GRAY) ..."), and prints "TEXT BACKGROUND RATIO", the colours as
// #RRGGBB: the background is the commonest colour, the text the one that
// contrasts most with it of those that cover at least 0.2 % of the picture
// (the letters' strokes, not the shades at their edges).
// Status 1 when the histogram holds no colour.
#include <cstdint>
#include <exception>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/core/text_contrast.h"

namespace vlmax {
namespace {

struct Counted {
  Rgb colour;
  long long count = 0;
};

// One line of the histogram, or false when it names no colour.
bool Parse(const std::string& line, Counted& out) {
  const auto colon = line.find(':');
  const auto open = line.find('(', colon == std::string::npos ? 0 : colon);
  const auto close = line.find(')', open == std::string::npos ? 0 : open);
  if (colon == std::string::npos || open == std::string::npos || close == std::string::npos) return false;
  out.count = std::stoll(line.substr(0, colon));
  std::vector<int> channels;
  std::stringstream values(line.substr(open + 1, close - open - 1));
  for (std::string value; std::getline(values, value, ',');) channels.push_back(std::stoi(value));
  if (channels.empty()) return false;
  const auto channel = [&](std::size_t i) {
    return static_cast<std::uint8_t>(channels[channels.size() >= 3 ? i : 0]);
  };
  out.colour = {channel(0), channel(1), channel(2)};
  return true;
}

int Run() {
  std::vector<Counted> colours;
  long long total = 0;
  for (std::string line; std::getline(std::cin, line);) {
    Counted counted;
    if (!Parse(line, counted)) continue;
    colours.push_back(counted);
    total += counted.count;
  }
  if (colours.empty()) {
    std::cerr << "vlmax-contrast: no colours in the histogram\n";
    return 1;
  }
  const Counted* background = &colours.front();
  for (const Counted& c : colours) {
    if (c.count > background->count) background = &c;
  }
  const Counted* text = background;
  double best = 1;
  for (const Counted& c : colours) {
    const double ratio = ContrastRatio(c.colour, background->colour);
    if (c.count * 1000 >= total * 2 && ratio > best) {
      best = ratio;
      text = &c;
    }
  }
  std::printf("#%02X%02X%02X #%02X%02X%02X %.2f\n", text->colour.red, text->colour.green, text->colour.blue,
              background->colour.red, background->colour.green, background->colour.blue, best);
  return 0;
}

}  // namespace
}  // namespace vlmax

int main() {
  try {
    return vlmax::Run();
  } catch (const std::exception& e) {
    std::cerr << "vlmax-contrast: " << e.what() << '\n';
    return 2;
  }
}
