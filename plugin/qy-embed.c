/* qy-embed: the browser entry points of the remote-activation plug-in for
 * "application/x-qy".  It collects the embedded parameter file, hands it and
 * the embed element's attributes to the parameter library, sends the start
 * request through the browser (at once when the parameters ask for it, else
 * when the user presses Start) and shows the request's progress in a status
 * label or button in the plug-in's area.  Every block is allocated through
 * the browser. */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Label.h>
#include <X11/Xresource.h>

#include "qy/plugin.h"

#define QY_MIME_DESCRIPTION "application/x-qy:xqy:X Quaylaunch Service"
#define QY_DESCRIPTION "X Quaylaunch Plug-in 1.0.4"
#define QY_WRITE_READY 0x0FFFFFFF

/* Largest number of text bytes a parameter stream may hold: its size field
 * counts them plus the terminating NUL in 32 bits. */
#define QY_STREAM_MAX (UINT32_MAX - 1)

const char *NPP_GetMIMEDescription(void) { return QY_MIME_DESCRIPTION; }

NPError NPP_GetValue(NPP instance, NPPVariable variable, void *value) {
  (void)instance;
  switch (variable) {
  case NPPVpluginNameString:
    *(const char **)value = QY_PLUGIN_NAME;
    return NPERR_NO_ERROR;
  case NPPVpluginDescriptionString:
    *(const char **)value = QY_DESCRIPTION;
    return NPERR_NO_ERROR;
  default:
    return NPERR_GENERIC_ERROR;
  }
}

jref NPP_GetJavaClass(void) { return NULL; }

/* A browser-allocated copy of text; a missing text stays missing. */
static int copy_text(const char *text, char **copy) {
  size_t len;
  *copy = NULL;
  if (text == NULL)
    return 0;
  len = strlen(text);
  if (len >= UINT32_MAX)
    return -1;
  *copy = NPN_MemAlloc((uint32)len + 1);
  if (*copy == NULL)
    return -1;
  memcpy(*copy, text, len + 1);
  return 0;
}

/* Frees count names and values and both arrays (each may be missing). */
static void free_pairs(int count, char **names, char **values) {
  int i;
  for (i = 0; i < count; i++) {
    if (names != NULL && names[i] != NULL)
      NPN_MemFree(names[i]);
    if (values != NULL && values[i] != NULL)
      NPN_MemFree(values[i]);
  }
  if (names != NULL)
    NPN_MemFree(names);
  if (values != NULL)
    NPN_MemFree(values);
}

void FreeArgs(PluginInstance *This) {
  free_pairs(This->argc, This->argn, This->argv);
  This->argc = 0;
  This->argn = NULL;
  This->argv = NULL;
}

int CopyArgs(PluginInstance *This, int16 argc, char *argn[], char *argv[]) {
  uint32 bytes;
  int16 i;
  This->argc = 0;
  This->argn = NULL;
  This->argv = NULL;
  if (argc <= 0)
    return 0;
  bytes = (uint32)argc * (uint32)sizeof(char *);
  This->argn = NPN_MemAlloc(bytes);
  This->argv = NPN_MemAlloc(bytes);
  if (This->argn == NULL || This->argv == NULL)
    goto fail;
  memset(This->argn, 0, bytes);
  memset(This->argv, 0, bytes);
  This->argc = argc;
  for (i = 0; i < argc; i++) {
    if (copy_text(argn[i], &This->argn[i]) != 0 ||
        copy_text(argv[i], &This->argv[i]) != 0)
      goto fail;
  }
  return 0;
fail:
  /* Unfilled entries of the zero-filled arrays are null and skipped. */
  free_pairs(This->argc, This->argn, This->argv);
  This->argc = 0;
  This->argn = NULL;
  This->argv = NULL;
  return -1;
}

NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16 mode, int16 argc,
                char *argn[], char *argv[], NPSavedData *saved) {
  PluginInstance *This;
  (void)pluginType;
  (void)mode;
  (void)saved;
  if (instance == NULL)
    return NPERR_INVALID_INSTANCE_ERROR;
  This = NPN_MemAlloc(sizeof *This);
  if (This == NULL)
    return NPERR_OUT_OF_MEMORY_ERROR;
  memset(This, 0, sizeof *This);
  instance->pdata = This;
  This->instance = instance;
  if (CopyArgs(This, argc, argn, argv) != 0) {
    instance->pdata = NULL;
    NPN_MemFree(This);
    return NPERR_OUT_OF_MEMORY_ERROR;
  }
  This->parse_reply = 0;
  This->status = 0;
  This->dont_reparent = QyUndef;
  This->state = LOADING;
  This->status_widget = NULL;
  This->plugin_widget = NULL;
  QypNew(This);
  return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData **save) {
  PluginInstance *This;
  (void)save;
  if (instance == NULL)
    return NPERR_INVALID_INSTANCE_ERROR;
  This = instance->pdata;
  if (This == NULL)
    return NPERR_NO_ERROR;
  QypDestroy(This);
  if (This->argc != 0)
    FreeArgs(This);
  if (This->query != NULL)
    NPN_MemFree(This->query);
  NPN_MemFree(This);
  instance->pdata = NULL;
  return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream *stream,
                      NPBool seekable, uint16 *stype) {
  PluginInstance *This;
  QyStreamBuf *sb;
  (void)type;
  (void)seekable;
  (void)stype;
  if (instance == NULL || instance->pdata == NULL)
    return NPERR_INVALID_INSTANCE_ERROR;
  This = instance->pdata;
  if (This->parse_reply != 0)
    return NPERR_NO_ERROR; /* the reply to the start request */
  sb = NPN_MemAlloc(sizeof *sb);
  if (sb == NULL)
    return NPERR_OUT_OF_MEMORY_ERROR;
  sb->buffer = NULL;
  sb->size = 0;
  stream->pdata = sb;
  return NPERR_NO_ERROR;
}

int32 NPP_WriteReady(NPP instance, NPStream *stream) {
  (void)instance;
  (void)stream;
  return QY_WRITE_READY;
}

/* Writes reply text to standard error.  The text comes from the server, so
 * bytes that could steer a terminal are written as escapes (\xHH, and \\ for
 * the backslash itself); line breaks and tabs stay as they are. */
static void write_reply_text(const unsigned char *text, size_t len) {
  size_t i;
  for (i = 0; i < len; i++) {
    unsigned char c = text[i];
    if (c == '\\')
      fputs("\\\\", stderr);
    else if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f))
      putc(c, stderr);
    else
      fprintf(stderr, "\\x%02x", c);
  }
}

/* The first piece of the reply: a decimal status line, then text. */
static void reply_first_piece(PluginInstance *This, const unsigned char *text,
                              size_t len) {
  const unsigned char *nl = memchr(text, '\n', len);
  if (nl != NULL && isdigit(text[0])) {
    const unsigned char *p;
    long status = 0;
    for (p = text; p < nl && isdigit(*p); p++) {
      /* A status beyond the field's range still says "failed". */
      if (status < INT16_MAX)
        status = status * 10 + (*p - '0');
    }
    This->status = (int16)(status > INT16_MAX ? INT16_MAX : status);
    len -= (size_t)(nl + 1 - text);
    text = nl + 1;
    if (This->status != 0)
      fprintf(stderr, "%s: Application failed to start properly\n",
              QY_PLUGIN_NAME);
  }
  This->parse_reply = 2;
  write_reply_text(text, len);
}

