# Source collection for the libraries.  Every family directory is picked up
# by globbing, so a new family only adds files.  Accelerated kernels live in
# files of their own whose name ends in the instruction set they need; only
# those files get the matching compiler flags, and the code that calls them
# decides at run time from the capability vector.

set(CRVN_ISA_FLAGS_sse2    "-msse2")
set(CRVN_ISA_FLAGS_ssse3   "-mssse3")
set(CRVN_ISA_FLAGS_aesni   "-maes;-mpclmul;-msse4.1")
set(CRVN_ISA_FLAGS_pclmul  "-mpclmul;-msse4.1")
set(CRVN_ISA_FLAGS_shani   "-msha;-msse4.1")
set(CRVN_ISA_FLAGS_avx     "-mavx")
set(CRVN_ISA_FLAGS_avx2    "-mavx2;-mbmi2")
set(CRVN_ISA_FLAGS_avx512  "-mavx512f;-mavx512bw;-mavx512vl;-mavx512dq;-mavx2;-mbmi2")
set(CRVN_ISA_FLAGS_vaes    "-mvaes;-mvpclmulqdq;-maes;-mpclmul;-mavx512f;-mavx512bw;-mavx512vl;-mavx2")
set(CRVN_ISA_FLAGS_adx     "-madx;-mbmi2")

function(crvn_collect_sources out)
  set(result)
  foreach(root IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${CMAKE_SOURCE_DIR}/${root}/*.cc" "${CMAKE_SOURCE_DIR}/${root}/*.c")
    list(APPEND result ${found})
  endforeach()
  # Only the platform backend of this target is built.
  if(WIN32)
    list(FILTER result EXCLUDE REGEX "/platform/posix/")
  else()
    list(FILTER result EXCLUDE REGEX "/platform/win32/")
  endif()
  foreach(src IN LISTS result)
    foreach(isa sse2 ssse3 aesni pclmul shani avx avx2 avx512 vaes adx)
      if(src MATCHES "_${isa}\\.cc$")
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "${CRVN_ISA_FLAGS_${isa}}")
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
