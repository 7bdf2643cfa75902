/* The link-time-optimisation plug-in.  This system links without link-time
   optimisation, so the plug-in takes part in the binary tools' plug-in
   protocol only as far as they require: it registers its claim hook and
   claims no input, leaving every file to the tool's own readers.  Options
   passed to it ("-plugin-opt=...") are accepted and ignored.  */
#include "plugin-interface.h"

#include <stddef.h>

static enum plugin_status claim_nothing(const struct plugin_input_file *file,
                                        int *claimed) {
  (void)file;
  *claimed = 0;
  return PLUGIN_OK;
}

__attribute__((visibility("default"))) enum plugin_status
onload(struct plugin_transfer_entry *tv);

enum plugin_status onload(struct plugin_transfer_entry *tv) {
  plugin_register_claim_file register_claim_file = NULL;
  if (!tv)
    return PLUGIN_ERROR;
  for (; tv->tag != PLUGIN_TAG_END; ++tv)
    if (tv->tag == PLUGIN_TAG_REGISTER_CLAIM_FILE_HOOK)
      register_claim_file = tv->u.register_claim_file;
  /* A tool that offers no claim hook cannot use us; say so.  */
  if (!register_claim_file)
    return PLUGIN_ERROR;
  return register_claim_file(claim_nothing);
}
