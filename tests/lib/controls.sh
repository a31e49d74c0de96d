# The controls that the tests click, in twips (left top width height) from
# the client area of their window, read from the program's own layouts by
# vlmax_layout_places (built with the tests). Expects $build.

places=$("$build/vlmax_layout_places") || fail "$build/vlmax_layout_places could not list the controls' places"
eval "$places"

# Form1, the main window
TEXT1=("${Form1_Text1[@]}")
TEXT2=("${Form1_Text2[@]}")
TEXT3=("${Form1_Text3[@]}")
VIEW_INSTRUCTIONS=("${Form1_Command3[@]}")
GET_KEY=("${Form1_Command4[@]}")
GET_CLIPBOARD=("${Form1_Command2[@]}")
EXIT=("${Form1_Command1[@]}")
# Option buttons are clicked on their round indicator, at their left end.
OPTION1=("${Form1_Option1[0]}" "${Form1_Option1[1]}" 300 "${Form1_Option1[3]}")
OPTION2=("${Form1_Option2[0]}" "${Form1_Option2[1]}" 300 "${Form1_Option2[3]}")

# Form2 and Form3, the instruction pages: their buttons lie at the same places.
PAGE_TURN=("${Form2_Command2[@]}")  # "Next" on the first page, "Back" on the second
PAGE_CLOSE=("${Form2_Command1[@]}")
[[ "${Form3_Command2[*]} ${Form3_Command1[*]}" == "${PAGE_TURN[*]} ${PAGE_CLOSE[*]}" ]] ||
  fail "the pages' buttons are not at the same places: ${Form2_Command2[*]} / ${Form3_Command2[*]}"
