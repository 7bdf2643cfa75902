/* The per-instance record of the remote-activation plug-in and the functions
 * that the plug-in's objects share.  qy-embed (the browser entry points and
 * the status widget) fills the record up to state; the plug-in's other
 * objects (window handling and parameter processing, outside this tree)
 * fill and use the fields from plugin_widget on. */
#ifndef PELMORA_QY_PLUGIN_H
#define PELMORA_QY_PLUGIN_H

#include <X11/Intrinsic.h>

#include "np-interface.h"
#include "qy/params.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QY_PLUGIN_NAME "QY Plug-in"

typedef enum { LOADING = 0, STARTING = 1, WAITING = 2, RUNNING = 3 } PluginState;

typedef enum { QypNoflags = 0, QypWmDelWin = 1, QypMapped = 16 } WindowFlags;

typedef struct {
  Window window;
  short x, y;
  unsigned short width, height, border_width;
  WindowFlags flags;
  Colormap colormap;
} windowrec;

typedef struct {
  NPP instance;
  int16 argc;
  char **argn;
  char **argv;
  /* 0 while the parameter file is read, 1 once the start request is sent
   * and its reply has not begun, 2 while the reply's body is read. */
  int16 parse_reply;
  int16 status;
  QyBool dont_reparent;
  char *query;
  PluginState state;
  Widget status_widget;
  Widget plugin_widget;
  uint16 width, height;
  unsigned long x_ui_auth_id, x_print_auth_id;
  XID app_group;
  Widget toplevel_widget;
  windowrec *client_windows;
  int nclient_windows;
} PluginInstance;

/* The text of a parameter stream received so far.  size is the number of
 * bytes held plus 1 for the terminating NUL, 0 before the first byte. */
typedef struct {
  char *buffer;
  uint32 size;
} QyStreamBuf;

/* qy-embed */
void QypSetStatusWidget(PluginInstance *This, PluginState state);
void StartApplication(PluginInstance *This);
/* The Start button's activation: destroys the button, sends the request. */
void StartCB(Widget button, XtPointer client_data, XtPointer call_data);
/* Copies the embed attributes into the record (browser-allocated); -1 when
 * an allocation fails, with nothing left allocated. */
int CopyArgs(PluginInstance *This, int16 argc, char *argn[], char *argv[]);
/* Frees the attribute copies and sets the count to 0. */
void FreeArgs(PluginInstance *This);

/* The plug-in's other objects. */
void QypNew(PluginInstance *This);
void QypDestroy(PluginInstance *This);
int QypProcessParams(PluginInstance *This, QyParams *params,
                     QyReturnParams *rparams);

#ifdef __cplusplus
}
#endif

#endif
