# A firmware image: the firmware/ project configured and built in a folder of its own with the
# cross toolchain, so that one top-level build makes every image.
#
#   kit_firmware_image(NAME BINARY_DIR DIR [TERMINAL] [CMAKE_ARGS -D...] [DEPENDS FILE...])
#
# TERMINAL gives the build the terminal (its size report shows as it comes).
# Under Ninja the build of the image is one step whose dependencies are every file the image's
# own build read (its sources and headers, the linker script, its CMake files), written by
# cmake/firmware_image_build.cmake as a depfile: a build with nothing changed does nothing,
# and one that changed a firmware file builds the image again. Other generators build the image
# on every build (its own build then finds nothing to do).
function(kit_firmware_image name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TERMINAL" "BINARY_DIR" "CMAKE_ARGS;DEPENDS")
  set(terminal "")
  if(arg_TERMINAL)
    set(terminal USES_TERMINAL)
  endif()
  set(dir ${arg_BINARY_DIR})
  set(args
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/firmware/arm-none-eabi.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DKIT_GENERATED_DIR=${KIT_GENERATED_DIR}
    -DKIT_WERROR=${KIT_WERROR}
    ${arg_CMAKE_ARGS})
  string(REPLACE ";" "|" packed_args "${args}")
  set(build_command ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/firmware -DBINARY=${dir}
      "-DGENERATOR=${CMAKE_GENERATOR}" -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} "-DARGS=${packed_args}")
  set(outputs ${dir}/tarnwick.elf ${dir}/tarnwick.bin ${dir}/tarnwick.hex ${dir}/tarnwick.map)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(stamp ${dir}/image.stamp)
    add_custom_command(
      OUTPUT ${stamp}
      BYPRODUCTS ${outputs}
      COMMAND ${build_command} -DSTAMP=${stamp} -DDEPFILE=${dir}/image.d
              -P ${CMAKE_SOURCE_DIR}/cmake/firmware_image_build.cmake
      DEPFILE ${dir}/image.d
      DEPENDS ${CMAKE_SOURCE_DIR}/cmake/firmware_image_build.cmake ${arg_DEPENDS}
      ${terminal}
      COMMENT "Building the firmware image ${name}"
      VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${stamp})
  else()
    add_custom_target(${name} ALL
      COMMAND ${build_command} -P ${CMAKE_SOURCE_DIR}/cmake/firmware_image_build.cmake
      BYPRODUCTS ${outputs}
      DEPENDS ${arg_DEPENDS}
      ${terminal}
      COMMENT "Building the firmware image ${name}"
      VERBATIM)
  endif()
endfunction()
