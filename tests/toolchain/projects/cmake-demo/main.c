/*
 * Computes a sum on a second thread; joining it before the print makes result complete, here 5050.
 */
#include <pthread.h>
#include <stdio.h>
#include "sum.h"
static long result;
static void *work(void *arg) { result = sum_to(*(long *)arg); return NULL; }
int main(void) {
  long n = 100;
  pthread_t t;
  if (pthread_create(&t, NULL, work, &n) != 0 || pthread_join(t, NULL) != 0)
    return 1;
  _Static_assert(__STDC_VERSION__ >= 201112L, "C11");
  printf("sum %ld\n", result);
  return 0;
}
