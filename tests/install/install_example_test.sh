#!/usr/bin/env bash
# The installed package as a program outside the tree sees it: installs the build into a
# temporary prefix and checks that
#   - the layout is complete (viewer, register tool, dispatcher with its back ends, headers,
#     CMake package) and holds no absolute path of the build, the sources or the prefix, and
#     binaries search libraries only relative to themselves ($ORIGIN);
#   - the tree's own pipeline headers (the composite pipeline and its analysis stages) are not
#     installed;
#   - every header an installed header includes is installed and named by its depthscope/ path,
#     and they compile as <depthscope/...> with only the installed headers, before a program's
#     own folders of the same names;
#   - examples/read_frames (<depthscope/...> includes, depthscope::depthscope alone) configures
#     with find_package(depthscope), builds with -Werror, and
#     reads frames through the installed dispatching core from vcam (the static scene's centre
#     sample) and from the shared RGB-D sequence when it is there;
#   - so does examples/hello_depth, on depthscope::depthscope: the static scene's centre, and every
#     frame's centre of the shared sequence, in order, played to its end; and the README's hello
#     depth (its first C++ block) builds the same way;
#   - the installed viewer lists the devices, and finds the installed OpenNI2 back end for a
#     recording;
#   - all of it still works once the prefix has been moved elsewhere.
#
# Usage: install_example_test.sh BUILD_DIR SOURCE_DIR CORE_DIR CXX EXPECTED_SAMPLES DATA_DIR WORK
#   CORE_DIR: the core libraries' folder relative to the prefix; EXPECTED_SAMPLES: the helper
#   that computes the samples from the tree's sources; DATA_DIR: the shared RGB-D sequences.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
core_dir=$3
cxx=$4
expected_samples=$5
data=${DEPTHSCOPE_RGBD_DATA:-$6}
work=$7

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# DEPTHSCOPE_BACK_ENDS: the back ends built, where one was left out (all of them when unset).
back_ends=" ${DEPTHSCOPE_BACK_ENDS-10-openni2.so 20-freenect.so 90-vcam.so} "
installed_back_ends=()
for back_end in $back_ends; do installed_back_ends+=("$core_dir/backends/$back_end"); done

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed"

# Headers of the tree alone: the composite pipeline and the analysis stages it chains.
internal_headers=(pipeline/util_pipeline.h pipeline/util_pipeline_face.h
  pipeline/util_pipeline_gesture.h pipeline/util_pipeline_voice.h pipeline/frame_source.h
  camera/frame_stream.h camera/image_time.h)

# check_layout PREFIX: every part is where programs and the dispatcher look for it, and the
# tree's own headers are not there.
check_layout() {
  local p="$1" f
  for f in bin/depthscope bin/depthscope-register-core "$core_dir/libdepthscope_dispatch.so" \
      "$core_dir/libvcam.so" "${installed_back_ends[@]}" \
      include/depthscope/pipeline/util_pipeline_raw.h include/depthscope/capture/util_capture.h \
      include/depthscope/runtime/session_bootstrap.h include/depthscope/camera/camera.h \
      include/depthscope/camera/recording.h; do
    [ -e "$p/$f" ] || fail "$p/$f is missing (or a link to nothing)"
  done
  for f in "${internal_headers[@]}"; do
    [ ! -e "$p/include/depthscope/$f" ] || fail "$p/include/depthscope/$f is installed"
  done
  [ -n "$(find "$p" -name depthscopeConfig.cmake)" ] || fail "no depthscopeConfig.cmake in $p"
  [ -n "$(find "$p" -name depthscopeConfigVersion.cmake)" ] || fail "no depthscopeConfigVersion.cmake"
}
check_layout "$prefix"

# Nothing installed names the build, the sources or the prefix (text or binary).
for path in "$build" "$source" "$prefix"; do
  if hits=$(grep -rl --fixed-strings "$path" "$prefix"); then
    fail "installed files name $path: $hits"
  fi
