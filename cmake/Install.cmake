# Installation: libsensordll with its SONAME, the headers of the host interface, a pkg-config
# file per library and a CMake package (find_package(sensordll) gives sensordll::sensordll).
# On the simulated platform also libsensorsim, which a PC host links beside libsensordll
# (sensorsim.pc, sensordll::sensorsim), and sensorctl with the sample device images.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SENSOR_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/sensordll)
set(SENSOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/sensordll)

set(SENSOR_INSTALL_LIBRARIES sensordll)
if(SENSOR_PLATFORM STREQUAL "sim")
	list(APPEND SENSOR_INSTALL_LIBRARIES sensorsim)
endif()
foreach(library ${SENSOR_INSTALL_LIBRARIES})
	set_target_properties(${library} PROPERTIES
		VERSION ${PROJECT_VERSION}
		SOVERSION ${PROJECT_VERSION_MAJOR}
		INSTALL_RPATH "$ORIGIN"
		INTERFACE_INCLUDE_DIRECTORIES
			"$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>;$<INSTALL_INTERFACE:${SENSOR_INSTALL_INCLUDEDIR}>")
endforeach()

install(TARGETS ${SENSOR_INSTALL_LIBRARIES} EXPORT sensordllTargets
	LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The sample device images, which the installed sensorctl finds from its own place.
if(TARGET sensor_devices)
	set(SENSOR_INSTALL_IMAGESDIR ${CMAKE_INSTALL_DATADIR}/sensordll/devices)
	install(DIRECTORY ${PROJECT_SOURCE_DIR}/devices/ DESTINATION ${SENSOR_INSTALL_IMAGESDIR})
	file(RELATIVE_PATH SENSOR_IMAGES_FROM_BINDIR
		/prefix/${CMAKE_INSTALL_BINDIR} /prefix/${SENSOR_INSTALL_IMAGESDIR})
	target_compile_definitions(sensor_devices PRIVATE
		SENSOR_INSTALLED_IMAGES="${SENSOR_IMAGES_FROM_BINDIR}")
endif()

if(TARGET sensorctl)
	set_target_properties(sensorctl PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
	install(TARGETS sensorctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The headers that ISensorController.h, the exported free functions and the simulation
# reach, in their directories, so that "controller/ISensorController.h" resolves.
file(GLOB SENSOR_PLATFORM_HEADERS ${PROJECT_SOURCE_DIR}/platform/*.h)
set(SENSOR_PUBLIC_HEADERS
	controller/ISensorController.h controller/KeyPositions.h controller/LockOwner.h
	controller/OffRecordKeys.h
	config/BeawaySwitch.h config/SysConfig.h config/sensor.h config/SensorFile.h
	persistence/SensorFile.h keyval/SensorKeyVal.h keyval/SensorKeys.h
	diag/KRRuntimeError.h diag/SensorTrace.h)
if(SENSOR_PLATFORM STREQUAL "sim")
	list(APPEND SENSOR_PUBLIC_HEADERS sim/sim.h)
endif()
foreach(header ${SENSOR_PUBLIC_HEADERS})
	get_filename_component(directory ${header} DIRECTORY)
	install(FILES ${PROJECT_SOURCE_DIR}/${header}
		DESTINATION ${SENSOR_INSTALL_INCLUDEDIR}/${directory})
endforeach()
install(FILES ${SENSOR_PLATFORM_HEADERS} DESTINATION ${SENSOR_INSTALL_INCLUDEDIR}/platform)

# CMake package: the exported targets need TinyXML's pkg-config target and Threads.
install(EXPORT sensordllTargets NAMESPACE sensordll:: DESTINATION ${SENSOR_INSTALL_CMAKEDIR})
set(SENSOR_CONFIG_IN ${CMAKE_CURRENT_BINARY_DIR}/sensordllConfig.cmake.in)
file(WRITE ${SENSOR_CONFIG_IN} [=[
@PACKAGE_INIT@
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(PkgConfig)
if(NOT TARGET PkgConfig::TINYXML)
	pkg_check_modules(TINYXML QUIET IMPORTED_TARGET tinyxml)
endif()
if(NOT TARGET PkgConfig::TINYXML)
	set(sensordll_FOUND FALSE)
	set(sensordll_NOT_FOUND_MESSAGE "sensordll needs tinyxml (pkg-config module tinyxml)")
	return()
endif()
include("${CMAKE_CURRENT_LIST_DIR}/sensordllTargets.cmake")
check_required_components(sensordll)
]=])
configure_package_config_file(${SENSOR_CONFIG_IN}
	${CMAKE_CURRENT_BINARY_DIR}/sensordllConfig.cmake
	INSTALL_DESTINATION ${SENSOR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/sensordllConfigVersion.cmake
	VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sensordllConfig.cmake
	${CMAKE_CURRENT_BINARY_DIR}/sensordllConfigVersion.cmake
	DESTINATION ${SENSOR_INSTALL_CMAKEDIR})

# pkg-config file, relocatable: the prefix is found from the file's own place.
file(RELATIVE_PATH SENSOR_PC_TO_PREFIX
	/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" SENSOR_PC_TO_PREFIX "${SENSOR_PC_TO_PREFIX}")
set(SENSOR_PC_sensordll_DESCRIPTION "Image-sensor controller of the IP camera")
set(SENSOR_PC_sensorsim_DESCRIPTION "Host simulation of the camera platform that libsensordll runs on")
foreach(library ${SENSOR_INSTALL_LIBRARIES})
	set(SENSOR_PC_NAME ${library})
	set(SENSOR_PC_DESCRIPTION ${SENSOR_PC_${library}_DESCRIPTION})
	file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${library}.pc @ONLY CONTENT [=[
prefix=${pcfiledir}/@SENSOR_PC_TO_PREFIX@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@SENSOR_INSTALL_INCLUDEDIR@

Name: @SENSOR_PC_NAME@
Description: @SENSOR_PC_DESCRIPTION@
Version: @PROJECT_VERSION@
Requires.private: tinyxml
Cflags: -I${includedir}
Libs: -L${libdir} -l@SENSOR_PC_NAME@
Libs.private: -pthread
]=])
	install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${library}.pc
		DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
