#!/bin/sh
# Writes the CSV fixtures with LibreOffice Calc from the two spreadsheets beside this script:
# ";" UTF-8, "," code page 1251 and tab UTF-8, as Calc's "Text CSV" filter saves them.
set -e
cd "$(dirname "$0")"
profile=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$profile" "$out"' EXIT
convert() { # <spreadsheet> <filter options> <target>
    soffice -env:UserInstallation="file://$profile" --headless \
        --convert-to "csv:Text - txt - csv (StarCalc):$2" --outdir "$out" "$1" >/dev/null
    mv "$out/$(basename "$1" .fods).csv" "$3"
}
convert calc_list.fods 59,34,76 calc_list_semicolon_utf8.csv
convert calc_list.fods 44,34,34 calc_list_comma_1251.csv
convert calc_list.fods 9,34,76 calc_list_tab_utf8.csv
convert calc_names.fods 59,34,76 calc_names_semicolon_utf8.csv
