#!/bin/sh
# The console's launcher runs this from the app folder's entry. The program runs from its own
# folder, whatever the launcher's working directory, and its exit status is the launcher's answer.
cd "$(dirname "$0")" || exit 1
exec ./bin/zr-cinaro "$@"
