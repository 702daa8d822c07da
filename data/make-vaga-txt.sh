#!/bin/sh
# Converts the guide's source (UTF-8, LF line ends) into VAGA.TXT (code page 437, CR LF line ends).
# Usage: make-vaga-txt.sh SOURCE TARGET. Fails, leaving no TARGET, on a character CP437 lacks.
set -e
iconv -f UTF-8 -t CP437 "$1" > "$2.cp437"
sed 's/$/\r/' "$2.cp437" > "$2.tmp"
rm -f "$2.cp437"
mv "$2.tmp" "$2"
