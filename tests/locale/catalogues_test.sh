#!/usr/bin/env bash
# Every catalogue speaks every text the program shows. The texts are extracted afresh from
# the sources (scripts/update-pot), so a text added to the code without reaching the
# templates and the catalogues fails here, named, with the command that fixes it.
#   catalogues_test.sh SOURCE_DIR
set -euo pipefail
src=$1
locale="$src/resources/locale"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

"$src/scripts/update-pot" --to "$tmp"
for domain in application lib; do
  # The committed template holds every text the sources use today.
  if ! msgcmp --use-untranslated "$locale/$domain.pot" "$tmp/$domain.pot" >"$tmp/out" 2>&1; then
    echo "FAIL: $domain.pot lacks texts the sources use (run scripts/update-pot --merge, then translate):"
    # Each missing text by its msgid line, just above the place msgcmp names.
    grep -o '^[^:]*:[0-9]*: this message is used but not defined' "$tmp/out" | cut -d: -f2 |
      while read -r line; do sed -n "$((line - 1))p" "$tmp/$domain.pot" | sed 's/^/  /'; done
    failed=1
  fi
done

languages=0
for folder in "$locale"/*/; do
  language=$(basename "$folder")
  languages=$((languages + 1))
  for domain in application lib; do
    po="$folder$domain.po"
    if [ ! -f "$po" ]; then
      echo "FAIL: $language has no $domain.po"
      failed=1
      continue
    fi
    if ! msgfmt --check -o /dev/null "$po" 2>"$tmp/out"; then
      echo "FAIL: $po does not compile:"; sed 's/^/  /' "$tmp/out"
      failed=1
    fi
    # Every text of the template, translated and not fuzzy.
    if ! msgcmp "$po" "$locale/$domain.pot" >"$tmp/out" 2>&1; then
      echo "FAIL: $po does not translate every text:"
      sed 's/^/  /' "$tmp/out"
      failed=1
    fi
    if ! /usr/bin/python3 "$(dirname "$0")/check_placeholders.py" "$po"; then
      failed=1
    fi
  done
done
echo "$languages languages checked against $(grep -c '^msgid ' "$locale/application.pot") application and $(grep -c '^msgid ' "$locale/lib.pot") library template entries"
[ "$languages" -ge 4 ] || { echo "FAIL: expected at least de, es, fr and it"; failed=1; }
exit $failed
