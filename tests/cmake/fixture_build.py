"""Configures and builds a small CMake project that uses cmake/Vxm.cmake
(a fixture of the tests in this folder), as a developer build without
precompiled headers, debug information or optimisation (the fixtures check
which programs are made and what they run, not the code compiled), plus the
given options."""

import os
import subprocess


def configure_and_build(src, out, options):
    """Returns the configure step's output; raises with the output when a step fails."""
    env = dict(os.environ, CI="false")
    conf = subprocess.run(["cmake", "-S", src, "-B", out, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                           "-DVXM_PCH=OFF", "-DVXM_DEBUG_INFO=none", "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0"] + options,
                          capture_output=True, text=True, env=env, timeout=120)
    if conf.returncode != 0:
        raise AssertionError(conf.stdout + conf.stderr)
    made = subprocess.run(["cmake", "--build", out, "-j2"], capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        raise AssertionError(made.stdout + made.stderr)
    return conf.stdout
