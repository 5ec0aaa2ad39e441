# The Debian packages the README's quick start lists, read from it so that
# CI installs exactly what a user is told to: readme_packages, an array.
# Sourced by .ci/run and .ci/in-chroot.
readme_packages=()
read -r -a readme_packages < <(
  sed -n '/^On Debian .* you need/,/From a fresh checkout:/p' "$(dirname "${BASH_SOURCE[0]}")/../README.md" \
    | tr '\n' ' ' | grep -o '`[^`]*`' | tr -d '`' | tr '\n' ' '; echo)
if [ ${#readme_packages[@]} -eq 0 ]; then
  echo "the README's quick start lists no Debian packages" >&2
  exit 1
fi
