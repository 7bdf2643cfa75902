/* The editor's records and functions as its main-entry object uses them:
 * the global record, the screen record, file references, events, command
 * arguments, the option table's numbers and the functions of the editor's
 * other objects (screens, keys, options, files, tags, recovery, messages,
 * events and the ex and vi engines).  Those objects are not part of this
 * tree; this is the interface editor-main is built against, declaring only
 * what it uses.  Flag bits and the option numbers the start-up sets are the
 * editor's own values; O_COLUMNS, O_LINES and O_WINDOW are this
 * declaration's placeholders for the option table's rows of the same names. */
#ifndef PELMORA_EDITOR_COMMON_H
#define PELMORA_EDITOR_COMMON_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _gs GS;
typedef struct _scr SCR;
typedef struct _fref FREF;
typedef struct _excmd EXCMD;

/* Option numbers of the editor's option table. */
enum {
  O_OPT_2 = 2,    /* cleared in silent mode */
  O_OPT_27 = 27,  /* set by -l */
  O_OPT_43 = 43,  /* cleared in silent mode */
  O_READONLY = 44,
  O_OPT_53 = 53,  /* set by -S */
  O_OPT_57 = 57,  /* set by -l */
  O_OPT_70 = 70,  /* cleared in silent mode */
  O_OPT_74 = 74,  /* cleared in silent mode */
  O_COLUMNS = 8,
  O_LINES = 30,
  O_WINDOW = 77,
  O_OPTIONCOUNT = 80
};

/* One option's value; an option marked OPT_GLOBAL keeps its value in the
 * global record's table. */
typedef struct {
  unsigned long val;
  unsigned flags;
} OPTION;
#define OPT_GLOBAL 0x01

/* One word of an ex command's arguments; an empty one ends a list. */
typedef struct {
  char *bp;
  size_t len;
} ARGS;

/* A file of the editing session. */
struct _fref {
  char *name;
  unsigned flags;
};
#define FR_RECOVER 0x0001

/* Events from the screen. */
typedef enum { E_CHARACTER = 1, E_INTERRUPT = 9, E_OTHER = 20 } e_event_t;
typedef struct {
  e_event_t e_event;
  int e_c; /* the key of a character event */
} EVENT;

/* Global flags. */
#define G_STARTUP 0x0040  /* set before the command line's options are read */
#define G_SCRIPTED 0x0010 /* input is not a terminal */

struct _gs {
  char *progname;
  char *icommand; /* the -c command */
  void (*scr_busy)(SCR *, const char *, int);
  void (*scr_msg)(SCR *, int, char *, size_t);
  void (*scr_usage)(void);
  void (*scr_bell)(SCR *);
  unsigned long flags;
  SCR *dq;     /* display queue: the screens shown, first at the head */
  EXCMD *ecq;  /* pending ex commands, none when empty */
  OPTION opts[O_OPTIONCOUNT];
};

/* Screen flags. */
#define SC_EX 0x00000001
#define SC_VI 0x00000002
#define SC_SCR_EXWROTE 0x00000004 /* ex wrote; the user must confirm */
#define SC_EXIT 0x00000200
#define SC_EXIT_FORCE 0x00000400
#define SC_ARGNOFREE 0x00002000
#define SC_ARGRECOVER 0x00004000
#define SC_EX_SILENT 0x00040000
#define SC_STATUS_CNT 0x04000000

struct _scr {
  SCR *q_next; /* next screen of the display queue */
  GS *gp;
  unsigned long flags;
  OPTION opts[O_OPTIONCOUNT];
  size_t rows, cols;
  unsigned long defscroll;
  FREF *frp;   /* the current file, none before one is opened */
  char **argv; /* the argument list */
  char **cargv; /* its cursor */
};

/* The value of option n for screen sp. */
#define O_VAL(sp, n)                                                          \
  (((sp)->opts[(n)].flags & OPT_GLOBAL) ? (sp)->gp->opts[(n)].val             \
                                        : (sp)->opts[(n)].val)

#define CMSG_CONT 3

/* The editor's other objects; the int results are non-zero on failure. */
int screen_init(GS *gp, SCR *orig, SCR **spp);
int screen_end(SCR *sp);
int v_key_init(SCR *sp);
int opts_init(SCR *sp, int *oargs);
int opts_set(SCR *sp, ARGS *argv[], const char *usage);
int o_set(SCR *sp, int opt, unsigned flags, const char *str, unsigned long val);
int ex_exrc(SCR *sp);
int rcv_list(SCR *sp);
int ex_tag_first(SCR *sp, const char *tag);
FREF *file_add(SCR *sp, const char *name);
int file_init(SCR *sp, FREF *frp, const char *rcv_name, int flags);
int ex_cmd(SCR *sp);
const char *msg_cmsg(SCR *sp, int which, size_t *lenp);
int v_event_get(SCR *sp, EVENT *evp, int timeout, unsigned flags);
int ex(SCR **spp);
int vi(SCR **spp);
void vs_busy(SCR *sp, const char *msg, int btype);
void vs_msg(SCR *sp, int mtype, char *line, size_t len);

/* editor-main */
int editor(GS *gp, int argc, char *argv[]);
void v_estr(const char *name, int eno, const char *msg);

#ifdef __cplusplus
}
#endif

#endif