done
# Run paths are relative to the file ($ORIGIN) or absent.
while IFS= read -r -d '' file; do
  if file "$file" | grep -q ELF; then
    runpath=$(readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
    for entry in ${runpath//:/ }; do
      [[ "$entry" == '$ORIGIN'* ]] || fail "$file searches $entry"
    done
  fi
done < <(find "$prefix" -type f \( -path '*/bin/*' -o -name '*.so' \) -print0)
echo "layout and paths: ok"

# Headers, included as <depthscope/...> with the prefix's include/ on the path: each one a header
# includes is named by its depthscope/ path and installed too, and all of them compile with
# only the installed headers on the path (one compiler run: each header alone would take half a
# minute on a busy machine). A program's own folders of the same names (a decoy
# pipeline/util_pipeline_raw.h and so on, first on the path) must not be picked up.
includes="$prefix/include"
installed_headers=$(cd "$includes" && find depthscope -name '*.h' | sort)
while IFS= read -r header; do
  while IFS= read -r included; do
    [[ "$included" == depthscope/* ]] ||
      fail "$header includes \"$included\", not by its depthscope/ path"
    [ -f "$includes/$included" ] || fail "$header includes $included, which is not installed"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$includes/$header")
done <<<"$installed_headers"
decoys="$work/decoys"
while IFS= read -r header; do
  mkdir -p "$decoys/$(dirname "${header#depthscope/}")"
  echo "#error a program's own ${header#depthscope/} was included" >"$decoys/${header#depthscope/}"
done <<<"$installed_headers"
sed 's|.*|#include <&>|' <<<"$installed_headers" |
  "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I "$decoys" -I "$includes" -x c++ - \
    2>"$work/headers.log" || fail "the installed headers do not compile: $(head -n 5 "$work/headers.log")"
echo "headers: complete, included by their depthscope/ paths, and they compile"

# build_example PREFIX FOLDER [EXAMPLE]: the example (default read_frames) against PREFIX's
# CMake package, and nothing else.
build_example() {
  local example=${3:-read_frames}
  cmake -S "$source/examples/$example" -B "$2" -G Ninja -DCMAKE_PREFIX_PATH="$1" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" \
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$2.configure.log" 2>&1 ||
    fail "the example does not configure against $1: $(tail -n 20 "$2.configure.log")"
  grep -q "^depthscope_DIR:PATH=$1/" "$2/CMakeCache.txt" ||
    fail "the example found another depthscope: $(grep '^depthscope_DIR' "$2/CMakeCache.txt")"
  # read_frames names the core it would register.
  [ "$example" != read_frames ] ||
    grep -qxF -- "-- depthscope's dispatching core: $1/$core_dir/libdepthscope_dispatch.so" \
      "$2.configure.log" || fail "depthscope_DISPATCH_CORE is not $1/$core_dir/libdepthscope_dispatch.so"
  cmake --build "$2" >"$2.build.log" 2>&1 || fail "the example does not build: $(tail -n 20 "$2.build.log")"
}

# registry_for PREFIX: a store naming PREFIX's dispatching core.
registry_for() {
  local store="$work/registry-${1##*/}.reg"
  printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
    "$1/$core_dir/libdepthscope_dispatch.so" >"$store"
  echo "$store"
}

static_sample=$("$expected_samples" vcam-static)

# check_prefix PREFIX EXAMPLE: the example and the viewer run on PREFIX's libraries.
check_prefix() {
  local p="$1" example="$2" store out
  store=$(registry_for "$p")
  out=$(DEPTHSCOPE_REGISTRY="$store" VCAM_SCENE=static "$example" 5 2>"$work/example.err") ||
    fail "read_frames 5 failed: $(cat "$work/example.err")"
  [ "$out" = "$(printf '%s\n' "$static_sample"{,,,,})" ] ||
    fail "read_frames 5 printed '$out', not five lines of $static_sample"
  # No runtime: the bootstrap's diagnosis, and no sample.
  if out=$(DEPTHSCOPE_REGISTRY="$work/missing.reg" "$example" 1 2>"$work/example.err"); then
    fail "read_frames succeeded without a runtime"
  fi
  [ -z "$out" ] || fail "read_frames printed '$out' without a runtime"
  grep -q "^read_frames: no camera runtime is registered ($work/missing.reg does not exist)" \
      "$work/example.err" || fail "read_frames without a runtime said: $(cat "$work/example.err")"
  if [ -d "$data/tum_fr1_desk" ]; then
    local frames
    frames=$("$expected_samples" "$data/tum_fr1_desk")
    out=$(DEPTHSCOPE_REGISTRY="$store" "$example" 3 "$data/tum_fr1_desk" 2>"$work/example.err") ||
      fail "read_frames on the shared sequence failed: $(cat "$work/example.err")"
    [ "$(wc -l <<<"$out")" -eq 3 ] || fail "read_frames 3 DIR printed '$out'"
    while read -r sample; do
      grep -qx "$sample" <<<"$frames" || fail "sample $sample is no frame's centre ($frames)"
    done <<<"$out"
  elif [ "${CI:-}" = true ]; then
    fail "the shared RGB-D sequence is missing: $data/tum_fr1_desk"
  else
    echo "shared RGB-D sequence absent ($data): not played"
  fi

  out=$(DEPTHSCOPE_REGISTRY="$store" "$p/bin/depthscope" --list-devices 2>"$work/list.err") ||
    fail "depthscope --list-devices failed: $(cat "$work/list.err")"
  grep -q '^  device 0: depthscope virtual camera$' <<<"$out" ||
    fail "the installed viewer lists no virtual camera: $out"
  [ ! -s "$work/list.err" ] || fail "--list-devices wrote diagnostics: $(cat "$work/list.err")"

  # An OpenNI2 recording is handed to the installed back end, which reads its header.
  [[ "$back_ends" == *" 10-openni2.so "* ]] || return 0
  printf 'NI10\001\000\001\000' >"$work/cut.oni"
  if DEPTHSCOPE_REGISTRY="$store" "$p/bin/depthscope" --play "$work/cut.oni" >/dev/null \
      2>"$work/play.err"; then
    fail "a cut-short recording was played"
  fi
  grep -q 'OpenNI2 cannot play it' "$work/play.err" ||
    fail "the installed viewer did not reach its OpenNI2 back end: $(cat "$work/play.err")"
}

# check_hello PREFIX HELLO: hello_depth on PREFIX's libraries. Its lines start with the centre
# sample; on the camera it runs until its pipe closes.
check_hello() {
  local store out
  store=$(registry_for "$1")
  out=$( (DEPTHSCOPE_REGISTRY="$store" VCAM_SCENE=static "$2" 2>"$work/hello.err" || true) |
    head -n 3 | cut -d' ' -f1)
  [ "$out" = "$(printf '%s\n' "$static_sample"{,,})" ] ||
    fail "hello_depth printed '$out', not three lines of $static_sample: $(cat "$work/hello.err")"
  if out=$(DEPTHSCOPE_REGISTRY="$work/missing.reg" "$2" 2>"$work/hello.err"); then
    fail "hello_depth succeeded without a runtime"
  fi
  [ -z "$out" ] || fail "hello_depth printed '$out' without a runtime"
  grep -q "^hello_depth: depthscope: cannot open the depth stream: no camera runtime is registered" \
      "$work/hello.err" || fail "hello_depth without a runtime said: $(cat "$work/hello.err")"
  [ -d "$data/tum_fr1_desk" ] || return 0
  out=$(DEPTHSCOPE_REGISTRY="$store" "$2" "$data/tum_fr1_desk" 2>"$work/hello.err") ||
    fail "hello_depth on the shared sequence failed: $(cat "$work/hello.err")"
  # Every frame at its recorded size: the centre of 640x480 is the sample a half-size centre
  # shows, in list order.
  [ "$(cut -d' ' -f1 <<<"$out")" = "$("$expected_samples" "$data/tum_fr1_desk")" ] ||
    fail "hello_depth on the shared sequence printed '$out'"
}

build_example "$prefix" "$work/example"
check_prefix "$prefix" "$work/example/read_frames"
build_example "$prefix" "$work/hello" hello_depth
check_hello "$prefix" "$work/hello/hello_depth"

# The README's hello depth, as a user pastes it, in hello_depth's project.
readme="$work/readme_hello"
mkdir -p "$readme"
sed -n '/^```cpp$/,/^```$/{/^```/d;p}' "$source/README.md" | sed '/^}$/q' >"$readme/hello_depth.cpp"
grep -q 'depthscope::Camera' "$readme/hello_depth.cpp" || fail "the README's first C++ block is not hello depth"
cp "$source/examples/hello_depth/CMakeLists.txt" "$readme/"
cmake -S "$readme" -B "$readme/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$readme.log" 2>&1 &&
  cmake --build "$readme/build" >>"$readme.log" 2>&1 ||
  fail "the README's hello depth does not build: $(tail -n 20 "$readme.log")"
echo "examples and viewer on $prefix: ok"

# Moved: the old place is gone; the package, the example and the viewer work from the new one.
moved="$work/moved/elsewhere"
mkdir -p "$work/moved"
mv "$prefix" "$moved"
check_layout "$moved"
build_example "$moved" "$work/example-moved"
check_prefix "$moved" "$work/example-moved/read_frames"
build_example "$moved" "$work/hello-moved" hello_depth
check_hello "$moved" "$work/hello-moved/hello_depth"
echo "examples and viewer after moving the prefix to $moved: ok"
