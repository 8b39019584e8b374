/* Prints the ANSI code page of the Wine prefix; the harness refuses to run
   tests unless it is 936 (GBK). */
#include <windows.h>
#include <stdio.h>

int main(void) {
  printf("%u\n", GetACP());
  return 0;
}
