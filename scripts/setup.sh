# Sourced by run.sh, test.sh and .ci/run. It leaves the working directory alone.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# need PACKAGE...: installs those of the Debian packages that are missing.
need() {
    local package missing=() as_root=()
    for package in "$@"; do
        [[ $(dpkg-query -W -f '${db:Status-Status}\n' "$package" 2>/dev/null) == installed* ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    echo "Installing ${missing[*]}" >&2
    ((EUID == 0)) || as_root=(sudo)
    "${as_root[@]}" apt-get update -qq >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# folder_of PRESET: where that preset builds.
folder_of() {
    if [[ $1 == native ]]; then echo "$root/build"; else echo "$root/build-$1"; fi
}

# build PRESET [TARGET...]
build() {
    local preset=$1 folder
    folder=$(folder_of "$preset")
    shift

    need g++ cmake ninja-build libtomlplusplus-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
    case $preset in
    powerpc) need g++-powerpc-linux-gnu googletest qemu-user ;;
    target) need g++-powerpc-linux-gnu ;;
    fuzz) need clang libclang-rt-dev ;;
    esac

    [[ -f $folder/build.ninja ]] || cmake -S "$root" --preset "$preset" >&2
    ninja -C "$folder" "$@" >&2
}
