# Shared by run.sh and test.sh: install what is missing, then configure and build.

QUILL_PACKAGES="build-essential cmake pkg-config libsdl2-dev glslang-dev glslang-tools libspirv-cross-c-shared-dev
  libstb-dev libfreetype-dev fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev
  libgl-dev libegl-dev libgl1-mesa-dri clang libclang-rt-14-dev xvfb"

install_packages() {
    local missing=""
    for p in $QUILL_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "=== installing:$missing"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

# configure_and_build BUILD_DIR [cmake args...]
configure_and_build() {
    local dir="$1"; shift
    cmake -S "$QUILL_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$dir" -j "$(nproc)"
}
