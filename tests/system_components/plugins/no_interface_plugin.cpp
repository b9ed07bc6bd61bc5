#include "no_interface_plugin.h"
