# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain (the posix flavour, which has std::thread):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake
# C++ is compiled by clang for the MinGW target, against MinGW-w64's headers and libstdc++, and linked by
# MinGW-w64's g++: MinGW-w64's own g++ reaches thread_local data through emulated storage, a library call
# per access, which made the search five times slower; clang uses Windows' native thread storage.
# The programs are linked statically, so the .exe files need no DLL beyond those of Windows itself.
# CMAKE_CROSSCOMPILING_EMULATOR lets CTest run the test program under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELKOR_MINGW_PREFIX x86_64-w64-mingw32)
set(ZELKOR_MINGW_GXX ${ZELKOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_C_COMPILER ${ZELKOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${ZELKOR_MINGW_PREFIX})
set(CMAKE_RC_COMPILER ${ZELKOR_MINGW_PREFIX}-windres)

# MinGW-w64's libstdc++ headers, and its libraries for the link.
execute_process(COMMAND ${ZELKOR_MINGW_GXX} -dumpversion OUTPUT_VARIABLE ZELKOR_MINGW_VERSION
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(ZELKOR_MINGW_GCC_DIR /usr/lib/gcc/${ZELKOR_MINGW_PREFIX}/${ZELKOR_MINGW_VERSION})
set(ZELKOR_MINGW_CXX_HEADERS ${ZELKOR_MINGW_GCC_DIR}/include/c++)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${ZELKOR_MINGW_CXX_HEADERS} \
-isystem ${ZELKOR_MINGW_CXX_HEADERS}/${ZELKOR_MINGW_PREFIX} -isystem ${ZELKOR_MINGW_CXX_HEADERS}/backward \
-isystem /usr/${ZELKOR_MINGW_PREFIX}/include")
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${CMAKE_CURRENT_LIST_DIR}/MinGW-w64-link.cmake)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELKOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -L${ZELKOR_MINGW_GCC_DIR}")

find_program(ZELKOR_WINE NAMES wine64 wine)
if(ZELKOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELKOR_WINE})
endif()
