// The names by which the program, the desktop core and the backends speak of
// the windows and their controls, and the one list of the windows.
//
// Every table with an entry for each window is sized by WindowCount and
// indexed by IndexOf; every walk over the windows walks AllWindows. A new
// window is a new WindowId with its entry in AllWindows, at the same place in
// both.
#pragma once

#include <array>
#include <cstddef>

namespace vlmax {

// The main window Form1, then the instruction pages in the order Next turns
// them.
enum class WindowId { Form1, Form2, Form3 };

// Every window, in the order of WindowId.
inline constexpr std::array AllWindows{WindowId::Form1, WindowId::Form2, WindowId::Form3};
inline constexpr std::size_t WindowCount = AllWindows.size();

// The window's place in AllWindows, and in every table of the windows.
constexpr std::size_t IndexOf(WindowId window) { return static_cast<std::size_t>(window); }

constexpr bool InTheirOrder() {
  for (std::size_t i = 0; i < WindowCount; ++i) {
    if (IndexOf(AllWindows[i]) != i) return false;
  }
  return true;
}
static_assert(InTheirOrder(), "AllWindows holds every WindowId once, in the order of the ids");

enum class BoxId { Text1, Text2, Text3 };  // the text boxes of Form1
enum class OptionId { Option1, Option2 };  // the option buttons of Form1

// The designer's names of the controls, numbered within each window: Form1's
// Command1 is "Exit", Form2's Command1 is "Close".
enum class ControlId {
  Text1,
  Text2,
  Text3,
  Label1,
  Label2,
  Label3,
  Label4,
  Label5,
  Label6,
  Label7,
  Label8,
  Label9,
  Label10,
  Frame1,
  Option1,
  Option2,
  Command1,
  Command2,
  Command3,
  Command4,
};

}  // namespace vlmax