/* Appends a piece of the parameter file; -1 when it cannot be held. */
static int32 append_param_text(NPStream *stream, int32 len, const void *piece) {
  QyStreamBuf *sb = stream->pdata;
  uint32 base, size;
  char *buffer;
  if (sb == NULL || len < 0)
    return -1;
  base = sb->size != 0 ? sb->size : 1;
  if ((uint32)len > QY_STREAM_MAX + 1 - base)
    return -1; /* the size would no longer fit its 32 bits */
  size = base + (uint32)len;
  buffer = NPN_MemAlloc(size);
  if (buffer == NULL)
    return -1;
  if (sb->buffer != NULL)
    memcpy(buffer, sb->buffer, base - 1);
  memcpy(buffer + base - 1, piece, (size_t)len);
  buffer[size - 1] = '\0';
  if (sb->buffer != NULL)
    NPN_MemFree(sb->buffer);
  sb->buffer = buffer;
  sb->size = size;
  return len;
}

int32 NPP_Write(NPP instance, NPStream *stream, int32 offset, int32 len,
                void *buffer) {
  PluginInstance *This;
  (void)offset;
  if (instance == NULL || instance->pdata == NULL)
    return len;
  This = instance->pdata;
  switch (This->parse_reply) {
  case 0:
    return append_param_text(stream, len, buffer);
  case 1:
    if (len > 0)
      reply_first_piece(This, buffer, (size_t)len);
    else
      This->parse_reply = 2;
    break;
  default:
    if (len > 0)
      write_reply_text(buffer, (size_t)len);
    break;
  }
  return len;
}

/* Reads, merges and processes the finished parameter file; fills the
 * record's request.  The result says whether the request can be sent. */
static NPError process_param_file(PluginInstance *This, NPStream *stream,
                                  QyParams *params, QyReturnParams *rparams) {
  QyStreamBuf *sb = stream->pdata;
  const char *text = sb != NULL && sb->buffer != NULL ? sb->buffer : "";
  char **names = NULL, **values = NULL;
  int count = 0;
  NPError result = NPERR_GENERIC_ERROR;
  char *query;

  if (QyReadParams(text, &names, &values, &count) != 0) {
    fprintf(stderr, "%s: invalid file %s\n", QY_PLUGIN_NAME,
            stream->url != NULL ? stream->url : "");
    return NPERR_GENERIC_ERROR;
  }
  QyInitializeParams(params);
  if (QyParseParams(names, values, count, params, 0) != 0) {
    fprintf(stderr, "%s: invalid QY params\n", QY_PLUGIN_NAME);
    goto done;
  }
  /* The element's attributes override the file. */
  if (QyParseParams(This->argn, This->argv, This->argc, params, 0) != 0) {
    fprintf(stderr, "%s: invalid HTML params\n", QY_PLUGIN_NAME);
    goto done;
  }
  if (QypProcessParams(This, params, rparams) != 0) {
    fprintf(stderr, "%s: failed to process params\n", QY_PLUGIN_NAME);
    goto done;
  }
  query = QyBuildRequest(rparams);
  if (query == NULL) {
    fprintf(stderr, "%s: failed to make query\n", QY_PLUGIN_NAME);
    goto done;
  }
  if (This->query != NULL)
    NPN_MemFree(This->query);
  This->query = query;
  result = NPERR_NO_ERROR;
done:
  free_pairs(count, names, values);
  return result;
}

NPError NPP_DestroyStream(NPP instance, NPStream *stream, NPReason reason) {
  PluginInstance *This;
  QyStreamBuf *sb;
  QyParams params;
  QyReturnParams rparams;
  NPError result = NPERR_GENERIC_ERROR;

  if (instance == NULL || instance->pdata == NULL)
    return NPERR_INVALID_INSTANCE_ERROR;
  This = instance->pdata;
  if (This->parse_reply != 0) {
    fflush(stderr);
    if (This->status != 0)
      QypSetStatusWidget(This, WAITING);
    return NPERR_NO_ERROR;
  }

  memset(&params, 0, sizeof params);
  memset(&rparams, 0, sizeof rparams);
  if (reason == NPRES_DONE)
    result = process_param_file(This, stream, &params, &rparams);
  if (result == NPERR_NO_ERROR) {
    /* Starting a remote application is the user's choice: without an
     * explicit request for it in the parameters, wait for Start. */
    if (params.auto_start == QyTrue)
      StartApplication(This);
    else
      QypSetStatusWidget(This, WAITING);
  }

  FreeArgs(This);
  QyFreeParams(&params);
  QyFreeReturnParams(&rparams);
  sb = stream->pdata;
  if (sb != NULL) {
    if (sb->buffer != NULL)
      NPN_MemFree(sb->buffer);
    NPN_MemFree(sb);
    stream->pdata = NULL;
  }
  return result;
}

