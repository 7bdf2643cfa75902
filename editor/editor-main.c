/* editor-main: the start-up of the text editor.  editor() picks ex or vi
 * mode from the program name, turns the historic argument forms into
 * options, reads the options, builds the first screen with its options and
 * start-up files, opens the first file (or a tag, or lists the recoverable
 * files) and runs the ex or vi loop until no screen is left. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "editor/common.h"

/* The editor's options.  Built as POSIX code, getopt stops at the first
 * file name on every C library (a getopt that permutes by default would
 * move operands). */
#define EDITOR_OPTIONS "c:eFlRrSst:vw:"

void v_estr(const char *name, int eno, const char *msg) {
  const char *err = eno ? strerror(errno) : NULL;
  fprintf(stderr, "%s", name);
  if (msg != NULL)
    fprintf(stderr, ": %s", msg);
  if (err != NULL)
    fprintf(stderr, ": %s", err);
  fprintf(stderr, "\n");
}

/* Rewrites the historic forms after the program name, up to "--":
 * "+cmd" -> "-ccmd", "+" -> "-c$", "-" -> "-s"; the value after an option
 * standing alone that takes one is left alone.  -1 when memory runs out. */
static int rewrite_args(char *argv[]) {
  char **argp;
  for (argp = argv + 1; *argp != NULL && strcmp(*argp, "--") != 0; argp++) {
    if (argp[0][0] == '+') {
      if (argp[0][1] == '\0') {
        *argp = "-c$";
      } else {
        size_t len = strlen(*argp);
        char *opt = malloc(len + 2);
        if (opt == NULL)
          return -1;
        opt[0] = '-';
        opt[1] = 'c';
        memcpy(opt + 2, *argp + 1, len); /* the command and its NUL */
        *argp = opt;
      }
    } else if (argp[0][0] == '-') {
      if (argp[0][1] == '\0') {
        *argp = "-s";
      } else if ((argp[0][1] == 'c' || argp[0][1] == 't' ||
                  argp[0][1] == 'w' || argp[0][1] == 'T') &&
                 argp[0][2] == '\0') {
        if (argp[1] == NULL)
          break;
        argp++;
      }
    }
  }
  return 0;
}

/* Ends the screen after start-up asked to leave: 0, or 1 when ending fails. */
static int end_screen(SCR *sp) { return screen_end(sp) != 0 ? 1 : 0; }

