# Texts the version call reports about the build itself.
# string(TIMESTAMP) honours SOURCE_DATE_EPOCH for reproducible builds.
string(TIMESTAMP CRVN_BUILD_DATE "%d %b %Y" UTC)

# The compiler command line as the library's sources see it: the compiler,
# the flags of the build type, the language standard and the project-wide
# options given before this file is included.
string(TOUPPER "${CMAKE_BUILD_TYPE}" _crvn_bt)
get_directory_property(_crvn_opts COMPILE_OPTIONS)
list(JOIN _crvn_opts " " _crvn_opts)
set(CRVN_COMPILER_TEXT "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_crvn_bt}}")
string(APPEND CRVN_COMPILER_TEXT " ${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION} ${_crvn_opts}")
string(REGEX REPLACE "  +" " " CRVN_COMPILER_TEXT "${CRVN_COMPILER_TEXT}")
string(STRIP "${CRVN_COMPILER_TEXT}" CRVN_COMPILER_TEXT)

if(WIN32)
  set(CRVN_PLATFORM_TEXT "mingw")
  set(CRVN_DEFAULT_DIR "C:\\Program Files (x86)\\Common Files\\Corvane")
  set(CRVN_ENGINES_DIR "C:\\Program Files (x86)\\Corvane\\lib\\engines")
  set(CRVN_MODULES_DIR "C:\\Program Files (x86)\\Corvane\\lib\\modules")
else()
  set(CRVN_PLATFORM_TEXT "linux-${CMAKE_SYSTEM_PROCESSOR}")
  set(CRVN_DEFAULT_DIR "${CRVN_INSTALL_PREFIX_DIR}/etc/corvane")
  set(CRVN_ENGINES_DIR "${CRVN_INSTALL_PREFIX_DIR}/lib/corvane/engines")
  set(CRVN_MODULES_DIR "${CRVN_INSTALL_PREFIX_DIR}/lib/corvane/modules")
endif()

# The generated header holds C string literals: escape backslashes and quotes.
foreach(_crvn_v COMPILER_TEXT BUILD_DATE PLATFORM_TEXT DEFAULT_DIR ENGINES_DIR MODULES_DIR)
  string(REPLACE "\\" "\\\\" _crvn_c "${CRVN_${_crvn_v}}")
  string(REPLACE "\"" "\\\"" _crvn_c "${_crvn_c}")
  set(CRVN_${_crvn_v}_C "${_crvn_c}")
endforeach()
