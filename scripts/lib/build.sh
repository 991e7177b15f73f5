# Sourced by scripts/build-web.sh and scripts/build-windows.sh from the project's root, with the build folder as its
# argument: what both builds share. It sets `root`, `out` (the build folder, made if need be, as a full path) and
# `jobs`; gives a step with its output in a log; fetches Debian's source packages of the libraries they build; and
# packs this project's own source, which both artefacts carry beside the libraries they link statically. The
# caller sets `who` (its name, for messages) before, and may set `sources_log` after it to send apt's output
# elsewhere than $out/sources.log.
root=$PWD
mkdir -p "$1"
out=$(cd "$1" && pwd)
jobs=$(nproc)
((jobs > 8)) && jobs=8
sources_log=$out/sources.log

logged() {  # LOG COMMAND...: runs the command with its output appended to LOG; on failure shows the log's end
  local log=$1
  shift
  "$@" >> "$log" 2>&1 || { echo "$who: failed, the end of $log:" >&2; tail -n 30 "$log" >&2; exit 1; }
}

# Debian's source packages, through apt with a source list of our own (deb-src of the machine's own entries),
# unpacked into $out/src.
apt_dir=$out/apt
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
source_folder() {  # FOLDER_GLOB: the unpacked source package's folder, if there is one
  local folders=("$out"/src/$1/)
  [[ -d ${folders[0]} ]] && echo "${folders[0]}"
}
fetch_source() {  # PACKAGE FOLDER_GLOB: unpacks the source package into $out/src unless it is there
  local package=$1 glob=$2
  mkdir -p "$out/src"
  [[ -n $(source_folder "$glob") ]] && return
  if [[ ! -e $apt_dir/updated ]]; then
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial"
    local found=0 file
    for file in /etc/apt/sources.list.d/*.sources; do
      [[ -e $file ]] || continue
      sed 's/^Types:.*/Types: deb-src/' "$file" > "$apt_dir/sources.list.d/$(basename "$file")"
      found=1
    done
    if [[ -f /etc/apt/sources.list ]] && grep -q '^deb ' /etc/apt/sources.list; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt_dir/sources.list.d/from-sources-list.list"
      found=1
    fi
    [[ $found == 1 ]] || { echo "$who: no apt sources on this machine to fetch source packages from" >&2; exit 1; }
    logged "$sources_log" apt-get "${apt_options[@]}" update -qq
    touch "$apt_dir/updated"
  fi
  # The release's own suite: the security suite's sources are not on every mirror.
  local release
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  echo "$who: fetching the source package $package"
  (cd "$out/src" && logged "$sources_log" apt-get "${apt_options[@]}" source -qq "$package${release:+/$release}")
}

project_version() {
  sed -nE 's/^project\(skyward VERSION ([0-9.]+).*/\1/p' CMakeLists.txt
}
project_source() {  # TARBALL: the files git tracks (outside a checkout: the tree without its builds), from the root
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files
  else
    find . -type f -not -path './build*' -not -path '*/node_modules/*' | sed 's,^\./,,'
  fi | LC_ALL=C sort | tar -cf - --no-recursion --owner=0 --group=0 --numeric-owner --mtime=@0 \
    --transform "s,^,skyward-$(project_version)/," -T - | gzip -9n > "$1"
}