int editor(GS *gp, int argc, char *argv[]) {
  static const int silent_cleared[] = {O_OPT_2, O_OPT_43, O_OPT_70, O_OPT_74};
  SCR *sp = NULL;
  unsigned long mode;
  int ch, readonly = 0, silent = 0, lflag = 0, secure = 0, recover = 0;
  int oargs[5], *oargp;
  char *tag = NULL, *wsizearg = NULL;
  size_t i;
  EVENT ev;

  if (gp->scr_busy == NULL)
    gp->scr_busy = vs_busy;
  if (gp->scr_msg == NULL)
    gp->scr_msg = vs_msg;

  if (strcmp(gp->progname, "ex") == 0 || strcmp(gp->progname, "qurl") == 0) {
    mode = SC_EX;
  } else if (strcmp(gp->progname, "morsk") == 0 ||
             strcmp(gp->progname, "view") == 0) {
    mode = SC_VI;
    readonly = 1;
  } else {
    mode = SC_VI;
  }

  if (rewrite_args(argv) != 0) {
    v_estr(gp->progname, errno, NULL);
    return 1;
  }

  gp->flags |= G_STARTUP;
  while ((ch = getopt(argc, argv, EDITOR_OPTIONS)) != -1) {
    switch (ch) {
    case 'c':
      if (gp->icommand != NULL) {
        v_estr(gp->progname, 0, "only one -c command may be specified.");
        return 1;
      }
      gp->icommand = optarg;
      break;
    case 'e':
      mode = SC_EX;
      break;
    case 'F':
      v_estr(gp->progname, 0, "-F option no longer supported.");
      break;
    case 'l':
      lflag = 1;
      break;
    case 'R':
      readonly = 1;
      break;
    case 'r':
      if (tag != NULL) {
        v_estr(gp->progname, 0, "only one of -r and -t may be specified.");
        return 1;
      }
      recover = 1;
      break;
    case 'S':
      secure = 1;
      break;
    case 's':
      silent = 1;
      break;
    case 't':
      if (recover) {
        v_estr(gp->progname, 0, "only one of -r and -t may be specified.");
        return 1;
      }
      if (tag != NULL) {
        v_estr(gp->progname, 0, "only one tag file may be specified.");
        return 1;
      }
      tag = optarg;
      break;
    case 'v':
      mode = SC_VI;
      break;
    case 'w':
      wsizearg = optarg;
      break;
    default:
      if (gp->scr_usage != NULL)
        gp->scr_usage();
      return 1;
    }
  }
  argc -= optind;
  argv += optind;

  if (silent && mode != SC_EX) {
    v_estr(gp->progname, 0, "-s option is only applicable to ex.");
    return 1;
  }
  if (mode == SC_EX && (gp->flags & G_SCRIPTED))
    silent = 1;

  /* The first screen; until the editor goes interactive it runs in ex
   * mode.  A screen made by a failed start still goes on the display
   * queue, so that its messages are shown. */
  if (screen_init(gp, NULL, &sp) != 0) {
    if (sp != NULL) {
      sp->q_next = gp->dq;
      gp->dq = sp;
    }
    return 1;
  }
  sp->flags |= SC_EX;
  sp->q_next = gp->dq;
  gp->dq = sp;

  if (v_key_init(sp) != 0)
    return 1;

  oargp = oargs;
  if (lflag) {
    *oargp++ = O_OPT_27;
    *oargp++ = O_OPT_57;
  }
  if (readonly)
    *oargp++ = O_READONLY;
  if (secure)
    *oargp++ = O_OPT_53;
  *oargp = -1;
  if (opts_init(sp, oargs) != 0)
    return 1;

  if (wsizearg != NULL) {
    /* Bounded: a long value is cut, not written past the buffer. */
    char buf[256];
    ARGS a, b, *av[2];
    snprintf(buf, sizeof buf, "window=%s", wsizearg);
    a.bp = buf;
    a.len = strlen(buf);
    b.bp = NULL;
    b.len = 0;
    av[0] = &a;
    av[1] = &b;
    (void)opts_set(sp, av, NULL);
  }

  if (silent) {
    for (i = 0; i < sizeof silent_cleared / sizeof silent_cleared[0]; i++)
      (void)o_set(sp, silent_cleared[i], 0, NULL, 0);
    sp->flags |= SC_EX_SILENT;
  }

  sp->rows = O_VAL(sp, O_LINES);
  sp->cols = O_VAL(sp, O_COLUMNS);

  if (!silent) {
    if (ex_exrc(sp) != 0)
      return 1;
    if (sp->flags & (SC_EXIT | SC_EXIT_FORCE))
      return end_screen(sp);
  }

  if (recover && argc == 0) {
    (void)rcv_list(sp);
    return end_screen(sp);
  }

  sp->defscroll = (O_VAL(sp, O_WINDOW) + 1) / 2;

  if (gp->icommand == NULL) {
    sp->flags &= ~(unsigned long)(SC_EX | SC_VI);
    sp->flags |= mode;
  }

  if (tag != NULL && ex_tag_first(sp, tag) != 0)
    return 1;

  if (argc > 0) {
    /* A file opened by the tag or the start-up files comes first in the
     * argument list, in the spare slot in front of the names. */
    if (sp->frp != NULL) {
      char *name = strdup(sp->frp->name);
      if (name == NULL) {
        v_estr(gp->progname, errno, NULL);
        return 1;
      }
      *--argv = name;
    }
    sp->argv = sp->cargv = argv;
    sp->flags |= SC_ARGNOFREE;
    if (recover)
      sp->flags |= SC_ARGRECOVER;
  }

  if (sp->frp == NULL) {
    FREF *frp = file_add(sp, argc > 0 ? sp->cargv[0] : NULL);
    if (frp == NULL)
      return 1;
    if (recover)
      frp->flags |= FR_RECOVER;
    if (file_init(sp, frp, NULL, 0) != 0)
      return 1;
    if (gp->ecq != NULL) {
      (void)ex_cmd(sp);
      if (sp->flags & (SC_EXIT | SC_EXIT_FORCE))
        return end_screen(sp);
    }
  }

  /* Ex wrote to the screen during start-up: wait for the user to confirm
   * with return (or an interrupt) before the screen is taken over. */
  if (sp->flags & SC_SCR_EXWROTE) {
    size_t len = 0;
    const char *p = msg_cmsg(sp, CMSG_CONT, &len);
    ssize_t n;
    fflush(stdout);
    while (p != NULL && len > 0 && (n = write(STDOUT_FILENO, p, len)) > 0) {
      p += n;
      len -= (size_t)n;
    }
    for (;;) {
      if (v_event_get(sp, &ev, 0, 0) != 0)
        return 1;
      if (ev.e_event == E_INTERRUPT ||
          (ev.e_event == E_CHARACTER && (ev.e_c == '\r' || ev.e_c == '\n')))
        break;
      if (gp->scr_bell != NULL)
        gp->scr_bell(sp);
    }
  }

  sp->flags &= ~(unsigned long)(SC_EX | SC_VI);
  sp->flags |= mode | SC_STATUS_CNT;

  while (sp != NULL) {
    if ((sp->flags & SC_EX) ? ex(&sp) : vi(&sp))
      return 1;
  }
  return 0;
}
