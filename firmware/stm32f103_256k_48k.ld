/* Smallest STM32F103 high-density part: 256 KiB flash, 48 KiB SRAM. The image runs on
 * every part of the line. */

MEMORY
{
  FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 256K
  SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 48K
}

STACK_SIZE = 0x200;

ENTRY(Reset_Handler)

SECTIONS
{
  .isr_vector ORIGIN(FLASH) :
  {
    KEEP(*(.isr_vector))
  } > FLASH
  ASSERT(SIZEOF(.isr_vector) == 76 * 4, "the vector table must be 76 words")

  .text :
  {
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > FLASH

  .ARM.exidx :
  {
    *(.ARM.exidx .ARM.exidx.* .gnu.linkonce.armexidx.*)
  } > FLASH

  /* Constructors would run before the data copy: there must be none. */
  .init_array :
  {
    KEEP(*(.preinit_array .preinit_array.*))
    KEEP(*(.init_array .init_array.*))
    KEEP(*(.ctors .ctors.*))
    KEEP(*(.fini_array .fini_array.*))
    KEEP(*(.dtors .dtors.*))
  } > FLASH
  ASSERT(SIZEOF(.init_array) == 0, "static constructors or destructors are not allowed")

  /* Globals from the SRAM base: initialised ones, copied from flash by the start-up ... */
  .data ORIGIN(SRAM) : ALIGN(4)
  {
    _sdata = .;
    KEEP(*(.data.kept .data.kept.*))
    *(.data .data.*)
    . = ALIGN(4);
    _edata = .;
  } > SRAM AT > FLASH
  _sidata = LOADADDR(.data);

  /* ... then the zeroed ones ... */
  .bss (NOLOAD) : ALIGN(4)
  {
    _sbss = .;
    KEEP(*(.bss.kept .bss.kept.*))
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(8);
    _ebss = .;
  } > SRAM

  /* ... then the stack region, 512 bytes, 8-byte aligned, zero-filled by the start-up. */
  STACK (NOLOAD) : ALIGN(8)
  {
    _sstack = .;
    . = . + STACK_SIZE;
    _estack = .;
  } > SRAM
  ASSERT(_sstack == _ebss, "the stack region must follow the globals")

  /* No heap: nothing may bring an allocator in. */
  ASSERT(!DEFINED(malloc) && !DEFINED(_malloc_r) && !DEFINED(_sbrk) && !DEFINED(_sbrk_r) &&
         !DEFINED(_Znwj) && !DEFINED(_Znaj), "the firmware must not use a heap")

  /DISCARD/ :
  {
    *(.note.GNU-stack)
    *(.comment)
  }
}
