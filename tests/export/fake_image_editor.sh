#!/bin/sh
# A stand-in image editor for the tests of the editor link. It is started as the editor is: with the
# exchange file's path as its one argument. It changes the file as FAKE_EDITOR_MODE says, then writes its
# argument count and arguments, one per line, to FAKE_EDITOR_LOG (last, so that the log's presence means
# "done"):
#   record    changes nothing
#   replace   puts FAKE_EDITOR_SOURCE in place by a rename, as most editors save
#   twostep   rewrites the file in place: the first half of FAKE_EDITOR_SOURCE, then (after FAKE_EDITOR_LOG.half
#             appears and FAKE_EDITOR_PAUSE seconds) the whole of it
#   repaint   paints the top half of the layer FAKE_EDITOR_LAYER red (the rest transparent) with ImageMagick,
#             over an orange composite, and saves it by a rename
#   truncate  cuts the file to a third of its length in place
#   fail      exits with an error, changing nothing
file="$1"
log="${FAKE_EDITOR_LOG:-/dev/null}"
{
  echo "$#"
  for a in "$@"; do printf '%s\n' "$a"; done
} > "$log.args.$$"
case "$FAKE_EDITOR_MODE" in
  replace)
    cp "$FAKE_EDITOR_SOURCE" "$file.part" && mv "$file.part" "$file" ;;
  twostep)
    size=$(wc -c < "$FAKE_EDITOR_SOURCE")
    head -c $((size / 2)) "$FAKE_EDITOR_SOURCE" > "$file"
    : > "$log.half"
    sleep "${FAKE_EDITOR_PAUSE:-1}"
    cat "$FAKE_EDITOR_SOURCE" > "$file" ;;
  repaint)
    set -- $(identify -format "%w %h " "$file[0]")
    w=$1
    h=$2
    convert -size "${w}x${h}" xc:orange \
      \( -size "${w}x${h}" xc:none -fill "rgb(200,30,60)" -draw "rectangle 0,0 $((w - 1)),$((h / 2 - 1))" \
         -set label "$FAKE_EDITOR_LAYER" \) -depth 8 "psd:$file.part" && mv "$file.part" "$file" ;;
  truncate)
    size=$(wc -c < "$file")
    truncate -s $((size / 3)) "$file" ;;
  fail)
    mv "$log.args.$$" "$log"
    exit 3 ;;
esac
mv "$log.args.$$" "$log"
