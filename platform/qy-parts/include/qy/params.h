/* The parameter library of the remote-activation plug-in: the parsed and the
 * negotiated parameter records and the functions that read a parameter file,
 * parse name/value pairs and build the start request.  The library itself is
 * not part of this tree; this is the interface the plug-in object is built
 * against.  Every block these functions hand out is allocated through the
 * browser (NPN_MemAlloc). */
#ifndef PELMORA_QY_PARAMS_H
#define PELMORA_QY_PARAMS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { QyUndef = -1, QyFalse = 0, QyTrue = 1 } QyBool;
typedef enum { UI = 1, Print = 2, LASTService = 3 } QyService;
typedef enum { XUI = 1, LASTUIProtocol = 2 } QyUIProtocol;
typedef enum { XPrint = 1, LASTPrintProtocol = 2 } QyPrintProtocol;
typedef enum { MitMagicCookie1 = 1, LASTXAuthentication = 2 } QyXAuthentication;

typedef struct {
  short version, revision;
  char *action;
  QyBool embedded, auto_start;
  int width, height;
  char *app_group;
  QyService required_services[LASTService];
  QyUIProtocol ui[LASTUIProtocol];
  QyPrintProtocol print[LASTPrintProtocol];
  QyBool x_ui_input_method;
  char *x_ui_input_method_url;
  QyBool x_ui_lbx, x_print_lbx;
  QyXAuthentication x_auth[LASTXAuthentication];
  char *x_auth_data[LASTXAuthentication];
  QyXAuthentication x_ui_auth[LASTXAuthentication];
  char *x_ui_auth_data[LASTXAuthentication];
  QyXAuthentication x_print_auth[LASTXAuthentication];
  char *x_print_auth_data[LASTXAuthentication];
  QyXAuthentication x_ui_lbx_auth[LASTXAuthentication];
  char *x_ui_lbx_auth_data[LASTXAuthentication];
  QyXAuthentication x_print_lbx_auth[LASTXAuthentication];
  char *x_print_lbx_auth_data[LASTXAuthentication];
} QyParams;

typedef struct {
  QyBool embedded;
  int width, height;
  char *action;
  char *ui;
  char *print;
  QyBool x_ui_lbx;
  char *x_ui_lbx_auth;
  QyBool x_print_lbx;
  char *x_print_lbx_auth;
} QyReturnParams;

/* Splits parameter-file text into *count names and values (two arrays of
 * new texts); 0 on success. */
int QyReadParams(const char *text, char ***names, char ***values, int *count);
void QyInitializeParams(QyParams *params);
/* Sets the parameters named in the pairs, later pairs and calls overriding
 * earlier ones; 0 on success. */
int QyParseParams(char **names, char **values, int count, QyParams *params,
                  int last);
/* A new request URL from the negotiated parameters, or none on failure. */
char *QyBuildRequest(QyReturnParams *rparams);
void QyFreeParams(QyParams *params);
void QyFreeReturnParams(QyReturnParams *rparams);

#ifdef __cplusplus
}
#endif

#endif
