#!/bin/sh
# /usr/bin/lotdraw: starts the program in the user's own folder, $XDG_DATA_HOME/lotdraw
# (~/.local/share/lotdraw), where it keeps its tables, report templates and header text. The
# program takes the folder it is started in as its own. The first start makes the folder and
# copies the shipped tables and templates into it; a file already there is never replaced.
set -u

# The package's files, found from this script's own place so that an unpacked copy of the
# package runs as the installed one does.
prefix=$(dirname -- "$(readlink -f -- "$0")")/..
program=$prefix/lib/lotdraw/lotdraw
shipped=$prefix/share/lotdraw

fail() {
    echo "lotdraw: $*" >&2
    exit 1
}

# Only an absolute XDG_DATA_HOME counts; any other value is ignored, as the XDG base directory
# rules say.
case ${XDG_DATA_HOME:-} in
/*) data_home=$XDG_DATA_HOME ;;
*)
    [ -n "${HOME:-}" ] || fail "не задана домашняя папка (HOME)"
    data_home=$HOME/.local/share
    ;;
esac
folder=$data_home/lotdraw
mkdir -p -- "$folder" || fail "не удалось создать папку $folder"

# Each file goes in under a temporary name and is renamed into place only when whole, without
# replacing a file of that name that appeared meanwhile: a start that is cut short never leaves
# half a table behind to be kept for good.
for name in sort.dbf name.dbf rep4.frf rep8.frf rep16.frf rep32.frf; do
    target=$folder/$name
    if [ -e "$target" ] || [ -L "$target" ]; then
        continue
    fi
    part=$folder/.$name.$$.part
    if cp -- "$shipped/$name" "$part" && sync -- "$part" && mv -n -- "$part" "$target"; then
        rm -f -- "$part"
    else
        rm -f -- "$part"
        # The program says so itself when it cannot open the table.
        echo "lotdraw: не удалось скопировать $name в папку $folder" >&2
    fi
done

cd -- "$folder" || fail "не удалось перейти в папку $folder"
exec "$program" "$@"
