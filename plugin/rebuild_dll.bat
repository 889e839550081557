# Builds the game-object plug-in from the .ls sources in this folder, which
# are C++ (main.ls includes the rest). A POSIX sh script despite its name.
#   sh rebuild_dll.bat <program folder> [library name]
# The game runs it from this folder while it runs; the library, by default
# gameobj_new.dll, appears in the program folder only when the build
# succeeded, and in one step, so a half-written file is never loaded.
set -eu
program_dir=${1:?the program folder is the first argument}
library=${2:-gameobj_new.dll}
# The compiler, flags and include folders the build was configured with.
. "$program_dir/rebuild_dll.flags"
part="$program_dir/$library.part.$$"
trap 'rm -f "$part"' EXIT
gameobj_compile -x c++ main.ls -o "$part" 2>&1
mv -f "$part" "$program_dir/$library"
