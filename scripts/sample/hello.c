/* The sample program of the main job: text, floating-point arithmetic and
   an exit status, all of which must survive the trip through the tool
   chain.  */
#include <stdio.h>

double average (const double *values, int count);

int
main (int argc, char **argv)
{
  const double readings[] = { 1.5, 2.25, 3.0, 4.75 };
  double mean = average (readings, 4);
  printf ("Hello from Pelmora on %s!\n", "armv7-a");
  printf ("mean of %d readings: %.4f\n", 4, mean);
  printf ("arguments: %d\n", argc - 1);
  (void) argv;
  return (int) (mean * 10.0) % 256; /* 28 */
}
