/* The pack socket library's C interface (HPSocket4C-SSL.dll).
 *
 * A TCP client in the pack model: every message travels as one pack, a 4-byte
 * little-endian header (flag << 22) | length followed by the body. The client
 * binds these functions late, by their undecorated exported names; every
 * function and every event handler uses __stdcall. Texts are NUL-terminated
 * ANSI strings. Handlers run on the library's worker thread and return 0
 * (HR_OK) to let the library carry on.
 *
 * Object model: a listener holds the event handlers; a pack client is created
 * on a listener. The HP_Client_* and HP_TcpClient_* functions take the pack
 * client handle as well, since a pack client is a TCP client is a client.
 */
#ifndef MOSUN_PACKSOCKET_H
#define MOSUN_PACKSOCKET_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define HPCALL __stdcall
#else
#define HPCALL
#endif

#if defined(PACKSOCKET_BUILDING) && defined(_WIN32)
#define HPAPI __declspec(dllexport)
#else
#define HPAPI
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* HP_TcpClientListener;
typedef void* HP_Client;          /* any client: a pack client handle */
typedef uintptr_t HP_CONNID;
typedef int HP_BOOL;
typedef uintptr_t HP_SOCKET;

/* Same layout as Winsock's WSABUF. */
typedef struct HP_WsaBuf {
  unsigned long len;
  char* buf;
} HP_WsaBuf;

enum {
  HR_OK = 0,
  HR_IGNORE = 1,
  HR_ERROR = 2
};

/* The socket operation during which a connection ended (close event). */
enum {
  SO_UNKNOWN = 0,
  SO_ACCEPT = 1,
  SO_CONNECT = 2,
  SO_SEND = 3,
  SO_RECEIVE = 4,
  SO_CLOSE = 5
};

/* Service states (HP_Client_GetState). */
enum {
  SS_STARTING = 0,
  SS_STARTED = 1,
  SS_STOPPING = 2,
  SS_STOPPED = 3
};

/* Library error codes (HP_Client_GetLastError). */
enum {
  SE_OK = 0,
  SE_ILLEGAL_STATE = 1,
  SE_INVALID_PARAM = 2,
  SE_SOCKET_CREATE = 3,
  SE_SOCKET_BIND = 4,
  SE_SOCKET_PREPARE = 5,
  SE_SOCKET_LISTEN = 6,
  SE_CP_CREATE = 7,
  SE_WORKER_THREAD_CREATE = 8,
  SE_DETECT_THREAD_CREATE = 9,
  SE_SOCKE_ATTACH_TO_CP = 10,
  SE_CONNECT_SERVER = 11,
  SE_NETWORK = 12,
  SE_DATA_PROC = 13,
  SE_DATA_SEND = 14
};

typedef int(HPCALL* HP_FN_Client_OnPrepareConnect)(HP_CONNID dwConnID, HP_SOCKET socket);
typedef int(HPCALL* HP_FN_Client_OnConnect)(HP_CONNID dwConnID);
typedef int(HPCALL* HP_FN_Client_OnHandShake)(HP_CONNID dwConnID);
typedef int(HPCALL* HP_FN_Client_OnSend)(HP_CONNID dwConnID, const uint8_t* pData, int iLength);
typedef int(HPCALL* HP_FN_Client_OnReceive)(HP_CONNID dwConnID, const uint8_t* pData, int iLength);
typedef int(HPCALL* HP_FN_Client_OnPullReceive)(HP_CONNID dwConnID, int iLength);
typedef int(HPCALL* HP_FN_Client_OnClose)(HP_CONNID dwConnID, int enOperation, int iErrorCode);

/* The exported functions, listed once: this list declares them below, the
 * build exports exactly these under their plain names (each is marked
 * dllexport and the linker drops the @bytes of __stdcall), and the program's
 * binding table (net/hp_library.h) is made from it.
 * X(return type, name, parameter list, argument list) */
