# The firmware is its own CMake project, cross-compiled with arm-none-eabi-gcc through the
# toolchain file; each image is built in its own folder by the top-level build.
include(${CMAKE_CURRENT_LIST_DIR}/FirmwareImage.cmake)

kit_firmware_image(firmware BINARY_DIR ${KIT_FIRMWARE_DIR} TERMINAL)
add_dependencies(firmware maker_texts glyph_check)

# The same image with the demo drawing through the streamed drawers, for the tests that
# compare the two demos and for the benchmarks.
kit_firmware_image(firmware_fast BINARY_DIR ${KIT_FIRMWARE_DIR}-fast CMAKE_ARGS -DTARNWICK_FAST_DRAW=ON)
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
