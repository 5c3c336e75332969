#!/usr/bin/env bash
# The Debian packages as CPack makes them (cmake/DepthscopePackage.cmake): builds them into a
# temporary folder and checks
#   - their names, versions and architecture, and the file names <package>_<version>_<arch>.deb:
#     depthscope (the viewer), libdepthscope-dev, and python3-depthscope where the module is built;
#   - their declared dependencies: the viewer's name the libraries its binaries and back ends need
#     and no Python or NumPy; the module's name Python and NumPy; the others name this very
#     version of the viewer's package, which holds the shared libraries they link;
#   - that the machine-wide store is the viewer's configuration file (conffiles), naming the
#     installed dispatching core, that dpkg runs ldconfig for its shared libraries (triggers) and
#     that their shlibs name it;
#   - their file lists: each part in its own package and in no other (the shared libraries with
#     the viewer, their link names, headers and CMake package in the development package, the
#     module in its own), each with copyright and changelog; and not the tree's own pipeline
#     headers (the composite pipeline and its analysis stages);
#   - each shared library's SONAME is the name its versioned link gives, and the development
#     package's link name leads to it;
#   - lintian, Debian's package checker: no error in any (warnings are shown, not failed);
#   - installed by dpkg into scratch roots, apart and together: the viewer alone runs and lists
#     vcam through the installed dispatcher; the development package is refused without the
#     viewer's, and with it alone examples/read_frames builds against the installed CMake
#     package and reads the virtual camera; the module is refused without the viewer's, and with
#     all three installed it imports and lists the virtual camera.
#
# Each scratch root's dpkg database starts as a copy of this machine's, so that the system's
# own packages satisfy the dependencies. Maintainer scripts run outside the root
# (--force-script-chrootless, there being no system inside), with an ldconfig that works on the
# root (ldconfig -r) rather than on this machine.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION CORE_DIR CXX EXPECTED_SAMPLES WITH_PYTHON WORK
#   CORE_DIR: the core libraries' folder relative to the prefix (/usr); EXPECTED_SAMPLES: the
#   helper that computes vcam's static sample from the tree's sources; WITH_PYTHON: ON when
#   the module (and so its package) is built.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3
core_dir=$4
cxx=$5
expected_samples=$6
with_python=$7
work=$8

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
arch=$(dpkg --print-architecture)
libdir=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir="/usr/lib/$libdir"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -n 30 "$work/cpack.log")"

packages=(depthscope libdepthscope-dev)
[ "$with_python" = ON ] && packages+=(python3-depthscope)
declare -A deb
for package in "${packages[@]}"; do
  deb[$package]="$work/out/${package}_${version}_${arch}.deb"
  [ -f "${deb[$package]}" ] || fail "no ${deb[$package]}; cpack made: $(ls "$work/out")"
done
[ "$(ls "$work/out"/*.deb | wc -l)" -eq "${#packages[@]}" ] ||
  fail "cpack made other packages than ${packages[*]}: $(ls "$work/out")"

# Control fields.
for package in "${packages[@]}"; do
  for field in "Package:$package" "Version:$version" "Architecture:$arch"; do
    value=$(dpkg-deb -f "${deb[$package]}" "${field%%:*}")
    [ "$value" = "${field#*:}" ] || fail "$package: ${field%%:*} is '$value', not '${field#*:}'"
  done
done

# depends_on PACKAGE: its Depends, one package a line, versions left out.
depends_on() {
  dpkg-deb -f "${deb[$1]}" Depends | sed 's/ *([^)]*)//g; s/, */\n/g'
}
# The viewer's window and pictures, PNG frames, conversions, and each back end's library.
# DEPTHSCOPE_BACK_ENDS: the back ends built, where one was left out (all of them when unset).
back_ends=" ${DEPTHSCOPE_BACK_ENDS-10-openni2.so 20-freenect.so 90-vcam.so} "
back_end_packages=() back_end_files=()
if [[ "$back_ends" == *" 10-openni2.so "* ]]; then
  back_end_packages+=(libopenni2-0)
  back_end_files+=("/usr/$core_dir/libdepthscope_openni2.so" "/usr/$core_dir/backends/10-openni2.so")
fi
if [[ "$back_ends" == *" 20-freenect.so "* ]]; then
  back_end_packages+=(libfreenect0.5)
  back_end_files+=("/usr/$core_dir/libdepthscope_freenect.so" "/usr/$core_dir/backends/20-freenect.so")
