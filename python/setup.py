"""Packages the elutra module from Elutra's CMake build, for `pip install ./python`.

The extension is Elutra's C++ code built by the project's own CMake tree: this script builds the
target _elutra in the build folder ELUTRA_BUILD_DIR (default: build/ at the top of the
repository; configured for this interpreter when it has no CMakeCache.txt yet) and packs the
result with the package's Python files. It compiles nothing itself. Nothing is downloaded, so
install with --no-build-isolation (see the README, section Python).
"""

import glob
import os
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class CMakeBuiltExtension(build_ext):
    """Takes _elutra from the CMake build instead of compiling sources."""

    def build_extension(self, ext):
        build_dir = os.path.abspath(os.environ.get("ELUTRA_BUILD_DIR", os.path.join(ROOT, "build")))
        if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
            subprocess.check_call(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                                   f"-DPython3_EXECUTABLE={sys.executable}"])
        subprocess.check_call(["cmake", "--build", build_dir, "-j2", "--target", "_elutra"])
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        built = glob.glob(os.path.join(build_dir, "python", "elutra", "_elutra*.so"))
        matching = [path for path in built if path.endswith(suffix)]
        if not matching:
            raise RuntimeError(
                f"{build_dir} holds no _elutra{suffix} for this Python ({sys.executable}); found {built or 'none'}. "
                f"Configure a build for it: cmake -S {ROOT} -B BUILD -DPython3_EXECUTABLE={sys.executable}, "
                "then set ELUTRA_BUILD_DIR=BUILD.")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(matching[0], target)


setup(
    packages=["elutra"],
    ext_modules=[Extension("elutra._elutra", sources=[])],
    cmdclass={"build_ext": CMakeBuiltExtension},
)
