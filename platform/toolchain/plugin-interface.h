/* The few declarations of the binary tools' plug-in interface that our
   link-time-optimisation plug-in needs: the transfer vector that a tool
   hands to the plug-in's entry "onload", the tags and status codes it uses
   (their numeric values are those the tools publish and must not change),
   and the hook that decides whether the plug-in takes an input file.  Only
   what the plug-in reads or calls is declared.  */
#ifndef PELMORA_PLUGIN_INTERFACE_H
#define PELMORA_PLUGIN_INTERFACE_H

#include <sys/types.h>

enum plugin_status {
  PLUGIN_OK = 0,
  PLUGIN_NO_SYMBOLS = 1,
  PLUGIN_BAD_HANDLE = 2,
  PLUGIN_ERROR = 3
};

/* Transfer-vector tags.  The list ends with PLUGIN_TAG_END.  */
enum plugin_tag {
  PLUGIN_TAG_END = 0,
  PLUGIN_TAG_API_VERSION = 1,
  PLUGIN_TAG_OPTION = 4,
  PLUGIN_TAG_REGISTER_CLAIM_FILE_HOOK = 5
};

/* An input file the tool offers to the plug-in.  */
struct plugin_input_file {
  const char *name;
  int fd;
  off_t offset;
  off_t filesize;
  void *handle;
};

/* Sets *CLAIMED to nonzero when the plug-in takes FILE over.  */
typedef enum plugin_status (*plugin_claim_file_handler)(
    const struct plugin_input_file *file, int *claimed);
typedef enum plugin_status (*plugin_register_claim_file)(
    plugin_claim_file_handler handler);

struct plugin_transfer_entry {
  enum plugin_tag tag;
  union {
    int value;
    const char *string;
    void *pointer;
    plugin_register_claim_file register_claim_file;
  } u;
};

typedef enum plugin_status (*plugin_onload)(struct plugin_transfer_entry *tv);

#endif
