/* Waits the given number of seconds, one second at a time, and says so: a
   program that spends its life waiting on the wineserver. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
  int seconds = argc > 1 ? atoi(argv[1]) : 10;
  printf("waiting %d s\n", seconds);
  fflush(stdout);
  for (int i = 0; i < seconds; ++i) Sleep(1000);
  printf("waited %d s\n", seconds);
  return 0;
}
