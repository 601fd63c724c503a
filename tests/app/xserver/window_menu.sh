# Sourced by the X runs that open a palette from the Window menu.
#
# window_menu_palette WIN TITLE MAX [NEAR]: Window's menu of document window
# WIN from the keyboard (its mnemonic, then k steps down and Return) for k in
# 1 ... MAX, from NEAR outwards (NEAR, NEAR+1, NEAR-1, ...; 1 when not given),
# until a window whose name matches TITLE (an xdotool pattern) shows; prints
# its id, or fails. NEAR is where the item stands in the menu's list of
# palettes: each step toggles a palette, so a search from the top would pay
# two steps for every palette above it. A palette shown on the way is toggled off again by the
# same steps. After each step it waits for what the item does (the palette,
# another window shown or hidden) rather than for a fixed time, so a loaded
# machine only makes it slower: an item that shows nothing (zoom, bring to
# front) costs the longest wait, 3 s.
window_menu_visible() { xdotool search --onlyvisible --name "." 2>/dev/null | sort | tr '\n' ' '; }

window_menu_step() {  # WIN K
  timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null || true
  sleep 0.2
  xdotool key --clearmodifiers alt+w
  sleep 0.3
  for s in $(seq 1 "$2"); do xdotool key Down; sleep 0.03; done
  xdotool key Return
}

# Waits up to 3 s for the visible windows to differ from BEFORE; prints them.
window_menu_changed() {  # BEFORE
  for i in $(seq 1 30); do
    sleep 0.1
    now=$(window_menu_visible)
    [ "$now" != "$1" ] && { echo "$now"; return 0; }
  done
  return 1
}

window_menu_palette() {  # WIN TITLE MAX [NEAR]
  _wmp=$(window_menu_palette_step "$@") || return 1
  echo "${_wmp#* }"
}

# The steps 1 ... MAX, from NEAR outwards.
window_menu_order() {  # MAX NEAR
  _wo_n=$2
  { [ "$_wo_n" -ge 1 ] && [ "$_wo_n" -le "$1" ]; } || _wo_n=1
  echo "$_wo_n"
  _wo_d=1
  while [ $((_wo_n - _wo_d)) -ge 1 ] || [ $((_wo_n + _wo_d)) -le "$1" ]; do
    [ $((_wo_n + _wo_d)) -le "$1" ] && echo $((_wo_n + _wo_d))
    [ $((_wo_n - _wo_d)) -ge 1 ] && echo $((_wo_n - _wo_d))
    _wo_d=$((_wo_d + 1))
  done
  return 0
}

# window_menu_palette_step WIN TITLE MAX [NEAR]: as window_menu_palette,
# printing the steps that showed it and its id ("K ID"): the same steps
# toggle it off again.
window_menu_palette_step() {  # WIN TITLE MAX [NEAR]
  for k in $(window_menu_order "$3" "${4:-1}"); do
    before=$(window_menu_visible)
    window_menu_step "$1" "$k"
    if after=$(window_menu_changed "$before"); then
      found=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -n 1 || true)
      [ -n "$found" ] && { sleep 0.3; echo "$k $found"; return 0; }
      # Another palette: the same steps toggle it off, and it is gone before the next step.
      window_menu_step "$1" "$k"
      window_menu_changed "$after" >/dev/null || true
    fi
  done
  return 1
}

window_menu_palette() {  # WIN TITLE MAX [NEAR]
  _wmp=$(window_menu_palette_step "$@") || return 1
  echo "${_wmp#* }"
}