fi
viewer_depends=$(depends_on depthscope)
for package in libc6 libstdc++6 libglfw3 libpng16-16 libhwy1 libyuv0 "${back_end_packages[@]}"; do
  grep -qxF "$package" <<<"$viewer_depends" ||
    fail "depthscope's Depends lacks $package: $(dpkg-deb -f "${deb[depthscope]}" Depends)"
done
if grep -E '^python|numpy' <<<"$viewer_depends"; then
  fail "depthscope depends on Python: $(dpkg-deb -f "${deb[depthscope]}" Depends)"
fi
this_version="depthscope (= $version)"
for package in "${packages[@]:1}"; do
  dpkg-deb -f "${deb[$package]}" Depends | grep -qF "$this_version" ||
    fail "$package does not depend on $this_version: $(dpkg-deb -f "${deb[$package]}" Depends)"
done
if [ "$with_python" = ON ]; then
  python_depends=$(dpkg-deb -f "${deb[python3-depthscope]}" Depends)
  minor=$(python3 -c 'import sys; print(sys.version_info[1])')
  for needed in "python3 (>= 3.$minor~)" "python3 (<< 3.$((minor + 1)))" python3-numpy; do
    grep -qF "$needed" <<<"$python_depends" ||
      fail "python3-depthscope's Depends lacks $needed: $python_depends"
  done
fi
for package in "${packages[@]}"; do
  echo "control: $package $version $arch; Depends: $(dpkg-deb -f "${deb[$package]}" Depends)"
done

# The viewer's control files: the store as a configuration file, ldconfig for its libraries,
# and shlibs that make programs built on those depend on this version of it.
dpkg-deb -e "${deb[depthscope]}" "$work/control"
[ "$(cat "$work/control/conffiles")" = "/etc/depthscope/registry.reg" ] ||
  fail "conffiles is '$(cat "$work/control/conffiles" 2>/dev/null)', not the store"
grep -qx 'activate-noawait ldconfig' "$work/control/triggers" ||
  fail "depthscope does not trigger ldconfig: $(cat "$work/control/triggers" 2>/dev/null)"
for package in "${packages[@]:1}"; do
  dpkg-deb -e "${deb[$package]}" "$work/control-$package"
  [ ! -e "$work/control-$package/conffiles" ] || fail "$package has configuration files"
done

# The file lists: what each package must hold, and that no file is in two of them.
declare -A files
for package in "${packages[@]}"; do
  files[$package]="$work/files-$package"
  dpkg-deb -c "${deb[$package]}" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' >"${files[$package]}"
done
public_libraries=(runtime rgbd_files capture pipeline)
viewer_files=(/usr/bin/depthscope /usr/bin/depthscope-register-core
  "/usr/$core_dir/libdepthscope_dispatch.so" "/usr/$core_dir/libvcam.so"
  "${back_end_files[@]}" "/usr/$core_dir/backends/90-vcam.so" /etc/depthscope/registry.reg
  /usr/share/man/man1/depthscope.1.gz /usr/share/man/man1/depthscope-register-core.1.gz)
dev_files=(/usr/include/depthscope/pipeline/util_pipeline_raw.h
  /usr/include/depthscope/capture/util_capture.h /usr/include/depthscope/runtime/cam_interfaces.h
  "$libdir/cmake/depthscope/depthscopeConfig.cmake"
  "$libdir/cmake/depthscope/depthscopeConfigVersion.cmake")
for library in "${public_libraries[@]}"; do
  viewer_files+=("$libdir/libdepthscope_$library.so.$version")
  dev_files+=("$libdir/libdepthscope_$library.so")
done
python_files=(/usr/lib/python3/dist-packages/depthscope/__init__.pyi
  /usr/lib/python3/dist-packages/depthscope/py.typed)
# has PACKAGE FILE...
has() {
  local package=$1 f
  shift
  for f in "$@" "/usr/share/doc/$package/copyright" "/usr/share/doc/$package/changelog.gz"; do
    grep -qxF "$f" "${files[$package]}" || fail "$package lacks $f"
  done
}
has depthscope "${viewer_files[@]}"
has libdepthscope-dev "${dev_files[@]}"
if [ "$with_python" = ON ]; then
  has python3-depthscope "${python_files[@]}"
  grep -qE '^/usr/lib/python3/dist-packages/depthscope/__init__\..*\.so$' \
      "${files[python3-depthscope]}" || fail "python3-depthscope lacks the module"
