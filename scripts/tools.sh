# Finds the programs that the tests and the benchmark run where the first
# of that name on PATH may not be the one they need: a python3 without
# Pillow (a pyenv one, say), a convert that is not ImageMagick, a time that
# is the shell's. Each find_* prints the path and fails if there is none.
# Sourced by scripts/need.sh, tests/shell/asm_lib.sh and bench/run; plain sh.

# on_path NAME: every executable file NAME on PATH, one a line, in PATH's
# order.
on_path() {
	(
		set -f
		IFS=:
		for dir in $PATH; do
			if [ -f "${dir:-.}/$1" ] && [ -x "${dir:-.}/$1" ]; then
				printf '%s\n' "${dir:-.}/$1"
			fi
		done
	)
}

# first CHECK: the first of the paths on standard input for which the
# function CHECK, given the path, succeeds.
first() {
	while IFS= read -r path; do
		[ -x "$path" ] && "$1" "$path" </dev/null && { printf '%s\n' "$path"; return 0; }
	done
	return 1
}

# A pyenv shim runs, but fails when its chosen version is not installed.
python_runs() { "$1" -c 'import sys' 2>/dev/null; }
python_has_pil() { "$1" -c 'import PIL' 2>/dev/null; }
python_has_fonttools() { "$1" -c 'import fontTools' 2>/dev/null; }
is_imagemagick() {
	case $("$1" -version 2>/dev/null) in "Version: ImageMagick"*) return 0 ;; esac
	return 1
}
is_gnu_time() { "$1" -f %M true >/dev/null 2>&1; }

# Debian's /usr/bin/python3 comes last: python3-pil installs Pillow for it.
find_python() { { on_path python3; echo /usr/bin/python3; } | first python_runs; }
find_pil_python() { { on_path python3; echo /usr/bin/python3; } | first python_has_pil; }
find_fonttools_python() { { on_path python3; echo /usr/bin/python3; } | first python_has_fonttools; }
# ImageMagick 6 on Debian also installs convert as convert-im6.q16.
find_convert() { { on_path convert; on_path convert-im6.q16; } | first is_imagemagick; }
find_time() { on_path time | first is_gnu_time; }
