#!/usr/bin/env bash
# Answers native dialogs on the test display, one after the other:
#   answer_dialogs.sh <exact window title> <commands for the first dialog> [for the next...]
# Each dialog is a new window; the script waits (up to 20 s) for a viewable window of that title that
# it has not answered yet, gives it the keyboard and runs the commands (e.g. "xdotool key Return").
# Only a viewable window can take the keyboard: given to a window still being mapped (its title is
# set before), X answers BadMatch to xdotool's X_SetInputFocus, which ends xdotool.
set -uo pipefail
title=$1
shift
answered=()
for answer in "$@"; do
  id=""
  for _ in $(seq 400); do
    for candidate in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
      [[ " ${answered[*]} " == *" $candidate "* ]] || { id=$candidate; break; }
    done
    [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] || { echo "answer_dialogs: no new dialog \"$title\"" >&2; exit 1; }
  answered+=("$id")
  xdotool windowfocus --sync "$id"
  sleep 0.2
  eval "$answer"
done