fi
# Files (not folders) in two packages: dpkg would refuse to install them together.
shared=$(for package in "${packages[@]}"; do
    dpkg-deb -c "${deb[$package]}" | awk '$1 !~ /^d/ {print $6}'
  done | sort | uniq -d)
[ -z "$shared" ] || fail "files in more than one package: $shared"
for header in util_pipeline util_pipeline_face util_pipeline_gesture util_pipeline_voice; do
  if grep -qxF "/usr/include/depthscope/pipeline/$header.h" "${files[@]}"; then
    fail "a package holds the tree's own header pipeline/$header.h"
  fi
done
if grep -E '^/usr/include|\.so$|/cmake/' "${files[depthscope]}" | grep -v "^/usr/$core_dir/"; then
  fail "depthscope holds development files"
fi
if grep -E 'python' "${files[depthscope]}" "${files[libdepthscope-dev]}"; then
  fail "the viewer's or the development package holds the Python module"
fi
echo "files: ${#packages[@]} packages, each part in its own"

# lintian: errors fail, everything else is shown.
for package in "${packages[@]}"; do
  lintian "${deb[$package]}" >"$work/lintian-$package.log" 2>&1 || true
  grep -v '^running with root privileges' "$work/lintian-$package.log" || true
  if grep -q '^E: ' "$work/lintian-$package.log"; then
    fail "lintian reports errors in $package"
  fi
done
echo "lintian: no error"

# new_root NAME: a scratch root whose dpkg database lists this machine's packages; its path.
new_root() {
  local root="$work/root-$1"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" \
    "$root/etc/ld.so.conf.d"
  echo "$libdir" >"$root/etc/ld.so.conf"
  # Without any depthscope package this machine may have.
  awk -v RS= -v ORS='\n\n' '!/^Package: (depthscope|libdepthscope-dev|python3-depthscope)\n/' \
    /var/lib/dpkg/status >"$root/var/lib/dpkg/status"
  echo "$root"
}
shims="$work/shims"
mkdir -p "$shims"
printf '#!/bin/sh\nexec /sbin/ldconfig -r "$DPKG_ROOT"\n' >"$shims/ldconfig"
chmod +x "$shims/ldconfig"
# install_into ROOT PACKAGE...: dpkg -i of those packages' files into ROOT.
install_into() {
  local root=$1 package debs=()
  shift
  for package in "$@"; do debs+=("${deb[$package]}"); done
  PATH="$shims:$PATH" dpkg --root="$root" --log=/dev/null --force-script-chrootless \
    --force-not-root -i "${debs[@]}" >"$root.dpkg.log" 2>&1
}
# refused_alone ROOT PACKAGE: dpkg must leave PACKAGE unconfigured for want of depthscope.
refused_alone() {
  if install_into "$1" "$2"; then fail "$2 installed without depthscope"; fi
  grep -q "depends on depthscope" "$1.dpkg.log" ||
    fail "$2 alone failed for another reason: $(cat "$1.dpkg.log")"
}
# installed ROOT PACKAGE: whether dpkg has PACKAGE installed in ROOT.
installed() {
  [ "$(dpkg-query --root="$1" -W -f '${db:Status-Status}' "$2" 2>/dev/null)" = installed ]
}
# store_in ROOT: a store naming ROOT's dispatching core, as the package's names /usr's.
store_in() {
  grep -qxF "\"Core\"=\"/usr/$core_dir/libdepthscope_dispatch.so\"" "$1/etc/depthscope/registry.reg" ||
    fail "the store does not name /usr/$core_dir/libdepthscope_dispatch.so: $(cat "$1/etc/depthscope/registry.reg")"
  sed "s|\"Core\"=\"/usr/|\"Core\"=\"$1/usr/|" "$1/etc/depthscope/registry.reg" >"$1.reg"
  echo "$1.reg"
}

# The viewer alone: it runs, lists vcam through the installed dispatcher, and its --help names
# the installed commands.
root=$(new_root viewer)
install_into "$root" depthscope || fail "depthscope did not install: $(cat "$root.dpkg.log")"
for package in "${packages[@]:1}"; do
  if installed "$root" "$package"; then fail "$package came with depthscope"; fi
