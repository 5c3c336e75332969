"""The build backend pip calls (pyproject.toml): builds the depthscope module for the Python that
runs it through the project's own CMake, and packs it as a wheel with its type stubs.

Nothing is fetched: CMake, a compiler and pybind11 come from the system (scripts/install-deps),
NumPy at run time from wherever the environment has it. Settings (pip's --config-settings, -C):
  build-dir   the CMake build folder, kept for the next build (default: build/python-<tag> in
              the source tree)
  core-dir    the installed dispatching core's folder, where the module looks for it to play a
              recording when the registered runtime cannot (default: the Debian package's,
              /usr/lib/<multiarch>/depthscope)
CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs, as for any CMake build.
"""
import base64
import csv
import hashlib
import io
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import zipfile

SOURCE = pathlib.Path(__file__).resolve().parents[2]
# What the wheel holds, from the build folder's python/ (python/CMakeLists.txt lays it out).
PACKAGE = "depthscope"
TYPING_FILES = ("__init__.pyi", "py.typed")


def _project():
    try:
        import tomllib
    except ModuleNotFoundError:  # before Python 3.11
        import tomli as tomllib
    with open(SOURCE / "pyproject.toml", "rb") as file:
        return tomllib.load(file)["project"]


def _tag():
    """The wheel's tag for this interpreter: the module is built for its ABI alone."""
    names = {"cpython": "cp"}
    interpreter = names.get(sys.implementation.name, sys.implementation.name)
    version = f"{interpreter}{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{version}-{version}{sys.abiflags}-{platform}"


def _setting(config_settings, name, default):
    value = (config_settings or {}).get(name)
    return value if value else default


def _default_core_dir():
    multiarch = sysconfig.get_config_var("MULTIARCH") or ""
    return str(pathlib.Path("/usr/lib") / multiarch / "depthscope")


def _build(build_dir, core_dir):
    """Configures (as the release preset, without tests) and builds the module only."""
    # Static libraries: the module carries the capture library into the environment.
    configure = ["cmake", "--preset", "release", "-B", str(build_dir),
                 "-DDEPTHSCOPE_SHARED_LIBRARIES=OFF",
                 f"-DDEPTHSCOPE_PYTHON={sys.executable}",
                 f"-DDEPTHSCOPE_RECORDING_CORE_DIR={core_dir}",
                 "-DDEPTHSCOPE_BUILD_TESTS=OFF", "-DDEPTHSCOPE_BUILD_BENCHMARKS=OFF"]
    if shutil.which("ccache"):
        configure += ["-DCMAKE_C_COMPILER_LAUNCHER=ccache", "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"]
    # pip shows the backend's output only with -v, and on failure: both go to standard error.
    subprocess.run(configure, cwd=SOURCE, check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", "depthscope_python"],
                   cwd=SOURCE, check=True, stdout=sys.stderr)


def _version(build_dir):
    """The project's version as CMake recorded it from project(... VERSION ...)."""
    for line in (build_dir / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("CMAKE_PROJECT_VERSION:"):
            return line.split("=", 1)[1]
    raise RuntimeError(f"{build_dir}/CMakeCache.txt records no CMAKE_PROJECT_VERSION")


def _module_files(build_dir):
    folder = build_dir / "python" / PACKAGE
    extension = f"__init__{sysconfig.get_config_var('EXT_SUFFIX')}"
    files = [folder / name for name in (extension, *TYPING_FILES)]
    missing = [str(file) for file in files if not file.is_file()]
    if missing:
        raise RuntimeError(f"the build left out {', '.join(missing)}")
    return files


def _metadata(version):
    project = _project()
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {version}",
             f"Summary: {project['description']}",
             f"Requires-Python: {project['requires-python']}"]
    lines += [f"Requires-Dist: {dependency}" for dependency in project["dependencies"]]
    return "\n".join(lines) + "\n"


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return [name, f"sha256={digest}", str(len(data))]


def get_requires_for_build_wheel(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    tag = _tag()
    build_dir = pathlib.Path(_setting(config_settings, "build-dir",
                                      SOURCE / "build" / f"python-{tag.split('-')[0]}"))
    build_dir = build_dir.resolve()
    _build(build_dir, _setting(config_settings, "core-dir", _default_core_dir()))
    version = _version(build_dir)
    dist_info = f"{PACKAGE}-{version}.dist-info"
    contents = {f"{PACKAGE}/{file.name}": file.read_bytes() for file in _module_files(build_dir)}
    contents[f"{dist_info}/METADATA"] = _metadata(version).encode()
    contents[f"{dist_info}/WHEEL"] = (
        f"Wheel-Version: 1.0\nGenerator: depthscope_build\nRoot-Is-Purelib: false\nTag: {tag}\n"
    ).encode()
    contents[f"{dist_info}/top_level.txt"] = f"{PACKAGE}\n".encode()
    record = io.StringIO()
    writer = csv.writer(record, lineterminator="\n")
    for name, data in contents.items():
        writer.writerow(_record_line(name, data))
    writer.writerow([f"{dist_info}/RECORD", "", ""])
    contents[f"{dist_info}/RECORD"] = record.getvalue().encode()

    wheel_name = f"{PACKAGE}-{version}-{tag}.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w",
                         zipfile.ZIP_DEFLATED) as wheel:
        for name, data in contents.items():
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            # The extension is loaded as a program is: it keeps its execute bits.
            mode = 0o755 if name.endswith(".so") else 0o644
            info.external_attr = mode << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    return wheel_name
