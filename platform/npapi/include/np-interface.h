/* The browser plug-in interface as the plug-in object uses it: the types,
 * constants and entry points it implements and the three browser functions
 * it calls.  Our own minimal declaration of the published interface (its
 * numeric values, C linkage), because Debian packages no header for it; it
 * declares nothing the plug-in object does not use.  The browser side (the
 * NPN_ functions) is provided by whatever program loads the plug-in, in the
 * tests by the test harness. */
#ifndef PELMORA_NP_INTERFACE_H
#define PELMORA_NP_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef unsigned char NPBool;
typedef int16 NPError;
typedef int16 NPReason;
typedef char *NPMIMEType;
typedef void *jref;

/* One embedded element: pdata belongs to the plug-in, ndata to the browser. */
typedef struct _NPP {
  void *pdata;
  void *ndata;
} NPP_t;
typedef NPP_t *NPP;

/* One stream from the browser; pdata belongs to the plug-in. */
typedef struct _NPStream {
  void *pdata;
  void *ndata;
  const char *url;
  uint32 end;
  uint32 lastmodified;
  void *notifyData;
} NPStream;

typedef struct _NPSavedData {
  int32 len;
  void *buf;
} NPSavedData;

/* The print request; only the full-page member is used here, and its first
 * field is what the plug-in answers through. */
typedef struct _NPFullPrint {
  NPBool pluginPrinted;
  NPBool printOne;
  void *platformPrint;
} NPFullPrint;

typedef struct _NPPrint {
  uint16 mode;
  union {
    NPFullPrint fullPrint;
  } print;
} NPPrint;

typedef enum {
  NPPVpluginNameString = 1,
  NPPVpluginDescriptionString = 2
} NPPVariable;

#define NP_EMBED 1
#define NP_FULL 2

#define NPRES_DONE 0
#define NPRES_NETWORK_ERR 1
#define NPRES_USER_BREAK 2

#define NPERR_NO_ERROR 0
#define NPERR_GENERIC_ERROR 1
#define NPERR_INVALID_INSTANCE_ERROR 2
#define NPERR_OUT_OF_MEMORY_ERROR 5

/* Entry points the browser calls. */
const char *NPP_GetMIMEDescription(void);
NPError NPP_GetValue(NPP instance, NPPVariable variable, void *value);
jref NPP_GetJavaClass(void);
NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16 mode, int16 argc,
                char *argn[], char *argv[], NPSavedData *saved);
NPError NPP_Destroy(NPP instance, NPSavedData **save);
NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream *stream,
                      NPBool seekable, uint16 *stype);
int32 NPP_WriteReady(NPP instance, NPStream *stream);
int32 NPP_Write(NPP instance, NPStream *stream, int32 offset, int32 len,
                void *buffer);
NPError NPP_DestroyStream(NPP instance, NPStream *stream, NPReason reason);
void NPP_StreamAsFile(NPP instance, NPStream *stream, const char *fname);
void NPP_Print(NPP instance, NPPrint *platformPrint);

/* Browser functions the plug-in calls. */
void *NPN_MemAlloc(uint32 size);
void NPN_MemFree(void *ptr);
NPError NPN_GetURL(NPP instance, const char *url, const char *target);

#ifdef __cplusplus
}
#endif

#endif
