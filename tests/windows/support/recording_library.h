// A recording fake of the pack socket library for the Windows tests: every
// entry of the library table records its call as text, "Name(arg,arg)", and
// answers the value set for its name in g_results (zero when none is set).
// Texts are quoted, pointers to data shown as what they are, numbers as
// numbers, the opaque handles in hexadecimal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "net/hp_library.h"

extern std::vector<std::string> g_calls;
extern std::map<std::string, uintptr_t> g_results;

inline std::string Format(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }
inline std::string Format(char* text) { return text ? "buf" : "null"; }
inline std::string Format(const uint8_t* data) { return data ? "data" : "null"; }
inline std::string Format(const HP_WsaBuf* buffers) { return buffers ? "bufs" : "null"; }
inline std::string Format(const void* pointer) {
  char text[16];
  std::snprintf(text, sizeof text, "%#lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer)));
  return pointer ? text : "0";
}
template <typename R, typename... A>
std::string Format(R(HPCALL* function)(A...)) {
  return function ? "fn" : "null";
}
inline std::string Format(void* pointer) { return Format(static_cast<const void*>(pointer)); }
inline std::string Format(int* p) { return p ? "int*" : "null"; }
inline std::string Format(unsigned short* p) { return p ? "port*" : "null"; }
template <typename T>
std::string Format(T value) {
  return std::to_string(value);
}

struct Recorder {
  const char* name;
  template <typename... A>
  void operator()(A... args) const {
    std::string call = std::string(name) + "(";
    bool first = true;
    ((call += (first ? "" : ",") + Format(args), first = false), ...);
    g_calls.push_back(call + ")");
  }
};

template <typename R>
R ResultOf(const char* name) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else {
    uintptr_t value = g_results.count(name) ? g_results[name] : 0;
    if constexpr (std::is_pointer_v<R>) {
      return reinterpret_cast<R>(value);
    } else {
      return static_cast<R>(value);
    }
  }
}

#define MOSUN_DECLARE_FAKE_HP(R, N, P, A) R HPCALL Fake_##N P;
MOSUN_HP_FUNCTIONS(MOSUN_DECLARE_FAKE_HP)
#undef MOSUN_DECLARE_FAKE_HP

// Points every entry of Hp() at its recorder. The caller keeps the table it
// replaces and puts it back.
void InstallRecordingLibrary();
