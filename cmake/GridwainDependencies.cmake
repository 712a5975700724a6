# The libraries gridwain links, in one place: the build, the CMake package and gridwain.pc
# all follow this list. Each entry is a pkg-config module; its imported target is
# PkgConfig::gridwain_<module> (with "-" and "." read as "_"). Threads are listed apart
# since they come without a pkg-config module.
set(GRIDWAIN_PKG_CONFIG_MODULES libzip libpcre2-8 expat libisal)
set(GRIDWAIN_NEEDS_THREADS ON)  # members inflate on a second thread

# Finds every dependency and sets GRIDWAIN_DEPENDENCY_TARGETS to their imported targets.
macro(gridwain_find_dependencies)
  find_package(PkgConfig REQUIRED)
  set(GRIDWAIN_DEPENDENCY_TARGETS)
  foreach(module IN LISTS GRIDWAIN_PKG_CONFIG_MODULES)
    string(MAKE_C_IDENTIFIER "gridwain_${module}" prefix)
    if(NOT TARGET PkgConfig::${prefix})
      pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${module})
    endif()
    list(APPEND GRIDWAIN_DEPENDENCY_TARGETS PkgConfig::${prefix})
  endforeach()
  if(GRIDWAIN_NEEDS_THREADS)
    find_package(Threads REQUIRED)
    list(APPEND GRIDWAIN_DEPENDENCY_TARGETS Threads::Threads)
  endif()
endmacro()
