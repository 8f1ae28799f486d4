# cmake -DBUILD_DIR= -DHOST_DIR= -DWORK_DIR= -DCXX= -DGENERATOR= -P run.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
	execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
		ERROR_VARIABLE err)
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
	endif()
	set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/device)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# pkg-config: the library and the simulated platform are two modules, a PC host takes both.
file(GLOB_RECURSE pc_files ${prefix}/*/sensordll.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --libs sensordll)
if(run_output MATCHES "sensorsim")
	message(FATAL_ERROR "sensordll.pc links the simulation: ${run_output}")
endif()
run(pkg-config --cflags --libs sensordll sensorsim)
separate_arguments(flags UNIX_COMMAND "${run_output}")
run(pkg-config --variable=libdir sensordll)
string(STRIP "${run_output}" libdir)
run(${CXX} -std=c++20 ${HOST_DIR}/host.cpp ${flags} -Wl,-rpath,${libdir}
	-o ${WORK_DIR}/host-pkgconfig)
run(${WORK_DIR}/host-pkgconfig ${WORK_DIR}/device)
message(STATUS "pkg-config: ${run_output}")

# find_package
run(${CMAKE_COMMAND} -S ${HOST_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
	-DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/host ${WORK_DIR}/device)
message(STATUS "find_package: ${run_output}")

# The installed sensorctl runs from its own place and takes the installed images.
file(GLOB sensorctl ${prefix}/bin/sensorctl)
if(sensorctl)
	run(${sensorctl} --help)
	execute_process(COMMAND ${sensorctl} make-device ${WORK_DIR}/made --kind lpr
		RESULT_VARIABLE result ERROR_VARIABLE err)
	if(NOT result EQUAL 0 OR NOT err MATCHES "share/sensordll/devices"
	   OR NOT EXISTS ${WORK_DIR}/made/mnt/mtd/code/factory_setting/machineinfo.ini)
		message(FATAL_ERROR "installed make-device (${result}): ${err}")
	endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
