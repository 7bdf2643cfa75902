/* crtfastmath.o: linked in for -Ofast and -ffast-math.  Before main runs it
   sets the floating-point unit's flush-to-zero mode (FPSCR bit 24), so
   denormal results and operands count as zero, as fast-math code expects. */
static void __attribute__((constructor, used)) set_flush_to_zero(void) {
  unsigned int fpscr;
  __asm__ volatile("vmrs %0, fpscr" : "=r"(fpscr));
  fpscr |= 1u << 24;
  __asm__ volatile("vmsr fpscr, %0" : : "r"(fpscr));
}
