# Cross-build for Linux on AArch64 with Debian's cross compiler and the
# arm64 multiarch packages (libssl-dev:arm64, liblz4-dev:arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Multiarch libraries live in /usr/lib/aarch64-linux-gnu under the host root;
# the cross libc and libstdc++ under /usr/aarch64-linux-gnu.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# With CMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64-static the programs run
# here under user-mode emulation: the arm64 multiarch root (/) is the
# loader's, and the "max" processor has every optional instruction (the
# ARMv8 cryptographic extensions among them).
set(OV_EMULATOR_ENVIRONMENT QEMU_LD_PREFIX=/ QEMU_CPU=max)

# Without this pkg-config would hand FindOpenSSL the x86-64 library paths.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
