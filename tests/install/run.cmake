# cmake -DBUILD_DIR= -DHOST_DIR= -DHOST_DOC= -DWORK_DIR= -DCXX= -DGENERATOR= -P run.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
	execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
		ERROR_VARIABLE err)
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
	endif()
	set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The program that docs/host.md shows is this one.
file(READ ${HOST_DOC} doc)
file(READ ${HOST_DIR}/host.cpp program)
string(FIND "${doc}" "```cpp\n${program}```" at)
if(at LESS 0)
	message(FATAL_ERROR "${HOST_DOC} does not show ${HOST_DIR}/host.cpp as it is")
endif()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${prefix}/bin/sensorctl make-device ${WORK_DIR}/device --kind ipc)

# Runs a host on the device; \a expected is what its report line must say.
function(run_host host expected)
	run(${host} ${WORK_DIR}/device)
	if(NOT run_output MATCHES "${expected}")
		message(FATAL_ERROR "${host}: expected \"${expected}\":\n${run_output}")
	endif()
	message(STATUS "${host}: ${run_output}")
endfunction()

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
# A fresh device holds the factory value; the set is saved.
run_host(${WORK_DIR}/host-pkgconfig "host: brightness 50, set 0 -> \\(34,60\\), flush 0, scheme 1 50")

# A directory that cannot stand for the device is refused, with the reason.
execute_process(COMMAND ${WORK_DIR}/host-pkgconfig ${WORK_DIR}/missing
	RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0 OR NOT err MATCHES "refusing the device directory .*missing.*: it does not exist")
	message(FATAL_ERROR "a missing device directory (${result}): ${out}${err}")
endif()

# find_package
run(${CMAKE_COMMAND} -S ${HOST_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
	-DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
# A restart on the same device loads what the first host flushed.
run_host(${WORK_DIR}/build/host "host: brightness 60, set 0 -> \\(34,60\\), flush 0, scheme 1 50")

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
