/* Waits the given number of seconds, one second at a time, and says so: a
   program that spends its life waiting on the wineserver. With "premature",
   it starts as a GoogleTest program does (making the file that
   TEST_PREMATURE_EXIT_FILE names) and ends at once with exit code 0, before
   the run that would remove the file. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "premature") == 0) {
    const char* file = getenv("TEST_PREMATURE_EXIT_FILE");
    FILE* made = file ? fopen(file, "w") : NULL;
    if (made) fclose(made);
    printf("started\n");
    return 0;
  }
  int seconds = argc > 1 ? atoi(argv[1]) : 10;
  printf("waiting %d s\n", seconds);
  fflush(stdout);
  for (int i = 0; i < seconds; ++i) Sleep(1000);
  printf("waited %d s\n", seconds);
  return 0;
}
