/* The link-time-optimisation plug-in: an empty shared object, present only
   so that the driver can locate it and hand its path on.  */
int lto_relay_plugin_placeholder;
