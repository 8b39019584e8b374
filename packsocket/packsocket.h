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

#ifdef PACKSOCKET_BUILDING
#define HPAPI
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

/* Creation and destruction. */
HPAPI HP_TcpClientListener HPCALL Create_HP_TcpClientListener(void);
HPAPI HP_Client HPCALL Create_HP_TcpPackClient(HP_TcpClientListener pListener);
HPAPI void HPCALL Destroy_HP_TcpPackClient(HP_Client pClient);
HPAPI void HPCALL Destroy_HP_TcpClientListener(HP_TcpClientListener pListener);

/* Event handlers, set on the listener before Start. */
HPAPI void HPCALL HP_Set_FN_Client_OnPrepareConnect(HP_TcpClientListener pListener, HP_FN_Client_OnPrepareConnect fn);
HPAPI void HPCALL HP_Set_FN_Client_OnConnect(HP_TcpClientListener pListener, HP_FN_Client_OnConnect fn);
HPAPI void HPCALL HP_Set_FN_Client_OnHandShake(HP_TcpClientListener pListener, HP_FN_Client_OnHandShake fn);
HPAPI void HPCALL HP_Set_FN_Client_OnSend(HP_TcpClientListener pListener, HP_FN_Client_OnSend fn);
HPAPI void HPCALL HP_Set_FN_Client_OnReceive(HP_TcpClientListener pListener, HP_FN_Client_OnReceive fn);
HPAPI void HPCALL HP_Set_FN_Client_OnPullReceive(HP_TcpClientListener pListener, HP_FN_Client_OnPullReceive fn);
HPAPI void HPCALL HP_Set_FN_Client_OnClose(HP_TcpClientListener pListener, HP_FN_Client_OnClose fn);

/* Any client. */
HPAPI HP_BOOL HPCALL HP_Client_Start(HP_Client pClient, const char* lpszRemoteAddress, unsigned short usPort, HP_BOOL bAsyncConnect);
HPAPI HP_BOOL HPCALL HP_Client_StartWithBindAddress(HP_Client pClient, const char* lpszRemoteAddress, unsigned short usPort, HP_BOOL bAsyncConnect, const char* lpszBindAddress);
HPAPI HP_BOOL HPCALL HP_Client_Stop(HP_Client pClient);
HPAPI HP_BOOL HPCALL HP_Client_Send(HP_Client pClient, const uint8_t* pBuffer, int iLength);
HPAPI HP_BOOL HPCALL HP_Client_SendPart(HP_Client pClient, const uint8_t* pBuffer, int iLength, int iOffset);
HPAPI HP_BOOL HPCALL HP_Client_SendPackets(HP_Client pClient, const HP_WsaBuf pBuffers[], int iCount);
HPAPI void HPCALL HP_Client_SetExtra(HP_Client pClient, void* pExtra);
HPAPI void* HPCALL HP_Client_GetExtra(HP_Client pClient);
HPAPI HP_BOOL HPCALL HP_Client_HasStarted(HP_Client pClient);
HPAPI int HPCALL HP_Client_GetState(HP_Client pClient);
HPAPI int HPCALL HP_Client_GetLastError(HP_Client pClient);
HPAPI const char* HPCALL HP_Client_GetLastErrorDesc(HP_Client pClient);
HPAPI HP_CONNID HPCALL HP_Client_GetConnectionID(HP_Client pClient);
HPAPI HP_BOOL HPCALL HP_Client_GetLocalAddress(HP_Client pClient, char lpszAddress[], int* piAddressLen, unsigned short* pusPort);
HPAPI HP_BOOL HPCALL HP_Client_GetPendingDataLength(HP_Client pClient, int* piPending);
HPAPI void HPCALL HP_Client_SetFreeBufferPoolSize(HP_Client pClient, unsigned long dwFreeBufferPoolSize);
HPAPI void HPCALL HP_Client_SetFreeBufferPoolHold(HP_Client pClient, unsigned long dwFreeBufferPoolHold);
HPAPI unsigned long HPCALL HP_Client_GetFreeBufferPoolSize(HP_Client pClient);
HPAPI unsigned long HPCALL HP_Client_GetFreeBufferPoolHold(HP_Client pClient);

/* TCP client. */
HPAPI HP_BOOL HPCALL HP_TcpClient_SendSmallFile(HP_Client pClient, const char* lpszFileName, const HP_WsaBuf* pHead, const HP_WsaBuf* pTail);
HPAPI void HPCALL HP_TcpClient_SetSocketBufferSize(HP_Client pClient, unsigned long dwSocketBufferSize);
HPAPI void HPCALL HP_TcpClient_SetKeepAliveTime(HP_Client pClient, unsigned long dwKeepAliveTime);
HPAPI void HPCALL HP_TcpClient_SetKeepAliveInterval(HP_Client pClient, unsigned long dwKeepAliveInterval);
HPAPI unsigned long HPCALL HP_TcpClient_GetSocketBufferSize(HP_Client pClient);
HPAPI unsigned long HPCALL HP_TcpClient_GetKeepAliveTime(HP_Client pClient);
HPAPI unsigned long HPCALL HP_TcpClient_GetKeepAliveInterval(HP_Client pClient);

/* TCP pack client. */
HPAPI void HPCALL HP_TcpPackClient_SetMaxPackSize(HP_Client pClient, unsigned long dwMaxPackSize);
HPAPI void HPCALL HP_TcpPackClient_SetPackHeaderFlag(HP_Client pClient, unsigned short usPackHeaderFlag);
HPAPI unsigned long HPCALL HP_TcpPackClient_GetMaxPackSize(HP_Client pClient);
HPAPI unsigned short HPCALL HP_TcpPackClient_GetPackHeaderFlag(HP_Client pClient);

#ifdef __cplusplus
}
#endif

#endif
