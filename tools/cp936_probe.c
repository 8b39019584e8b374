/* Dumps what Windows (here: Wine, in the harness's prefix) makes of code page
   936, for tools/gen_cp936_table.py --check. Writes cp936_dump.txt in the
   current folder: one line per single byte and per lead/trail pair, the bytes
   in hex and the UTF-16 units MultiByteToWideChar gives for them.
     i686-w64-mingw32-gcc-posix -O2 tools/cp936_probe.c -o cp936-probe.exe
     tools/wine-run --state build/win32/wine ./cp936-probe.exe */
#include <windows.h>
#include <stdio.h>

static void Dump(FILE* f, const char* bytes, int length) {
  WCHAR units[4];
  int n = MultiByteToWideChar(936, 0, bytes, length, units, 4);
  for (int i = 0; i < length; i++) fprintf(f, "%02X", (unsigned char)bytes[i]);
  for (int i = 0; i < n; i++) fprintf(f, " %04X", units[i]);
  fprintf(f, "\n");
}

int main(void) {
  FILE* f = fopen("cp936_dump.txt", "w");
  if (!f) return 1;
  for (int b = 0; b < 256; b++) {
    char one[1] = {(char)b};
    Dump(f, one, 1);
  }
  for (int lead = 0x81; lead <= 0xFF; lead++) {
    for (int trail = 0; trail < 256; trail++) {
      char two[2] = {(char)lead, (char)trail};
      Dump(f, two, 2);
    }
  }
  fclose(f);
  return 0;
}
