# Sourced by the set-up scripts. install_missing PACKAGE... installs with
# apt-get those packages that are not installed yet, through sudo when not
# root. Without root or sudo, or after an interrupted package installation,
# it says what to run and exits; rerun names the command to run afterwards.

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    if ((EUID != 0)); then
        if ! command -v sudo >/dev/null; then
            echo "Missing packages: ${missing[*]}" >&2
            echo "Install them as root (for example: su -c 'apt-get install --no-install-recommends ${missing[*]}'), then run '$rerun' again." >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    # apt refuses to work until an interrupted dpkg run is finished.
    if compgen -G "${DPKG_ADMINDIR:-/var/lib/dpkg}/updates/*" >/dev/null; then
        echo "An earlier package installation was interrupted: run '${sudo[*]}${sudo[*]:+ }dpkg --configure -a' to finish it, then '$rerun' again." >&2
        exit 1
    fi
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}
