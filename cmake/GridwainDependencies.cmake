# The libraries gridwain links, in one place: the build, the CMake package and gridwain.pc
# all follow this list. Each entry is a pkg-config module; its imported target is
# PkgConfig::gridwain_<module> (with "-" and "." read as "_"). Threads are listed apart
# since they come without a pkg-config module.
set(GRIDWAIN_PKG_CONFIG_MODULES libzip libpcre2-8 expat libisal)
set(GRIDWAIN_NEEDS_THREADS ON)  # members inflate on a second thread

# Finds every dependency and sets GRIDWAIN_DEPENDENCY_TARGETS to their imported targets.
# The build requires them; given QUIET (the CMake package, which an optional
# find_package must not end), it lists what it misses in GRIDWAIN_MISSING_DEPENDENCIES.
macro(gridwain_find_dependencies)
  set(gridwain_need REQUIRED)
  if("${ARGV0}" STREQUAL "QUIET")
    set(gridwain_need QUIET)
  endif()
  set(GRIDWAIN_DEPENDENCY_TARGETS)
  set(GRIDWAIN_MISSING_DEPENDENCIES)
  find_package(PkgConfig ${gridwain_need})
  if(NOT PKG_CONFIG_FOUND)
    list(APPEND GRIDWAIN_MISSING_DEPENDENCIES pkg-config)
  endif()
  foreach(module IN LISTS GRIDWAIN_PKG_CONFIG_MODULES)
    string(MAKE_C_IDENTIFIER "gridwain_${module}" prefix)
    if(PKG_CONFIG_FOUND AND NOT TARGET PkgConfig::${prefix})
      pkg_check_modules(${prefix} ${gridwain_need} IMPORTED_TARGET GLOBAL ${module})
    endif()
    if(TARGET PkgConfig::${prefix})
      list(APPEND GRIDWAIN_DEPENDENCY_TARGETS PkgConfig::${prefix})
    else()
      list(APPEND GRIDWAIN_MISSING_DEPENDENCIES ${module})
    endif()
  endforeach()
  if(GRIDWAIN_NEEDS_THREADS)
    find_package(Threads ${gridwain_need})
    if(TARGET Threads::Threads)
      list(APPEND GRIDWAIN_DEPENDENCY_TARGETS Threads::Threads)
    else()
      list(APPEND GRIDWAIN_MISSING_DEPENDENCIES Threads)
    endif()
  endif()
endmacro()
