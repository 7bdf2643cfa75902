/* Declares the sum that main.c calls and sum.c defines. */
long sum_to(long n);
