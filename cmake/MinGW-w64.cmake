# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (the posix flavour, which has std::thread):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake
# The programs are linked statically, so the .exe files need no DLL beyond those of Windows itself.
# CMAKE_CROSSCOMPILING_EMULATOR lets CTest run the test program under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELKOR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELKOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELKOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELKOR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELKOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ZELKOR_WINE NAMES wine64 wine)
if(ZELKOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELKOR_WINE})
endif()
