#include "older_interface_plugin.h"

#include "foreign_code_marker.h"

VARNATEL_MARK_LOADED("older_interface")
