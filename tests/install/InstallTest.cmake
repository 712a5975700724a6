# Installs the build into a fresh prefix, then builds and runs a small program against it,
# once through find_package(gridwain) and once through pkg-config, and checks what the
# installation holds. Run with -DBUILD_DIR, -DSOURCE_DIR, -DWORK_DIR, -DCXX, -DCXX_FLAGS and
# -DSAMPLE (a workbook).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${status}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(expect_sample_output program)
  run(${program} ${SAMPLE})
  if(NOT output MATCHES "^1 Orders\n2 Contacts\n3 Rates\nOrder,Customer,")
    message(FATAL_ERROR "${program} printed:\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(installed bin/gridwain include/gridwain/gridwain.h include/gridwain/errors.h
                  include/gridwain/options.h share/man/man1/gridwain.1
                  share/bash-completion/completions/gridwain share/doc/gridwain/LICENSE)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# Through the CMake package.
separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS}")
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/cmake-build -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
expect_sample_output(${WORK_DIR}/cmake-build/consumer)

# Looked for without REQUIRED where what it links is missing (pkg-config finds nothing):
# not found, and the configure goes on.
set(ENV{PKG_CONFIG_LIBDIR} ${WORK_DIR}/no-modules)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/optional-build -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} -DGRIDWAIN_OPTIONAL=ON)
if(NOT output MATCHES "gridwain found: (0|FALSE)\n")
  message(FATAL_ERROR "an optional find_package with its dependencies missing gave:\n${output}")
endif()
unset(ENV{PKG_CONFIG_LIBDIR})

# Through pkg-config.
file(GLOB pc_dirs ${prefix}/lib*/pkgconfig ${prefix}/lib/*/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "${pc_dirs}")
run(pkg-config --cflags --libs gridwain)
separate_arguments(pc_flags UNIX_COMMAND "${output}")
run(${CXX} -std=c++20 ${flags} ${SOURCE_DIR}/tests/install/consumer/consumer.cpp -o ${WORK_DIR}/pc-consumer ${pc_flags})
expect_sample_output(${WORK_DIR}/pc-consumer)
