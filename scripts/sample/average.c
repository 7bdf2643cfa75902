/* Kept in a file of its own so that the sample also shows a program made of
   two translation units.  */
double
average (const double *values, int count)
{
  double sum = 0.0;
  for (int i = 0; i < count; i++)
    sum += values[i];
  return count ? sum / count : 0.0;
}