void NPP_StreamAsFile(NPP instance, NPStream *stream, const char *fname) {
  (void)instance;
  (void)stream;
  (void)fname;
}

void NPP_Print(NPP instance, NPPrint *printInfo) {
  (void)instance;
  /* Full-page printing is left to the browser. */
  if (printInfo != NULL && printInfo->mode == NP_FULL)
    printInfo->print.fullPrint.pluginPrinted = 0;
}

void StartApplication(PluginInstance *This) {
  QypSetStatusWidget(This, STARTING);
  NPN_GetURL(This->instance, This->query, NULL);
  This->parse_reply = 1;
}

void StartCB(Widget button, XtPointer client_data, XtPointer call_data) {
  PluginInstance *This = (PluginInstance *)client_data;
  (void)call_data;
  /* Forget the button first: outside event dispatch Xt frees it at once. */
  if (This->status_widget == button)
    This->status_widget = NULL;
  XtDestroyWidget(button);
  StartApplication(This);
}

/* Adds the status texts to the display's resource database once; the
 * marker resource says they are there, so user settings made later win.
 * The Athena label and command widgets take their text from "label"; the
 * same texts go there too, or the widgets would show their names. */
static void add_status_defaults(Widget w) {
  XrmDatabase db = XtDatabase(XtDisplay(w));
  char *type = NULL;
  XrmValue value;
  if (XrmGetResource(db, "QyPlugin_BeenHere", "QyPlugin_BeenHere", &type,
                     &value))
    return;
  XrmPutStringResource(&db, "*Qy_Loading.labelString", "Loading...");
  XrmPutStringResource(&db, "*Qy_Starting.labelString", "Starting...");
  XrmPutStringResource(&db, "*Qy_Start.labelString", "Start");
  XrmPutStringResource(&db, "*Qy_Loading.label", "Loading...");
  XrmPutStringResource(&db, "*Qy_Starting.label", "Starting...");
  XrmPutStringResource(&db, "*Qy_Start.label", "Start");
  XrmPutStringResource(&db, "QyPlugin_BeenHere", "YES");
}

void QypSetStatusWidget(PluginInstance *This, PluginState state) {
  Arg args[3];
  Cardinal n = 0;

  if (This->status_widget != NULL) {
    XtDestroyWidget(This->status_widget);
    This->status_widget = NULL;
  }
  if (This->plugin_widget == NULL)
    return;
  add_status_defaults(This->plugin_widget);

  XtSetArg(args[n], "shadowThickness", 1); n++;
  XtSetArg(args[n], XtNwidth, This->width); n++;
  XtSetArg(args[n], XtNheight, This->height); n++;
  switch (state) {
  case LOADING:
    This->status_widget = XtCreateManagedWidget(
        "Qy_Loading", labelWidgetClass, This->plugin_widget, args, n);
    break;
  case STARTING:
    This->status_widget = XtCreateManagedWidget(
        "Qy_Starting", labelWidgetClass, This->plugin_widget, args, n);
    break;
  case WAITING:
    This->status_widget = XtCreateManagedWidget(
        "Qy_Start", commandWidgetClass, This->plugin_widget, args, n);
    XtAddCallback(This->status_widget, XtNcallback, StartCB, (XtPointer)This);
    break;
  case RUNNING:
    break;
  }
  This->state = state;
}
