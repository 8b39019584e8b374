// The pack socket library as a table of function pointers. Every entry starts
// as a binder that loads HPSocket4C-SSL.dll, looks its function up by name,
// stores it in the table and calls it; later calls go straight through.
// Tests swap the whole table for a recording fake.
#pragma once

#include "packsocket/packsocket.h"

// X(return type, name, parameter list, argument list)
#define MOSUN_HP_FUNCTIONS(X)                                                                                   \
  X(HP_TcpClientListener, Create_HP_TcpClientListener, (), ())                                                  \
  X(HP_Client, Create_HP_TcpPackClient, (HP_TcpClientListener l), (l))                                          \
  X(void, Destroy_HP_TcpPackClient, (HP_Client c), (c))                                                         \
  X(void, Destroy_HP_TcpClientListener, (HP_TcpClientListener l), (l))                                          \
  X(void, HP_Set_FN_Client_OnPrepareConnect, (HP_TcpClientListener l, HP_FN_Client_OnPrepareConnect f), (l, f)) \
  X(void, HP_Set_FN_Client_OnConnect, (HP_TcpClientListener l, HP_FN_Client_OnConnect f), (l, f))              \
  X(void, HP_Set_FN_Client_OnHandShake, (HP_TcpClientListener l, HP_FN_Client_OnHandShake f), (l, f))          \
  X(void, HP_Set_FN_Client_OnSend, (HP_TcpClientListener l, HP_FN_Client_OnSend f), (l, f))                     \
  X(void, HP_Set_FN_Client_OnReceive, (HP_TcpClientListener l, HP_FN_Client_OnReceive f), (l, f))               \
  X(void, HP_Set_FN_Client_OnPullReceive, (HP_TcpClientListener l, HP_FN_Client_OnPullReceive f), (l, f))       \
  X(void, HP_Set_FN_Client_OnClose, (HP_TcpClientListener l, HP_FN_Client_OnClose f), (l, f))                   \
  X(HP_BOOL, HP_Client_Start, (HP_Client c, const char* a, unsigned short p, HP_BOOL s), (c, a, p, s))          \
  X(HP_BOOL, HP_Client_StartWithBindAddress,                                                                    \
    (HP_Client c, const char* a, unsigned short p, HP_BOOL s, const char* b), (c, a, p, s, b))                  \
  X(HP_BOOL, HP_Client_Stop, (HP_Client c), (c))                                                                \
  X(HP_BOOL, HP_Client_Send, (HP_Client c, const uint8_t* d, int n), (c, d, n))                                 \
  X(HP_BOOL, HP_Client_SendPart, (HP_Client c, const uint8_t* d, int n, int o), (c, d, n, o))                   \
  X(HP_BOOL, HP_Client_SendPackets, (HP_Client c, const HP_WsaBuf* b, int n), (c, b, n))                        \
  X(void, HP_Client_SetExtra, (HP_Client c, void* e), (c, e))                                                   \
  X(void*, HP_Client_GetExtra, (HP_Client c), (c))                                                              \
  X(HP_BOOL, HP_Client_HasStarted, (HP_Client c), (c))                                                          \
  X(int, HP_Client_GetState, (HP_Client c), (c))                                                                \
  X(int, HP_Client_GetLastError, (HP_Client c), (c))                                                            \
  X(const char*, HP_Client_GetLastErrorDesc, (HP_Client c), (c))                                                \
  X(HP_CONNID, HP_Client_GetConnectionID, (HP_Client c), (c))                                                   \
  X(HP_BOOL, HP_Client_GetLocalAddress, (HP_Client c, char* a, int* n, unsigned short* p), (c, a, n, p))        \
  X(HP_BOOL, HP_Client_GetPendingDataLength, (HP_Client c, int* n), (c, n))                                     \
  X(void, HP_Client_SetFreeBufferPoolSize, (HP_Client c, unsigned long n), (c, n))                              \
  X(void, HP_Client_SetFreeBufferPoolHold, (HP_Client c, unsigned long n), (c, n))                              \
  X(unsigned long, HP_Client_GetFreeBufferPoolSize, (HP_Client c), (c))                                         \
  X(unsigned long, HP_Client_GetFreeBufferPoolHold, (HP_Client c), (c))                                         \
  X(HP_BOOL, HP_TcpClient_SendSmallFile, (HP_Client c, const char* f, const HP_WsaBuf* h, const HP_WsaBuf* t),  \
    (c, f, h, t))                                                                                               \
  X(void, HP_TcpClient_SetSocketBufferSize, (HP_Client c, unsigned long n), (c, n))                             \
  X(void, HP_TcpClient_SetKeepAliveTime, (HP_Client c, unsigned long n), (c, n))                                \
  X(void, HP_TcpClient_SetKeepAliveInterval, (HP_Client c, unsigned long n), (c, n))                            \
  X(unsigned long, HP_TcpClient_GetSocketBufferSize, (HP_Client c), (c))                                        \
  X(unsigned long, HP_TcpClient_GetKeepAliveTime, (HP_Client c), (c))                                           \
  X(unsigned long, HP_TcpClient_GetKeepAliveInterval, (HP_Client c), (c))                                       \
  X(void, HP_TcpPackClient_SetMaxPackSize, (HP_Client c, unsigned long n), (c, n))                              \
  X(void, HP_TcpPackClient_SetPackHeaderFlag, (HP_Client c, unsigned short f), (c, f))                          \
  X(unsigned long, HP_TcpPackClient_GetMaxPackSize, (HP_Client c), (c))                                         \
  X(unsigned short, HP_TcpPackClient_GetPackHeaderFlag, (HP_Client c), (c))

struct HpLibrary {
#define MOSUN_HP_FIELD(R, N, P, A) R(HPCALL* N) P;
  MOSUN_HP_FUNCTIONS(MOSUN_HP_FIELD)
#undef MOSUN_HP_FIELD
};

// The table every PackClient call goes through.
HpLibrary& Hp();

// The table of late binders, as it is before any call.
HpLibrary LateBoundHpLibrary();
