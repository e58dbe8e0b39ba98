# A Mac build of kestrim, configured and compiled on Linux: clang for
# x86_64-apple-macos at the deployment target, against LLVM's libc++ with
# the availability markup of Apple's SDK switched on and the project's own
# declarations of the SDK. It shows what a Mac's compiler refuses: a call
# newer than the deployment target, in the C++ library as in the frameworks,
# and code that builds only against GCC's library or Linux's headers.
#
# Objects are compiled and archived; executables are not linked, as there is
# no Apple linker or system library here.
#
# Set by whoever configures with it (platform/macos/CMakeLists.txt):
#   KESTRIM_CLANG, KESTRIM_CLANGXX  the compilers
#   KESTRIM_LIBCXX_HEADERS          libc++'s headers (its c++/v1 folder)
#   KESTRIM_HOST_C_HEADERS          the C library's folder of this machine's
#                                   architecture (/usr/include/x86_64-linux-gnu)
#   KESTRIM_MAC_ROOT                a folder holding libc++-availability/
#                                   (a __config_site that leaves the markup
#                                   on) and homebrew/ (what the README's
#                                   brew line gives a fresh Mac: ICU's
#                                   pkg-config files and GoogleTest), the
#                                   only place packages are looked for
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRIM_CLANG KESTRIM_CLANGXX KESTRIM_LIBCXX_HEADERS KESTRIM_HOST_C_HEADERS
    KESTRIM_MAC_ROOT)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_C_COMPILER ${KESTRIM_CLANG})
set(CMAKE_CXX_COMPILER ${KESTRIM_CLANGXX})
set(CMAKE_OBJCXX_COMPILER ${KESTRIM_CLANGXX})
get_filename_component(tools ${KESTRIM_CLANGXX} DIRECTORY)
find_program(CMAKE_AR NAMES llvm-ar llvm-ar-14 HINTS ${tools} REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib llvm-ranlib-14 HINTS ${tools} REQUIRED)
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool llvm-install-name-tool-14 HINTS ${tools} REQUIRED)

# The C library is this host's: its headers need what the Linux target gives
# them (_GNU_SOURCE; no ctype macros reading glibc's locale structure, which
# Apple's locale calls do not take) and not the nullability spellings the
# Apple target predefines (__nonnull and kin, which glibc uses as macro names
# of its own). The declarations come first: their headers stand in for the
# SDK's, and take away what only Linux's C library has.
set(sdk ${CMAKE_CURRENT_LIST_DIR}/../sdk-declarations)
set(c_flags "-isystem ${sdk} -isystem ${KESTRIM_HOST_C_HEADERS} -D_GNU_SOURCE -D__NO_CTYPE -U__nonnull -U__nullable -U__null_unspecified -Werror=unguarded-availability-new")
set(cxx_flags "-nostdinc++ -isystem ${KESTRIM_MAC_ROOT}/libc++-availability -isystem ${KESTRIM_LIBCXX_HEADERS} ${c_flags}")
foreach(lang C CXX OBJCXX)
  set(CMAKE_${lang}_COMPILER_TARGET x86_64-apple-macos)  # at CMAKE_OSX_DEPLOYMENT_TARGET
  set(CMAKE_${lang}_LINK_EXECUTABLE "${CMAKE_COMMAND} -E touch <TARGET>")
endforeach()
# Nor are the test programs run to list their tests: that waits for ctest.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
set(CMAKE_C_FLAGS_INIT "${c_flags}")
set(CMAKE_CXX_FLAGS_INIT "${cxx_flags}")
set(CMAKE_OBJCXX_FLAGS_INIT "${cxx_flags}")

set(CMAKE_FIND_ROOT_PATH ${KESTRIM_MAC_ROOT}/homebrew)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${KESTRIM_MAC_ROOT}/homebrew/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
