# MinGW-w64's g++ links the C++ programs: it knows its own runtime libraries (winpthreads among them) and
# their order.
set(CMAKE_CXX_LINK_EXECUTABLE
    "${ZELKOR_MINGW_GXX} <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
