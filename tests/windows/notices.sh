# shellcheck shell=bash
# shellcheck disable=SC2154  # shots, frame, work_area: the sourcing script's
# VLMax.exe's notices under Wine, sourced by scripts/test-windows.sh once its
# end-to-end functions (start_vlmax, probe, shot_of) are defined: a short
# notice is as wide as its title bar needs, and a notice for a name of 300
# characters lies inside the work area, its text wrapped; in both, OK stands
# inside the notice, centred. Screenshots of both land in the screenshots
# folder.

# The OK button of the notice that probe read: inside its client area and
# centred there, as Wine's message box lays it out, within a pixel.
ok_centred() { # what
  local left right
  ((${#ok_button[@]} == 4)) || fail "$1: the notice has no OK button"
  left=$((ok_button[0] - client[0])) right=$((client[2] - ok_button[2]))
  ((left >= 0 && right >= 0 && ok_button[1] >= client[1] && ok_button[3] <= client[3])) ||
    fail "$1: OK (${ok_button[*]}) reaches out of the notice (client area ${client[*]})"
  ((left - right <= 1 && right - left <= 1)) ||
    fail "$1: OK stands $left px from the notice's left edge and $right px from its right edge"
  log "$1: OK at ${ok_button[*]}, centred in ${client[*]}"
}

log "notices: \"There is no Key\" as wide as its title needs"
start_vlmax
# The step before ended with the pointer on Option1, where xdotool's
# mousemove --sync would wait for a move that never comes.
click_control Form1 Text1
click_control Form1 Option1  # "Encrypt / Encode", with no key
wait_windows '^VelmiraMax$' 1
probe '#32770'
shot_of "$shots/notice-no-key.png" "${frame[@]}"
notice_width=$((frame[2] - frame[0]))
# Wine's own box is 107 pixels wide here, its title cut to "Velr".
((notice_width >= 150)) || fail "the notice \"There is no Key\" is $notice_width pixels wide, too narrow for its title"
log "\"There is no Key\" is $notice_width pixels wide"
ok_centred "\"There is no Key\""
key_to "$(find_window message)" Return
wait_windows '^VelmiraMax$' 0

log "notices: a key file name of 300 characters wraps inside the work area"
long_name=
# One word, with nothing to break it at: Wine's own box would be 2,752 pixels wide.
while ((${#long_name} < 300)); do long_name+="AKeyFileWithALongName"; done
long_name=${long_name:0:300}
click_control Form1 Text3
type_to "$main" "$long_name"
click_control Form1 Command4  # "Get Key"
wait_windows '^VelmiraMax$' 1
probe '#32770'
shot_of "$shots/notice-long-name.png" "${frame[@]}"
log "the notice for the long name: frame ${frame[*]}, work area ${work_area[*]}"
((frame[0] >= work_area[0] && frame[1] >= work_area[1] && frame[2] <= work_area[2] &&
  frame[3] <= work_area[3])) || fail "the notice for a name of 300 characters reaches out of the work area"
ok_centred "the notice for the long name"
key_to "$(find_window message)" Return
wait_windows '^VelmiraMax$' 0
activate "$main"
key_to "$main" alt+F4
wait_program_exit
((exit_status == 0)) || fail "VLMax.exe ended with status $exit_status after the notices"
