"""Fixtures for the depthscope module's tests: a configuration store naming the vcam built in
this tree, vcam's live object count, and the shared RGB-D sequences.

Environment (set by the ctest entry): DEPTHSCOPE_TEST_VCAM, the libvcam.so to register;
DEPTHSCOPE_RGBD_DATA, else DEPTHSCOPE_RGBD_DEFAULT, where the shared sequences are. Without
the sequences their tests skip, except under CI (CI=true), where they fail.
"""
import ctypes
import os
import pathlib

import pytest

REGISTRY_HEADER = (
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"
)


def write_store(path: pathlib.Path, core: str) -> pathlib.Path:
    escaped = core.replace("\\", "\\\\").replace('"', '\\"')
    path.write_text(REGISTRY_HEADER + f'"Core"="{escaped}"\n')
    return path


@pytest.fixture(scope="session")
def vcam_library() -> str:
    path = os.environ.get("DEPTHSCOPE_TEST_VCAM")
    if not path:
        pytest.fail("DEPTHSCOPE_TEST_VCAM names no libvcam.so (run through ctest)")
    return path


@pytest.fixture(autouse=True)
def vcam_registered(tmp_path, monkeypatch, vcam_library):
    """Every test runs with vcam registered, unpaced, on its static scene, without faults."""
    monkeypatch.setenv("DEPTHSCOPE_REGISTRY", str(write_store(tmp_path / "registry.reg", vcam_library)))
    monkeypatch.setenv("VCAM_FPS", "0")
    monkeypatch.setenv("VCAM_SCENE", "static")
    for name in ("VCAM_FAULTS", "VCAM_DEVICES", "VCAM_TRACE"):
        monkeypatch.delenv(name, raising=False)


@pytest.fixture
def live_objects(vcam_library):
    """vcam's count of live runtime objects (the library the store names, loaded once)."""
    count = ctypes.CDLL(vcam_library).vcam_LiveObjectCount
    count.restype = ctypes.c_int64
    return count


def shared_sequence(name: str) -> pathlib.Path:
    root = os.environ.get("DEPTHSCOPE_RGBD_DATA") or os.environ.get("DEPTHSCOPE_RGBD_DEFAULT", "")
    folder = pathlib.Path(root) / name
    if not (folder / "depth.txt").is_file():
        if os.environ.get("CI") == "true":
            pytest.fail(f"the shared RGB-D sequence is missing: CI must have it at {folder}")
        pytest.skip(f"the shared RGB-D sequence is not at {folder}")
    return folder


def listed_files(folder: pathlib.Path, list_name: str) -> list:
    """The frame files a TUM list names, in order."""
    files = []
    for line in (folder / list_name).read_text().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        files.append(folder / line.split()[1])
    return files