done
ldconfig -C "$root/etc/ld.so.cache" -p | grep -qF "libdepthscope_runtime.so.${version%.*} " ||
  fail "ldconfig did not see the shared libraries in $root"
for library in "${public_libraries[@]}"; do
  soname=$(readelf -d "$root$libdir/libdepthscope_$library.so.$version" |
    sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "libdepthscope_$library.so.${version%.*}" ] ||
    fail "libdepthscope_$library.so.$version has the SONAME '$soname'"
  [ "$(readlink -f "$root$libdir/$soname")" = "$root$libdir/libdepthscope_$library.so.$version" ] ||
    fail "$libdir/$soname does not lead to libdepthscope_$library.so.$version"
done
store=$(store_in "$root")
out=$(DEPTHSCOPE_REGISTRY="$store" "$root/usr/bin/depthscope" --list-devices 2>"$work/list.err") ||
  fail "the installed viewer's --list-devices failed: $(cat "$work/list.err")"
grep -q '^  device 0: depthscope virtual camera$' <<<"$out" ||
  fail "the installed viewer lists no virtual camera: $out"
[ ! -s "$work/list.err" ] || fail "--list-devices wrote diagnostics: $(cat "$work/list.err")"
usage=$("$root/usr/bin/depthscope" --help)
if grep -n 'scripts/' <<<"$usage"; then fail "the installed viewer's --help points into the source tree"; fi
grep -qF 'depthscope-register-core <library>' <<<"$usage" ||
  fail "the installed viewer's --help does not name depthscope-register-core"
echo "depthscope alone: installed, lists the virtual camera"

# The development package: refused alone, and with the viewer's package (no module) the
# example builds against it with -Werror and reads the virtual camera.
root=$(new_root dev)
refused_alone "$root" libdepthscope-dev
root=$(new_root viewer-dev)
install_into "$root" depthscope libdepthscope-dev ||
  fail "depthscope and libdepthscope-dev did not install: $(cat "$root.dpkg.log")"
if installed "$root" python3-depthscope; then fail "python3-depthscope came with libdepthscope-dev"; fi
example="$work/example"
cmake -S "$source/examples/read_frames" -B "$example" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$example.configure.log" 2>&1 ||
  fail "the example does not configure against the package: $(tail -n 20 "$example.configure.log")"
grep -q "^depthscope_DIR:PATH=$root$libdir/cmake/depthscope$" "$example/CMakeCache.txt" ||
  fail "the example found another depthscope: $(grep '^depthscope_DIR' "$example/CMakeCache.txt")"
cmake --build "$example" >"$example.build.log" 2>&1 ||
  fail "the example does not build against the package: $(tail -n 20 "$example.build.log")"
static_sample=$("$expected_samples" vcam-static)
out=$(DEPTHSCOPE_REGISTRY="$(store_in "$root")" VCAM_SCENE=static "$example/read_frames" 3 \
  2>"$work/example.err") || fail "read_frames 3 failed: $(cat "$work/example.err")"
[ "$out" = "$(printf '%s\n' "$static_sample"{,,})" ] ||
  fail "read_frames 3 printed '$out', not three lines of $static_sample"
echo "libdepthscope-dev: refused alone; with depthscope, the example builds and reads frames"

[ "$with_python" = ON ] || exit 0
# The module: refused alone; with all three installed at once it imports and lists vcam.
root=$(new_root python)
refused_alone "$root" python3-depthscope
root=$(new_root all)
install_into "$root" "${packages[@]}" || fail "the packages did not install together: $(cat "$root.dpkg.log")"
out=$(cd "$work" && PYTHONPATH="$root/usr/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 \
  DEPTHSCOPE_REGISTRY="$(store_in "$root")" python3 -c '
import depthscope
print(depthscope.__file__)
print(depthscope.__version__)
print(depthscope.list_devices())' 2>"$work/python.err") ||
  fail "the installed module does not work: $(cat "$work/python.err")"
[ "$(sed -n 1p <<<"$out")" = "$root/usr/lib/python3/dist-packages/depthscope/__init__$(python3 -c \
  'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')" ] ||
  fail "python imported another depthscope: $out"
[ "$(sed -n 2p <<<"$out")" = "$version" ] || fail "the module's version is not $version: $out"
grep -q 'depthscope virtual camera' <<<"$out" || fail "the module lists no virtual camera: $out"
echo "python3-depthscope: refused alone; with the others, imports and lists the virtual camera"
