# The firmware is its own CMake project, cross-compiled with arm-none-eabi-gcc through the
# toolchain file; it is built as an external project so that one top-level build does it all.
include(ExternalProject)

ExternalProject_Add(firmware
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/firmware
  BINARY_DIR ${KIT_FIRMWARE_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/firmware/arm-none-eabi.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DKIT_GENERATED_DIR=${KIT_GENERATED_DIR}
    -DKIT_WERROR=${KIT_WERROR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON
  BUILD_BYPRODUCTS ${KIT_FIRMWARE_ELF}
)
add_dependencies(firmware maker_texts glyph_check)

# The same image with the demo drawing through the streamed drawers, for the tests that
# compare the two demos and for the benchmarks.
ExternalProject_Add(firmware_fast
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/firmware
  BINARY_DIR ${KIT_FIRMWARE_DIR}-fast
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/firmware/arm-none-eabi.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DKIT_GENERATED_DIR=${KIT_GENERATED_DIR}
    -DKIT_WERROR=${KIT_WERROR}
    -DTARNWICK_FAST_DRAW=ON
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${KIT_FAST_FIRMWARE_ELF}
)
add_dependencies(firmware_fast maker_texts glyph_check)

# Flash a real board: OpenOCD with an ST-Link, or st-flash as the alternative.
add_custom_target(flash
  COMMAND openocd -f interface/stlink.cfg -f target/stm32f1x.cfg
          -c "program ${KIT_FIRMWARE_DIR}/tarnwick.elf verify reset exit"
  DEPENDS firmware USES_TERMINAL
  COMMENT "Flashing tarnwick.elf with OpenOCD over ST-Link")
add_custom_target(flash-stlink
  COMMAND st-flash --reset write ${KIT_FIRMWARE_DIR}/tarnwick.bin 0x08000000
  DEPENDS firmware USES_TERMINAL
  COMMENT "Flashing tarnwick.bin with st-flash")
