// Start-up under Wine, polled from outside the program: from CreateProcess
// to a visible LoginWindow (shown, by IsWindowVisible), to its pixels on the
// screen (the moment from which a few points of it show what they show at
// the end: what the user sees), and to the program's first idle wait for input
// (its start-up sequence, skin included, done: LoginWindow is shown at step 8,
// the skin applied at step 9), against a bare Win32 program that shows one
// window (bare_window.exe), alternating in one run; medians.
//
//   startup_bench.exe [rounds]        (default 21)
//   startup_bench.exe --parts FILE    where one start's time goes (see Parts)
//
// The client runs from a copy of dist/ in build/win32/bench-run, pointed at
// a loopback address where nothing listens; its first start, which writes
// SkinH_EL.dll, is a warm-up and not counted.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/startup_clock.h"
#include "ui/control_ids.h"

namespace {

double Now() {
  return SecondsNow();
}

std::string Beside(const std::string& name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.rfind('\\') + 1) + name;
}

struct Search {
  DWORD pid;
  const char* className;
  HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<Search*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (pid == s->pid && lstrcmpA(name, s->className) == 0 && IsWindowVisible(window)) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

struct Times {
  double visible = -1;
  double painted = -1;
  double idle = -1;
};

// What the screen shows at a few points of the window, read from the
// screen itself (what the user sees), with the time it was read.
struct Sample {
  double at;
  std::vector<COLORREF> pixels;
};

std::vector<COLORREF> ScreenPixels(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  const POINT points[] = {{w / 2, h / 2}, {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
  std::vector<COLORREF> pixels;
  HDC screen = GetDC(nullptr);
  for (const POINT& p : points) pixels.push_back(GetPixel(screen, r.left + p.x, r.top + p.y));
  ReleaseDC(nullptr, screen);
  return pixels;
}

// The first moment from which the screen showed at those points what it
// shows at the end.
double PaintedAt(const std::vector<Sample>& samples) {
  if (samples.empty()) return -1;
  const std::vector<COLORREF>& last = samples.back().pixels;
  double at = samples.back().at;
  for (size_t i = samples.size(); i-- > 0 && samples[i].pixels == last;) at = samples[i].at;
  return at;
}

Times TimeStart(const std::string& program, const std::string& folder, const char* className) {
  std::string command = "\"" + program + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  Times times;
  double start = Now();
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &process)) {
    return times;
  }
  Search search = {process.dwProcessId, className, nullptr};
  while (Now() - start < 20) {
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    if (search.found) break;
    Sleep(1);
  }
  if (search.found) times.visible = Now() - start;
  // The screen is watched from the window's showing until it has been still
  // for half a second after the program's first idle wait.
  std::vector<Sample> samples;
  double stillSince = -1;
  while (search.found && Now() - start < 20) {
    double at = Now() - start;
    std::vector<COLORREF> pixels = ScreenPixels(search.found);
    if (samples.empty() || pixels != samples.back().pixels) {
      samples.push_back({at, std::move(pixels)});
      stillSince = at;
    }
    if (times.idle < 0 && WaitForInputIdle(process.hProcess, 0) == 0) times.idle = at;
    if (times.idle >= 0 && at - std::max(stillSince, times.idle) > 0.5) break;
    Sleep(1);
  }
  times.painted = PaintedAt(samples);
  if (times.idle < 0 && WaitForInputIdle(process.hProcess, 20000) == 0) times.idle = Now() - start;
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return times;
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void PrepareRunFolder(const std::string& folder) {
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string dist = MOSUN_DIST_DIR;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dist + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CopyFileA((dist + "\\" + found.cFileName).c_str(), (folder + "\\" + found.cFileName).c_str(), FALSE);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  std::string engine = folder + "\\SkinH_EL.dll";
  SetFileAttributesA(engine.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(engine.c_str());
  if (FILE* f = std::fopen((folder + "\\user配置.ini").c_str(), "wb")) {
    std::fputs("[server]\r\naddress=127.0.0.254\r\n", f);
    std::fclose(f);
  }
}

}  // namespace

int RunParts(const char* file);  // startup_parts.cpp

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--parts") return RunParts(argv[2]);
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  std::string folder = MOSUN_BENCH_RUN_DIR;
  PrepareRunFolder(folder);
  std::string client = folder + "\\mosun.exe";
  std::string bare = Beside("bare_window.exe");
  TimeStart(client, folder, kLoginWindowClass);  // writes SkinH_EL.dll
  TimeStart(bare, folder, "BareWindow");
  std::vector<double> clientVisible, clientPainted, clientIdle, bareVisible, barePainted, bareIdle;
  for (int i = 0; i < rounds; ++i) {
    Times c = TimeStart(client, folder, kLoginWindowClass);
    Times b = TimeStart(bare, folder, "BareWindow");
    if (c.visible < 0 || b.visible < 0) {
      std::fprintf(stderr, "a start showed no window\n");
      return 1;
    }
    clientVisible.push_back(c.visible);
    clientPainted.push_back(c.painted);
    barePainted.push_back(b.painted);
    clientIdle.push_back(c.idle);
    bareVisible.push_back(b.visible);
    bareIdle.push_back(b.idle);
  }
  double cv = Median(clientVisible), ci = Median(clientIdle), bv = Median(bareVisible), bi = Median(bareIdle);
  double cp = Median(clientPainted), bp = Median(barePainted);
  std::printf("%d alternating starts each, medians:\n", rounds);
  std::printf("  to a visible window:  mosun.exe %.1f ms, bare %.1f ms, ratio %.2f\n", cv * 1000, bv * 1000, cv / bv);
  std::printf("  to its pixels on screen: mosun.exe %.1f ms, bare %.1f ms, ratio %.2f\n", cp * 1000, bp * 1000, cp / bp);
  std::printf("  to the first idle:    mosun.exe %.1f ms, bare %.1f ms, ratio %.2f\n", ci * 1000, bi * 1000, ci / bi);
  // Where one start's time goes, from separate processes of this program.
  std::vector<std::vector<double>> parts;
  const int partRounds = 9;
  std::string partsFile = folder + "\\parts.txt";
  std::vector<std::string> names;
  for (int i = 0; i < partRounds; ++i) {
    DeleteFileA(partsFile.c_str());
    std::string command = "\"" + Beside("startup_bench.exe") + "\" --parts \"" + partsFile + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process)) {
      break;
    }
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    FILE* f = std::fopen(partsFile.c_str(), "rb");
    if (!f) continue;
    char name[128];
    double ms;
    size_t at = 0;
    while (std::fscanf(f, "%127[^=]=%lf\n", name, &ms) == 2) {
      if (parts.size() <= at) {
        parts.emplace_back();
        names.push_back(name);
      }
      parts[at++].push_back(ms);
    }
    std::fclose(f);
  }
  std::printf("where a start's time goes (medians of %d processes):\n", partRounds);
  for (size_t i = 0; i < parts.size(); ++i) std::printf("  %-52s %7.2f ms\n", names[i].c_str(), Median(parts[i]));
  return 0;
}
