# GoogleTest built from Debian's source package (libgtest-dev ships it in /usr/src/googletest) for a cross
# build; it defines the same GTest::gtest and GTest::gtest_main targets as find_package(GTest).
set(ZELKOR_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)

# Our warning options are for our code; GoogleTest is built as its authors build it.
get_directory_property(zelkor_warning_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${ZELKOR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${zelkor_warning_options}")