#define PACKSOCKET_EXPORTS(X)                                                                                  \
  /* Creation and destruction. */                                                                            \
  X(HP_TcpClientListener, Create_HP_TcpClientListener, (void), ())                                           \
  X(HP_Client, Create_HP_TcpPackClient, (HP_TcpClientListener pListener), (pListener))                        \
  X(void, Destroy_HP_TcpPackClient, (HP_Client pClient), (pClient))                                          \
  X(void, Destroy_HP_TcpClientListener, (HP_TcpClientListener pListener), (pListener))                        \
  /* Event handlers, set on the listener before Start. */                                                    \
  X(void, HP_Set_FN_Client_OnPrepareConnect, (HP_TcpClientListener pListener, HP_FN_Client_OnPrepareConnect fn), \
    (pListener, fn))                                                                                         \
  X(void, HP_Set_FN_Client_OnConnect, (HP_TcpClientListener pListener, HP_FN_Client_OnConnect fn), (pListener, fn)) \
  X(void, HP_Set_FN_Client_OnHandShake, (HP_TcpClientListener pListener, HP_FN_Client_OnHandShake fn),          \
    (pListener, fn))                                                                                         \
  X(void, HP_Set_FN_Client_OnSend, (HP_TcpClientListener pListener, HP_FN_Client_OnSend fn), (pListener, fn))   \
  X(void, HP_Set_FN_Client_OnReceive, (HP_TcpClientListener pListener, HP_FN_Client_OnReceive fn), (pListener, fn)) \
  X(void, HP_Set_FN_Client_OnPullReceive, (HP_TcpClientListener pListener, HP_FN_Client_OnPullReceive fn),      \
    (pListener, fn))                                                                                         \
  X(void, HP_Set_FN_Client_OnClose, (HP_TcpClientListener pListener, HP_FN_Client_OnClose fn), (pListener, fn)) \
  /* Any client. */                                                                                          \
  X(HP_BOOL, HP_Client_Start,                                                                                \
    (HP_Client pClient, const char* lpszRemoteAddress, unsigned short usPort, HP_BOOL bAsyncConnect),        \
    (pClient, lpszRemoteAddress, usPort, bAsyncConnect))                                                     \
  X(HP_BOOL, HP_Client_StartWithBindAddress,                                                                 \
    (HP_Client pClient, const char* lpszRemoteAddress, unsigned short usPort, HP_BOOL bAsyncConnect,         \
     const char* lpszBindAddress),                                                                           \
    (pClient, lpszRemoteAddress, usPort, bAsyncConnect, lpszBindAddress))                                    \
  X(HP_BOOL, HP_Client_Stop, (HP_Client pClient), (pClient))                                                 \
  X(HP_BOOL, HP_Client_Send, (HP_Client pClient, const uint8_t* pBuffer, int iLength), (pClient, pBuffer, iLength)) \
  X(HP_BOOL, HP_Client_SendPart, (HP_Client pClient, const uint8_t* pBuffer, int iLength, int iOffset),        \
    (pClient, pBuffer, iLength, iOffset))                                                                    \
  X(HP_BOOL, HP_Client_SendPackets, (HP_Client pClient, const HP_WsaBuf* pBuffers, int iCount),               \
    (pClient, pBuffers, iCount))                                                                             \
  X(void, HP_Client_SetExtra, (HP_Client pClient, void* pExtra), (pClient, pExtra))                          \
  X(void*, HP_Client_GetExtra, (HP_Client pClient), (pClient))                                               \
  X(HP_BOOL, HP_Client_HasStarted, (HP_Client pClient), (pClient))                                           \
  X(int, HP_Client_GetState, (HP_Client pClient), (pClient))                                                 \
  X(int, HP_Client_GetLastError, (HP_Client pClient), (pClient))                                             \
  X(const char*, HP_Client_GetLastErrorDesc, (HP_Client pClient), (pClient))                                 \
  X(HP_CONNID, HP_Client_GetConnectionID, (HP_Client pClient), (pClient))                                    \
  X(HP_BOOL, HP_Client_GetLocalAddress,                                                                      \
    (HP_Client pClient, char* lpszAddress, int* piAddressLen, unsigned short* pusPort),                      \
    (pClient, lpszAddress, piAddressLen, pusPort))                                                           \
  X(HP_BOOL, HP_Client_GetPendingDataLength, (HP_Client pClient, int* piPending), (pClient, piPending))       \
  X(void, HP_Client_SetFreeBufferPoolSize, (HP_Client pClient, unsigned long dwFreeBufferPoolSize),           \
    (pClient, dwFreeBufferPoolSize))                                                                         \
  X(void, HP_Client_SetFreeBufferPoolHold, (HP_Client pClient, unsigned long dwFreeBufferPoolHold),           \
    (pClient, dwFreeBufferPoolHold))                                                                         \
  X(unsigned long, HP_Client_GetFreeBufferPoolSize, (HP_Client pClient), (pClient))                          \
  X(unsigned long, HP_Client_GetFreeBufferPoolHold, (HP_Client pClient), (pClient))                          \
  /* TCP client. */                                                                                          \
  X(HP_BOOL, HP_TcpClient_SendSmallFile,                                                                     \
    (HP_Client pClient, const char* lpszFileName, const HP_WsaBuf* pHead, const HP_WsaBuf* pTail),           \
    (pClient, lpszFileName, pHead, pTail))                                                                   \
  X(void, HP_TcpClient_SetSocketBufferSize, (HP_Client pClient, unsigned long dwSocketBufferSize),            \
    (pClient, dwSocketBufferSize))                                                                           \
  X(void, HP_TcpClient_SetKeepAliveTime, (HP_Client pClient, unsigned long dwKeepAliveTime),                  \
    (pClient, dwKeepAliveTime))                                                                              \
  X(void, HP_TcpClient_SetKeepAliveInterval, (HP_Client pClient, unsigned long dwKeepAliveInterval),          \
    (pClient, dwKeepAliveInterval))                                                                          \
  X(unsigned long, HP_TcpClient_GetSocketBufferSize, (HP_Client pClient), (pClient))                         \
  X(unsigned long, HP_TcpClient_GetKeepAliveTime, (HP_Client pClient), (pClient))                            \
  X(unsigned long, HP_TcpClient_GetKeepAliveInterval, (HP_Client pClient), (pClient))                        \
  /* TCP pack client. */                                                                                     \
  X(void, HP_TcpPackClient_SetMaxPackSize, (HP_Client pClient, unsigned long dwMaxPackSize),                  \
    (pClient, dwMaxPackSize))                                                                                \
  X(void, HP_TcpPackClient_SetPackHeaderFlag, (HP_Client pClient, unsigned short usPackHeaderFlag),           \
    (pClient, usPackHeaderFlag))                                                                             \
  X(unsigned long, HP_TcpPackClient_GetMaxPackSize, (HP_Client pClient), (pClient))                          \
  X(unsigned short, HP_TcpPackClient_GetPackHeaderFlag, (HP_Client pClient), (pClient))

#define PACKSOCKET_DECLARE(R, N, P, A) HPAPI R HPCALL N P;
PACKSOCKET_EXPORTS(PACKSOCKET_DECLARE)
#undef PACKSOCKET_DECLARE

#ifdef __cplusplus
}
#endif

#endif
